/*
 * Covers the text parsers for data types, register kinds, word orders and scales, then the checks
 * that check_device_map runs on a whole map, and last the built-in samples. For the checks, a map
 * is built from short helpers and the issues are reduced to Finding values, so one comparison
 * fixes text, address, level and order. The order matters: errors come before warnings and
 * warnings before infos, with the order of discovery kept inside each level. The sample test uses
 * the same check to require that the shipped maps raise nothing above info.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "mb/map.hpp"
#include "mb/samples.hpp"

using namespace mb;

namespace {

// The defaults give a read-only 16-bit holding register without limits, which raises no finding on
// its own account. A test changes just the part it is about.
MapRegister reg(std::string name, std::uint16_t address, DataType type = DataType::of(DataTypeKind::U16),
                RegisterKind kind = RegisterKind::Holding) {
  MapRegister r;
  r.name = std::move(name);
  r.address = address;
  r.type = type;
  r.kind = kind;
  return r;
}

// The members are filled by position in the braces of the expected lists, so their order must stay
// text, reg, level. An empty reg marks a finding about the map as a whole.
struct Finding {
  std::string text;
  std::optional<std::uint16_t> reg;
  korv::Severity level;
  bool operator==(const Finding&) const = default;
};

std::vector<Finding> findings(const DeviceMap& m) {
  std::vector<Finding> out;
  for (const auto& i : check_device_map(m)) out.push_back({i.text, i.reg, i.level});
  return out;
}

DeviceMap with(std::vector<MapRegister> regs) {
  DeviceMap m;
  m.registers = std::move(regs);
  return m;
}

constexpr auto E = korv::Severity::error;
constexpr auto W = korv::Severity::warning;
constexpr auto I = korv::Severity::info;

}  // namespace

TEST(Parsers, DataType) {
  struct Case {
    std::string_view text;
    std::optional<DataType> type;
  };
  using K = DataTypeKind;
  // Names are matched without regard to case or surrounding space, and aliases lead to the same
  // type. An ascii length must be 1 to 255 by value, not by digit count: "0020" is 20 and "+0255"
  // is 255, but "0256" is refused. A plus sign is allowed, a minus sign is not. No type in a case
  // means the text must be refused.
  const Case cases[] = {
      {"  INT16 ", DataType::of(K::I16)}, {"s16", DataType::of(K::I16)},      {"bit", DataType::of(K::Bool)},
      {"Real", DataType::of(K::F32)},     {"double", DataType::of(K::F64)},   {"TOD", DataType::of(K::TimeOfDay)},
      {"bcd", DataType::of(K::Bcd16)},    {"bitfield", DataType::of(K::Bits)}, {"u64", DataType::of(K::U64)},
      {"ASCII: 20", DataType::ascii(20)}, {"ascii:+8", DataType::ascii(8)},   {"ascii:255", DataType::ascii(255)},
      {"ascii:0", std::nullopt},          {"ascii:256", std::nullopt},        {"ascii:", std::nullopt},
      {"ascii:-1", std::nullopt},         {"ascii:+", std::nullopt},          {"ascii:8x", std::nullopt},
      {"ascii:0020", DataType::ascii(20)}, {"ascii:+0255", DataType::ascii(255)}, {"ascii:0256", std::nullopt},
      {"ascii:99999999999", std::nullopt},
      {"", std::nullopt},                 {"int 16", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto r = parse_data_type(c.text);
    if (c.type) {
      ASSERT_TRUE(r.has_value()) << c.text;
      EXPECT_EQ(*r, *c.type) << c.text;
    } else {
      EXPECT_FALSE(r.has_value()) << c.text;
    }
  }
  // The message repeats the name in its original case but trimmed, and the trimming covers Unicode
  // spaces such as U+2003 as well.
  EXPECT_EQ(parse_data_type(" Float16\u2003").error().message(),
            "unknown data type \"Float16\" (int16, uint16, int32, uint32, float32, int64, uint64, float64, bits, enum, "
            "time_of_day, bcd16, bool, ascii:N)");
  EXPECT_EQ(DataType::ascii(8).text(), "ascii:8");
  // Two characters fit in one 16-bit register and a remainder takes a whole one, so 5 characters
  // need 3 registers.
  EXPECT_EQ(DataType::ascii(5).register_count(), 3);
  EXPECT_EQ(DataType::of(DataTypeKind::F64).register_count(), 4);
}

TEST(Parsers, KindOrderScale) {
  // Blank text is not an error for kind, order or scale; each falls back to its default.
  EXPECT_EQ(parse_register_kind(""), RegisterKind::Holding);
  EXPECT_EQ(parse_register_kind(" HR "), RegisterKind::Holding);
  EXPECT_EQ(parse_register_kind("Input_Register"), RegisterKind::Input);
  EXPECT_EQ(parse_register_kind("di"), RegisterKind::Discrete);
  EXPECT_EQ(parse_register_kind("CO"), RegisterKind::Coil);
  // The kind is quoted in lower case here and the word order below in upper case, unlike the data
  // type, whose spelling is kept.
  EXPECT_EQ(parse_register_kind("Coils").error(), "unknown kind \"coils\" (holding, input, coil, discrete)");
  EXPECT_EQ(parse_word_order("cdab"), WordOrder::CDAB);
  EXPECT_EQ(parse_word_order("\t"), WordOrder::ABCD);
  EXPECT_EQ(parse_word_order("ab").error(), "unknown word order \"AB\" (ABCD, CDAB, BADC, DCBA)");

  for (std::string_view t : {"\u00F7100", "/100", "div:100", "div 100", " div: 100 "}) {
    EXPECT_EQ(parse_scale(t), Scale::div(100)) << t;
  }
  // A bare number is a factor, and an exponent is allowed.
  for (std::string_view t : {"0.1", "x0.1", "X0.1", "*0.1", "\u00D70.1", "mul:0.1", "mul 0.1", "1e-1"}) {
    EXPECT_EQ(parse_scale(t), Scale::mul(0.1)) << t;
  }
  EXPECT_EQ(parse_scale(""), Scale::mul(1));
  EXPECT_EQ(parse_scale("-2"), Scale::mul(-2));
  // A factor of zero is refused when typed as text. The JSON reader lets it through, so
  // check_device_map has its own finding for it.
  EXPECT_EQ(parse_scale(" \u00D70 ").error(), "bad scale \"\u00D70\" (use \u00D70.1 or \u00F7100)");
  EXPECT_EQ(parse_scale("\u00F7abc").error(), "bad scale \"\u00F7abc\" (use \u00D70.1 or \u00F7100)");
  // A decimal comma, infinity and a number too large for a double are refused instead of being cut
  // short or rounded.
  EXPECT_FALSE(parse_scale("0,1").has_value());
  EXPECT_FALSE(parse_scale("inf").has_value());
  EXPECT_FALSE(parse_scale("1e999").has_value());
  EXPECT_EQ(Scale::mul(0.1).text(), "\u00D70.1");
  EXPECT_EQ(Scale::div(100).text(), "\u00F7100");
  // Large factors are written out in full, without an exponent.
  EXPECT_EQ(Scale::mul(1e21).text(), "\u00D71000000000000000000000");
}

TEST(MapCheck, MapLevelAndNames) {
  EXPECT_TRUE(check_device_map(DeviceMap{}).empty());
  DeviceMap m;
  m.schema = 0;
  m.address_base = 2;
  m.max_per_read = 0;
  // The map-level checks do not stop at the first problem: all three come out, none tied to a
  // register.
  EXPECT_EQ(findings(m), (std::vector<Finding>{{"schema 0 is not supported (expected 1)", std::nullopt, E},
                                               {"address_base 2 must be 0 or 1", std::nullopt, E},
                                               {"max_per_read 0 outside 1..=125", std::nullopt, E}}));
  m = DeviceMap{};
  m.max_per_read = 126;
  EXPECT_EQ(findings(m).size(), 1u);
  // Both ends of the range 1..=125 are allowed; 0 and 126 lie just outside.
  for (std::uint16_t ok : {1, 125}) {
    m.max_per_read = ok;
    EXPECT_TRUE(findings(m).empty());
  }
  // The repeat is reported at the later register, address 1, not at the first holder of the name.
  EXPECT_EQ(findings(with({reg("a", 0), reg("a", 1), reg("", 2)})),
            (std::vector<Finding>{{"duplicate name \"a\"", 1, E}, {"register without a name", 2, E}}));
}

TEST(MapCheck, RegisterFindings) {
  auto f64 = [](std::uint16_t a) { return reg("f", a, DataType::of(DataTypeKind::F64)); };
  // Four words from 65533 would end at 65536, one past the last address. From 65532 they end
  // exactly at 65535.
  EXPECT_EQ(findings(with({f64(65533)})), (std::vector<Finding>{{"f (4 words) runs past address 65535", 65533, E}}));
  EXPECT_TRUE(findings(with({f64(65532)})).empty());

  auto b = reg("b", 0, DataType::of(DataTypeKind::Bool));
  EXPECT_EQ(findings(with({b})), (std::vector<Finding>{{"b is a register typed bool; use bits", 0, W}}));
  auto c = reg("c", 0, DataType::of(DataTypeKind::U16), RegisterKind::Coil);
  EXPECT_EQ(findings(with({c})), (std::vector<Finding>{{"c is a coil but typed uint16", 0, E}}));
  auto in = reg("in", 0, DataType::of(DataTypeKind::U16), RegisterKind::Input);
  // Limits are set so that the one finding left is about writing to an input.
  in.writable = true;
  in.min = 0;
  in.max = 1;
  EXPECT_EQ(findings(with({in})), (std::vector<Finding>{{"in is writable but inputs are read-only", 0, E}}));

  auto w = reg("w", 0);
  w.writable = true;
  EXPECT_EQ(findings(with({w})), (std::vector<Finding>{{"w is writable without min/max", 0, W}}));
  auto e = reg("e", 0, DataType::of(DataTypeKind::Enum));
  e.writable = true;
  // A writable enum needs labels in place of min and max: without them there is one finding, with
  // them none.
  EXPECT_EQ(findings(with({e})).size(), 1u);
  e.extras.edit().enum_labels = {{0, "off"}};
  EXPECT_TRUE(findings(with({e})).empty());

  auto mm = reg("m", 0);
  mm.min = 10;
  mm.max = 2.5;
  mm.scale = Scale::mul(0);
  EXPECT_EQ(findings(with({mm})), (std::vector<Finding>{{"m: min 10 > max 2.5", 0, E}, {"m: scale \u00D70 is invalid", 0, E}}));

  auto s = reg("s", 0, DataType::of(DataTypeKind::I16));
  // 65535 passes for int16 because a sentinel may be given as the unsigned value of the 16-bit
  // word. 70000 does not fit in 16 bits, and -32769 is one below the signed minimum.
  s.extras.edit().sentinel = {65535};
  EXPECT_TRUE(findings(with({s})).empty());
  s.extras.edit().sentinel = {70000, -32769};
  EXPECT_EQ(findings(with({s})), (std::vector<Finding>{{"s: sentinel 70000 outside int16 range", 0, E},
                                                       {"s: sentinel -32769 outside int16 range", 0, E}}));
  auto sf = reg("sf", 0, DataType::of(DataTypeKind::F32));
  // Two sentinels on a float still give a single warning, since it concerns the type and not the
  // values.
  sf.extras.edit().sentinel = {1, 2};
  EXPECT_EQ(findings(with({sf})), (std::vector<Finding>{{"sf: sentinel has no meaning for float32", 0, W}}));

  auto bits = reg("bits", 7, DataType::of(DataTypeKind::Bits));
  // A word has 16 bits, numbered 0 to 15, so 17 names and bit 16 are each one too many. The map
  // does have a register at address 3, but it is an input, so it does not count as mapped for this
  // holding. The two also produce no gap finding, because they are of different kinds.
  bits.extras.edit().bits.assign(17, "x");
  bits.extras.edit().invalid_when = BitRef{3, 16};
  bits.extras.edit().group = "g";
  EXPECT_EQ(findings(with({bits, reg("in3", 3, DataType::of(DataTypeKind::U16), RegisterKind::Input)})),
            (std::vector<Finding>{{"bits: more than 16 bit names", 7, E},
                                  {"bits: invalid_when bit 16 > 15", 7, E},
                                  {"bits: invalid_when refers to unmapped register 3", 7, W},
                                  {"bits is in a write group but not writable", 7, W}}));
}

TEST(MapCheck, InvalidWhenSeesRegistersAfterItAndKeepsTheOrderOfFindings) {
  // "ahead" refers to a word only a later register starts: no finding. "lost" refers to a
  // word no register starts: its warning stays between the warnings found before and after it.
  auto ahead = reg("ahead", 0);
  ahead.extras.edit().invalid_when = BitRef{40, 0};
  ahead.writable = true;
  auto lost = reg("lost", 1);
  lost.extras.edit().invalid_when = BitRef{41, 2};
  lost.writable = true;
  lost.extras.edit().group = "g";
  auto last = reg("last", 2);
  last.writable = true;
  // The registers end at address 2 and the next starts at 40, so 3 to 39 are free, which is 37
  // words. The gap is reported at its first free address, 3, although its text names the register
  // after it.
  EXPECT_EQ(findings(with({ahead, lost, last, reg("target", 40)})),
            (std::vector<Finding>{{"ahead is writable without min/max", 0, W},
                                  {"lost is writable without min/max", 1, W},
                                  {"lost: invalid_when refers to unmapped register 41", 1, W},
                                  {"last is writable without min/max", 2, W},
                                  {"gap of 37 holdings before target (reads split there)", 3, I}}));
  // A register's own word counts as mapped.
  auto self = reg("self", 5);
  self.extras.edit().invalid_when = BitRef{5, 1};
  EXPECT_TRUE(findings(with({self})).empty());
}

TEST(MapCheck, RepeatedNamesAmongManyRegisters) {
  // Every name twice, far apart; short names, and long ones that agree in their first
  // sixteen bytes and differ after them.
  for (const std::string stem : {"r", "condenser_fan_speed_"}) {
    DeviceMap m;
    // The first copy takes addresses 0 to 2999 and the second 3000 to 5999, so nothing overlaps
    // and each error must be about a name.
    for (int copy = 0; copy < 2; ++copy)
      for (std::uint16_t i = 0; i < 3000; ++i)
        m.registers.push_back(reg(stem + std::to_string(i), static_cast<std::uint16_t>(copy * 3000 + i)));
    std::size_t duplicates = 0;
    for (const MapIssue& issue : check_device_map(m)) {
      if (issue.level != korv::Severity::error) continue;
      ++duplicates;
      // The finding must point at the second copy. Subtracting 3000 from its address gives back
      // the number in its name.
      EXPECT_GE(*issue.reg, 3000) << issue.text;
      EXPECT_EQ(issue.text, "duplicate name \"" + stem + std::to_string(*issue.reg - 3000) + "\"");
    }
    EXPECT_EQ(duplicates, 3000u) << stem;
  }
}

TEST(MapCheck, LayoutAndSorting) {
  // The float fills 100 and 101, so n collides with its second word. The finding is placed at the
  // later register and shows the range of the earlier one.
  EXPECT_EQ(findings(with({reg("f", 100, DataType::of(DataTypeKind::F32)), reg("n", 101)})),
            (std::vector<Finding>{{"n overlaps f (100..101)", 101, E}}));
  // Free addresses 101 to 109 make 9, which splits the read. In the next case 101 to 108 make 8,
  // which is still read through. That case also lists b first, showing that gaps follow addresses
  // and not list order.
  EXPECT_EQ(findings(with({reg("a", 100), reg("b", 110)})),
            (std::vector<Finding>{{"gap of 9 holdings before b (reads split there)", 101, I}}));
  EXPECT_EQ(findings(with({reg("b", 109), reg("a", 100)})),
            (std::vector<Finding>{{"gap of 8 holdings before b (read through)", 101, I}}));
  const auto bool_t = DataType::of(DataTypeKind::Bool);
  EXPECT_EQ(findings(with({reg("c1", 4, bool_t, RegisterKind::Coil), reg("c2", 4, bool_t, RegisterKind::Coil)})),
            (std::vector<Finding>{{"c2 overlaps c1 (4..4)", 4, E}}));
  // Errors first, then warnings, then infos; each level in the order found.
  auto w = reg("w", 0);
  w.writable = true;
  // The gaps are 1 to 19, so 19 words, and 21 to 29, so 9 words. The nameless register leaves two
  // spaces in the last text.
  EXPECT_EQ(findings(with({w, reg("x", 20), reg("", 30)})),
            (std::vector<Finding>{{"register without a name", 30, E},
                                  {"w is writable without min/max", 0, W},
                                  {"gap of 19 holdings before x (reads split there)", 1, I},
                                  {"gap of 9 holdings before  (reads split there)", 21, I}}));
}

TEST(MapCheck, PlantSizedMapInAddressOrder) {
  // 12,000 registers, written from the highest address down, two at each address: each second
  // one overlaps the first, and the findings come by address, errors before the warning found
  // first.
  auto w = reg("w", 9000);
  w.writable = true;
  std::vector<MapRegister> regs{w};
  // The addresses run from 5999 down to 0. At each one a is added before b, and the expected texts
  // have b overlapping a, so registers that share an address must keep their list order.
  for (int i = 0; i < 6000; ++i) {
    const auto address = static_cast<std::uint16_t>(5999 - i);
    regs.push_back(reg(fmt::format("a{}", address), address));
    regs.push_back(reg(fmt::format("b{}", address), address));
  }
  const auto found = findings(with(std::move(regs)));
  // 6000 overlaps, one warning and one gap make 6002. The test must stop on a wrong size because
  // the lines below index up to 6001.
  ASSERT_EQ(found.size(), 6002u);
  for (std::uint16_t a = 0; a < 6000; ++a)
    ASSERT_EQ(found[a], (Finding{fmt::format("b{} overlaps a{} ({}..{})", a, a, a, a), a, E}));
  EXPECT_EQ(found[6000], (Finding{"w is writable without min/max", 9000, W}));
  // The last pair sits at 5999 and w at 9000, which leaves 6000 to 8999 free, 3000 addresses.
  EXPECT_EQ(found[6001], (Finding{"gap of 3000 holdings before w (reads split there)", 6000, I}));
}

TEST(Samples, ContentsAsTabled) {
  const auto samples = builtin_samples();
  ASSERT_EQ(samples.size(), 6u);
  // The columns are file name, title, category, address_base, max_per_read and register count, in
  // the order in which the samples are returned.
  const std::tuple<std::string_view, std::string_view, std::string_view, int, int, std::size_t> table[] = {
      {"cold-room-controller.mbmap.json", "Cold-room controller", "Cold-room temperature controller", 0, 64, 18},
      {"three-phase-meter.mbmap.json", "Three-phase energy meter", "Three-phase energy meter", 0, 64, 13},
      {"phase-monitor.mbmap.json", "Phase and voltage monitor", "Phase and voltage monitor", 0, 64, 6},
      {"eev-controller.mbmap.json", "EEV controller", "Electronic expansion valve controller", 0, 64, 5},
      {"irrigation-plc.mbmap.json", "Irrigation PLC", "Irrigation and fertigation PLC", 1, 125, 15},
      {"valve-expansion.mbmap.json", "Valve expansion module", "Valve expansion module", 1, 125, 12},
  };
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& [file, title, category, base, per_read, count] = table[i];
    EXPECT_EQ(samples[i].first, file);
    EXPECT_EQ(samples[i].second.title, title);
    EXPECT_EQ(samples[i].second.category, category);
    EXPECT_EQ(samples[i].second.address_base, base);
    EXPECT_EQ(samples[i].second.max_per_read, per_read);
    EXPECT_EQ(samples[i].second.registers.size(), count);
    // Only the second sample, the energy meter, has a note. It is also the one left out of the
    // word order check below.
    EXPECT_EQ(samples[i].second.note.has_value(), i == 1) << file;
    for (const auto& r : samples[i].second.registers) {
      if (i != 1) {
        EXPECT_EQ(r.order, WordOrder::ABCD) << r.name;
      }
    }
    // The samples are clean maps: no errors or warnings.
    for (const auto& issue : check_device_map(samples[i].second)) EXPECT_EQ(issue.level, korv::Severity::info) << issue.text;
  }
  EXPECT_EQ(cold_room_controller_map(), samples[0].second);
  // Names from valve_7 to valve_18 make 12, matching the count in the table.
  EXPECT_EQ(samples[5].second.registers.back().name, "valve_18");
  EXPECT_EQ(samples[5].second.registers.front().name, "valve_7");
  auto first = builtin_samples();
  // Emptying a returned map must not affect later calls: the next one still gives all 18
  // registers.
  first[0].second.registers.clear();
  EXPECT_EQ(builtin_samples()[0].second.registers.size(), 18u);
}
