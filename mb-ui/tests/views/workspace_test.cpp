// The Modbus tab body: which tab keys have a view, deep links applied once per distinct text,
// and a removed connection's traffic tab.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>

#include "mb/frame.hpp"
#include "views/tab.hpp"
#include "views/tab_links.hpp"
#include "views/views.hpp"
#include "views/map/map_tab.hpp"
#include "explorer/notes.hpp"
#include "explorer/rows.hpp"
#include "korv_test/temp_dir.hpp"
#include "module_probe.hpp"
#include "actions/actions_list.hpp"
#include "vantry/record.hpp"

namespace {

using mb::ui::DevicePane;
using mb::ui::DeviceViewState;
using mb::ui::ModbusView;
using mb_probe::ModuleProbe;

// Builds a key from raw parts, so the tests can make combinations that ModbusView::tab_key would
// not be asked for; a null part stays absent rather than empty.
korv::TabRef tab(std::string view, std::optional<std::string> connection, std::optional<std::string> item = std::nullopt) {
  korv::TabRef t = korv::TabRef::make(std::move(view));
  t.connection = std::move(connection);
  t.item = std::move(item);
  return t;
}

// The module on an engine without a thread, after its first frame.
struct Module {
  // Member order matters: the probe's setup calls fake.starter(), and m binds to the module the
  // probe owns, so fake comes first and m last. Destruction runs the other way, so the fake engine
  // outlives the module.
  mb_probe::FakeEngine fake;
  // The setup captures this, and m refers into this object's own probe, so a Module is built in
  // place and not copied.
  ModuleProbe probe{[this](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); }};
  mb::ui::ModbusModule& m = *probe.module;
  Module() { probe.frame(); }
  // Publishes the sample connection "linea" in the state `set` gives it.
  void publish_linea(const std::function<void(mb::engine::ConnectionState&)>& set) {
    const auto* profile = m.store().find_profile("linea");
    // A failed ASSERT_NE returns from this helper alone; the calling test goes on with nothing
    // published.
    ASSERT_NE(profile, nullptr);
    fake.shared->publish([&](mb::engine::SharedModel& model) {
      mb::engine::ConnectionState c;
      // The saved profile is copied in before set runs, so set can replace single parts, such as
      // the transport, and leave the rest as saved.
      c.profile = *profile;
      set(c);
      // Each call appends an entry, so a test calls this once per Module; a second call would
      // publish "linea" twice.
      model.connections.push_back(std::move(c));
    });
  }
  void draw(const korv::TabRef& tab) { probe.ui->frame([&] { m.tab_body(tab, probe.ctx); }); }
};

TEST(MbWorkspace, TabKeysOutsideTheTableHaveNoView) {
  EXPECT_EQ(ModbusView::from_tab_key(tab("device", "plc", "+7")), ModbusView::device(7));
  // A unit has to fit a byte: 256 is one too many and -1 is negative. "+" and the empty text hold
  // no digits, though "+7" above is read as 7.
  for (const std::string item : {"256", "-1", "+", ""}) {
    EXPECT_EQ(ModbusView::from_tab_key(tab("device", "plc", item)), std::nullopt) << item;
  }
  EXPECT_EQ(ModbusView::from_tab_key(tab("device", "plc")), std::nullopt);
  // A map tab belongs to no connection, so naming one leaves the key without a view; the bus tab
  // below is the reverse and needs one.
  EXPECT_EQ(ModbusView::from_tab_key(tab("map", "plc", "a.mbmap.json")), std::nullopt);
  EXPECT_EQ(ModbusView::from_tab_key(tab("bus", std::nullopt)), std::nullopt);
  EXPECT_EQ(ModbusView::from_tab_key(tab("trafic", "plc")), std::nullopt);
}

