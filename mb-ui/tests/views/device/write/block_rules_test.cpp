// The block write's rules as tables: typed register words, the group's block and the clock
// fill, the extra block's registers, the three checks of a block, and the confirmation text.
#include <gtest/gtest.h>

#include "views/device/block/block_write.hpp"

namespace mb::ui {
namespace {

// The register kind is left at its default, so a test that wants an input register sets it
// afterwards. Without a group the register is a candidate for the extra block, not for the group's
// block.
MapRegister holding(std::uint16_t address, std::string name, DataTypeKind type = DataTypeKind::U16, bool writable = true,
                    std::optional<std::string> group = std::nullopt) {
  MapRegister r;
  r.address = address;
  r.name = std::move(name);
  r.type = DataType::of(type);
  r.writable = writable;
  r.extras.edit().group = std::move(group);
  return r;
}

// Six neighbouring registers, 10 to 15, in one group. The names mix upper and lower case because
// the clock fill matches their endings without regard to case, and "Minutes" is there as the name
// that matches none.
DeviceMap clock_map(std::string group = "clock") {
  DeviceMap m;
  m.registers = {holding(10, "RTC_Day", DataTypeKind::U16, true, group), holding(11, "RTC_Month", DataTypeKind::U16, true, group),
                 holding(12, "RTC_Year", DataTypeKind::U16, true, group), holding(13, "Minutes", DataTypeKind::U16, true, group),
                 holding(14, "rtc_hour", DataTypeKind::U16, true, group), holding(15, "RTC_SEC", DataTypeKind::U16, true, group)};
  return m;
}

// Readings run parallel to the map's registers, index for index, so the list must have the map's
// size. They start out empty, and an empty reading appears as "0" in a block.
engine::DeviceEntry device_of(const DeviceMap& map, std::uint8_t unit = 1) {
  engine::DeviceEntry d;
  d.unit = unit;
  d.readings.resize(map.registers.size());
  return d;
}

// 2026-12-27 08:30:15 as if UTC.
constexpr std::int64_t local = 1798360215;

TEST(BlockRules, RegisterWords) {
  struct Case {
    const char* text;
    std::optional<std::uint16_t> word;
  };
  // Blanks around the text are ignored. Decimal runs from -32768 to 65535, and a negative number
  // becomes its two's complement word, so -1 gives 0xFFFF and -32768 gives 0x8000. Hex accepts a
  // plus but no minus, and is limited by its value, not its digit count: 0x00000FFFF passes while
  // 0x10000 does not.
  const Case cases[] = {
      {"0x7E8", 0x07E8},  {"0X7e8", 0x07E8}, {"0x+7E8", 0x07E8}, {"2024", 0x07E8},     {"+2024", 0x07E8},
      {"  2024 ", 0x07E8}, {"-1", 0xFFFF},   {"65535", 0xFFFF},  {"-32768", 0x8000},   {"0x00000FFFF", 0xFFFF},
      {"0", 0},            {"65536", {}},    {"-32769", {}},     {"0x", {}},           {"0x10000", {}},
      {"+", {}},           {"-", {}},        {"", {}},           {"12a", {}},          {"0x-1", {}},
      {"99999999999", {}}, {"1.5", {}},      {"0x+", {}},        {"--1", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_register_word(c.text), c.word) << c.text;
  EXPECT_EQ(parse_block_values({"1", "0x2", "-1"}), (std::vector<std::uint16_t>{1, 2, 0xFFFF}));
  // One unreadable entry refuses the whole list, since dropping it would shift the later values to
  // wrong addresses. An empty list is not a failure and gives an empty result.
  EXPECT_EQ(parse_block_values({"1", "x", "3"}), std::nullopt);
  EXPECT_EQ(parse_block_values({}), std::vector<std::uint16_t>{});
}

TEST(BlockRules, TheGroupsBlockAndTheClock) {
  DeviceMap map = clock_map();
  std::swap(map.registers[0], map.registers[2]);  // sorted by address whatever the map's order
  engine::DeviceEntry device = device_of(map, 7);
  engine::Reading year;
  year.words[0] = 2025;
  year.count = 1;
  // The reading belongs to address 12, so 2025 must come out at offset 12 - 10 = 2 in the block
  // although it is the first reading.
  device.readings[0] = year;  // map index 0 is RTC_Year now
  auto block = first_write_block(map, device);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->title, "Controller clock");
  EXPECT_TRUE(block->is_clock);
  EXPECT_EQ(block->start, 10);
  EXPECT_EQ(block->unit, 7);
  EXPECT_EQ(block->values, (std::vector<std::string>{"0", "0", "2025", "0", "0", "0"}));

  // The fill replaces the 2025 that was read with a two-digit year: 2026 gives 26, and further
  // down 2000 gives 0 and 1970 gives 70.
  fill_clock_block(map, *block, local);
  // Minutes ends in neither "minute" nor "min": left alone.
  EXPECT_EQ(block->values, (std::vector<std::string>{"27", "12", "26", "0", "8", "15"}));
  // 2000-02-29 23:59:59 and 1970-01-01.
  fill_clock_block(map, *block, 951868799);
  EXPECT_EQ(block->values, (std::vector<std::string>{"29", "2", "0", "0", "23", "59"}));
  fill_clock_block(map, *block, 0);
  EXPECT_EQ(block->values, (std::vector<std::string>{"1", "1", "70", "0", "0", "0"}));

  // Only the exact lower-case group name makes a clock block. "Clock" is an ordinary group, titled
  // with its own name and without the clock flag.
  const DeviceMap upper = clock_map("Clock");
  const auto plain = first_write_block(upper, device_of(upper));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->title, "Clock");
  EXPECT_FALSE(plain->is_clock);

