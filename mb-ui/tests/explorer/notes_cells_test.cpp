// The notes of a connection's explorer row and the status-bar cells by the engine's state:
// failed, connected (polling or paused, with a bus load on a serial line), serving; the device
// tab's context cells, the Project items and the panel buttons.
#include <gtest/gtest.h>

#include "korv/text/fold_case.hpp"

#include "explorer/labels.hpp"
#include "store/maps_folder.hpp"
#include "store/profile_json.hpp"
#include "module_probe.hpp"
#include "explorer/notes.hpp"
#include "vantry/kit_fonts.hpp"

namespace fs = std::filesystem;
using mb::engine::ConnectionProfile;
using mb::engine::ConnectionState;
using mb::engine::ConnectionStatus;
using mb::engine::TransportProfile;
using mb::ui::ModbusView;
using mb_probe::ModuleProbe;

namespace {

// Builds what the engine would publish for a saved profile. Only the profile, the status kind and
// the device entries are filled in. Messages, bus load, endpoints and the time a link was lost
// keep their defaults, and a test sets those it needs before publishing.
ConnectionState state_of(const ConnectionProfile& p, ConnectionStatus::Kind kind) {
  ConnectionState s;
  s.profile = p;
  s.status.kind = kind;
  for (const auto& d : p.devices) {
    mb::engine::DeviceEntry e;
    e.name = d.name;
    e.map_file = d.map_file;
    e.unit = d.unit;
    e.enabled = d.enabled;
    s.devices.push_back(e);
  }
  return s;
}

// The one serial connection of these tests, so the one that can show a bus load. Its interval of
// 1000 ms appears as "1s" and its port /dev/ttyS4 as "ttyS4".
ConnectionProfile serial_line() {
  ConnectionProfile p;
  p.id = "line-b";
  p.name = "Line B";
  p.transport = TransportProfile::rtu_port("/dev/ttyS4", mb::engine::LineSettings{19200, 8, mb::engine::Parity::Even, 1});
  p.interval_ms = 1000;
  p.devices.push_back(mb::engine::DeviceProfile{3, "Meter", "cold-room-controller.mbmap.json", std::nullopt, true});
  return p;
}

// Keeps the order and drops the rest, so one comparison covers both the number of cells and their
// texts. Kinds, actions and widths are checked separately.
std::vector<std::string> texts(const std::vector<korv::StatusCell>& cells) {
  std::vector<std::string> out;
  for (const auto& c : cells) out.push_back(c.text);
  return out;
}

// Calls the label functions with the module's own rows, store and engine, so a test goes through
// publish and then reads notes or cells without drawing.
struct Fixture : mb_probe::SampleModule {
  Fixture()
      : SampleModule([](std::vector<ConnectionProfile>& profiles) {
          // Index 1 is linea; its 250 ms is what the status cell later shows as 0.25s.
          profiles[1].interval_ms = 250;
          profiles.push_back(serial_line());
        }) {}
  // What the front end answers for the row notes and status cells of a connection.
  std::vector<korv::RowNote> row_notes(const korv::ConnectionEntry& entry) {
    return mb::ui::connection_row_notes(m().rows(), m().store(), m().engine(), entry);
  }
  // The clock can be passed in, which lets a test of ages use a fixed time instead of the running
  // one.
  korv::StatusCells status_cells(const korv::ConnectionEntry* entry, const korv::TabRef& tab,
                                 std::uint64_t now_us = mb::engine::now_us()) {
    return mb::ui::connection_status_cells(m().rows(), m().store(), m().engine(), m().polling(), entry, tab, now_us);
  }
  // Replaces the engine's whole connection list, so a connection left out of states is no longer
  // known to the engine. The rows are derived data: without marking them stale and refreshing, the
  // notes and cells would still follow the previous status.
  void publish(std::vector<ConnectionState> states) {
    // The lambda holds states by reference and moves out of it, so it must run before publish
    // returns, and only once.
    fake.shared->publish([&](mb::engine::SharedModel& model) { model.connections = std::move(states); });
    m().mark_rows_stale();
    m().refresh_rows();
  }
  // Just the id is filled in, as that is what the row is looked up by.
  korv::ConnectionEntry entry(std::string id) {
    korv::ConnectionEntry e;
    e.id = std::move(id);
    return e;
  }
};

// One publish carries a polled TCP link, a serial line and a simulator, and the entry passed in
// picks which one the cells describe. Later publishes carry one state at a time to go through the
// remaining statuses.
TEST(MbNotesCells, StateCellsByStatus) {
  Fixture f;
  const auto& linea = *f.m().store().find_profile("linea");
  const auto& line_b = *f.m().store().find_profile("line-b");
  const auto& mbsim = *f.m().store().find_profile("mbsim");
  auto serving = state_of(mbsim, ConnectionStatus::Kind::Serving);
  // Both endpoints are set, which is what makes the cell read "RTU + TCP".
  serving.status.rtu = "/dev/pts/7";
  serving.status.tcp = "127.0.0.1:5020";
  auto busy = state_of(line_b, ConnectionStatus::Kind::Connected);
  busy.stats.occupancy = 8.2f;
  f.publish({state_of(linea, ConnectionStatus::Kind::Connected), busy, serving});

  // A tab that belongs to no device, so no unit or map cells are expected from it.
  const korv::TabRef none = korv::TabRef::make("tags");
  auto entry = f.entry("linea");
  auto cells = f.status_cells(&entry, none);
  EXPECT_EQ(texts(cells.first), std::vector<std::string>{"Polling · 0.25s"});
  EXPECT_EQ(cells.first[0].kind, korv::CellKind::connection);
  // Polling is paused for the whole module, so this action names no connection, while "bus:line-b"
  // and "sim-stop:mbsim" below carry the id they act on.
  EXPECT_EQ(cells.first[0].action, "polling");
  EXPECT_EQ(cells.connection, "TCP · 127.0.0.1:5020");
  EXPECT_EQ(cells.protocol, "writes ask for the register name");

  entry = f.entry("line-b");
  cells = f.status_cells(&entry, none);
  // The load of 8.2 is shown as a whole percentage, 8. The TCP link above has no such cell.
  ASSERT_EQ(texts(cells.first), (std::vector<std::string>{"Polling · 1s", "Bus 8% busy"}));
  EXPECT_EQ(cells.first[1].min_width, 960.0f);  // left out below 960 pt
  EXPECT_EQ(cells.first[1].action, "bus:line-b");
  // No width is set here, so the polling text is not tied to a minimum window size as the bus load
  // is.
  EXPECT_FALSE(cells.first[0].min_width);
  EXPECT_EQ(texts(cells.second), std::vector<std::string>{"ttyS4"});  // the port's label

  entry = f.entry("mbsim");
  // The tab key names unit 10 of the simulator; the device cells in the second group come from
  // that tab, the first group from the connection.
  cells = f.status_cells(&entry, ModbusView::device(10).tab_key("mbsim"));
  EXPECT_EQ(texts(cells.first), std::vector<std::string>{"Serving · RTU + TCP"});
  EXPECT_EQ(cells.first[0].kind, korv::CellKind::connection_second);
  EXPECT_EQ(cells.first[0].action, "sim-stop:mbsim");
  EXPECT_EQ(texts(cells.second),
            (std::vector<std::string>{"unit 10 · cold-room-controller.mbmap.json", "0 registers", "served"}));

  // Paused polling, then every other status.
  f.m().post(mb::ui::event::TogglePolling{});
  // Posting only queues the toggle. The polling flag changes when the queued events are applied,
  // so both calls are needed before the check.
  f.m().apply_ui_events(f.probe.requests);
  ASSERT_FALSE(f.m().polling());
  entry = f.entry("linea");
  cells = f.status_cells(&entry, none);
  EXPECT_EQ(texts(cells.first), std::vector<std::string>{"Paused"});
  f.m().post(mb::ui::event::TogglePolling{});
  f.m().apply_ui_events(f.probe.requests);
  ASSERT_TRUE(f.m().polling());
  // The same Disconnected status reads "Stopped" for a simulator and "Not connected" for a client.
  // Failed without a time of loss means that the link was never up, hence "first connect failed".
  const struct {
    ConnectionStatus::Kind kind;
    const char* id;
    const char* cell;
  } cases[] = {
      {ConnectionStatus::Kind::Disconnected, "linea", "Not connected"},
      {ConnectionStatus::Kind::Disconnected, "mbsim", "Stopped"},
      {ConnectionStatus::Kind::Connecting, "linea", "Connecting"},
      {ConnectionStatus::Kind::Failed, "linea", "Not connected · first connect failed"},
  };
  for (const auto& c : cases) {
    f.publish({state_of(*f.m().store().find_profile(c.id), c.kind)});
    entry = f.entry(c.id);
    EXPECT_EQ(texts(f.status_cells(&entry, none).first), std::vector<std::string>{c.cell}) << c.id;
  }
  // An id that no row has gives an empty list, not a placeholder cell.
  entry = f.entry("nope");
  EXPECT_TRUE(f.status_cells(&entry, none).first.empty());
}

TEST(MbNotesCells, ALostLinkSaysSinceWhenWhileTheEngineRetries) {
  Fixture f;
  const auto& linea = *f.m().store().find_profile("linea");
  const auto entry = f.entry("linea");
  const korv::TabRef none = korv::TabRef::make("tags");
  // Times are unsigned microseconds, so now has to be larger than every age subtracted from it;
  // the largest here is 125 seconds against 3600.
  const std::uint64_t now = 3'600'000'000;  // an hour after the engine's epoch
  // Ages are cut, not rounded: 12.4 s reads 12, and a microsecond short of a minute still reads 59
  // s. From a minute on, whole minutes are shown: 125 s is 2 min and 5 s, shown as 2.
  const struct {
    std::uint64_t ago_us;
    const char* cell;
  } cases[] = {{12'400'000, "Connection lost 12 s ago · retrying"},
               {59'999'999, "Connection lost 59 s ago · retrying"},
               {125'000'000, "Connection lost 2 min ago · retrying"}};
  for (const auto& c : cases) {
    auto lost = state_of(linea, ConnectionStatus::Kind::Failed);
    // The field holds the moment of the loss, not the age. Having it set is what turns a Failed
    // status from "first connect failed" into "Connection lost".
    lost.lost_us = now - c.ago_us;
    f.publish({lost});
    const auto cells = f.status_cells(&entry, none, now);
    ASSERT_EQ(cells.first.size(), 1u);
    EXPECT_EQ(cells.first[0].text, c.cell);
    EXPECT_EQ(cells.first[0].glyph, std::string(vantry::icon_glyph("unplug").view()));
  }

  // The ages count: while the link is down, the next frame comes by the next whole second.
  auto lost = state_of(linea, ConnectionStatus::Kind::Failed);
  lost.lost_us = 1;
  f.publish({lost});
  // Cleared first, so that a value found afterwards was asked for by this very frame.
  f.probe.gui.last_after.reset();
  f.probe.frame();
  ASSERT_TRUE(f.probe.gui.last_after);
  // Zero would ask for frames without pause, and more than a second could let the shown age skip a
  // number.
  EXPECT_GT(*f.probe.gui.last_after, std::chrono::nanoseconds(0));
  EXPECT_LE(*f.probe.gui.last_after, std::chrono::seconds(1));
  f.publish({state_of(linea, ConnectionStatus::Kind::Connected)});
  // Without this reset the request made for the lost link would still be there and the check below
  // would fail.
  f.probe.gui.last_after.reset();
  f.probe.frame();
  EXPECT_FALSE(f.probe.gui.last_after) << "nothing counts on a link that is up";
}

// A failed link has two notes, the reason and the offer to retry. A link that is up has one, and a
// connection the engine does not report has none.
TEST(MbNotesCells, RowNotes) {
  Fixture f;
  const auto& linea = *f.m().store().find_profile("linea");
  auto failed = state_of(linea, ConnectionStatus::Kind::Failed);
  failed.status.message = "Connection refused (os error 111)";
  // The badge "refused" comes from this kind, while the message is shown word for word as the
  // note's text.
  failed.status.failure = mb::engine::FailureKind::Refused;
  f.publish({failed});
  const auto notes = f.row_notes(f.entry("linea"));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].text, "Connection refused (os error 111)");
  EXPECT_EQ(notes[0].badge, "refused");
  EXPECT_EQ(notes[0].tone, korv::Tone::danger);
  EXPECT_EQ(notes[1].text, "Retry: a first connect that fails waits for you");
  EXPECT_EQ(notes[1].action, "retry:linea");
  EXPECT_EQ(notes[1].action_label, "Retry");

  f.publish({state_of(linea, ConnectionStatus::Kind::Connected)});
  auto up = f.row_notes(f.entry("linea"));
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(up[0].text, "Polling · TCP · 127.0.0.1:5020");
  EXPECT_EQ(up[0].tone, korv::Tone::good_second);
  // The last publish held linea alone, so the simulator has no running state to describe.
  EXPECT_TRUE(f.row_notes(f.entry("mbsim")).empty());  // not up
  EXPECT_TRUE(f.row_notes(f.entry("nope")).empty());
}