TEST(MbWorkspace, DeviceExtras) {
  struct Case {
    std::string extra;
    DevicePane pane;
    // Wider than 16 bits because the number in "reg:" is not bound to the range of a register
    // address: 70000 is above 65535 and must come through whole.
    std::optional<std::uint64_t> selected;
  };
  const std::vector<Case> cases = {{"reg:12", DevicePane::Registers, 12},   {"reg:+3", DevicePane::Registers, 3}, {"reg:70000", DevicePane::Registers, 70000},
                                   {"chart", DevicePane::Chart, std::nullopt}, {"traffic", DevicePane::Traffic, std::nullopt},
                                   {"block", DevicePane::Block, std::nullopt}, {"reg:", DevicePane::Chart, std::nullopt},
                                   {"reg:x", DevicePane::Chart, std::nullopt}, {"Reg:12", DevicePane::Chart, std::nullopt},
                                   {"reg:-1", DevicePane::Chart, std::nullopt}};
  for (const auto& c : cases) {
    mb::ui::ViewState state = DeviceViewState{};
    // Starting from Chart makes a refused text visible as no change: "reg:-1" keeps Chart and no
    // focus register, while "reg:70000" moves to Registers with 70000.
    std::get<DeviceViewState>(state).pane = DevicePane::Chart;
    mb::ui::apply_tab_extra(state, c.extra);
    EXPECT_EQ(std::get<DeviceViewState>(state).pane, c.pane) << c.extra;
    EXPECT_EQ(std::get<DeviceViewState>(state).focus_register, c.selected) << c.extra;
  }
}

TEST(MbWorkspace, ALinkIsAppliedOncePerDistinctText) {
  mb_probe::FakeEngine fake;
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); });
  probe.frame();
  auto& m = *probe.module;
  ASSERT_NE(m.store().find_profile("linea"), nullptr);
  const auto& unit = m.store().find_profile("linea")->devices.at(0).unit;
  korv::TabRef device = ModbusView::device(unit).tab_key(std::string("linea"));
  device.extra = "reg:12";
  // The key is captured by reference, so changing device.extra below is all it takes to give the
  // next frame another link.
  const auto draw = [&] { probe.ui->frame([&] { m.tab_body(device, probe.ctx); }); };
  draw();
  // The checks after later draws read through this reference, so the view's state must stay where
  // it is from frame to frame.
  auto& state = std::get<DeviceViewState>(m.view_state(std::string("linea"), ModbusView::device(unit)));
  EXPECT_EQ(state.focus_register, 12);
  // These two lines stand in for a user who has moved on; applying "reg:12" a second time would
  // restore Registers and 12.
  state.pane = DevicePane::Chart;
  state.focus_register = 3;
  draw();
  EXPECT_EQ(state.pane, DevicePane::Chart) << "the same link does not pull the tab back";
  EXPECT_EQ(state.focus_register, 3);
  device.extra = "Reg:12";
  draw();
  EXPECT_EQ(state.focus_register, 3);
  // A text that selects nothing is remembered too, which replaces the "reg:12" kept for this view.
  EXPECT_EQ(m.applied_extra().at(mb::ui::ViewKey{std::string("linea"), ModbusView::device(unit)}), "Reg:12");
}

TEST(MbWorkspace, AMapLinkChoosesItsPaneOncePerDistinctText) {
  Module module;
  auto& m = module.m;
  ASSERT_FALSE(m.store().maps.empty());
  const std::string file = m.store().maps.begin()->first;
  // Map views are keyed by file name with no connection, so the same null connection is used to
  // look up their state below.
  korv::TabRef map = ModbusView::map(file).tab_key(std::nullopt);
  const auto draw = [&] { module.draw(map); };
  const auto pane = [&] {
    const auto& state = std::get<mb::ui::MapViewState>(m.view_state(std::nullopt, ModbusView::map(file)));
    // The editor model can still be null, in which case the pane counts as Table; after the first
    // draw with "diff" a Diff result therefore proves that the model exists.
    return state.model ? state.model->tab : mb::ui::MapEditorTab::Table;
  };
  map.extra = "diff";
  draw();
  EXPECT_EQ(pane(), mb::ui::MapEditorTab::Diff);
  // Writing the tab directly plays the part of a user's choice of pane, made while the link still
  // says "diff".
  std::get<mb::ui::MapViewState>(m.view_state(std::nullopt, ModbusView::map(file))).model->tab = mb::ui::MapEditorTab::Table;
  draw();
  EXPECT_EQ(pane(), mb::ui::MapEditorTab::Table) << "the user's choice stays while the link is the same";
  map.extra = "json";
  draw();
  EXPECT_EQ(pane(), mb::ui::MapEditorTab::Json);
  map.extra = "table";
  draw();
  EXPECT_EQ(pane(), mb::ui::MapEditorTab::Table);
}

