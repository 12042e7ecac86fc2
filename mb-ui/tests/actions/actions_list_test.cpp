// The actions list: fixed entries, devices, registers by address, "Go to" entries, maps, the
// group order, and the tab action ids that open views.
#include <gtest/gtest.h>

#include "actions/actions_list.hpp"

namespace mb::ui {
namespace {

// Builds action lists from hand-made stores and checks their titles, order, details and targets,
// then turns tab action ids back into tabs. No module or engine is involved: modbus_actions gets
// the store, polling state, notation and session count as arguments. store_with_maps supplies the
// awkward cases, and target_of reads an action's target as an id, throwing if the target holds
// another type.
std::string target_of(const korv::Action& a) { return std::get<std::string>(a.target); }

// Two connections share one readable map, which shows that registers are listed per device and not
// per map file.
ModbusStore store_with_maps() {
  ModbusStore store;
  auto map = std::make_shared<DeviceMap>();
  map->title = "Bench PLC";
  MapRegister t;
  t.address = 0;
  t.name = "temp_room";
  MapRegister sp;
  sp.address = 20;
  sp.name = "setpoint";
  sp.writable = true;
  map->registers = {t, sp};
  store.maps["bench-plc.mbmap.json"] = MapEntry{map, std::nullopt};
  // A map that could not be read has a null map and an error text, so code walking the store must
  // not assume a map is there.
  store.maps["a-broken.mbmap.json"] = MapEntry{nullptr, std::string("bad")};
  ConnectionProfile plc;
  plc.id = "bench-plc";
  plc.name = "Bench PLC";
  plc.transport = engine::TransportProfile::tcp("127.0.0.1", 502);
  // The second device below names a map file the store does not hold: it is still listed as a
  // device but contributes no registers.
  plc.devices = {engine::DeviceProfile{1, "Bench controller", "bench-plc.mbmap.json", std::nullopt, true},
                 engine::DeviceProfile{2, "No map", "missing.mbmap.json", std::nullopt, true}};
  ConnectionProfile sim;
  sim.id = "mbsim";
  sim.name = "Simulator";
  sim.transport = engine::TransportProfile::simulator("bench-plc.mbmap.json", 1, "127.0.0.1:5020");
  sim.devices = {engine::DeviceProfile{1, "Sim", "bench-plc.mbmap.json", std::nullopt, true}};
  store.profiles = {plc, sim};
  return store;
}

TEST(ModbusActions, FixedEntriesAloneInTableOrder) {
  // An empty store leaves just the fixed entries. The second argument is whether polling is on,
  // which picks "Pause" or "Resume" in the title; the last is the session count.
  const auto list = modbus_actions(ModbusStore{}, true, AddressNotation::Protocol, 0);
  std::vector<std::string> titles;
  for (const auto& a : list) titles.push_back(a.title);
  EXPECT_EQ(titles, (std::vector<std::string>{"Scan for serial ports", "Pause Modbus polling", "Refresh",
                                               "Import Modbus connections\u2026", "Export Modbus connections\u2026",
                                               "Open Modbus recordings", "New register map"}));
  // Entry 5 is the recordings entry. Its detail has to handle the plural: 0 gives "0 sessions" and
  // 1 gives "1 session".
  EXPECT_EQ(list[5].detail, "0 sessions");
  EXPECT_EQ(list[2].hint, "F5");
  EXPECT_EQ(target_of(list[3]), "import");
  EXPECT_EQ(target_of(list[4]), "export");
  EXPECT_EQ(modbus_actions(ModbusStore{}, false, AddressNotation::Protocol, 1)[5].detail, "1 session");
  EXPECT_EQ(modbus_actions(ModbusStore{}, false, AddressNotation::Protocol, 1)[1].title, "Resume Modbus polling");
}

TEST(ModbusActions, ConnectionsMapsAndGroupOrder) {
  // Modicon notation shows in the register details: holding address 0 reads 40001 and address 20
  // reads 40021.
  const auto list = modbus_actions(store_with_maps(), true, AddressNotation::Modicon, 2);
  std::vector<std::string> groups;
  for (const auto& a : list) {
    // Notes a group when it differs from the one before, so a group split into two runs would
    // appear twice and fail the comparison below.
    if (groups.empty() || groups.back() != a.group) groups.push_back(a.group);
  }
  EXPECT_EQ(groups, (std::vector<std::string>{"Actions", "Devices", "Registers", "Go to", "Maps"}));
  std::vector<std::pair<std::string, std::string>> registers, go_to, devices;
  for (const auto& a : list) {
    if (a.group == "Registers") registers.emplace_back(a.title, target_of(a) + " | " + a.detail);
    if (a.group == "Go to") go_to.emplace_back(a.title, target_of(a));
    if (a.group == "Devices") devices.emplace_back(a.title, target_of(a));
  }
  // Registers are named by connection, unit and their index in the map; a map used by two
  // devices appears once per device.
  EXPECT_EQ(registers, (std::vector<std::pair<std::string, std::string>>{
                           {"temp_room", "reg:bench-plc:1:0 | 40001 \u00B7 unit 1 \u00B7 Bench PLC"},
                           {"setpoint", "reg:bench-plc:1:1 | 40021 \u00B7 unit 1 \u00B7 Bench PLC"},
                           {"temp_room", "reg:mbsim:1:0 | 40001 \u00B7 unit 1 \u00B7 Simulator"},
                           {"setpoint", "reg:mbsim:1:1 | 40021 \u00B7 unit 1 \u00B7 Simulator"}}));
  // The simulator has no "Go to" entries.
  EXPECT_EQ(go_to, (std::vector<std::pair<std::string, std::string>>{
                       {"Traffic \u00B7 Bench PLC", "tab:traffic::bench-plc"},
                       {"Scan \u00B7 Bench PLC", "tab:scan::bench-plc"},
                       {"Read or write an address \u00B7 Bench PLC", "address:bench-plc"}}));
  // Two devices of the bench connection and one of the simulator; the device whose map is missing
  // counts too.
  EXPECT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[1], (std::pair<std::string, std::string>{"unit 2 \u00B7 No map", "tab:device:2:bench-plc"}));
  // The readable map closes the list, with its file name as the title and the map's own title as
  // the detail.
  EXPECT_EQ(list.back().title, "bench-plc.mbmap.json");
  EXPECT_EQ(list.back().detail, "Bench PLC");
  EXPECT_TRUE(list.back().mono);
}

TEST(ModbusActions, TabActionIdsRoundTrip) {
  struct Case {
    ModbusView view;
    std::optional<std::string> connection;
  };
  // "a:b" holds the separator itself, so the connection has to be read as the rest of the id and
  // not as one field. The other rows cover a view with an item, one with neither part, and one
  // with an item but no connection.
  const std::vector<Case> cases = {{ModbusView::of(ModbusView::Kind::Traffic), "a:b"},
                                   {ModbusView::device(7), "plc"},
                                   {ModbusView::of(ModbusView::Kind::Recordings), std::nullopt},
                                   {ModbusView::map("x.mbmap.json"), std::nullopt}};
  for (const auto& c : cases) {
    // tab_of_action takes the id without its verb, so the four characters of "tab:" are cut off
    // first.
    const auto tab = tab_of_action(tab_action_id(c.view, c.connection).substr(4));
    ASSERT_TRUE(tab) << tab_action_id(c.view, c.connection);
    EXPECT_EQ(*tab, c.view.tab_key(c.connection));
  }
  // Unit 256 is beyond one byte and is refused. "bus::" has no connection to show, and "nothing"
  // is not a view.
  EXPECT_EQ(tab_of_action("device:256:plc"), std::nullopt);
  EXPECT_EQ(tab_of_action("bus::"), std::nullopt);
  EXPECT_EQ(tab_of_action("nothing:x:y"), std::nullopt);
}

}  // namespace
}  // namespace mb::ui
