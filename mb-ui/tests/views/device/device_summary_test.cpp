// The device summary: the alarm registers, the status bits named door_open and alarm, and the
// room temperature with its trend.
#include <gtest/gtest.h>

#include "views/device/banners.hpp"

namespace mb::ui {
namespace {

MapRegister named(std::string name, DataType type) {
  MapRegister r;
  r.name = std::move(name);
  r.type = type;
  return r;
}

TEST(DeviceSummary, AlarmsBitsAndRoom) {
  DeviceMap map;
  engine::DeviceEntry device;
  // Pushes to registers, readings and history together, so one index means the same register in
  // all three. The checks below rely on the order of the calls: room is 0, status 1, alarm_code 2.
  const auto add = [&](MapRegister r, std::uint16_t word) {
    map.registers.push_back(std::move(r));
    engine::Reading reading;
    reading.words[0] = word;
    reading.count = 1;
    device.readings.emplace_back(reading);
    device.history.emplace_back();
  };
  MapRegister room = named("temp_room", DataType::of(DataTypeKind::I16));
  room.scale = Scale::mul(0.1);
  room.unit = "\u00B0C";
  add(room, 215);
  // A temperature alone makes no summary; the 215 × 0.1 = 21.5 shows up only once a status bit is
  // set below.
  EXPECT_FALSE(device_summary(device, map)) << "nothing raised";

  MapRegister status = named("status", DataType::of(DataTypeKind::Bits));
  status.extras.edit().bits = {"run", "door_open", "alarm"};
  // 0b010 sets bit 1, door_open, and leaves bit 2, alarm, clear, so the detail names the door and
  // the title stays empty.
  add(status, 0b010);
  auto s = device_summary(device, map);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->title, "");
  EXPECT_EQ(s->detail, "Room at 21.5 \u00B0C; status bit 1 door_open is set.");

  // Eleven samples climb from 20.0 to 21.0, which adds "and rising"; with the empty history above,
  // no trend was given.
  for (int i = 0; i < 11; ++i) device.history[0].push_back(20.0f + 0.1f * static_cast<float>(i));
  MapRegister code = named("alarm_code", DataType::of(DataTypeKind::Enum));
  code.extras.edit().enum_labels = {{4, "High temperature"}};
  add(code, 4);
  s = device_summary(device, map);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->title, "alarm_code 4: High temperature.");
  EXPECT_EQ(s->detail, "Room at 21.5 \u00B0C and rising; status bit 1 door_open is set.");
  // Only 4 has a label, so 9 keeps its number and reads as unknown.
  device.readings[2]->words[0] = 9;
  EXPECT_EQ(device_summary(device, map)->title, "alarm_code 9: unknown.");
}

}  // namespace
}  // namespace mb::ui