// The bus, traffic and scan tabs go through their connection's checks before they draw.
const ModbusView::Kind checked_views[] = {ModbusView::Kind::Bus, ModbusView::Kind::Traffic, ModbusView::Kind::Scan};

TEST(MbWorkspace, ARemovedConnectionShowsNoConnectionAndQueuesNothing) {
  for (const auto kind : checked_views) {
    // A fresh module for each kind keeps one view's recorded texts, states and commands from
    // reaching the next round.
    Module module;
    const korv::TabRef removed = ModbusView::of(kind).tab_key(std::string("gone"));
    auto& fake = module.fake;
    // What the first frame queued is thrown away, so the empty check at the end is about drawing
    // the removed tab alone.
    fake.take();
    module.draw(removed);
    EXPECT_NE(vantry::kit_find_text("No connection"), nullptr) << removed.view;
    EXPECT_NE(vantry::kit_find_text("This tab's connection was removed."), nullptr) << removed.view;
    // A removed connection and one that is not loaded have separate messages, and the removed one
    // must not fall through to the other.
    EXPECT_EQ(vantry::kit_find_text("This connection is not loaded"), nullptr) << removed.view;
    EXPECT_TRUE(fake.take().empty()) << removed.view;
  }
}

TEST(MbWorkspace, AFailedLinkShowsTheOfflinePanelWhoseButtonsAct) {
  for (const auto kind : checked_views) {
    Module module;
    auto& fake = module.fake;
    auto& probe = module.probe;
    auto& m = module.m;
    module.publish_linea([](mb::engine::ConnectionState& c) {
      c.profile.transport = mb::engine::TransportProfile::tcp("127.0.0.1", 1502);
      c.status = mb::engine::ConnectionStatus::failed("Connection refused (os error 111)", std::nullopt,
                                                      mb::engine::now_us(), mb::engine::FailureKind::Refused);
    });
    const korv::TabRef failed = ModbusView::of(kind).tab_key(std::string("linea"));
    // The body is separate from draw because the click helper hands it to the probe, which draws
    // its own frames for press and release.
    const auto body = [&] { m.tab_body(failed, probe.ctx); };
    const auto draw = [&] { probe.ui->frame(body); };
    // A click through the real input path: the pointer moves there, then presses and releases.
    const auto click = [&](const vantry::DrawRecord* r) {
      // The centre is worked out before another frame is drawn, since r points into the record of
      // an earlier one.
      const ImVec2 at{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
      probe.ui->move(at);
      draw();
      probe.ui->click(at, body);
    };
    draw();
    draw();
    EXPECT_NE(vantry::kit_find_text("Connection refused 127.0.0.1:1502"), nullptr) << failed.view;
    const auto* retry = vantry::kit_find_text("Retry");
    ASSERT_NE(retry, nullptr) << failed.view;
    // Emptying the queue just before the click leaves the commands of the Retry in sent and none
    // from earlier frames.
    fake.take();
    click(retry);
    // The sample client's simulator is started first: the connect of "linea" comes last.
    const auto sent = fake.take();
    ASSERT_FALSE(sent.empty()) << failed.view;
    const auto* connect = std::get_if<mb::engine::cmd::ConnectConnection>(&sent.back());
    ASSERT_NE(connect, nullptr) << failed.view;
    EXPECT_EQ(connect->id, "linea") << failed.view;
    // The check above looks at the last command; this count also rules out a second connect of
    // "linea" earlier in the same batch.
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const auto& c) {
                              const auto* x = std::get_if<mb::engine::cmd::ConnectConnection>(&c);
                              return x && x->id == "linea";
                            }),
              1)
        << failed.view;
    // Another frame is drawn after Retry, and the second button is looked up in that frame's
    // record rather than an older one.
    draw();
    const auto* edit = vantry::kit_find_text("Edit connection");
    ASSERT_NE(edit, nullptr) << failed.view;
    // With no dialog open beforehand, the one found after the click must come from the click.
    EXPECT_FALSE(m.dialog().has_value());
    click(edit);
    EXPECT_TRUE(m.dialog().has_value()) << failed.view << ": the tab opens the connection dialog after the frame";
  }
}