  // No writable register with a group: no block, and the page does not offer the section.
  DeviceMap none;
  // Each register lacks one half of the condition: the first has a group but is read-only, the
  // second is writable but has no group.
  none.registers = {holding(1, "a", DataTypeKind::U16, false, "g"), holding(2, "b")};
  EXPECT_FALSE(first_write_block(none, device_of(none)));
  engine::ConnectionProfile profile;
  EXPECT_FALSE(block_write_offered(profile, none));
  EXPECT_TRUE(block_write_offered(profile, map));
  profile.read_only = true;
  EXPECT_FALSE(block_write_offered(profile, map));
  // Read-only is cleared again so that the simulator transport alone accounts for the refusal
  // below.
  profile.read_only = false;
  profile.transport = engine::TransportProfile::simulator("m.json", 1, "127.0.0.1:5020");
  EXPECT_FALSE(block_write_offered(profile, map));
}

TEST(BlockRules, AGroupIsLaidOutByAddress) {
  struct Case {
    const char* what;
    std::vector<MapRegister> registers;
    std::vector<std::string> values;  // from address 10
  };
  // The words are copied into the reading's own storage, so a case may not use more words than
  // that holds.
  const auto reading = [](std::vector<std::uint16_t> words) {
    engine::Reading r;
    std::copy(words.begin(), words.end(), r.words.begin());
    r.count = static_cast<std::uint8_t>(words.size());
    return r;
  };
  const Case cases[] = {
      {"a 32-bit register's words at its own addresses",
       {holding(10, "voltage", DataTypeKind::U16, true, "g"), holding(11, "speed", DataTypeKind::U32, true, "g"),
        holding(13, "code", DataTypeKind::Bcd16, true, "g")},
       {"1", "2", "3", "4"}},
      {"a gap stays at its address",
       {holding(10, "voltage", DataTypeKind::U16, true, "g"), holding(12, "code", DataTypeKind::U16, true, "g")},
       {"1", "0", "3"}},
  };
  for (const auto& c : cases) {
    DeviceMap map;
    map.registers = c.registers;
    engine::DeviceEntry device = device_of(map);
    // Every word is numbered by its place in the block, counting from 1, so a value in the wrong
    // place shows at once.
    std::uint16_t next = 1;
    for (std::size_t i = 0; i < map.registers.size(); ++i) {
      std::vector<std::uint16_t> words;
      for (std::uint16_t w = 0; w < map.registers[i].type.register_count(); ++w) words.push_back(next++);
      // A gap uses up a number too: voltage at 10 gets 1, address 11 skips 2, and code at 12 gets
      // 3, hence "1", "0", "3". The step is a single one, so a case may leave only one address
      // free between registers.
      if (i + 1 < map.registers.size() && map.registers[i + 1].address > map.registers[i].address + words.size()) ++next;
      device.readings[i] = reading(words);
    }
    const auto block = first_write_block(map, device);
    ASSERT_TRUE(block) << c.what;
    EXPECT_EQ(block->start, 10) << c.what;
    EXPECT_EQ(block->values, c.values) << c.what;
  }
  // The gap is refused by name; the whole group passes.
  DeviceMap gap;
  gap.registers = cases[1].registers;
  // Laying out a block and checking it are separate steps: the gap is filled with 0 so that later
  // words keep their addresses, and it is the check against the map that refuses it.
  const auto gapped = validate_blocks({*first_write_block(gap, device_of(gap))}, gap, false);
  EXPECT_EQ(gapped.rows[0].register_check.text, "address 11 is not in the map");
  DeviceMap whole;
  whole.registers = cases[0].registers;
  EXPECT_TRUE(validate_blocks({*first_write_block(whole, device_of(whole))}, whole, false).all_valid);
}

TEST(BlockRules, ABlockIsLaidOutAgainOnAMapThatMovesItsWords) {
  auto before = std::make_shared<DeviceMap>();
  before->registers = {holding(10, "voltage", DataTypeKind::U16, true, "g"), holding(11, "level", DataTypeKind::U16, true, "g"),
                       holding(12, "limit", DataTypeKind::U16, true, "g")};
  engine::DeviceEntry device = device_of(*before);
  device.map = before;
  engine::ConnectionProfile profile;
  BlockWriteState state;
  // The same state goes through each call below. The first call creates the block; later ones
  // decide whether what it holds still fits the device's map.
  prepare_block_write(state, {profile, device, *before});
  ASSERT_EQ(state.blocks.size(), 1u);
  // These stand for typed values; they differ from the "0" entries that the empty readings gave,
  // so a new layout would be noticed.
  state.blocks[0].values = {"1", "2", "77"};
  // The same layout in a new map keeps what was typed.
  auto same = std::make_shared<DeviceMap>(*before);
  device.map = same;
  prepare_block_write(state, {profile, device, *same});
  EXPECT_EQ(state.blocks[0].values, (std::vector<std::string>{"1", "2", "77"}));
  // level and limit become one uint32: laid out again, and not sent until the new map's words
  // are read.
  auto after = std::make_shared<DeviceMap>();
  // The block still starts at 10 and spans three words, so comparing start and length would not
  // reveal the change. Address 12 was a register of its own and is now the second word of speed; a
  // kept 77 would be written as part of that number.
  after->registers = {holding(10, "voltage", DataTypeKind::U16, true, "g"), holding(11, "speed", DataTypeKind::U32, true, "g")};
  device = device_of(*after);
  device.map = after;
  prepare_block_write(state, {profile, device, *after});
  EXPECT_EQ(state.blocks[0].values, (std::vector<std::string>{"0", "0", "0"}));
  // The zeros come from empty readings, not from the device, so sending them would overwrite real
  // values.
  EXPECT_FALSE(block_write_checks(state, {profile, device, *after}).write_enabled);
  engine::Reading v, s;
  v.words[0] = 27;
  v.count = 1;
  s.words[0] = 12;
  s.words[1] = 26;
  s.count = 2;
  // In map order: voltage supplies one word and speed two, which gives 27, 12, 26.
  device.readings = {v, s};
  // The map is the same as in the call before, yet the block is filled anew because it was still
  // waiting for its words.
  prepare_block_write(state, {profile, device, *after});
  EXPECT_EQ(state.blocks[0].values, (std::vector<std::string>{"27", "12", "26"}));
  EXPECT_TRUE(block_write_checks(state, {profile, device, *after}).write_enabled);
}

TEST(BlockRules, TheExtraBlock) {
  struct Case {
    std::vector<std::uint16_t> candidates;
    std::uint16_t start;
    std::size_t count;
  };
  // The first three neighbouring addresses win, else the lowest address is taken alone. With 10,
  // 11, 13, 14, 15 the pair at 10 is too short, so the block is 13 to 15; with only 10 and 11 it
  // is a single register at 10. The order in the map does not matter.
  const Case cases[] = {
      {{10, 11, 13, 14, 15}, 13, 3},
      {{10, 11}, 10, 1},
      {{15, 14, 13}, 13, 3},
      {{40}, 40, 1},
      {{5, 7, 9}, 5, 1},
  };
  for (const auto& c : cases) {
    DeviceMap map = clock_map();
    // Some candidates share addresses 10 to 15 with the clock group, whose registers must not
    // count towards a run.
    for (const auto a : c.candidates) {
      MapRegister r = holding(a, "set_" + std::to_string(a));
      // Only the label's first word enters the title, so the double blank and the number after it
      // must not show up there.
      r.label = "Pump  speed " + std::to_string(a);
      map.registers.push_back(r);
    }
    // Never candidates: grouped, read-only, two words, long text, input registers.
    map.registers.push_back(holding(100, "wide", DataTypeKind::F32));
    // Together with its neighbours at 100 and 102 this would look like a run of three if width,
    // type or write permission were ignored, and would displace the single picks such as 10 or 40.
    map.registers.push_back(holding(101, "ro", DataTypeKind::U16, false));
    MapRegister text = holding(102, "tag");
    text.type = DataType::ascii(3);
    map.registers.push_back(text);
    // At address 0 it would be the lowest candidate, and would be chosen whenever no run of three
    // exists, if input registers counted.
    MapRegister input = holding(0, "in");
    input.kind = RegisterKind::Input;
    map.registers.push_back(input);
    const engine::DeviceEntry device = device_of(map, 3);
    std::vector<WriteBlock> blocks;
    ASSERT_TRUE(add_extra_block(map, device, blocks));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].start, c.start);
    EXPECT_EQ(blocks[0].values.size(), c.count);
    EXPECT_EQ(blocks[0].unit, 3) << "the tab's unit, never the broadcast address";
    EXPECT_EQ(blocks[0].title, c.count == 1 ? "Pump (1 register)" : "Pump (3 registers)");
  }
  // Without a label the name's first word; no candidates, no block.
  DeviceMap map = clock_map();
  map.registers.push_back(holding(30, "setpoint"));
  std::vector<WriteBlock> blocks;
  ASSERT_TRUE(add_extra_block(map, device_of(map), blocks));
  EXPECT_EQ(blocks[0].title, "setpoint (1 register)");
  const DeviceMap bare = clock_map();
  // The list still holds the setpoint block; emptied, it shows that a refused call adds nothing.
  blocks.clear();
  EXPECT_FALSE(add_extra_block(bare, device_of(bare), blocks));
  EXPECT_TRUE(blocks.empty());
}

