// A device that refused a block over unmapped addresses is polled by the runs the engine split
// it into: the register table's plan line, the header's mbpoll command and the map editor's
// chips show those reads, not the map's first plan, while the engine has published them.
#include <algorithm>

#include <gtest/gtest.h>

#include "../map/registers.hpp"

#include "views/device/header/header.hpp"
#include "views/device/polled_reads.hpp"
#include "views/device/registers/rows.hpp"
#include "views/map/map_tab.hpp"

namespace mb::ui {
namespace {

using test::reg;

// Holding 0–32, 40–41, 50 and 60–69: the map plans 0+51 (its gaps of 7 and 8 read through)
// and 60+10; a device without 33–39 and 42–49 refuses 0+51, and the engine reads its runs.
struct Plant {
  DeviceMap map;
  engine::DeviceEntry device;
  Plant() {
    map.max_per_read = 125;
    for (std::uint16_t a = 0; a <= 32; ++a) map.registers.push_back(reg("r" + std::to_string(a), a));
    map.registers.push_back(reg("good40", 40, DataTypeKind::U32));
    map.registers.push_back(reg("good50", 50));
    for (std::uint16_t a = 60; a < 70; ++a) map.registers.push_back(reg("r" + std::to_string(a), a));
    device.unit = 1;
    device.map_file = "plant.mbmap.json";
    device.readings.resize(map.registers.size());
  }
  void split() {
    device.read_plan = {{0, 33, RegisterKind::Holding},
                        {40, 2, RegisterKind::Holding},
                        {50, 1, RegisterKind::Holding},
                        {60, 10, RegisterKind::Holding}};
  }
};

TEST(PolledPlan, TheTablesPlanLineFollowsTheEnginesReads) {
  Plant p;
  RegisterRows rows;
  build_register_rows(rows, 1, AddressNotation::Protocol, RegisterKind::Holding, p.device, p.map);
  EXPECT_EQ(rows.plan_text, "2 reads · FC03 0+51, FC03 60+10") << "before the engine published a plan: the map's";
  p.split();
  build_register_rows(rows, 2, AddressNotation::Protocol, RegisterKind::Holding, p.device, p.map);
  EXPECT_EQ(rows.plan_text, "4 reads · FC03 0+33, FC03 40+2, FC03 50+1, FC03 60+10");
  EXPECT_EQ(rows.ranges_text, "0\u201332, 40\u201341, 50, 60\u201369");
  build_register_rows(rows, 3, AddressNotation::Protocol, RegisterKind::Input, p.device, p.map);
  EXPECT_EQ(rows.plan_text, "0 reads · ") << "the engine's plan of another table";
}

TEST(PolledPlan, CopyAsMbpollReadsTheFirstRunPolled) {
  Plant p;
  engine::ConnectionProfile profile;
  profile.transport = engine::TransportProfile::tcp("127.0.0.1", 1502);
  MbpollCache cache;
  refresh_mbpoll(cache, 1, RegisterKind::Holding, profile, 1, p.map, &p.device);
  ASSERT_TRUE(cache.text);
  EXPECT_EQ(*cache.text, "mbpoll -m tcp -p 1502 -a 1 -t 4:hex -0 -r 0 -c 51 -1 127.0.0.1");
  p.split();
  refresh_mbpoll(cache, 2, RegisterKind::Holding, profile, 1, p.map, &p.device);
  ASSERT_TRUE(cache.text);
  EXPECT_EQ(*cache.text, "mbpoll -m tcp -p 1502 -a 1 -t 4:hex -0 -r 0 -c 33 -1 127.0.0.1");
}

TEST(PolledPlan, TheMapEditorShowsTheReadsOfADevicePolledByTheFile) {
  Plant p;
  MapTabModel model;
  model.editor.file_name = p.device.map_file;
  model.editor.map = p.map;
  engine::SharedModel shared;
  engine::ConnectionState c;
  c.devices.push_back(p.device);
  shared.connections.push_back(c);
  EXPECT_TRUE(map_tab_polled_reads(model, shared).empty()) << "no plan published";
  const auto planned = map_tab_chips(model, AddressNotation::Protocol);
  EXPECT_EQ(planned.front().text, "2 reads · FC03 0–50 · FC03 60–69 · limit 125");
  EXPECT_NE(std::find(planned.begin(), planned.end(), SummaryChip{"gap of 7 holdings before good40 (read through)", korv::Severity::info}),
            planned.end());

  p.split();
  shared.connections[0].devices[0] = p.device;
  const auto polled = map_tab_polled_reads(model, shared);
  EXPECT_EQ(polled, p.device.read_plan);
  const auto chips = map_tab_chips(model, AddressNotation::Protocol, {}, polled);
  EXPECT_EQ(chips.front().text, "4 reads · FC03 0–32 · FC03 40–41 · FC03 50 · FC03 60–69 · limit 125");
  for (const char* gap : {"gap of 7 holdings before good40 (reads split there)", "gap of 8 holdings before good50 (reads split there)",
                          "gap of 9 holdings before r60 (reads split there)"}) {
    EXPECT_NE(std::find(chips.begin(), chips.end(), SummaryChip{gap, korv::Severity::info}), chips.end()) << gap;
  }
  // Edits not yet saved are not what the device is polled by: the map's own plan.
  model.editor.dirty = true;
  EXPECT_TRUE(map_tab_polled_reads(model, shared).empty());
  model.editor.dirty = false;
  model.editor.file_name = "other.mbmap.json";
  EXPECT_TRUE(map_tab_polled_reads(model, shared).empty()) << "a device polled by another file";
}

}  // namespace
}  // namespace mb::ui