// Each kind of failure through the views that show it: the explorer row's status, the problem's
// title and the offline panel's headline. Every failure carries the same text, one naming every
// other kind's cause, so nothing of it can choose a status.
TEST(FailureKind, EachKindShowsItsStatusTitleAndHeadlineWhateverItsText) {
  using K = mb::engine::FailureKind;
  // The three texts come from different views and need not agree: NotFound has the status "not
  // found", the title "Connection failed" and the headline "Port not found".
  struct Row {
    K kind;
    const char* status;
    const char* title;
    const char* headline;
  };
  const Row rows[] = {
      {K::Refused, "refused", "Connection refused", "Connection refused"},
      {K::PortInUse, "port in use", "Connection failed", "Connection failed"},
      {K::NoPermission, "no permission", "Permission denied", "Permission denied"},
      {K::NotFound, "not found", "Connection failed", "Port not found"},
      {K::Timeout, "timeout", "Connection failed", "Connection timed out"},
      {K::Unreachable, "unreachable", "Connection failed", "Connection failed"},
      {K::HostKeyChanged, "failed", "SSH host key changed", "Connection failed"},
      {K::LinkDown, "failed", "Connection failed", "Connection failed"},
      {K::Other, "failed", "Connection failed", "Connection failed"},
  };
  const std::string text =
      "SSH host key mismatch: Connection refused, Permission denied (EACCES), address in use, busy, "
      "No such file, timed out, Network is unreachable";
  for (const auto& row : rows) {
    // Several rows share the status "failed", so the title is traced as well to help tell them
    // apart in a failure message.
    SCOPED_TRACE(row.status);
    SCOPED_TRACE(row.title);
    Module module;
    auto& m = module.m;
    module.publish_linea([&](mb::engine::ConnectionState& c) {
      c.profile.transport = mb::engine::TransportProfile::tcp("127.0.0.1", 1502);
      c.status = mb::engine::ConnectionStatus::failed(text, std::nullopt, mb::engine::now_us(), row.kind);
    });
    // This frame comes before rows and problems are read, so that the module can take in the state
    // just published.
    module.probe.frame();
    const auto* node = mb::ui::row_in(m.rows(), "linea");
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->status_text, row.status);
    const auto& problems = m.problem_list();
    const auto problem = std::find_if(problems.begin(), problems.end(),
                                      [](const mb::ui::ModbusProblem& p) { return p.connection == "linea"; });
    ASSERT_NE(problem, problems.end());
    EXPECT_EQ(problem->title, row.title);
    const korv::TabRef bus = ModbusView::of(ModbusView::Kind::Bus).tab_key(std::string("linea"));
    module.draw(bus);
    module.draw(bus);
    EXPECT_NE(vantry::kit_find_text(std::string(row.headline) + " 127.0.0.1:1502"), nullptr);
  }
}

}  // namespace

namespace {

TEST(MbWorkspace, AddingAUnitSavesItInOrderOnceAndOpensItsTabOnlyForASavedConnection) {
  Module module;
  auto& m = module.m;
  // Gathers the item of each OpenTab request and passes over other kinds. A tab without an item
  // counts as an empty text, so an unexpected tab would still break the comparison.
  const auto opened = [&](const std::vector<korv::WorkbenchRequest>& requests) {
    std::vector<std::string> items;
    for (const auto& r : requests)
      if (const auto* open = std::get_if<korv::request::OpenTab>(&r)) items.push_back(open->tab.item.value_or(""));
    return items;
  };
  // The profile is looked up again at each call, because adding a unit changes the saved
  // connection and an older pointer might no longer hold.
  const auto units = [&] {
    std::vector<int> out;
    for (const auto& d : m.store().find_profile("linea")->devices) out.push_back(d.unit);
    return out;
  };
  std::vector<korv::WorkbenchRequest> requests;
  m.scan_actions(requests, "gone", std::nullopt, std::pair<std::uint8_t, std::optional<std::string>>{5, std::nullopt},
                 std::nullopt);
  EXPECT_TRUE(requests.empty()) << "no saved profile: not even the tab";
  // A copy of the unit list, so the later comparison is with the state before unit 5 was added.
  const auto before = units();
  m.scan_actions(requests, "linea", std::nullopt, std::pair<std::uint8_t, std::optional<std::string>>{5, std::nullopt},
                 std::nullopt);
  EXPECT_EQ(opened(requests), std::vector<std::string>{"5"});
  auto after = units();
  // One more unit and a sorted list together show that unit 5 went to its place in the order,
  // wherever the sample's own units lie.
  EXPECT_EQ(after.size(), before.size() + 1);
  EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));
  // scan_actions adds to the vector it is given, so without this clear the second call would
  // appear to open the tab twice.
  requests.clear();
  m.scan_actions(requests, "linea", std::nullopt, std::pair<std::uint8_t, std::optional<std::string>>{5, std::nullopt},
                 std::nullopt);
  EXPECT_EQ(opened(requests), std::vector<std::string>{"5"}) << "a unit already there is only opened";
  EXPECT_EQ(units(), after);
}

