// Headless frames of the device page as its map changes or is long-named: the table tabs count
// the registers of the map the page shows now, also when the new map takes the freed address
// of the old one, and the inspector's read-only note wraps inside the window.
#include <gtest/gtest.h>

#include <string>

#include "views/device/device_view.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"
#include "vantry/record.hpp"
#include "bench_device_frames.hpp"

namespace mb::ui {
namespace {

std::shared_ptr<DeviceMap> holding_map(std::uint16_t count) {
  auto map = std::make_shared<DeviceMap>();
  map->max_per_read = 125;
  for (std::uint16_t i = 0; i < count; ++i) {
    MapRegister r;
    r.address = static_cast<std::uint16_t>(100 + i);
    r.name = "reg_" + std::to_string(i);
    map->registers.push_back(r);
  }
  return map;
}

struct Fixture : test::BenchFrames {
  DeviceViewState state;

  explicit Fixture(std::shared_ptr<DeviceMap> map, std::string map_file = "bench.mbmap.json") : BenchFrames({1280, 800}) {
    auto c = test::bench_plc();
    c.profile.transport = engine::TransportProfile::tcp("127.0.0.1", 1502);
    auto d = test::bench_controller(std::move(map));
    d.map_file = std::move(map_file);
    c.devices.push_back(std::move(d));
    show(std::move(c));
    state.connection = "plc";
    state.unit = 1;
  }
  std::function<void()> body() override {
    return [this] {
      auto ctx = context();
      mb_device_view(ctx, state);
    };
  }
  std::shared_ptr<const DeviceMap>& map() { return model.connections[0].devices[0].map; }
};

bool drawn(std::string_view text) { return vantry::kit_find_text(text) != nullptr; }

TEST(DeviceMapChangeFrames, TheTabsCountTheMapShownNow) {
  Fixture f(holding_map(14));
  f.frame();
  f.frame();
  ASSERT_TRUE(drawn("Holding"));
  EXPECT_TRUE(drawn("14"));
  // An edited map in place of the old one: the old object freed first, so the new one may
  // well be built at the same address.
  for (std::uint16_t count : {16, 15, 16}) {
    SCOPED_TRACE(count);
    f.map().reset();
    f.map() = holding_map(count);
    ++f.model.version;
    f.frame();
    f.frame();
    EXPECT_TRUE(drawn(std::to_string(count)));
    EXPECT_TRUE(drawn("reg_" + std::to_string(count - 1)));
    for (std::uint16_t other : {14, 15, 16}) {
      if (other != count) {
        EXPECT_FALSE(drawn(std::to_string(other))) << other;
      }
    }
  }
}

TEST(DeviceMapChangeFrames, TheReadOnlyNoteWrapsInsideTheWindow) {
  const std::string file = "cold-room-controller-line-b-north-wing-spare.mbmap.json";
  Fixture f(holding_map(3), file);
  f.frame();
  f.frame();
  bool note = false;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text) continue;
    if (r.text.find("Read-only in") != std::string::npos) note = true;
    EXPECT_LE(r.max.x, 1280.5f) << "\"" << r.text << "\" passes the window's right edge";
  }
  EXPECT_TRUE(note) << "the read-only note of a register without write access";
}

}  // namespace
}  // namespace mb::ui

namespace mb::ui {
namespace {

TEST(DeviceMapChangeFrames, ATimeOfDayShowsWithoutTheMapsUnit) {
  auto map = std::make_shared<DeviceMap>();
  map->max_per_read = 125;
  MapRegister clock;
  clock.address = 0;
  clock.name = "clock";
  clock.type = DataType::of(DataTypeKind::TimeOfDay);
  clock.unit = "min";
  MapRegister volts;
  volts.address = 1;
  volts.name = "volts";
  volts.unit = "V";
  map->registers = {clock, volts};
  Fixture f(map);
  f.model.connections[0].devices[0].readings = {test::one_word(22 * 60 + 46, 1'000'000), test::one_word(230, 1'000'000)};
  f.frame();
  f.frame();
  EXPECT_TRUE(drawn("22:46"));
  EXPECT_TRUE(drawn("V")) << "another register keeps its unit";
  EXPECT_FALSE(drawn("min")) << "a clock reading is not in minutes";
  EXPECT_FALSE(drawn("22:46 min"));
}

}  // namespace
}  // namespace mb::ui
