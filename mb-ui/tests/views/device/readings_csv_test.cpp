// The readings export: the CSV of a table's rows' values (quoting of commas, quotes and line
// breaks, full precision without grouping, plain addresses, enums by number, sentinels empty,
// coils without readings) and its file name; and the rows' exact 64-bit texts.
#include <gtest/gtest.h>

#include "views/device/registers/readings.hpp"

namespace mb::ui {
namespace {

// All readings in these tests carry the same time, so no row is older than another and none turns
// stale by age.
engine::Reading reading(std::uint16_t word) {
  engine::Reading r;
  r.words[0] = word;
  r.count = 1;
  r.time_us = 1'000'000;
  return r;
}

// The list must fit into the reading's word array, as the copy does not check its length. The
// count tells how many of the words are valid.
engine::Reading reading_of(std::initializer_list<std::uint16_t> words) {
  engine::Reading r;
  std::copy(words.begin(), words.end(), r.words.begin());
  r.count = static_cast<std::uint8_t>(words.size());
  r.time_us = 1'000'000;
  return r;
}

// The four words of a 64-bit value, high word first.
engine::Reading reading_of_u64(std::uint64_t v) {
  // Each cast keeps the low 16 bits of the shifted value: 9007199254740993 becomes 0020 0000 0000
  // 0001.
  return reading_of({static_cast<std::uint16_t>(v >> 48), static_cast<std::uint16_t>(v >> 32),
                     static_cast<std::uint16_t>(v >> 16), static_cast<std::uint16_t>(v)});
}

// The map's registers and the device's readings are parallel lists: reading i belongs to register
// i. Adding through add() keeps them in step.
struct Bench {
  DeviceMap map;
  engine::DeviceEntry device;
  Bench() {
    device.status.kind = engine::DeviceStatus::Kind::Ok;
    device.interval_ms = 1000;
  }
  void add(std::string name, DataTypeKind type, engine::Reading read, std::string unit = {}) {
    MapRegister r;
    // A step of four addresses leaves room for the widest type used here, a 64-bit value in four
    // registers, so no two registers overlap. The seventh register lands on 24.
    r.address = map.registers.empty() ? 0 : static_cast<std::uint16_t>(map.registers.back().address + 4);
    r.name = std::move(name);
    r.type = DataType::of(type);
    r.unit = std::move(unit);
    map.registers.push_back(std::move(r));
    device.readings.emplace_back(read);
  }
  // Needs at least one add() before it, and the reference holds until the next add(), which may
  // move the registers.
  MapRegister& last() { return map.registers.back(); }
  // Starts from empty rows on every call, so the fixed revision 1 never meets rows built earlier.
  RegisterRows rows() const {
    RegisterRows out;
    build_register_rows(out, 1, AddressNotation::Protocol, RegisterKind::Holding, device, map);
    return out;
  }
};

TEST(ReadingsCsv, RowsAsTheyShow) {
  DeviceMap map;
  engine::DeviceEntry device;
  device.status.kind = engine::DeviceStatus::Kind::Ok;
  device.interval_ms = 1000;
  const auto add = [&](MapRegister r, std::optional<engine::Reading> read) {
    map.registers.push_back(std::move(r));
    device.readings.push_back(read);
  };
  MapRegister temp;
  temp.address = 0;
  temp.name = "temp_room";
  temp.type = DataType::of(DataTypeKind::I16);
  // The word 0x00D7 is 215, and 215 × 0.1 gives the 21.5 in the export, while the raw column keeps
  // the unscaled word.
  temp.scale = Scale::mul(0.1);
  temp.unit = "\u00B0C";
  add(temp, reading(0x00D7));
  MapRegister comma;
  comma.address = 1;
  comma.name = "flow, main";
  // A quote inside a cell is doubled and the cell is wrapped in quotes, so in" is written as
  // "in""".
  comma.unit = "in\"";
  add(comma, reading(7));
  MapRegister mode;
  mode.address = 2;
  mode.name = "mode";
  mode.type = DataType::of(DataTypeKind::Enum);
  mode.extras.edit().enum_labels = {{2, "auto"}};
  add(mode, reading(2));
  MapRegister coil;
  // Shares address 0 with temp_room, but belongs to another table, so it must be absent from the
  // holding export and be the one row of the coil export.
  coil.address = 0;
  coil.name = "pump";
  coil.kind = RegisterKind::Coil;
  add(coil, std::nullopt);

  RegisterRows rows;
  build_register_rows(rows, 1, AddressNotation::Protocol, RegisterKind::Holding, device, map);
  const std::string text = readings_csv(rows, map, RegisterKind::Holding);
  EXPECT_EQ(text, "address,name,raw_hex,value,unit\n"
                  "0,temp_room,00D7,21.5,\u00B0C\n"
                  "1,\"flow, main\",0007,7,\"in\"\"\"\n"
                  "2,mode,0002,2,\n")
      << "an enum's value is its number";

  RegisterRows coils;
  build_register_rows(coils, 1, AddressNotation::Protocol, RegisterKind::Coil, device, map);
  EXPECT_EQ(readings_csv(coils, map, RegisterKind::Coil), "address,name,raw_hex,value,unit\n0,pump,0000,OFF,\n");

  // A table without registers still exports the header line.
  RegisterRows none;
  build_register_rows(none, 1, AddressNotation::Protocol, RegisterKind::Discrete, device, map);
  EXPECT_EQ(readings_csv(none, map, RegisterKind::Discrete), "address,name,raw_hex,value,unit\n");
}

// What the table shows and what an export writes of the same rows.
TEST(ReadingsCsv, ValuesAtFullPrecisionWithoutGroupingOrDisplayMarks) {
  Bench b;
  // The table rounds this to 3.1, while the export writes the digits needed to get the same double
  // back.
  b.add("pi", DataTypeKind::F64, reading_of({0x4009, 0x21FB, 0x5444, 0x2D18}));
  b.add("count", DataTypeKind::U16, reading(1234), "pcs");
  b.add("state", DataTypeKind::Enum, reading(2));
  b.last().extras.edit().enum_labels = {{2, "Running"}};
  b.add("aux_probe", DataTypeKind::I16, reading(0x7FFF), "\u00B0C");
  b.last().scale = Scale::mul(0.1);
  // The sentinel is matched against the raw word, not the scaled value. The value cell is left
  // empty, but the raw word and the unit are still written.
  b.last().extras.edit().sentinel = {0x7FFF};
  // 510 minutes are 8 × 60 + 30, written as 08:30. The unit "min" is dropped because the text is
  // no longer a number of minutes.
  b.add("start_at", DataTypeKind::TimeOfDay, reading(510), "min");
  // This is 2^53 + 1, the first whole number a double cannot hold: a detour through double would
  // end in 992 instead of 993.
  b.add("energy", DataTypeKind::U64, reading_of_u64(9007199254740993ULL), "Wh");
  b.add("pair", DataTypeKind::U32, reading_of({0, 7}));
  const RegisterRows rows = b.rows();
  ASSERT_EQ(rows.rows.size(), 7U);
  EXPECT_EQ(rows.rows[0].value_text, "3.1") << "the table shows the register's decimals";
  EXPECT_EQ(rows.rows[1].value_text, "1,234");
  // The table joins a range with an en dash, the export with a plain hyphen: 24-25.
  EXPECT_EQ(rows.rows[6].address_text, "24\u201325");
  EXPECT_EQ(readings_csv(rows, b.map, RegisterKind::Holding),
            "address,name,raw_hex,value,unit\n"
            "0-3,pi,4009 21FB 5444 2D18,3.141592653589793,\n"
            "4,count,04D2,1234,pcs\n"
            "8,state,0002,2,\n"
            "12,aux_probe,7FFF,,\u00B0C\n"
            "16,start_at,01FE,08:30,\n"
            "20-23,energy,0020 0000 0000 0001,9007199254740993,Wh\n"
            "24-25,pair,0000 0007,7,\n");
}

// 64-bit integers read exactly in the table, in the write editor's text and in an export.
TEST(ReadingsCsv, SixtyFourBitIntegersAreExactInEveryText) {
  // The bits are a raw pattern that the type gives its meaning: all ones is the largest U64 but -1
  // as I64. The two texts differ in the grouping commas.
  struct Case {
    DataTypeKind type;
    std::uint64_t bits;
    std::string shown;
    std::string exact;
  };
  const Case cases[] = {
      {DataTypeKind::U64, 9007199254740993ULL, "9,007,199,254,740,993", "9007199254740993"},
      {DataTypeKind::I64, 9007199254740993ULL, "9,007,199,254,740,993", "9007199254740993"},
      {DataTypeKind::I64, 0x8000000000000000ULL, "-9,223,372,036,854,775,808", "-9223372036854775808"},
      {DataTypeKind::U64, ~0ULL, "18,446,744,073,709,551,615", "18446744073709551615"},
      {DataTypeKind::I64, ~0ULL, "-1", "-1"},
  };
  for (const Case& c : cases) {
    Bench b;
    b.add("wide", c.type, reading_of_u64(c.bits));
    const RegisterRows rows = b.rows();
    ASSERT_EQ(rows.rows.size(), 1U);
    EXPECT_EQ(rows.rows[0].value_text, c.shown) << c.exact;
    const auto& r = *b.device.readings[0];
    // The span is cut to four words, the width of a 64-bit value, rather than the whole word
    // array.
    const RegisterText text = register_value_text(b.map.registers[0], std::span(r.words.data(), 4));
    EXPECT_EQ(value_edit_text(b.map.registers[0], text), c.exact);
    // The commas on both sides make the match a whole cell, so "-1" cannot be found inside a
    // longer number.
    EXPECT_NE(readings_csv(rows, b.map, RegisterKind::Holding).find("," + c.exact + ","), std::string::npos) << c.exact;
  }
}

TEST(ReadingsCsv, ALineBreakInANameStaysInsideItsCell) {
  DeviceMap map;
  engine::DeviceEntry device;
  // A carriage return and a line feed are tried apart, as either one alone must put the cell in
  // quotes.
  for (const char* name : {"a\rb", "c\nd"}) {
    MapRegister r;
    // The size is read before the push, which gives addresses 0 and 1.
    r.address = static_cast<std::uint16_t>(map.registers.size());
    r.name = name;
    map.registers.push_back(r);
    device.readings.emplace_back(std::nullopt);
  }
  RegisterRows rows;
  build_register_rows(rows, 1, AddressNotation::Protocol, RegisterKind::Holding, device, map);
  const std::string text = readings_csv(rows, map, RegisterKind::Holding);
  EXPECT_NE(text.find(",\"a\rb\","), std::string::npos) << text;
  EXPECT_NE(text.find(",\"c\nd\","), std::string::npos) << text;
}

TEST(ReadingsCsv, FileNameKeepsTheIdInsideTheFolder) {
  EXPECT_EQ(readings_file_name("plc", 1, 1'700'000'000), "plc-unit1-1700000000.csv");
  // Dots and slashes each turn into one hyphen, so "../x/y" becomes "---x-y" and cannot climb out
  // of the folder or name a subfolder.
  EXPECT_EQ(readings_file_name("../x/y", 17, 5), "---x-y-unit17-5.csv");
}

}  // namespace
}  // namespace mb::ui