// "Change map…" of a saved unit lists the maps folder as it is now, a map copied in while the
// program runs included; the pick is saved with the connection and sent to the engine, and
// picking the map the unit has changes nothing.
TEST(MbWorkspace, ChangingAUnitsMapOffersTheFolderAsItIsAndSavesThePick) {
  Module module;
  auto& m = module.m;
  const auto* linea = m.store().find_profile("linea");
  ASSERT_NE(linea, nullptr);
  ASSERT_FALSE(linea->devices.empty());
  // Unit and map name are copied out, as the profile behind linea is changed further down and
  // "before" must keep the old name.
  const std::uint8_t unit = linea->devices[0].unit;
  const std::string before = linea->devices[0].map_file;
  // Written after the module has started, so the file is not among the maps loaded at startup. An
  // empty register list still makes a valid map.
  korv_test::write_file(m.store().maps_dir / "late.mbmap.json", "{\"schema\": 1, \"title\": \"Late\", \"registers\": []}");
  std::vector<korv::WorkbenchRequest> requests;
  // Unit 200 is not one of the connection's devices, and the operation then does nothing rather
  // than offer a choice with no unit to save it to.
  m.run_op(requests, mb::ui::op::ChangeDeviceMap{"linea", 200});
  EXPECT_FALSE(m.dialog()) << "no such unit: no dialog";
  m.run_op(requests, mb::ui::op::ChangeDeviceMap{"linea", unit});
  ASSERT_TRUE(m.dialog());
  const auto* dialog = std::get_if<mb::ui::MapChoiceDialog>(&*m.dialog());
  ASSERT_NE(dialog, nullptr);
  // The dialog opens with the unit's present map already picked, so confirming it untouched leads
  // to the no-change case below.
  EXPECT_EQ(dialog->current, before);
  EXPECT_EQ(dialog->picked, before);
  EXPECT_TRUE(m.store().maps.contains("late.mbmap.json")) << "read in when the list is shown";
  module.fake.take();

  // Posting just queues the event; apply_ui_events is what acts on it, so the two calls belong
  // together.
  m.post(mb::ui::event::SetDeviceMap{"linea", unit, before});
  m.apply_ui_events(requests);
  EXPECT_TRUE(module.fake.take().empty()) << "the same map: nothing to save";
  m.post(mb::ui::event::SetDeviceMap{"linea", unit, "late.mbmap.json"});
  m.apply_ui_events(requests);
  // The module's pending commands are flushed before the queue is read, or the upsert might not be
  // there yet.
  m.flush_engine_commands();
  EXPECT_EQ(m.store().find_profile("linea")->devices[0].map_file, "late.mbmap.json");
  // Each UpsertConnection overwrites the flag, so the last one sent has to carry the new map.
  bool upserted = false;
  for (const auto& c : module.fake.take())
    if (const auto* u = std::get_if<mb::engine::cmd::UpsertConnection>(&c))
      upserted = u->profile.devices.at(0).map_file == "late.mbmap.json";
  EXPECT_TRUE(upserted) << "the engine loads the new map";
  // The notice is expected as the last request, after whatever else the change added to the
  // vector.
  const auto* notice = std::get_if<korv::request::Notice>(&requests.back());
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->title, fmt::format("unit {} reads late.mbmap.json", unit));
}

