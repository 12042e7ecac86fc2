// The address view's model as tables: the typed request and its sentences, the poll decision
// on an injected clock, the read's summary, the cell texts of the bit, 16-bit and 32-bit
// tables, the write's register, and where "Add to map" puts the register and what it saves.
#include <cmath>

#include <gtest/gtest.h>

#include "korv_test/temp_dir.hpp"
#include "views/address/address_model.hpp"
#include "store/store.hpp"

namespace mb::ui {
namespace {

// Compares the whole expected value, so a case checks either all request fields or the exact
// sentence. The function index maps 0 to Holding, 1 to Input, 2 to Coil and 3 to Discrete, and
// that kind sets the quantity limit: 125 registers or 2000 bits.
TEST(AddressModel, TheTypedRequest) {
  struct Case {
    const char* unit;
    std::size_t function;
    const char* address;
    const char* quantity;
    AddressNotation notation;
    std::expected<AddressRequest, std::string> want;
  };
  using R = AddressRequest;
  // Wraps a sentence as the error side, so that failures fit the same table column as requests.
  const auto no = [](const char* s) { return std::unexpected(std::string(s)); };
  // Fields are trimmed before parsing, and the sentence quotes the trimmed text: " x1 " is
  // reported as x1. The last address is start + quantity - 1, so 6 from 65530 ends exactly at
  // 65535 and passes, while 10 would end at 65539 and fails. OneBased takes 1 off the typed
  // address, and Modicon 30001 becomes Input 0 even with function 0 chosen.
  const Case cases[] = {
      {"1", 0, "0", "2", AddressNotation::Protocol, R{1, RegisterKind::Holding, 0, 2}},
      {" +7 ", 1, "3", "1", AddressNotation::Protocol, R{7, RegisterKind::Input, 3, 1}},
      {"255", 2, "10", "2000", AddressNotation::Protocol, R{255, RegisterKind::Coil, 10, 2000}},
      {"248", 3, "0", "1", AddressNotation::Protocol, R{248, RegisterKind::Discrete, 0, 1}},
      {"0", 0, "0", "1", AddressNotation::Protocol, no("Unit 0 is the broadcast address: nothing answers a read")},
      {"256", 0, "0", "1", AddressNotation::Protocol, no("\u201C256\u201D is not a unit id (1 to 247)")},
      {" x1 ", 0, "0", "1", AddressNotation::Protocol, no("\u201Cx1\u201D is not a unit id (1 to 247)")},
      {"-3", 0, "0", "1", AddressNotation::Protocol, no("\u201C-3\u201D is not a unit id (1 to 247)")},
      {"", 0, "0", "1", AddressNotation::Protocol, no("\u201C\u201D is not a unit id (1 to 247)")},
      {"+", 0, "0", "1", AddressNotation::Protocol, no("\u201C+\u201D is not a unit id (1 to 247)")},
      {"1", 0, "0", "126", AddressNotation::Protocol, no("Quantity is 1 to 125 registers")},
      {"1", 0, "0", "0", AddressNotation::Protocol, no("Quantity is 1 to 125 registers")},
      {"1", 2, "0", "2001", AddressNotation::Protocol, no("Quantity is 1 to 2000 bits")},
      {"1", 3, "0", "", AddressNotation::Protocol, no("Quantity is 1 to 2000 bits")},
      {"1", 0, "0", "1x", AddressNotation::Protocol, no("Quantity is 1 to 125 registers")},
      {"1", 0, "65530", "10", AddressNotation::Protocol, no("10 from 65530 pass the last address, 65535")},
      {"1", 0, "65530", "6", AddressNotation::Protocol, R{1, RegisterKind::Holding, 65530, 6}},
      // A Modicon table digit wins over the function; a typed range reads its start.
      {"1", 0, "30001", "1", AddressNotation::Modicon, R{1, RegisterKind::Input, 0, 1}},
      {"1", 0, "40001\u201340010", "10", AddressNotation::Modicon, R{1, RegisterKind::Holding, 0, 10}},
      {"1", 0, "20 - 29", "10", AddressNotation::Protocol, R{1, RegisterKind::Holding, 20, 10}},
      {"1", 0, "1", "1", AddressNotation::OneBased, R{1, RegisterKind::Holding, 0, 1}},
  };
  for (const auto& c : cases) {
    const auto got = parse_address_request(c.unit, c.function, c.address, c.quantity, c.notation);
    EXPECT_EQ(got, c.want) << c.unit << " / " << c.address << " / " << c.quantity;
  }
  // The address's own sentence, from the core's parser.
  const auto bad = parse_address_request("1", 0, "abc", "1", AddressNotation::Protocol);
  ASSERT_FALSE(bad);
  // The wording belongs to the address parser, so this test just asks that some sentence comes
  // through.
  EXPECT_FALSE(bad.error().empty());
  EXPECT_EQ(parse_address_request("1", 0, "", "1", AddressNotation::Protocol).has_value(), false);
}

// Builds a log entry for unit 1 as a finished, failed or pending read would leave it. Tests
// overwrite time_us or count where the defaults do not fit.
engine::ReadLogEntry read_entry(std::uint64_t id, engine::ReadResult result, RegisterKind kind = RegisterKind::Holding,
                                std::uint16_t start = 0) {
  engine::ReadLogEntry e;
  e.request_id = id;
  e.result = std::move(result);
  e.kind = kind;
  e.start = start;
  // Taken from e.result, because the parameter has been moved from by now. A result without words
  // still counts as 1, so a pending or failed entry covers at least one address.
  e.count = static_cast<std::uint16_t>(std::max<std::size_t>(e.result.words.size(), 1));
  e.unit = 1;
  return e;
}

// Three functions work together here: busy looks for the answer to pending_read in the log, due
// decides whether to send now, and repaint_after says how many milliseconds may pass before the
// next frame. Time is passed in, so no case depends on a real clock.
TEST(AddressModel, ThePollDecision) {
  std::deque<engine::ReadLogEntry> reads;
  AddressPage page;
  EXPECT_FALSE(address_read_busy(page, reads));
  EXPECT_FALSE(address_read_due(page, false, false, 1000));
  EXPECT_TRUE(address_read_due(page, true, false, 1000)) << "Read asks at once";
  // Nothing is polled and nothing is in flight, so no timed repaint is wanted.
  EXPECT_EQ(address_repaint_after(page, true, false, 1000), std::nullopt);

  page.polling = true;
  page.interval = 0;  // 250 ms
  EXPECT_EQ(address_repaint_after(page, true, false, 1000), 10) << "polling without a send yet";
  // From here the page looks as it does just after a send: id 5 is awaited and the interval counts
  // from 1000.
  page.pending_read = 5;
  page.last_sent_ms = 1000;
  // An id missing from the log must count as busy, or a second read could go out before the engine
  // has recorded the first.
  EXPECT_TRUE(address_read_busy(page, reads)) << "the engine has no entry yet";
  reads.push_back(read_entry(5, engine::ReadResult::pending()));
  EXPECT_TRUE(address_read_busy(page, reads));
  struct Case {
    std::int64_t now;
    bool busy;
    bool due;
    std::int64_t repaint;
  };
  // The interval ends at 1000 + 250 = 1250 and a read is due strictly after it: not at 1250, but
  // at 1251. The repaint is the time left plus 10 ms, so 1100 gives 150 + 10 = 160, and the frame
  // lands past the limit. Once the interval is over it stays at 10. At 1400 a busy read holds the
  // next one back, so polls do not overlap.
  const Case cases[] = {
      {1000, false, false, 260}, {1100, false, false, 160}, {1249, false, false, 11},
      {1250, false, false, 10},  {1251, false, true, 10},   {1400, true, false, 10},   {1400, false, true, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(address_read_due(page, false, c.busy, c.now), c.due) << c.now;
    EXPECT_EQ(address_repaint_after(page, true, c.busy, c.now), c.repaint) << c.now;
  }
  // The same entry now holds a result, which ends the wait. pending_read itself is left at 5.
  reads.back().result = engine::ReadResult::ok({1}, 900);
  EXPECT_FALSE(address_read_busy(page, reads));
  // Off: only a read in flight repaints, every 100 ms; an unparsed request too.
  page.polling = false;
  EXPECT_EQ(address_repaint_after(page, true, true, 5000), 100);
  // The typed fields may become invalid while a read is out. Its answer still has to be drawn, so
  // the repaint does not depend on the request.
  EXPECT_EQ(address_repaint_after(page, false, true, 5000), 100);
  EXPECT_EQ(address_repaint_after(page, false, false, 5000), std::nullopt);
  // Long past the interval, yet with polling off the elapsed time alone sends nothing.
  EXPECT_FALSE(address_read_due(page, false, false, 99999));
  // Large indexes still get an answer: 9 yields 5000 ms, and Discrete, the same kind as index 3.
  EXPECT_EQ(address_interval_ms(9), 5000u);
  EXPECT_EQ(address_function_kind(9), RegisterKind::Discrete);
}

// The log stamps reads in microseconds on the engine's clock, not as time of day. The summary
// therefore takes the age of the read from the shared state's change time and subtracts it from
// the local second of the day given for that change.
TEST(AddressModel, TheSummary) {
  // 11,200 µs is shown as 12 ms, so the duration is rounded up.
  auto ten = read_entry(1, engine::ReadResult::ok(std::vector<std::uint16_t>(10, 0), 11'200));
  // The change is at 100 s and the read at 10 s, an age of 90 s: 14:04:39 less 90 s is 14:03:09.
  // With second 30 of the day the difference is -60, which has to wrap to 23:59:00.
  ten.time_us = 10'000'000;
  // Completed 90 s before the shared state's change, at local 14:04:39.
  EXPECT_EQ(address_read_summary(ten, AddressNotation::Modicon, 100'000'000, 14 * 3600 + 4 * 60 + 39),
            "unit 1 · 10 registers · FC03 40001–40010 · 12 ms · read 14:03:09");
  // Across midnight.
  EXPECT_EQ(address_read_summary(ten, AddressNotation::Protocol, 100'000'000, 30),
            "unit 1 · 10 registers · FC03 0–9 · 12 ms · read 23:59:00");
  // A completion after the change counts as age 0.
  EXPECT_EQ(address_read_summary(ten, AddressNotation::Protocol, 1, 3661), "unit 1 · 10 registers · FC03 0–9 · 12 ms · read 01:01:01");
  // One item drops the plural and the address range: "1 bit" and a single 7.
  auto one = read_entry(2, engine::ReadResult::ok({5}, 1000), RegisterKind::Coil, 7);
  one.time_us = 5;
  EXPECT_EQ(address_read_summary(one, AddressNotation::Protocol, 5, 0), "unit 1 · 1 bit · FC01 7 · 1 ms · read 00:00:00");
  auto failed = read_entry(3, engine::ReadResult::failed("exception 02"), RegisterKind::Input, 65535);
  // read_entry gave this entry a count of 1. Four registers from 65535 would run to 65538, so the
  // shown end is held at 65535. A failed read has neither duration nor time in its summary.
  failed.count = 4;
  EXPECT_EQ(address_read_summary(failed, AddressNotation::Protocol, 0, 0), "unit 1 · 4 registers · FC04 65535–65535");
}

TEST(AddressModel, CellTexts) {
  struct Case {
    double value;
    const char* text;
  };
  // The texts are the shortest digits that identify the value as a 32-bit float, which is why
  // 999999936 reads 999999940 and 3.14159274 loses its last digit. Small values switch to an
  // exponent between 0.0001 and 0.00001, and 15000000000 is written 1.5e10.
  const Case floats[] = {
      {1.0, "1"},          {0.1, "0.1"},         {0.0, "0"},          {-2.5, "-2.5"},
      {0.00001, "1e-5"},   {15000000000.0, "1.5e10"}, {0.0001, "0.0001"}, {999999936.0, "999999940"},
      {std::nan(""), "NaN"}, {HUGE_VAL, "inf"},  {-HUGE_VAL, "-inf"},  {3.14159274, "3.1415927"},
  };
  for (const auto& c : floats) EXPECT_EQ(cell_value_text(c.value), c.text) << c.text;

  auto regs = read_entry(1, engine::ReadResult::ok({0x4049, 0x0FDB, 0xFFFF}, 1000));
  const auto rows = address_value_rows(regs, AddressNotation::Protocol);
  ASSERT_EQ(rows.size(), 3u);
  // The columns are address, hex, unsigned and signed. 0xFFFF is the word on which the last two
  // differ: 65535 and -1.
  EXPECT_EQ(rows[2], (std::vector<std::string>{"2", "0xFFFF", "65535", "-1"}));
  EXPECT_EQ(rows[0], (std::vector<std::string>{"0", "0x4049", "16457", "16457"}));
  struct Pair {
    WordOrder order;
    std::vector<std::string> row;
  };
  // The same two words under both orders. ABCD joins them as 0x40490FDB, which is 1078530011 and
  // pi as a float. CDAB puts the second word first, 0x0FDB4049, which is 266027081.
  const Pair pairs[] = {
      {WordOrder::ABCD, {"0–1", "1078530011", "1078530011", "3.1415927"}},
      {WordOrder::CDAB, {"0–1", "266027081", "266027081", "4.7665826e-30"}},
  };
  for (const auto& p : pairs) {
    const auto got = address_pair_rows(regs, p.order, AddressNotation::Protocol);
    // A pair starts at each register that has a successor, so the pairs overlap: words 0 and 1,
    // then 1 and 2.
    ASSERT_EQ(got.size(), 2u) << "three words give two rows";
    EXPECT_EQ(got[0][0], p.row[0]);
    EXPECT_EQ(got[0][1], p.row[1]);
    EXPECT_EQ(got[0][2], p.row[2]);
    if (p.order == WordOrder::ABCD) {
      EXPECT_EQ(got[0][3], p.row[3]);
    }
  }
  struct Special {
    std::uint16_t high;
    const char* text;
  };
  // With the low word 0 these high words give the IEEE 754 special values: all exponent bits set
  // is infinity when the fraction is 0, with the sign bit choosing -inf, and NaN when it is not.
  for (const auto& s : {Special{0x7F80, "inf"}, Special{0xFF80, "-inf"}, Special{0x7FC0, "NaN"}}) {
    const auto two = read_entry(1, engine::ReadResult::ok({s.high, 0x0000}, 1000));
    EXPECT_EQ(address_pair_rows(two, WordOrder::ABCD, AddressNotation::Protocol)[0][3], s.text);
  }
  // A 14106912 pair: words 0x00D7 0x4120 read as ABCD.
  const auto bench = read_entry(1, engine::ReadResult::ok({0x00D7, 0x4120}, 1000));
  EXPECT_EQ(address_pair_rows(bench, WordOrder::ABCD, AddressNotation::Protocol)[0][1], "14106912");
  // A lone word has no partner, so the table is empty and does not read past the end.
  EXPECT_TRUE(address_pair_rows(read_entry(1, engine::ReadResult::ok({1}, 1)), WordOrder::ABCD, AddressNotation::Protocol).empty());
  // Two bits from 65535 put the second one past the address space, so its label would have to be
  // 65536, which does not fit 16 bits.
  const auto coils = read_entry(1, engine::ReadResult::ok({1, 0}, 1000), RegisterKind::Coil, 65535);
  const auto bits = address_value_rows(coils, AddressNotation::Protocol);
  EXPECT_EQ(bits[0], (std::vector<std::string>{"65535", "1", "ON", ""}));
  EXPECT_EQ(bits[1][0], "65535") << "never beyond the last address";
  EXPECT_EQ(bits[1][2], "OFF");
  // Bits are not joined into 32-bit values, even when there are two of them.
  EXPECT_TRUE(address_pair_rows(coils, WordOrder::ABCD, AddressNotation::Protocol).empty());
}

// Write type index 4 is F32 and order index 1 is CDAB. The register is named by its address in the
// current notation, so protocol address 20 becomes 40021 in Modicon.
TEST(AddressModel, TheWritesRegister) {
  const AddressRequest hold{1, RegisterKind::Holding, 20, 1};
  const MapRegister r = address_write_register(hold, 4, 1, AddressNotation::Modicon);
  EXPECT_EQ(r.name, "40021");
  EXPECT_EQ(r.type.kind, DataTypeKind::F32);
  EXPECT_EQ(r.order, WordOrder::CDAB);
  EXPECT_TRUE(r.writable);
  const AddressRequest coil{1, RegisterKind::Coil, 3, 1};
  // A coil is a single bit, so it becomes Bool whatever write type was last chosen, here still
  // F32.
  EXPECT_EQ(address_write_register(coil, 4, 0, AddressNotation::Protocol).type.kind, DataTypeKind::Bool);

  const auto shown = read_entry(1, engine::ReadResult::ok({7, 8, 9}, 1000), RegisterKind::Holding, 20);
  // The number of current words follows the register's type, not the request's count of 1: F32
  // takes 7 and 8 from the read, while type index 0 takes just 7.
  EXPECT_EQ(address_current_words(&shown, hold, r), (std::vector<std::uint16_t>{7, 8}));
  EXPECT_EQ(address_current_words(&shown, hold, address_write_register(hold, 0, 0, AddressNotation::Protocol)),
            (std::vector<std::uint16_t>{7}));
  // The read at 20 does hold address 21, yet a request for 21 gets nothing from it: words are
  // passed on as current when the read starts at the requested address.
  EXPECT_EQ(address_current_words(&shown, AddressRequest{1, RegisterKind::Holding, 21, 1}, r), std::nullopt);
  EXPECT_EQ(address_current_words(nullptr, hold, r), std::nullopt);
}

MapRegister at(std::uint16_t address, std::string name, RegisterKind kind = RegisterKind::Holding) {
  MapRegister r;
  r.address = address;
  r.name = std::move(name);
  r.kind = kind;
  return r;
}

TEST(AddressModel, TheRegisterAddedToTheMap) {
  DeviceMap map;
  // The holding registers are out of address order on purpose (10, 50, 0), while the coils are in
  // order (0, 1) but scattered through the list. One of the names is already reg_40, at another
  // address, to force a clash.
  map.registers = {at(10, "a"), at(0, "c0", RegisterKind::Coil), at(50, "b"), at(1, "c1", RegisterKind::Coil), at(0, "reg_40")};
  struct Case {
    AddressRequest request;
    std::size_t write_type;
    std::size_t at;
    std::string name;
    DataTypeKind type;
    WordOrder order;
  };
  // With holding registers unsorted, a new one goes to the end, at 5. Coil 5 follows c1, the last
  // lower coil at index 3, so it goes in at 4. An input register has no neighbour of its kind and
  // also lands at the end. reg_40 is taken, hence reg_40_2.
  const Case cases[] = {
      {{1, RegisterKind::Holding, 40, 1}, 0, 5, "reg_40_2", DataTypeKind::U16, WordOrder::ABCD},
      {{1, RegisterKind::Holding, 60, 1}, 4, 5, "reg_60", DataTypeKind::F32, WordOrder::DCBA},
      {{1, RegisterKind::Holding, 5, 1}, 1, 5, "reg_5", DataTypeKind::I16, WordOrder::ABCD},
      {{1, RegisterKind::Coil, 5, 1}, 4, 4, "reg_5", DataTypeKind::Bool, WordOrder::ABCD},
      {{1, RegisterKind::Input, 5, 1}, 0, 5, "reg_5", DataTypeKind::U16, WordOrder::ABCD},
  };
  for (const auto& c : cases) {
    // Order index 3 is passed each time but shows up as DCBA just for the F32. The one-word types
    // and Bool keep ABCD, as they have no second word to swap.
    const auto add = address_register_to_add(map, c.request, c.write_type, 3);
    ASSERT_TRUE(add) << c.name;
    EXPECT_EQ(add->at, c.at) << c.name;
    EXPECT_EQ(add->reg.name, c.name);
    EXPECT_EQ(add->reg.type.kind, c.type);
    EXPECT_EQ(add->reg.order, c.order);
    EXPECT_FALSE(add->reg.writable) << "added read-only";
  }
  // Between 10 and 50 when the list is in address order.
  DeviceMap ordered;
  ordered.registers = {at(10, "a"), at(50, "b")};
  EXPECT_EQ(address_register_to_add(ordered, {1, RegisterKind::Holding, 40, 1}, 0, 0)->at, 1u);
  // Holding 50 is already in the map, so there is no position. The error carries the name of the
  // register in the way, which the message of add_address_to_map then uses.
  EXPECT_EQ(address_register_to_add(map, {1, RegisterKind::Holding, 50, 1}, 0, 0).error(), "b");
}

TEST(AddressModel, AddToMapSavesOrSaysWhy) {
  korv_test::TempDir dir("address-add");
  ModbusStore store;
  // Saving goes to this directory, so the test can watch for the file and touches no real maps.
  store.maps_dir = dir.path();
  auto map = std::make_shared<DeviceMap>();
  map->registers = {at(10, "a"), at(50, "b")};
  // The map is put into the store in memory and no file is made for it. Any plc.mbmap.json in the
  // directory must therefore come from a save.
  store.maps["plc.mbmap.json"] = MapEntry{map, std::nullopt};

  const auto missing = add_address_to_map(store, {"none.mbmap.json", {1, RegisterKind::Holding, 40, 1}, 0, 0});
  EXPECT_EQ(missing.title, "No map to add to");
  EXPECT_EQ(missing.detail, "none.mbmap.json");
  // The clash is found before anything is saved, so neither refusal may leave a file behind.
  const auto taken = add_address_to_map(store, {"plc.mbmap.json", {1, RegisterKind::Holding, 50, 1}, 0, 0});
  EXPECT_EQ(taken.title, "Not added");
  EXPECT_EQ(taken.detail, "plc.mbmap.json: b is already at this address");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "plc.mbmap.json")) << "the map file is left as it was";

  const auto added = add_address_to_map(store, {"plc.mbmap.json", {1, RegisterKind::Holding, 40, 1}, 0, 0});
  EXPECT_TRUE(added.written);
  EXPECT_EQ(added.title, "reg_40 added to the map");
  EXPECT_EQ(added.detail, "plc.mbmap.json · read-only until Access is rw");
  // Read back through the store entry, not the local map pointer, because what counts is the map
  // the store holds after the add.
  const auto& saved = store.maps.at("plc.mbmap.json").map->registers;
  ASSERT_EQ(saved.size(), 3u);
  // The list 10, 50 is in address order, so 40 goes between them at index 1.
  EXPECT_EQ(saved[1].name, "reg_40");
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "plc.mbmap.json"));
}

}  // namespace
}  // namespace mb::ui