TEST(MbNotesCells, ProjectItemsAndPanelButtons) {
  mb_probe::FakeEngine fake;
  // The starter refers to fake, which is declared first and so outlives the probe that uses it.
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); });  // the first run's samples
  // Each file ends after its opening bracket, so neither parses. Two of them show that a second
  // broken file is listed as well and not lost behind the first.
  korv_test::write_file(probe.module->store().maps_dir / "broken.mbmap.json", "[");
  korv_test::write_file(probe.module->store().maps_dir / "broken-too.mbmap.json", "{");
  // The files were written after the module had started, so the folder has to be read again before
  // they show up.
  mb::ui::load_maps_folder(probe.module->store());
  // Used by: the first saved connection (store order) with a device on the map.
  auto profile_on = [](std::string id, std::vector<std::string> maps) {
    mb::engine::ConnectionProfile p;
    p.id = std::move(id);
    // The loop variable is a plain reference because the names are moved out of the vector.
    for (auto& map : maps) p.devices.push_back(mb::engine::DeviceProfile{1, "d", std::move(map), std::nullopt, true});
    return p;
  };
  // The list is set in memory only. The first profile has no devices, the second has the wanted
  // map on its second device, and the third has it too. Finding "second" therefore means that
  // empty profiles are passed over, every device is looked at, and the earliest match wins.
  probe.module->store().profiles = {profile_on("none", {}), profile_on("second", {"other.mbmap.json", "cold-room-controller.mbmap.json"}),
                                  profile_on("third", {"cold-room-controller.mbmap.json"})};
  auto& m = *probe.module;
  const auto items = mb::ui::map_project_items(m.store());
  // One item per map file, in file-name order, a broken one too.
  ASSERT_GE(items.size(), 2u);
  EXPECT_TRUE(std::is_sorted(items.begin(), items.end(),
                             [](const auto& a, const auto& b) { return a.file_name < b.file_name; }));
  // Returns the end when the name is missing, so each name is asserted to be present before its
  // item is read.
  auto find = [&](std::string_view name) {
    return std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.file_name == name; });
  };
  ASSERT_NE(find("broken.mbmap.json"), items.end());
  EXPECT_EQ(find("broken.mbmap.json")->title, "broken.mbmap.json \u00B7 does not parse");
  ASSERT_NE(find("broken-too.mbmap.json"), items.end());
  EXPECT_EQ(find("broken-too.mbmap.json")->title, "broken-too.mbmap.json \u00B7 does not parse") << "each broken file named";
  ASSERT_NE(find("cold-room-controller.mbmap.json"), items.end());
  // A map that parses reports a count above zero; the sample map has registers.
  EXPECT_GT(find("cold-room-controller.mbmap.json")->count, 0u);
  EXPECT_EQ(find("cold-room-controller.mbmap.json")->used_by, "second");
  EXPECT_EQ(find("broken.mbmap.json")->used_by, std::nullopt) << "no device uses it";
  for (const auto& item : items) EXPECT_EQ(item.kind_label, "Register map");
  const auto buttons = mb::ui::modbus_panel_buttons(korv::SideView::project, false);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0].label, "New map");
  EXPECT_EQ(buttons[0].action, "newmap");
  // The button needs both the Project view and false as the second argument; changing either one
  // leaves the panel without it.
  EXPECT_TRUE(mb::ui::modbus_panel_buttons(korv::SideView::project, true).empty());
  EXPECT_TRUE(mb::ui::modbus_panel_buttons(korv::SideView::explorer, false).empty());
}

