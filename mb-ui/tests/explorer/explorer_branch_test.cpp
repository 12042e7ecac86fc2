// The branch the explorer draws under a Modbus connection, drawn in headless frames: the view
// rows of each link, the device rows and their badges, the search filter, the device menu of
// each kind of link, and a row click carried out after the branch.
#include <gtest/gtest.h>

#include <algorithm>

#include <GLFW/glfw3.h>

#include "explorer/explorer.hpp"
#include "module_probe.hpp"
#include "store/profile_json.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"

using mb::engine::ConnectionProfile;
using mb::engine::TransportProfile;
using mb::ui::ModbusView;

namespace {

// A read-only line behind a serial-to-Ethernet converter, with one device polled and one not.
ConnectionProfile converter_line() {
  ConnectionProfile p;
  p.id = "line-c";
  p.name = "Line C";
  p.color = "#3574F0";
  p.read_only = true;
  p.transport.kind = TransportProfile::Kind::RtuOverTcp;
  p.transport.host = "10.0.0.9";
  p.transport.port = 4001;
  p.transport.line = mb::engine::LineSettings{19200, 8, mb::engine::Parity::Even, 1};
  p.devices.push_back(mb::engine::DeviceProfile{4, "Boiler", "cold-room-controller.mbmap.json", std::nullopt, true});
  p.devices.push_back(mb::engine::DeviceProfile{5, "Spare pump", "eev-controller.mbmap.json", std::nullopt, false});
  return p;
}

struct Fixture : mb_probe::SampleModule {
  Fixture() : SampleModule([](std::vector<ConnectionProfile>& profiles) { profiles.push_back(converter_line()); }) {
    (void)fake.take();
  }
  // The branch as the front end draws it: its operations run after its last row.
  void draw(std::string_view id, std::string_view search) {
    m().run_ops(probe.ctx.requests, mb::ui::explorer_branch(m().row_of(id), m().store(), probe.ctx.active_tab, search));
  }
  // The texts of one frame of the branch.
  std::vector<std::string> texts(std::string_view id, std::string_view search = {}) {
    probe.ui->frame([&] { draw(id, search); });
    return drawn();
  }
  static std::vector<std::string> drawn() {
    std::vector<std::string> out;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && !r.text.empty()) out.push_back(r.text);
    return out;
  }
  static const vantry::DrawRecord* find(std::string_view text) {
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == text) return &r;
    return nullptr;
  }
  // Clicks the drawn text with a button, then draws once more; the texts of that frame.
  std::vector<std::string> click(std::string_view id, std::string_view text, int button = 0) {
    probe.ui->frame([&] { draw(id, {}); });
    const vantry::DrawRecord* r = find(text);
    if (r == nullptr) return {};
    const ImVec2 at{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
    probe.ui->move(at);
    probe.ui->frame([&] { draw(id, {}); });
    probe.ui->click(at, [&] { draw(id, {}); }, button);
    probe.ui->move({-100, -100});
    probe.ui->frame([&] { draw(id, {}); });
    return drawn();
  }
  // The device menu of a device row, opened by a secondary click on its name.
  std::vector<std::string> menu(std::string_view id, std::string_view device) {
    auto shown = click(id, device, 1);
    probe.ui->key(GLFW_KEY_ESCAPE);
    probe.ui->frame([&] { draw(id, {}); });
    probe.ui->frame([&] { draw(id, {}); });
    return shown;
  }
};