// Start of a unit-ID scan looks at the maps folder again, so the guesses of its results weigh a
// map copied in while the program runs.
TEST(MbWorkspace, AUnitScanStartedReadsInAMapCopiedIntoTheFolder) {
  Module module;
  auto& m = module.m;
  // Connected status matters here: a failed link would show the offline panel in place of the page
  // with Start.
  module.publish_linea([](mb::engine::ConnectionState& c) {
    c.status = mb::engine::ConnectionStatus::connected();
  });
  const korv::TabRef page = ModbusView::of(ModbusView::Kind::Scan).tab_key(std::string("linea"));
  const auto body = [&] { m.tab_body(page, module.probe.ctx); };
  module.probe.ui->frame(body);
  module.probe.ui->frame(body);
  // The file appears after the page has been drawn twice, and the next frame must not pick it up;
  // reading the folder is left to Start.
  korv_test::write_file(m.store().maps_dir / "late.mbmap.json", "{\"schema\": 1, \"title\": \"Late\", \"registers\": []}");
  module.probe.ui->frame(body);
  EXPECT_FALSE(m.store().maps.contains("late.mbmap.json")) << "not looked for every frame";
  const auto* start = vantry::kit_find_text("Start");
  ASSERT_NE(start, nullptr);
  const ImVec2 at{(start->min.x + start->max.x) / 2, (start->min.y + start->max.y) / 2};
  // The pointer is moved and a frame drawn before the click, so the button has seen the pointer
  // over it when the press arrives.
  module.probe.ui->move(at);
  module.probe.ui->frame(body);
  module.probe.ui->click(at, body);
  EXPECT_TRUE(m.store().maps.contains("late.mbmap.json"));
  bool started = false;
  // The scan need not be the sole command: one RunScan anywhere in the batch is enough.
  for (const auto& c : module.fake.take()) started = started || std::holds_alternative<mb::engine::cmd::RunScan>(c);
  EXPECT_TRUE(started);
}

// A map copied into the maps folder while the program runs is listed with the project's items
// within the second (the folder is looked at once a second); the maps already loaded stay the
// same objects.
TEST(MbWorkspace, AMapCopiedInIsListedWithinTheSecond) {
  Module module;
  auto& m = module.m;
  ASSERT_FALSE(m.store().maps.empty());
  // Holding the map object itself lets the last line compare identity, so a reload with equal
  // contents would still fail.
  const auto kept = m.store().maps.begin()->second.map;
  const auto listed = [&] {
    for (const auto& item : map_project_items(m.store()))
      if (item.file_name == "late.mbmap.json") return true;
    return false;
  };
  korv_test::write_file(m.store().maps_dir / "late.mbmap.json", "{\"schema\": 1, \"title\": \"Late\", \"registers\": []}");
  // No frame has run since the file was written, so the list cannot have changed yet.
  EXPECT_FALSE(listed());
  // Frames are drawn until the item turns up; five seconds leaves ample room over the one-second
  // interval, so a slow machine does not fail the test.
  EXPECT_TRUE(module.probe.frames_until(listed, std::chrono::seconds(5)));
  EXPECT_EQ(m.store().maps.begin()->second.map, kept);
}

// A register's entry in the actions list and its problem in Problems name it by connection,
// unit and index in the map; run, either opens the unit's page with that register shown,
// though an earlier register has the same address.
// A map copied into the maps folder while the program runs is offered by the next connection
// dialog; the maps already loaded stay the same objects.
TEST(MbWorkspace, AMapCopiedInWhileRunningIsOfferedByTheNextDialog) {
  Module module;
  auto& m = module.m;
  ASSERT_FALSE(m.store().maps.empty());
  // This iterator is used again after the dialog has read the folder, so that reading must add to
  // the maps without erasing this entry.
  const auto first = m.store().maps.begin();
  const auto kept = first->second.map;
  korv_test::write_file(m.store().maps_dir / "late.mbmap.json", "{\"schema\": 1, \"title\": \"Late\", \"registers\": []}");
  EXPECT_FALSE(m.store().maps.contains("late.mbmap.json"));
  // Opening the dialog is what reads the folder; no frame is drawn between writing the file and
  // this call, so the periodic look cannot be the cause.
  m.open_connection_dialog(std::nullopt, std::nullopt);
  ASSERT_TRUE(m.store().maps.contains("late.mbmap.json"));
  const auto& late = m.store().maps.find("late.mbmap.json")->second;
  // An entry can exist with no map when its file failed to load; the stored error is then printed
  // with the failure.
  ASSERT_TRUE(late.map) << late.error.value_or("");
  EXPECT_EQ(late.map->title, "Late");
  EXPECT_EQ(m.store().maps.find(first->first)->second.map, kept);
}