// The explorer's search over devices, folded as the shell folds its query: case and ß do not matter.
TEST(MbNotesCells, DeviceSearchIgnoresCaseInEveryScript) {
  const mb::ui::SidebarDevice oil{"\u00D6l-Pumpe", "oil.mbmap.json", std::nullopt, 0, true, mb::ui::DeviceRowStatus::Offline, 4};
  const mb::ui::SidebarDevice street{"Stra\u00DFe 3", "street.mbmap.json", std::nullopt, 0, true,
                                     mb::ui::DeviceRowStatus::Offline, 5};
  // Folding turns ß into ss, so "strasse" and "STRASSE" both find "Straße 3", and Ö and ö become
  // the same letter. Each query must also leave the other device out.
  const struct {
    const char* query;
    bool oil, street;
  } cases[] = {{"\u00D6l", true, false}, {"\u00F6l", true, false}, {"\u00D6L", true, false},
               {"strasse", false, true}, {"STRASSE", false, true}, {"stra\u00DFe", false, true}};
  for (const auto& c : cases) {
    // The caller folds the query and device_matches folds only the device's own texts. The
    // unfolded "Cold" in the next test finds nothing for that reason.
    const std::string folded = korv::fold_case(c.query);
    EXPECT_EQ(mb::ui::device_matches(oil, folded), c.oil) << c.query;
    EXPECT_EQ(mb::ui::device_matches(street, folded), c.street) << c.query;
  }
}