TEST(BlockRules, TheChecksOfABlock) {
  DeviceMap map = clock_map();
  map.registers.push_back(holding(30, "locked", DataTypeKind::U16, false));
  MapRegister wide = holding(40, "flow", DataTypeKind::F32);
  map.registers.push_back(wide);
  MapRegister ranged = holding(50, "speed");
  // The limits are inclusive, 0 to 100, so the 101 used below is the first value over the top.
  ranged.min = 0;
  ranged.max = 100;
  map.registers.push_back(ranged);
  // Addresses 60 to 199 are all mapped, so the block of 124 values from 60 to 183 fails on its
  // count alone.
  for (std::uint32_t a = 60; a < 200; ++a) map.registers.push_back(holding(static_cast<std::uint16_t>(a), "r" + std::to_string(a)));
  // The last two addresses exist in the map, so three values from 65534 fail for running past the
  // end and not for an unknown address.
  map.registers.push_back(holding(65534, "end_a"));
  map.registers.push_back(holding(65535, "end_b"));

  // The value 1 lies within every limit set here, so blocks built this way fail only for their
  // place, size or unit.
  const auto values = [](std::size_t n) { return std::vector<std::string>(n, "1"); };
  struct Case {
    WriteBlock block;
    bool broadcast;
    std::string unit, count, reg;
  };
  const std::string ok_reg = "every register writable and in range";
  // Unit, count and registers are judged independently, so a block with a bad unit or no values
  // still gets its register line. Register cases cut across something: flow fills 40 and 41, so a
  // block at 41 holds only its second word, and two values from 10 cover two of the clock group's
  // six registers. With broadcast allowed, unit 0 gets the ordinary passing text.
  const Case cases[] = {
      {{"Controller clock", values(6), 10, true, 1}, false, "unit 1 in 1–247", "6 values (1–123)", ok_reg},
      {{"x", values(1), 50, false, 0}, false,
       "unit 0 is broadcast: every device on the bus would take this write, and none replies", "1 values (1–123)", ok_reg},
      {{"x", values(1), 50, false, 0}, true, "unit 0 in 1–247", "1 values (1–123)", ok_reg},
      {{"x", values(1), 50, false, 248}, false, "unit 248 is outside 1..=247", "1 values (1–123)", ok_reg},
      {{"x", values(124), 60, false, 1}, false, "unit 1 in 1–247", "124 values: one FC16 carries at most 123", ok_reg},
      {{"x", {}, 60, false, 1}, false, "unit 1 in 1–247", "no values", ok_reg},
      {{"x", {"1", "12a"}, 60, false, 1}, false, "unit 1 in 1–247", "2 values (1–123)",
       "a value is not a number (0–65535, or -32768–-1)"},
      {{"x", values(3), 65534, false, 1}, false, "unit 1 in 1–247", "3 values (1–123)", "block runs past address 65535"},
      {{"x", values(1), 20, false, 1}, false, "unit 1 in 1–247", "1 values (1–123)", "address 20 is not in the map"},
      {{"x", values(1), 30, false, 1}, false, "unit 1 in 1–247", "1 values (1–123)", "locked is not writable"},
      {{"x", values(1), 41, false, 1}, false, "unit 1 in 1–247", "1 values (1–123)", "flow is only partly inside the block"},
      {{"x", {"101"}, 50, false, 1}, false, "unit 1 in 1–247", "1 values (1–123)", "speed: 101 is outside 0..=100"},
      {{"x", values(2), 10, false, 1}, false, "unit 1 in 1–247", "2 values (1–123)",
       "group \"clock\" must be written together; the block covers only part of it"},
  };
  for (const auto& c : cases) {
    const BlockValidation v = validate_blocks({c.block}, map, c.broadcast);
    ASSERT_EQ(v.rows.size(), 1u);
    const BlockCheckRow& r = v.rows[0];
    EXPECT_EQ(r.unit_check.text, c.unit) << c.block.start;
    EXPECT_EQ(r.count_check.text, c.count) << c.block.start;
    EXPECT_EQ(r.register_check.text, c.reg) << c.block.start;
    // The expected verdict is derived from the expected texts. Only passing lines contain " in
    // 1–247" and "(1–123)"; the refusals word their limits differently, as in "outside 1..=247"
    // and "at most 123". Rewording a message therefore means adjusting these searches too.
    const bool ok = c.unit.find(" in 1–247") != std::string::npos && c.count.find("(1–123)") != std::string::npos &&
                    c.reg == ok_reg;
    EXPECT_EQ(r.valid(), ok) << c.block.start;
    EXPECT_EQ(r.unit_check.ok, c.unit.find(" in 1–247") != std::string::npos);
    EXPECT_EQ(v.all_valid, ok);
  }
  // One bad block makes the whole request invalid; no blocks count as valid.
  const WriteBlock good{"Controller clock", values(6), 10, true, 1};
  const WriteBlock bad{"x", values(1), 50, false, 0};
  const BlockValidation both = validate_blocks({good, bad}, map, false);
  EXPECT_TRUE(both.rows[0].valid());
  EXPECT_FALSE(both.rows[1].valid());
  EXPECT_FALSE(both.all_valid);
  // With no block there is nothing to fail, so the overall result is true.
  EXPECT_TRUE(validate_blocks({}, map, false).all_valid);
}