// "Open in decoder" in a device page's Traffic section opens the decoder on the reply, as the
// connection's traffic view does.
TEST(MbWorkspace, OpenInDecoderOnADevicePagesTrafficOpensTheDecoder) {
  Module module;
  auto& m = module.m;
  auto& probe = module.probe;
  const auto* profile = m.store().find_profile("linea");
  ASSERT_NE(profile, nullptr);
  const mb::engine::DeviceProfile device = profile->devices.at(0);
  // The framing follows the sample's own transport, so the test holds whether "linea" is saved as
  // TCP or serial.
  const bool tcp = profile->transport.kind == mb::engine::TransportProfile::Kind::Tcp;
  const auto framed = [&](std::vector<std::uint8_t> pdu) {
    return tcp ? mb::mbap_frame_with_pdu(1, device.unit, pdu) : mb::rtu_frame_with_crc(device.unit, pdu);
  };
  // A read reply: function 3, two data bytes, then 0x00D7, which is 215. The framing adds the unit
  // and either the MBAP header or the CRC.
  const std::vector<std::uint8_t> reply = framed({3, 2, 0, 0xD7});
  module.fake.shared->publish([&](mb::engine::SharedModel& model) {
    mb::engine::ConnectionState c;
    c.profile = *profile;
    c.status = mb::engine::ConnectionStatus::connected();
    mb::engine::DeviceEntry d;
    d.unit = device.unit;
    d.name = device.name;
    d.map_file = device.map_file;
    // An empty map is enough, since the button belongs to the logged exchange and not to a
    // register.
    d.map = std::make_shared<mb::DeviceMap>();
    c.devices.push_back(std::move(d));
    mb::engine::FrameLogEntry e;
    e.seq = 1;
    e.unit = device.unit;
    e.function = 3;
    // The matching request asks function 3 for one register from address 0. It differs from the
    // reply, so the byte check at the end can tell which of the two was opened.
    e.request = framed({3, 0, 0, 0, 1});
    e.reply = reply;
    e.sent_us = 1'000'000;
    e.done_us = 1'020'000;
    c.frame_log.push_back(e);
    model.connections.push_back(std::move(c));
  });
  korv::TabRef page = ModbusView::device(device.unit).tab_key(std::string("linea"));
  // The link puts the page on its Traffic pane, so the test need not click its way there.
  page.extra = "traffic";
  const auto body = [&] { m.tab_body(page, probe.ctx); };
  probe.ui->frame(body);
  probe.ui->frame(body);
  const auto* open = vantry::kit_find_text("Open in decoder");
  ASSERT_NE(open, nullptr);
  // Requests from the first two frames are dropped, so the count of one below belongs to the
  // click.
  probe.requests.clear();
  const ImVec2 at{(open->min.x + open->max.x) / 2, (open->min.y + open->max.y) / 2};
  probe.ui->move(at);
  probe.ui->frame(body);
  probe.ui->click(at, body);
  std::vector<korv::request::OpenDecoder> opened;
  for (const auto& r : probe.requests)
    if (const auto* d = std::get_if<korv::request::OpenDecoder>(&r)) opened.push_back(*d);
  ASSERT_EQ(opened.size(), 1U);
  // The decoder has to be told the framing that the bytes carry: "mb-tcp" with the MBAP header,
  // "mb-rtu" with the CRC.
  EXPECT_EQ(opened[0].format, tcp ? "mb-tcp" : "mb-rtu");
  EXPECT_EQ(opened[0].bytes, reply);
}