bool has(const std::vector<std::string>& texts, std::string_view text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

TEST(MbExplorerBranch, ViewRowsDeviceRowsAndBadgesByLink) {
  Fixture f;
  struct Case {
    const char* id;
    std::vector<std::string> shown, hidden;
  };
  const std::vector<Case> cases = {
      // a TCP client the engine does not run: its devices are offline
      {"linea", {"Devices", "127.0.0.1", "Traffic", "Scan", "Cold room controller", "10", "offline"}, {"Bus", "Simulator"}},
      // a simulator: one row, stopped while it does not serve
      {"mbsim", {"Simulator", "stopped", "Simulated cold room"}, {"Devices", "Bus", "Traffic", "Scan"}},
      // RTU over TCP: the bus row carries the line; a device not polled says so whatever its status
      {"line-c", {"Bus", "19200 8E1", "Traffic", "Scan", "Boiler", "Spare pump", "not polled", "offline"}, {"Devices"}},
  };
  for (const auto& c : cases) {
    const auto t = f.texts(c.id);
    for (const auto& s : c.shown) EXPECT_TRUE(has(t, s)) << c.id << ": " << s << " in " << ::testing::PrintToString(t);
    for (const auto& s : c.hidden) EXPECT_FALSE(has(t, s)) << c.id << ": " << s;
  }
  EXPECT_TRUE(f.texts("no-such-connection").empty());
}

TEST(MbExplorerBranch, ASearchKeepsTheMatchingDevicesAndHidesTheViewRows) {
  Fixture f;
  auto t = f.texts("line-c", "spare");
  EXPECT_TRUE(has(t, "Spare pump"));
  EXPECT_FALSE(has(t, "Boiler"));
  EXPECT_FALSE(has(t, "Bus") || has(t, "Traffic") || has(t, "Scan")) << ::testing::PrintToString(t);
  t = f.texts("line-c", "unit 4");
  EXPECT_TRUE(has(t, "Boiler"));
  EXPECT_FALSE(has(t, "Spare pump"));
  // the connection's name matches: every row stays
  t = f.texts("line-c", "line c");
  for (const char* row : {"Bus", "Traffic", "Scan", "Boiler", "Spare pump"}) EXPECT_TRUE(has(t, row)) << row;
}

// The device's map in the maps folder: a writable register of a group (the page offers the
// block write) or not.
void save_map(Fixture& f, bool grouped) {
  mb::DeviceMap map;
  mb::MapRegister day;
  day.name = "clock_day";
  day.address = 10;
  day.type = mb::DataType::of(mb::DataTypeKind::U16);
  day.writable = true;
  if (grouped) day.extras.edit().group = "clock";
  map.registers.push_back(day);
  ASSERT_TRUE(mb::ui::save_device_map(f.m().store(), "cold-room-controller.mbmap.json", map));
  f.m().mark_rows_stale();
  f.m().refresh_rows();
}

TEST(MbExplorerBranch, TheDeviceMenuFollowsTheLinkAndTheSafetyFlags) {
  Fixture f;
  save_map(f, true);
  struct Case {
    const char* id;
    const char* device;
    std::vector<std::string> shown, hidden;
  };
  const std::vector<Case> cases = {
      {"linea",
       "Cold room controller",
       {"unit 10 \xC2\xB7 Cold room controller", "Registers", "Chart", "Block write", "Scan address ranges",
        "Read or write an address\xE2\x80\xA6", "Edit cold-room-controller.mbmap.json", "Copy as mbpoll command",
        "Disable polling", "Remove device"},
       {"Enable polling"}},
      // the simulator's device page has no block write, so its menu offers none
      {"mbsim",
       "Simulated cold room",
       {"Registers", "Disable polling", "Remove device"},
       {"Block write", "Scan address ranges", "Read or write an address\xE2\x80\xA6", "Copy as mbpoll command"}},
      {"line-c",
       "Spare pump",
       {"Scan address ranges", "Read or write an address\xE2\x80\xA6", "Enable polling", "Remove device"},
       {"Block write", "Copy as mbpoll command", "Disable polling"}},
  };
  for (const auto& c : cases) {
    const auto t = f.menu(c.id, c.device);
    for (const auto& s : c.shown) EXPECT_TRUE(has(t, s)) << c.id << ": " << s << " in " << ::testing::PrintToString(t);
    for (const auto& s : c.hidden) EXPECT_FALSE(has(t, s)) << c.id << ": " << s;
  }
  // Without a writable register group its page has no block write, and the menu none either.
  save_map(f, false);
  EXPECT_FALSE(has(f.menu("linea", "Cold room controller"), "Block write"));
}

TEST(MbExplorerBranch, TheMoreButtonOpensTheSameMenu) {
  Fixture f;
  // The button shows while the pointer is over the row.
  f.probe.ui->frame([&] { f.draw("linea", {}); });
  const vantry::DrawRecord* name = Fixture::find("Cold room controller");
  ASSERT_NE(name, nullptr);
  f.probe.ui->move({(name->min.x + name->max.x) / 2, (name->min.y + name->max.y) / 2});
  f.probe.ui->frame([&] { f.draw("linea", {}); });
  f.probe.ui->frame([&] { f.draw("linea", {}); });
  const std::string more(vantry::icon_glyph("ellipsis").view());
  const vantry::DrawRecord* button = Fixture::find(more);
  ASSERT_NE(button, nullptr);
  const auto t = f.click("linea", more);
  EXPECT_TRUE(has(t, "unit 10 \xC2\xB7 Cold room controller")) << ::testing::PrintToString(t);
  EXPECT_TRUE(has(t, "Copy as mbpoll command"));
}

TEST(MbExplorerBranch, ARowClickOpensItsTabAfterTheBranchIsDrawn) {
  Fixture f;
  f.probe.requests.clear();
  f.click("line-c", "Traffic");
  std::vector<korv::TabRef> opened;
  for (const auto& r : f.probe.requests)
    if (const auto* o = std::get_if<korv::request::OpenTab>(&r)) opened.push_back(o->tab);
  EXPECT_EQ(opened, std::vector<korv::TabRef>{ModbusView::of(ModbusView::Kind::Traffic).tab_key("line-c")});
  // a device menu choice is carried out too: the device is no longer polled
  ASSERT_TRUE(has(f.click("linea", "Cold room controller", 1), "Disable polling"));
  f.probe.requests.clear();
  const auto after = f.click("linea", "Disable polling");
  ASSERT_FALSE(after.empty());
  EXPECT_FALSE(has(after, "Remove device")) << "the menu closes";
  std::vector<std::string> notices;
  for (const auto& r : f.probe.requests)
    if (const auto* n = std::get_if<korv::request::Notice>(&r)) notices.push_back(n->title);
  EXPECT_EQ(notices, std::vector<std::string>{"unit 10 skipped by the scheduler"});
  EXPECT_FALSE(f.m().store().find_profile("linea")->devices.front().enabled);
  // a press outside the open menu closes it and does nothing
  f.probe.frame();  // the rows follow the saved change
  ASSERT_TRUE(has(f.click("linea", "Cold room controller", 1), "Enable polling"));
  f.probe.requests.clear();
  const auto outside = f.click("linea", "Scan");
  EXPECT_FALSE(has(outside, "Enable polling"));
  EXPECT_FALSE(f.m().store().find_profile("linea")->devices.front().enabled);
}