TEST(BlockRules, ConfirmationTextAndLabels) {
  // A clock block asks for the word "clock" and not for its title, whereas an ordinary block asks
  // for its title.
  const WriteBlock clock{"Controller clock", {"1"}, 10, true, 1};
  const WriteBlock named{"recipe", {"1"}, 10, false, 1};
  const WriteBlock unnamed{"  ", {"1"}, 10, false, 1};
  EXPECT_EQ(expected_confirmation_text({clock}, "Line A"), "clock");
  // With several blocks the first one sets the text to type, so the order of the list matters.
  EXPECT_EQ(expected_confirmation_text({named, clock}, "Line A"), "recipe");
  // A group named "" never lets an empty confirmation through.
  EXPECT_EQ(expected_confirmation_text({unnamed}, "Line A"), "Line A");
  EXPECT_EQ(expected_confirmation_text({}, "Line A"), "Line A");
  EXPECT_EQ(block_write_button_label(1), "Write 1 block");
  EXPECT_EQ(block_write_button_label(2), "Write 2 blocks");
  EXPECT_EQ(extra_block_note(1), "Block 2 goes to unit 1 like block 1: a broadcast is never a default.");
}

TEST(BlockRules, OutcomeRows) {
  const WriteBlock block{"x", {"1"}, 100, false, 1};
  // Builds the log entry of one FC16 write; the request id, address and unit are what ties it to a
  // block.
  const auto entry = [](std::uint64_t id, std::uint16_t address, std::uint8_t unit, engine::WriteResult r) {
    engine::WriteLogEntry e;
    e.request_id = id;
    e.address = address;
    e.unit = unit;
    e.result = std::move(r);
    e.function = 16;
    return e;
  };
  struct Case {
    std::deque<engine::WriteLogEntry> log;
    BlockOutcome::State state;
    std::string line, detail;
  };
  // An entry counts only if request id, address and unit all match, so request 6 or unit 2 leaves
  // the block pending. Latency is rounded up from microseconds: 1500 and 2000 both show 2 ms. A
  // failure's code is drawn from its message, 02 for exception 02 and 0 for the broadcast refusal,
  // with a dash where there is none.
  const Case cases[] = {
      {{}, BlockOutcome::State::Pending, "{ unit: 1, address: 100, success: false, code: — }", "Pending"},
      {{entry(7, 100, 1, engine::WriteResult::pending())}, BlockOutcome::State::Pending,
       "{ unit: 1, address: 100, success: false, code: — }", "Pending"},
      {{entry(6, 100, 1, engine::WriteResult::ok(1500, std::nullopt)), entry(7, 100, 2, engine::WriteResult::ok(1, {}))},
       BlockOutcome::State::Pending, "{ unit: 1, address: 100, success: false, code: — }", "Pending"},
      {{entry(7, 100, 1, engine::WriteResult::ok(1500, std::nullopt))}, BlockOutcome::State::Answered,
       "{ unit: 1, address: 100, success: true, code: — }", "2 ms"},
      {{entry(7, 100, 1, engine::WriteResult::ok(2000, std::vector<std::uint16_t>{1}))}, BlockOutcome::State::Answered,
       "{ unit: 1, address: 100, success: true, code: — }", "2 ms"},
      {{entry(7, 100, 1, engine::WriteResult::failed("read-only connection: writes are refused"))},
       BlockOutcome::State::Failed, "{ unit: 1, address: 100, success: false, code: — }",
       "read-only connection: writes are refused"},
      {{entry(7, 100, 1, engine::WriteResult::failed("unit 0 is broadcast: allow it in the connection first"))},
       BlockOutcome::State::Failed, "{ unit: 1, address: 100, success: false, code: 0 }",
       "unit 0 is broadcast: allow it in the connection first"},
      {{entry(7, 100, 1, engine::WriteResult::failed("exception 02 (illegal data address)"))},
       BlockOutcome::State::Failed, "{ unit: 1, address: 100, success: false, code: 02 }",
       "exception 02 (illegal data address)"},
  };
  for (const auto& c : cases) {
    // Request 7 is the one looked up in every case; the line is then built from the block's unit
    // and address, which is why a pending block has one too.
    const BlockOutcome o = block_outcome(c.log, 7, block);
    EXPECT_EQ(o.state, c.state) << c.detail;
    EXPECT_EQ(block_outcome_line(block, o), c.line);
    EXPECT_EQ(o.detail, c.detail);
  }
}

}  // namespace
}  // namespace mb::ui
