// The readings export: the CSV of a table's rows as they show (quoting of commas, quotes and
// line breaks, enum labels with their numbers, coils without readings) and its file name.
#include <gtest/gtest.h>

#include "views/device/registers/readings.hpp"

namespace mb::ui {
namespace {

engine::Reading reading(std::uint16_t word) {
  engine::Reading r;
  r.words[0] = word;
  r.count = 1;
  r.time_us = 1'000'000;
  return r;
}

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
  temp.scale = Scale::mul(0.1);
  temp.unit = "\u00B0C";
  add(temp, reading(0x00D7));
  MapRegister comma;
  comma.address = 1;
  comma.name = "flow, main";
  comma.unit = "in\"";
  add(comma, reading(7));
  MapRegister mode;
  mode.address = 2;
  mode.name = "mode";
  mode.type = DataType::of(DataTypeKind::Enum);
  mode.enum_labels = {{2, "auto"}};
  add(mode, reading(2));
  MapRegister coil;
  coil.address = 0;
  coil.name = "pump";
  coil.kind = RegisterKind::Coil;
  add(coil, std::nullopt);

  RegisterRows rows;
  build_register_rows(rows, 1, AddressNotation::Protocol, RegisterKind::Holding, device, map);
  const std::string text = readings_csv(rows, map, RegisterKind::Holding);
  const std::string mode_value = rows.rows[2].value_text + rows.rows[2].value_suffix;
  EXPECT_EQ(text, "address,name,raw_hex,value,unit\n"
                  "0,temp_room,00D7,21.5,\u00B0C\n"
                  "1,\"flow, main\",0007,7,\"in\"\"\"\n"
                  "2,mode,0002," + mode_value + ",\n");
  EXPECT_EQ(mode_value.substr(0, 4), "auto") << "the label, then the number's suffix";

  RegisterRows coils;
  build_register_rows(coils, 1, AddressNotation::Protocol, RegisterKind::Coil, device, map);
  EXPECT_EQ(readings_csv(coils, map, RegisterKind::Coil), "address,name,raw_hex,value,unit\n0,pump,0000,OFF,\n");

  RegisterRows none;
  build_register_rows(none, 1, AddressNotation::Protocol, RegisterKind::Discrete, device, map);
  EXPECT_EQ(readings_csv(none, map, RegisterKind::Discrete), "address,name,raw_hex,value,unit\n");
}

TEST(ReadingsCsv, ALineBreakInANameStaysInsideItsCell) {
  DeviceMap map;
  engine::DeviceEntry device;
  for (const char* name : {"a\rb", "c\nd"}) {
    MapRegister r;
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
  EXPECT_EQ(readings_file_name("../x/y", 17, 5), "---x-y-unit17-5.csv");
}

}  // namespace
}  // namespace mb::ui