TEST(MbNotesCells, DeviceSearchAndSeconds) {
  const mb::ui::SidebarDevice d{"Cold room", "cold-room-controller.mbmap.json", std::nullopt, 0, true,
                                mb::ui::DeviceRowStatus::Offline, 3};
  // An empty query matches, and "controller" is found in the map's file name, not the device name.
  // A query that reads as a number is compared with the unit, with or without the word "unit", a
  // plus sign or extra spaces.
  for (const char* yes : {"", "cold", "controller", "unit 3", "3", "+3", "unit  3 "}) EXPECT_TRUE(mb::ui::device_matches(d, yes)) << yes;
  // The unit is compared as a whole number, so "300" does not find unit 3, and the word "unit"
  // without a number finds nothing.
  for (const char* no : {"unit", "unit 4", "4", "Cold", "300"}) EXPECT_FALSE(mb::ui::device_matches(d, no)) << no;
  // Milliseconds become seconds without trailing zeros: 1000 gives "1" and not "1.0", 2500 gives
  // "2.5", and 250 keeps both decimals.
  EXPECT_EQ(mb::ui::seconds_text(1000), "1");
  EXPECT_EQ(mb::ui::seconds_text(500), "0.5");
  EXPECT_EQ(mb::ui::seconds_text(250), "0.25");
  EXPECT_EQ(mb::ui::seconds_text(2500), "2.5");
}

}  // namespace