TEST(MbWorkspace, ARegisterActionOrProblemShowsItsRegisterOfTwoAtOneAddress) {
  Module module;
  auto& m = module.m;
  const auto* profile = m.store().find_profile("linea");
  ASSERT_NE(profile, nullptr);
  const mb::engine::DeviceProfile device = profile->devices.at(0);
  auto map = std::make_shared<mb::DeviceMap>();
  map->schema = 1;
  map->max_per_read = 64;
  mb::MapRegister level;
  level.name = "level";
  level.address = 40;
  // A copy of level, so both registers sit at address 40 and differ in name and sentinel; their
  // index in the map, 0 or 1, is what tells them apart.
  mb::MapRegister raw = level;
  raw.name = "level_raw";
  raw.extras.edit().sentinel = {32767};
  map->registers = {level, raw};
  // The store and the published device get the same map object, so an index means the same
  // register on both sides.
  m.store().maps[device.map_file].map = map;
  module.fake.shared->publish([&](mb::engine::SharedModel& model) {
    mb::engine::ConnectionState c;
    c.profile = *profile;
    c.status = mb::engine::ConnectionStatus::connected();
    mb::engine::DeviceEntry d;
    d.unit = device.unit;
    d.name = device.name;
    d.map_file = device.map_file;
    d.map = map;
    d.status.kind = mb::engine::DeviceStatus::Kind::Ok;
    // Readings follow the order of the map's registers: level reads 5, and level_raw reads 32767,
    // its sentinel, so the second alone raises the problem.
    for (const std::uint16_t word : {5, 32767}) {
      mb::engine::Reading r;
      r.words[0] = word;
      r.count = 1;
      r.time_us = 1;
      d.readings.emplace_back(r);
    }
    c.devices.push_back(std::move(d));
    model.connections.push_back(std::move(c));
  });
  // The last part is the register's index, 1 for level_raw. Its address 40 would fit both
  // registers.
  const std::string id = fmt::format("reg:linea:{}:1", device.unit);
  const auto actions = mb::ui::modbus_actions(m.store(), true, mb::AddressNotation::Protocol, 0);
  const auto entry = std::find_if(actions.begin(), actions.end(), [](const korv::Action& a) {
    return a.title == "level_raw" && a.connection == std::optional<std::string>("linea");
  });
  ASSERT_NE(entry, actions.end());
  ASSERT_TRUE(std::holds_alternative<std::string>(entry->target));
  EXPECT_EQ(std::get<std::string>(entry->target), id);
  // The rows are marked stale before the refresh so that they, and the problem list read next, are
  // rebuilt from what was just published.
  m.mark_rows_stale();
  m.refresh_rows();
  const auto problems = mb::ui::shell_problems(m.problem_list(), m.store());
  const auto sentinel =
      std::find_if(problems.begin(), problems.end(), [](const korv::Problem& p) { return p.title == "Sentinel value"; });
  ASSERT_NE(sentinel, problems.end());
  ASSERT_TRUE(sentinel->action);
  EXPECT_EQ(sentinel->action->label, "Show register");
  EXPECT_EQ(sentinel->action->action, id);

  const korv::TabRef tab = ModbusView::device(device.unit).tab_key(std::string("linea"));
  const auto shown = [](std::string_view name) {
    // The separator is part of the suffix, so a text ending in " · level_raw" is not taken for
    // "level"; the two checks below depend on that.
    for (const auto& d : vantry::kit_recorded())
      if (d.kind == vantry::DrawKind::text && d.text.ends_with(std::string(" \u00B7 ") + std::string(name))) return true;
    return false;
  };
  // The action's target and the problem's action are equal texts, but each is run as its own list
  // supplies it.
  for (const std::string& run : {std::get<std::string>(entry->target), sentinel->action->action}) {
    auto& state = std::get<DeviceViewState>(m.view_state(std::string("linea"), ModbusView::device(device.unit)));
    // Dropping the page state makes the second run show the register by itself instead of passing
    // on what the first run left behind.
    state.page.reset();
    module.probe.requests.clear();
    m.run_action(module.probe.ctx, run);
    ASSERT_FALSE(module.probe.requests.empty()) << run;
    // run_action must ask for the unit's tab first; the register is not in the tab compared below
    // but has to show once that tab is drawn.
    const auto* open = std::get_if<korv::request::OpenTab>(&module.probe.requests.front());
    ASSERT_NE(open, nullptr) << run;
    EXPECT_EQ(open->tab, tab) << run;
    module.draw(tab);
    module.draw(tab);
    EXPECT_TRUE(shown("level_raw")) << run << ": the inspector of the register the id names";
    // Falling back to the first register at address 40 would show level here, so its absence
    // matters as much as the match above.
    EXPECT_FALSE(shown("level")) << run;
  }
}

}  // namespace
