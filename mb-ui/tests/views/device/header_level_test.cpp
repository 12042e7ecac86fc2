// The device header: its three width levels at their boundaries, the More menu's rows, the
// Block write test and the mbpoll command kept per table and engine version.
#include <gtest/gtest.h>

#include "views/device/header/header.hpp"

namespace mb::ui {
namespace {

// Each boundary is inclusive: a width equal to the sum keeps the fuller level, and half a unit
// less drops to the next, as 576 gives 0 and 575.5 gives 1. Zero copy widths stand for a header
// without the command, which loses that button's gap as well as its width.
TEST(HeaderLevel, BoundariesOfTheThreeLevels) {
  // Sections 300 (S4 304), Edit map 90, Copy as mbpoll 130 and 30 icon only.
  const HeaderWidths with_copy{300, 90, 130, 30};
  // Full: 304 + 90 + 130 + 28 + 4 × 3 + 12 = 576; icons: 304 + 28 + 30 + 28 + 4 × 2 + 4 + 12 = 414.
  // Without a command: full 304 + 90 + 28 + 8 + 12 = 442; icons 304 + 28 + 28 + 4 + 4 + 12 = 380.
  const HeaderWidths without{300, 90, 0, 0};
  struct Case {
    float width;
    const HeaderWidths* widths;
    int level;
  };
  const Case cases[] = {
      {576, &with_copy, 0}, {575.5f, &with_copy, 1}, {414, &with_copy, 1}, {413.5f, &with_copy, 2}, {100, &with_copy, 2},
      {442, &without, 0},   {441.5f, &without, 1},   {380, &without, 1},   {379.5f, &without, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(header_level(c.width, *c.widths), c.level) << c.width;
}

// A row with an empty label is a separator and becomes "-", so the expected lists also fix where
// the groups divide.
std::vector<std::string> labels(const std::vector<MoreMenuRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.label.empty() ? "-" : r.label);
  return out;
}

TEST(HeaderLevel, MoreMenuOffersEverySectionAndAction) {
  EXPECT_EQ(labels(more_menu_rows(true, true, true, true)),
            (std::vector<std::string>{"Registers", "Chart", "Traffic", "Block write", "-", "Scan address ranges", "Edit map",
                                      "Change map\u2026", "Copy as mbpoll", "Add tag\u2026", "-", "Disable polling"}));
  // With every flag off, Block write, Copy as mbpoll and Add tag leave the menu, and the last row
  // offers to enable polling instead of disabling it.
  EXPECT_EQ(labels(more_menu_rows(false, false, false, false)),
            (std::vector<std::string>{"Registers", "Chart", "Traffic", "-", "Scan address ranges", "Edit map",
                                      "Change map\u2026", "-", "Enable polling"}));
  // The section rows come first, so Block write at row 3 also carries section index 3.
  const auto rows = more_menu_rows(true, false, false, true);
  EXPECT_EQ(rows[3].action, HeaderAction::Section);
  EXPECT_EQ(rows[3].section, 3);
  EXPECT_EQ(rows.back().action, HeaderAction::TogglePolling);
}

// Starts from a refused case, adds the missing group to reach an accepted one, then breaks one
// condition at a time. Each change is undone before the next, so every refusal has a single cause.
TEST(HeaderLevel, BlockWriteNeedsAWritingConnectionAndAWritableGroup) {
  DeviceMap map;
  MapRegister r;
  r.writable = true;
  map.registers.push_back(r);
  engine::ConnectionProfile p;
  p.transport = engine::TransportProfile::tcp("127.0.0.1", 502);
  EXPECT_FALSE(block_write_available(p, &map)) << "no group";
  map.registers[0].extras.edit().group = "setpoints";
  EXPECT_TRUE(block_write_available(p, &map));
  EXPECT_FALSE(block_write_available(p, nullptr));
  p.read_only = true;
  EXPECT_FALSE(block_write_available(p, &map));
  p.read_only = false;
  p.transport = engine::TransportProfile::simulator("m.mbmap.json", 1, "127.0.0.1:5020");
  EXPECT_FALSE(block_write_available(p, &map));
  map.registers[0].writable = false;
  // Back to plain TCP with the group still set, so the register's own writable flag is what
  // decides here.
  p.transport = engine::TransportProfile::tcp("127.0.0.1", 502);
  EXPECT_FALSE(block_write_available(p, &map)) << "a group of read-only registers";
}

TEST(HeaderLevel, MbpollFollowsTheTableAndSkipsWhatMbpollCannotReach) {
  DeviceMap map;
  map.max_per_read = 125;
  // Addresses 10, 11 and 12 run on without a gap, so one command covers them as -r 10 -c 3. They
  // keep the default kind, which the Holding request below picks up.
  for (std::uint16_t a = 0; a < 3; ++a) {
    MapRegister r;
    r.address = static_cast<std::uint16_t>(10 + a);
    map.registers.push_back(r);
  }
  MapRegister in;
  in.address = 4;
  in.kind = RegisterKind::Input;
  map.registers.push_back(in);
  engine::ConnectionProfile p;
  p.transport = engine::TransportProfile::tcp("127.0.0.1", 1502);
  MbpollCache cache;
  refresh_mbpoll(cache, 1, RegisterKind::Holding, p, 1, map);
  ASSERT_TRUE(cache.text);
  EXPECT_EQ(*cache.text, "mbpoll -m tcp -p 1502 -a 1 -t 4:hex -0 -r 10 -c 3 -1 127.0.0.1");
  // The version is still 1, so the change of table alone must replace the text. The lone input
  // register at 4 gives -r 4 -c 1.
  refresh_mbpoll(cache, 1, RegisterKind::Input, p, 1, map);
  ASSERT_TRUE(cache.text);
  EXPECT_EQ(*cache.text, "mbpoll -m tcp -p 1502 -a 1 -t 3:hex -0 -r 4 -c 1 -1 127.0.0.1");
  // No coil is in the map, so the refresh must also clear the command left from the input table.
  refresh_mbpoll(cache, 1, RegisterKind::Coil, p, 1, map);
  EXPECT_FALSE(cache.text) << "a table without registers";

  // The same table and version keep the command; a new version makes it again.
  refresh_mbpoll(cache, 2, RegisterKind::Holding, p, 1, map);
  // The host changes while version 2 stays, and the old address remains in the text. A change to
  // the profile therefore reaches the command only with a new version or another table.
  p.transport.host = "127.0.0.2";
  refresh_mbpoll(cache, 2, RegisterKind::Holding, p, 1, map);
  EXPECT_NE(cache.text->find("127.0.0.1"), std::string::npos);
  refresh_mbpoll(cache, 3, RegisterKind::Holding, p, 1, map);
  EXPECT_NE(cache.text->find("127.0.0.2"), std::string::npos);

  const engine::TransportProfile none[] = {
      engine::TransportProfile::rtu_over_tcp("127.0.0.1", 4001, {}),
      engine::TransportProfile::simulator("m.mbmap.json", 1, "127.0.0.1:5020"),
  };
  for (const auto& t : none) {
    p.transport = t;
    // A new cache for each transport: a shared one would already hold version 1 and Holding, and
    // would hand back the previous result without looking at the transport.
    MbpollCache c;
    refresh_mbpoll(c, 1, RegisterKind::Holding, p, 1, map);
    EXPECT_FALSE(c.text);
  }
  p.transport = engine::TransportProfile::tcp("127.0.0.1", 1502);
  // This is the TCP profile that gave a command at the top of the test, so the SSH tunnel is the
  // sole reason for getting none.
  p.transport.ssh = engine::SshProfile{};
  MbpollCache tunnelled;
  refresh_mbpoll(tunnelled, 1, RegisterKind::Holding, p, 1, map);
  EXPECT_FALSE(tunnelled.text);
}

}  // namespace
}  // namespace mb::ui
