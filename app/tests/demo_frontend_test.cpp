// The demo front end's slots: the registry's choice, row notes, the menu and its actions, the
// dialog's outcome, the repaint tick and the Browse list.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "demo_support.hpp"
#include "demo/demo_browse_list.hpp"
#include "shell_fakes.hpp"
#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"

namespace {

using namespace korvel;
using demo_test::Ctx;
using demo_test::requests_of;

// The entry carries nothing but its id, so the notes have to come from the front end's own session
// of that id, not from the entry's other fields.
std::vector<std::string> note_texts(const DemoFrontEnd& fe, std::string_view id) {
  korv::ConnectionEntry e;
  e.id = std::string(id);
  std::vector<std::string> out;
  for (const auto& n : fe.row_notes(e)) out.push_back(n.text);
  return out;
}

// Separators become "-", so a comparison checks the grouping of the menu as well as its labels.
// The recording argument names the connection being recorded, if there is one.
std::vector<std::string> menu_labels(const DemoFrontEnd& fe, std::string_view id,
                                     const std::optional<std::string>& recording = std::nullopt) {
  std::vector<std::string> out;
  for (const auto& m : fe.menu_items(id, recording))
    out.push_back(m.effect == DemoMenuItem::Effect::separator ? "-" : m.label);
  return out;
}

// Goes through the menu as a user would: finds the item by its label and hands it back to the
// front end. What the item requests collects in ctx. A missing label is recorded as a failure
// without stopping the test, so the expectations after the call still run.
void choose(DemoFrontEnd& fe, std::string_view id, std::string_view label, Ctx& ctx) {
  for (const auto& m : fe.menu_items(id, std::nullopt))
    if (m.label == label) {
      korv::ShellCtx c = ctx.get();
      fe.choose_menu_item(m, id, c);
      return;
    }
  ADD_FAILURE() << "no menu item " << label << " for " << id;
}

TEST(DemoFrontEnd, RegistryKeepsRealOnesBeforeDemos) {
  // With a real front end for each of the three protocols no demo is kept, and the fakes bring no
  // entries. Without the real MQTT one, only the MQTT demo gets in, although all three demos are
  // offered.
  for (bool with_mqtt : {true, false}) {
    std::vector<Candidate> cs;
    cs.push_back({std::make_unique<shell_test::FakeFrontEnd>(korv::kind_modbus, "mb"), false});
    cs.push_back({std::make_unique<shell_test::FakeFrontEnd>(korv::kind_opcua, "ua"), false});
    if (with_mqtt) cs.push_back({std::make_unique<shell_test::FakeFrontEnd>(korv::kind_mqtt, "mq"), false});
    // The second member marks the candidate as a demo, which is what lets a real front end of the
    // same kind win over it.
    for (korv::ProtocolKind k : {korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt}) cs.push_back({demo_front_end(k, 0), true});
    Registry r = build_registry(std::move(cs));
    std::vector<std::string> ids;
    for (const auto& e : r.entries) ids.push_back(e.id);
    if (with_mqtt) {
      EXPECT_TRUE(ids.empty());
      continue;
    }
    // These are the three sample sessions of the MQTT demo. An id from the Modbus or OPC UA demo
    // here would mean that a demo was kept beside a real front end.
    EXPECT_EQ(ids, (std::vector<std::string>{"broker", "mqsim", "tele"}));
    korv::FrontEnd* mq = r.by_kind(korv::kind_mqtt);
    ASSERT_NE(mq, nullptr);
    EXPECT_EQ(mq->icon(), std::string(vantry::icon_glyph("radio-tower").view()));
    EXPECT_EQ(mq->summary(), "3.1.1 and 5, TLS, Sparkplug B");
    for (const auto& e : r.entries) { EXPECT_EQ(e.kind, korv::kind_mqtt); }
  }
}

TEST(DemoFrontEnd, RowNotes) {
  DemoFrontEnd mb(korv::kind_modbus, 0), ua(korv::kind_opcua, 0), mq(korv::kind_mqtt, 0);
  // The failed connections keep their two notes whatever their status.
  for (auto& s : ua.sessions())
    if (s.id == "gw2") s.status = korv::ConnStatus::offline;
  // The status was just set to offline, which cuts the notes of mqsim to "Not connected" in the
  // next test. Here both notes have to survive it.
  EXPECT_EQ(note_texts(ua, "gw2"), (std::vector<std::string>{"Server certificate not trusted yet", "Review certificate"}));
  korv::ConnectionEntry gw2;
  gw2.id = "gw2";
  const auto notes = ua.row_notes(gw2);
  EXPECT_EQ(notes[0].badge, std::optional<std::string>("untrusted"));
  // The action string has the "verb:id" form that run_action takes, so a click on the note can be
  // passed on as it is.
  EXPECT_EQ(notes[1].action, std::optional<std::string>("review:gw2"));
  EXPECT_EQ(note_texts(mb, "pump").size(), 2u);
  // An id without a session gets no notes at all, not even "Not connected".
  EXPECT_EQ(note_texts(ua, "nobody"), std::vector<std::string>{});
  // linea: 2 open problems of severity 0 and 1 ... here one (its only problem has severity 1).
  EXPECT_EQ(note_texts(mb, "linea"),
            (std::vector<std::string>{"1 problem", "Through the SSH bastion bastion.example.net",
                                      "Live plant: writes ask for the name",
                                      "RTU over TCP \xC2\xB7 10.20.4.15:4001 via bastion.example.net"}));
  EXPECT_EQ(note_texts(mb, "bench"), (std::vector<std::string>{"1 problem", "RTU \xC2\xB7 57600 8N1"}));
  EXPECT_EQ(note_texts(ua, "wtp").front(), "4 problems");
  EXPECT_EQ(note_texts(mq, "tele"), (std::vector<std::string>{"1 problem", "Read-only: writes are hidden",
                                                               "MQTT 5 \xC2\xB7 mutual TLS 1.3"}));
  EXPECT_EQ(note_texts(mq, "mqsim"), (std::vector<std::string>{"No security: traffic is neither signed nor encrypted",
                                                                "MQTT 5 \xC2\xB7 no TLS"}));
  korv::ConnectionEntry sim;
  sim.id = "mqsim";
  EXPECT_EQ(mq.row_notes(sim).back().tone, korv::Tone::highlighted);
}

TEST(DemoFrontEnd, ConnectDisconnectAndTheMenu) {
  DemoFrontEnd mb(korv::kind_modbus, 0), mq(korv::kind_mqtt, 0);
  Ctx ctx;
  // Disconnecting replaces all the notes with a single one and removes the view items from the
  // menu, so the menu then starts with its separator.
  choose(mq, "mqsim", "Disconnect", ctx);
  EXPECT_EQ(mq.session("mqsim")->status, korv::ConnStatus::offline);
  EXPECT_EQ(note_texts(mq, "mqsim"), std::vector<std::string>{"Not connected"});
  EXPECT_EQ(menu_labels(mq, "mqsim"),
            (std::vector<std::string>{"-", "Edit connection\xE2\x80\xA6", "Connect", "-", "Delete connection"}));
  choose(mq, "mqsim", "Connect", ctx);
  // Connecting restores the status that suits the session: a simulator returns to simulator, while
  // linea below returns to connected.
  EXPECT_EQ(mq.session("mqsim")->status, korv::ConnStatus::simulator);
  choose(mb, "linea", "Disconnect", ctx);
  EXPECT_EQ(note_texts(mb, "linea"), std::vector<std::string>{"Not connected"});
  choose(mb, "linea", "Connect", ctx);
  EXPECT_EQ(mb.session("linea")->status, korv::ConnStatus::connected);

  // The Sparkplug item depends on the session, not on the protocol: both are MQTT connections, but
  // only broker has it.
  const auto tele = menu_labels(mq, "tele");
  EXPECT_EQ(std::count(tele.begin(), tele.end(), "Sparkplug"), 0);
  // The recording names this same connection, so the item that starts a recording gives way to
  // "Stop recording".
  const auto broker = menu_labels(mq, "broker", std::string("broker"));
  EXPECT_EQ(std::count(broker.begin(), broker.end(), "Sparkplug"), 1);
  EXPECT_EQ(std::count(broker.begin(), broker.end(), "Stop recording"), 1);
  EXPECT_EQ(std::count(broker.begin(), broker.end(), "Browse"), 1);
  EXPECT_EQ(menu_labels(mb, "irr").front(), "Devices");
  EXPECT_EQ(menu_labels(mb, "mbsim").front(), "Simulator");
  EXPECT_EQ(menu_labels(mb, "mbsim")[1], "Record this connection");
  // A failed connection offers Retry where an offline one offers Connect, and it has no view items
  // either.
  EXPECT_EQ(menu_labels(mb, "pump"), (std::vector<std::string>{"-", "Edit connection\xE2\x80\xA6", "Retry", "-",
                                                                "Delete connection"}));
  EXPECT_TRUE(menu_labels(mb, "nobody").empty());
  EXPECT_TRUE(mb.menu_items("linea", std::nullopt).back().danger);
  // Edit connection… opens the dialog on the session.
  choose(mb, "linea", "Edit connection\xE2\x80\xA6", ctx);
  // The choice opens the dialog in the front end itself, filled from the session. The id in
  // editing is what makes a later save change that session instead of adding one.
  ASSERT_TRUE(mb.dialog());
  EXPECT_EQ(mb.dialog()->name, "Cold rooms, line A");
  EXPECT_EQ(mb.dialog()->address, "10.20.4.15:4001");
  EXPECT_EQ(mb.dialog()->editing, std::optional<std::string>("linea"));
  // Open items push the view's tab.
  ctx.requests.clear();
  choose(mq, "broker", "Topics", ctx);
  const auto opens = requests_of<korv::request::OpenTab>(ctx.requests);
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0]->tab, demo_tab_ref("topics", "broker", std::nullopt));
}

TEST(DemoFrontEnd, DialogAddsRenamesAndHandsOver) {
  DemoFrontEnd mq(korv::kind_mqtt, 0), mb(korv::kind_modbus, 0);
  // The last two arguments are the saved and dismissed flags. Seven saves on top of the three
  // sample sessions give ten, so the first added one stands at index 3 and the seventh at index 9.
  for (int i = 1; i <= 7; ++i) mq.finish_dialog({fmt::format("Broker {}", i), "mqtt://x", std::nullopt}, korv::kind_mqtt, true, false);
  const auto& s = mq.sessions();
  ASSERT_EQ(s.size(), 10u);
  EXPECT_EQ(s[3].id, "mq-new1");
  EXPECT_EQ(s[3].color, "#3574F0");
  EXPECT_EQ(s[3].site, "bench");
  EXPECT_EQ(s[3].status, korv::ConnStatus::offline);
  EXPECT_EQ(s[3].summary, "mqtt://x");
  EXPECT_TRUE(s[3].endpoint_cells.empty());
  EXPECT_EQ(s[9].id, "mq-new7");
  // The seventh connection has the colour of the first again, so a colour does not identify an
  // added connection.
  EXPECT_EQ(s[9].color, "#3574F0");
  // Each save asks the shell to reveal its connection. finish_dialog has no ShellCtx, so its
  // requests wait in pending().
  EXPECT_EQ(requests_of<korv::request::RevealConnection>(mq.pending()).size(), 7u);
  EXPECT_EQ(note_texts(mq, "mq-new1"), std::vector<std::string>{"Not connected"});
  // A blank name changes nothing; an edit keeps the address; another protocol hands over.
  mq.pending().clear();
  // Blanks count as an empty name: the save adds no session, but the dialog closes all the same.
  mq.finish_dialog({"   ", "", std::nullopt}, korv::kind_mqtt, true, false);
  EXPECT_EQ(mq.sessions().size(), 10u);
  EXPECT_FALSE(mq.dialog());
  // The name is trimmed, and the address typed while editing is ignored: the endpoint cell checked
  // below is still the old one.
  mq.finish_dialog({" Renamed ", "mqtt://elsewhere", std::string("broker")}, korv::kind_mqtt, true, false);
  EXPECT_EQ(mq.session("broker")->name, "Renamed");
  EXPECT_EQ(mq.session("broker")->endpoint_cells.front().text, "mqtts://broker.cold.example.net:8883");
  mq.pending().clear();
  // The session being edited may be deleted while the dialog is open. The save then leaves no
  // request behind.
  mq.finish_dialog({"Gone", "", std::string("deleted-meanwhile")}, korv::kind_mqtt, true, false);
  EXPECT_TRUE(mq.pending().empty());
  // A protocol other than the front end's own hands over even though the saved flag is false. The
  // request carries the new kind, and this dialog closes.
  mb.finish_dialog({"x", "", std::nullopt}, korv::kind_opcua, false, false);
  const auto handed = requests_of<korv::request::NewConnectionOf>(mb.pending());
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0]->kind, korv::kind_opcua);
  EXPECT_FALSE(mb.dialog());
  // Neither saved nor dismissed: the dialog stays open.
  mb.finish_dialog({"draft", "", std::nullopt}, korv::kind_modbus, false, false);
  ASSERT_TRUE(mb.dialog());
  EXPECT_EQ(mb.dialog()->name, "draft");

  // Deleting an added connection names it by its id.
  mb.finish_dialog({"Line B", "", std::nullopt}, korv::kind_modbus, true, false);
  // The saved "Line B" is the first Modbus connection added, hence mb-new1. The hand-over and the
  // open draft before it used up no number.
  Ctx ctx;
  korv::ShellCtx c = ctx.get();
  // Unlike finish_dialog, an action gets a ShellCtx, so its requests arrive in ctx.requests and
  // not in pending().
  mb.run_action(c, "delete:mb-new1");
  EXPECT_EQ(mb.session("mb-new1"), nullptr);
  const auto removed = requests_of<korv::request::ConnectionRemoved>(ctx.requests);
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0]->connection, "mb-new1");
  const auto notices = requests_of<korv::request::Notice>(ctx.requests);
  ASSERT_EQ(notices.size(), 1u);
  // The notice shows the id, although the session was named "Line B".
  EXPECT_EQ(notices[0]->title, "mb-new1 deleted");
  EXPECT_EQ(notices[0]->kind, korv::ToastKind::by_glyph);
}

TEST(DemoFrontEnd, ActionRunnerNotices) {
  struct Case {
    korv::ProtocolKind kind;
    std::string action;
    std::vector<std::string> titles;  // of the notices pushed
  } cases[] = {
      {korv::kind_modbus, "retry:pump", {"Pump house: still refused"}},
      {korv::kind_opcua, "review:anything", {"Review the server certificate"}},
      {korv::kind_opcua, "retry:nobody", {"nobody: still refused"}},
      {korv::kind_modbus, "recording:mbr2", {"linea-20261010-134003"}},
      {korv::kind_modbus, "recording:none", {}},
      {korv::kind_modbus, "ports", {"Scan for serial ports"}},
      {korv::kind_opcua, "ports", {"ports"}},
      {korv::kind_mqtt, "discover", {"Find MQTT brokers (mDNS)"}},
      {korv::kind_mqtt, "", {""}},
  };
  // Each case gets a fresh front end and context, so the titles come from its own action alone.
  // Where no session is found, retry puts the id in place of the name. An action the protocol does
  // not know becomes the title itself, as "ports" does for OPC UA, while an unknown recording
  // pushes nothing.
  for (const auto& c : cases) {
    DemoFrontEnd fe(c.kind, 0);
    Ctx ctx;
    korv::ShellCtx sc = ctx.get();
    fe.run_action(sc, c.action);
    std::vector<std::string> titles;
    for (const auto* n : requests_of<korv::request::Notice>(ctx.requests)) titles.push_back(n->title);
    EXPECT_EQ(titles, c.titles) << c.action;
  }
  DemoFrontEnd mb(korv::kind_modbus, 0);
  Ctx ctx;
  korv::ShellCtx sc = ctx.get();
  mb.run_action(sc, "recording:mbr2");
  EXPECT_EQ(requests_of<korv::request::Notice>(ctx.requests)[0]->detail, "3 h 12 min \xC2\xB7 23,020 reads \xC2\xB7 7 errors");
  mb.run_action(sc, "retry:pump");
  // The retry is only reported: the session remains failed and can be retried again.
  EXPECT_EQ(mb.session("pump")->status, korv::ConnStatus::failed);
  // Without this the notice at index 0 would still be the one about the recording.
  ctx.requests.clear();
  mb.run_action(sc, "pause");
  EXPECT_EQ(requests_of<korv::request::Notice>(ctx.requests)[0]->detail, "Demo protocol: the real one comes with mb-ui");
}

TEST(DemoFrontEnd, UpdateTicksOnTheWholeSecondWhileConnected) {
  DemoFrontEnd mq(korv::kind_mqtt, 0);
  Ctx ctx;
  // In milliseconds: the next whole second is 13,000, which is 750 ms away, hence the 0.75 below.
  // Set before get(), so that the context is made with this time.
  ctx.now = 12'250;
  demo_test::RecordingGui gui;
  korv::ShellCtx c = ctx.get();
  mq.update(c, gui);
  ASSERT_EQ(gui.repaints.size(), 1u);
  // The expected delay goes through the same conversion with the frame interval of the same gui,
  // so the test does not depend on that interval.
  EXPECT_EQ(gui.repaints[0], korv::repaint_after_animation_delay(0.75, gui.predicted_frame_interval()));
  // The front end was built with time 0; update takes over the shell's clock.
  EXPECT_EQ(mq.now_ms(), 12'250);
  // With no session connected nothing on screen counts seconds, so update must not keep waking the
  // shell.
  for (auto& s : mq.sessions()) s.status = korv::ConnStatus::offline;
  gui.repaints.clear();
  mq.update(c, gui);
  EXPECT_TRUE(gui.repaints.empty());
}

TEST(DemoFrontEnd, ViewsTitlesAndLists) {
  DemoFrontEnd mb(korv::kind_modbus, 0), ua(korv::kind_opcua, 0);
  Ctx ctx;
  korv::ShellCtx c = ctx.get();
  // Default views.
  EXPECT_EQ(ua.default_view("wtp"), demo_tab_ref("items", "wtp", "1"));
  for (auto& s : ua.sessions())
    if (s.id == "wtp") s.status = korv::ConnStatus::offline;
  EXPECT_EQ(ua.default_view("wtp"), demo_tab_ref("server", "wtp", std::nullopt));
  EXPECT_EQ(ua.default_view("nobody"), std::nullopt);
  // Titles, bodies and crumbs.
  EXPECT_EQ(mb.tab_title(demo_tab_ref("device", "bench", "41"))->title, "unit 41 \xC2\xB7 EEV controller");
  EXPECT_EQ(mb.tab_title(demo_tab_ref("bus", "pump", std::nullopt))->title, "Bus");
  // A view name the front end does not know has no title. The connection does not matter here, as
  // bench exists.
  EXPECT_EQ(mb.tab_title(demo_tab_ref("nothing", "bench", std::nullopt)), std::nullopt);
  // The body model has no such way out: for a connection that is gone it still gives a title, with
  // "Workspace" in place of the name, and a plain circle glyph.
  const auto body = mb.tab_body_model(demo_tab_ref("scan", "gone", std::nullopt));
  EXPECT_EQ(body.title, "scan \xC2\xB7 Workspace");
  EXPECT_EQ(body.glyph, std::string(vantry::icon_glyph("circle").view()));
  EXPECT_EQ(mb.tab_body_model(demo_tab_ref("traffic", "bench", std::nullopt)).text,
            "Demo protocol: this Modbus view comes with mb-ui.");
  // A tab of the connection as a whole has just the connection's own crumb; a device tab appends
  // its unit.
  auto crumbs = mb.breadcrumbs(demo_tab_ref("bus", "bench", std::nullopt), c);
  ASSERT_EQ(crumbs.size(), 1u);
  EXPECT_EQ(crumbs[0].label, "ttyUSB0");
  crumbs = mb.breadcrumbs(demo_tab_ref("device", "bench", "10"), c);
  ASSERT_EQ(crumbs.size(), 2u);
  EXPECT_EQ(crumbs[1].label, "unit 10");
  EXPECT_TRUE(crumbs[1].emphasised);
  // Lists follow the sessions.
  EXPECT_EQ(mb.problems().size(), 5u);
  // Deletes all the sessions that own problems or recordings, so both lists must end up empty. The
  // actions and project items checked after them do not depend on sessions and stay.
  for (const char* id : {"bench", "mbsim", "linea", "irr", "pump"}) mb.run_action(c, fmt::format("delete:{}", id));
  EXPECT_TRUE(mb.problems().empty());
  EXPECT_TRUE(mb.recordings().empty());
  EXPECT_EQ(mb.actions().size(), 4u);
  EXPECT_EQ(mb.project_items().size(), 7u);
  // Status cells and browsing.
  korv::ConnectionEntry wtp;
  // The entry is used for several ids in turn, whatever its variable is called: hist can be
  // browsed, while gw2, whose certificate is not trusted, cannot.
  wtp.id = "hist";
  EXPECT_EQ(ua.status_cells(&wtp, {}).protocol, "writes and calls ask for the node name");
  EXPECT_EQ(ua.status_cells(&wtp, {}).first.size(), 3u);
  EXPECT_TRUE(ua.can_browse(wtp));
  wtp.id = "gw2";
  EXPECT_FALSE(ua.can_browse(wtp));
  EXPECT_EQ(ua.discover_action()->title, "Discover OPC UA servers");
  // The target is the string that run_action takes for Modbus. std::get throws if the target ever
  // holds another alternative.
  EXPECT_EQ(std::get<std::string>(mb.discover_action()->target), "ports");
}

TEST(DemoFrontEnd, BrowseSearch) {
  const auto& nodes = demo_browse_nodes(korv::kind_opcua);
  std::vector<std::string> labels;
  // browse_query trims the text and makes the match ignore case, so "  SPEED " finds both labels.
  // The rows are indices into nodes, in their order, and not copies.
  for (std::size_t i : vantry::browse_list_rows(nodes, vantry::browse_query("  SPEED "))) labels.push_back(nodes[i].label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Speed", "SpeedSetpoint"}));
  // An empty query filters nothing out; a query without a match gives an empty list.
  EXPECT_EQ(vantry::browse_list_rows(nodes, "").size(), nodes.size());
  EXPECT_TRUE(vantry::browse_list_rows(demo_browse_nodes(korv::kind_mqtt), "zzz").empty());
  EXPECT_TRUE(demo_browse_nodes(korv::kind_modbus).empty());
  EXPECT_TRUE(browse_list_note.starts_with("Demo protocol:"));
}

// A child row's menu, opened by a secondary click on the row, takes its items from the
// keyboard too: Down walks them (a move lands in the frame after the key), Enter chooses.
TEST(DemoFrontEnd, RowMenuItemsAnswerTheKeyboard) {
  struct Case {
    const char* connection;
    const char* row;
    int downs;  // Down presses from the opened menu to the item
    bool record;
    std::optional<std::string> item;
  } cases[] = {{"bench", "EEV controller", 1, false, "41"},
               {"bench", "EEV controller", 2, true, std::nullopt},
               {"broker", "Sparkplug", 1, false, std::nullopt}};
  for (const auto& c : cases) {
    vantry::HeadlessUi ui({900, 700});
    // The comparison needs a string_view: two const char* would compare addresses, not text.
    DemoFrontEnd fe(c.connection == std::string_view("bench") ? korv::kind_modbus : korv::kind_mqtt, 0);
    korv::ConnectionEntry entry;
    entry.id = c.connection;
    Ctx ctx;
    // The context is made anew for each frame, but the requests gather in ctx, so they can be
    // checked after several frames.
    auto draw = [&] {
      korv::ShellCtx sc = ctx.get();
      fe.explorer_children(korv::DrawArea{0, 0, 900, 700}, entry, sc);
    };
    // Text can be found only once it has been drawn, so a frame has to run before the row is
    // looked up.
    ui.frame(draw);
    const vantry::DrawRecord* row = vantry::kit_find_text(c.row);
    ASSERT_NE(row, nullptr) << c.row;
    const ImVec2 at((row->min.x + row->max.x) / 2, (row->min.y + row->max.y) / 2);
    ui.move(at);
    ui.frame(draw);
    // Button 1 is the secondary one. Press and release get a frame each, so the row sees both, and
    // the menu has another frame to appear.
    ui.press(1);
    ui.frame(draw);
    ui.release(1);
    ui.frame(draw);
    ui.frame(draw);
    ASSERT_NE(vantry::kit_find_text("Open"), nullptr) << c.row << ": the menu did not open";
    EXPECT_EQ(vantry::kit_find_text("Record this connection") != nullptr, c.connection == std::string_view("bench"));
    // Opening the menu must request nothing. This also makes the count of one at the end belong to
    // the chosen item.
    ASSERT_TRUE(ctx.requests.empty());
    // Nothing is selected when the menu opens, so one Down reaches "Open" and two reach "Record
    // this connection".
    for (int i = 0; i < c.downs; ++i) {
      ui.key(GLFW_KEY_DOWN);
      ui.frame(draw);
      ui.frame(draw);
    }
    ui.key(GLFW_KEY_ENTER);
    ui.frame(draw);
    ui.frame(draw);
    if (c.record) {
      const auto records = requests_of<korv::request::ToggleRecording>(ctx.requests);
      ASSERT_EQ(records.size(), 1u) << c.row;
      EXPECT_EQ(records[0]->connection, std::optional<std::string>(c.connection));
    } else {
      const auto opens = requests_of<korv::request::OpenTab>(ctx.requests);
      ASSERT_EQ(opens.size(), 1u) << c.row;
      EXPECT_EQ(opens[0]->tab.connection, std::optional<std::string>(c.connection));
      // A device row opens its tab with the unit as item, "41" for the EEV controller; the
      // Sparkplug row belongs to the whole connection and has none.
      EXPECT_EQ(opens[0]->tab.item, c.item);
    }
    // Enter must act once and close the menu; a second request would mean that the key was also
    // taken elsewhere.
    EXPECT_EQ(ctx.requests.size(), 1u) << c.row;
    EXPECT_EQ(vantry::kit_find_text("Open"), nullptr) << c.row << ": the menu stayed open";
  }
}

// The list drawn: a double-click on a leaf tells that the demo cannot browse, a branch keeps
// quiet; the no-match caption names the search text trimmed; MQTT labels are monospace.
TEST(DemoFrontEnd, BrowseListDrawn) {
  vantry::HeadlessUi ui;
  const std::vector<vantry::BrowseNode> nodes = {
      {std::string(vantry::icon_glyph("folder").view()), 0, vantry::Expander::expanded, "Objects"},
      {std::string(vantry::icon_glyph("box").view()), 1, vantry::Expander::collapsed, "Tank"},
      {std::string(vantry::icon_glyph("tag").view()), 2, vantry::Expander::leaf, "TankLevel"},
  };
  std::vector<korv::WorkbenchRequest> requests;
  std::string query;
  std::string search;
  korv::ProtocolKind kind = korv::kind_opcua;
  std::span<const vantry::BrowseNode> shown = nodes;
  // The lambda holds references, so assigning shown, query, kind or search below changes what the
  // next frame draws.
  auto body = [&] { demo_browse_list(shown, query, kind, requests, search); };
  // Finds the label in a fresh frame, as rows move when the list is filtered, then clicks its
  // centre twice. The ASSERT leaves only this lambda, so the checks after the call run even if the
  // label is not found.
  auto double_click = [&](std::string_view label) {
    ui.frame(body);
    const vantry::DrawRecord* r = vantry::kit_find_text(label);
    ASSERT_NE(r, nullptr) << label;
    const ImVec2 at((r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2);
    ui.click(at, body);
    ui.click(at, body);
    ui.frame(body);
  };
  // The collapsed branch goes first, while requests is still empty; the single request after the
  // second double-click is then the leaf's.
  double_click("Tank");
  EXPECT_TRUE(requests.empty());
  double_click("TankLevel");
  ASSERT_EQ(requests.size(), 1u);
  const auto* notice = std::get_if<korv::request::Notice>(&requests[0]);
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->title, "TankLevel");
  EXPECT_EQ(notice->detail, browse_list_note);
  EXPECT_EQ(notice->glyph, std::string(vantry::icon_glyph("info").view()));
  EXPECT_EQ(notice->kind, korv::ToastKind::by_glyph);

  // The filtered list keeps each row's own depth and no parent.
  search = "  LEVEL \t";
  // query decides which rows are shown, while search is the text as typed, from which the caption
  // is made. Both have to be set together.
  query = vantry::browse_query(search);
  ui.frame(body);
  EXPECT_NE(vantry::kit_find_text("TankLevel"), nullptr);
  // The parent does not match "level", so it goes, although its descendant is still shown.
  EXPECT_EQ(vantry::kit_find_text("Objects"), nullptr);
  kind = korv::kind_mqtt;
  ui.frame(body);
  ASSERT_NE(vantry::kit_find_text("TankLevel"), nullptr);
  EXPECT_EQ(vantry::kit_find_text("TankLevel")->font.family, vantry::FontFamily::monospace);

  search = " zz\xE2\x80\x83";  // an em space at the end is white space too
  query = vantry::browse_query(search);
  ui.frame(body);
  EXPECT_NE(vantry::kit_find_text("Nothing matches \xE2\x80\x9Czz\xE2\x80\x9D."), nullptr);
  // The caption depends on the list being empty and not on a search: with no text at all it is
  // drawn with nothing between the quotes.
  shown = {};
  search.clear();
  query.clear();
  ui.frame(body);
  EXPECT_NE(vantry::kit_find_text("Nothing matches \xE2\x80\x9C\xE2\x80\x9D."), nullptr);
}

// The dialog drawn: its title and texts, the footer with Cancel left of the button that
// carries it out (the order of every dialog's footer), a save through the drawn button, and
// the fixed protocol while editing.
TEST(DemoFrontEnd, DialogDrawnAndSavedThroughItsButton) {
  vantry::HeadlessUi ui({900, 700});
  DemoFrontEnd mq(korv::kind_mqtt, 0);
  demo_test::RecordingGui gui;
  auto draw = [&] { mq.connection_dialog(korv::DrawArea{0, 0, 900, 700}, gui); };
  Ctx ctx;
  korv::ShellCtx none = ctx.get();
  // Opens the dialog for a new connection, so editing has no id and the note about the fixed
  // protocol must be missing.
  mq.new_connection_in_site(none, "north");
  ui.raw_frame(draw);
  ui.raw_frame(draw);
  EXPECT_NE(vantry::kit_find_text("New MQTT connection"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Demo protocol: the full dialog (transport, security, guard) comes with mqtt-ui."),
            nullptr);
  EXPECT_EQ(vantry::kit_find_text("fixed once saved"), nullptr);
  const auto* add = vantry::kit_find_text("Add connection");
  const auto* cancel = vantry::kit_find_text("Cancel");
  ASSERT_NE(add, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_LT(cancel->max.x, add->min.x);  // the primary button stands at the right end
  ASSERT_TRUE(mq.dialog());
  // Writes the name straight into the dialog's state instead of typing it. The button is then
  // found again, so that the click lands where the latest frame drew it.
  mq.dialog()->name = "Cold store B";
  ui.raw_frame(draw);
  add = vantry::kit_find_text("Add connection");
  ASSERT_NE(add, nullptr);
  ui.click({(add->min.x + add->max.x) / 2, (add->min.y + add->max.y) / 2}, draw);
  // The click has gone through the whole save: the dialog is closed and the session exists under
  // the first added id.
  EXPECT_FALSE(mq.dialog());
  ASSERT_NE(mq.session("mq-new1"), nullptr);
  EXPECT_EQ(mq.session("mq-new1")->name, "Cold store B");

  mq.edit_connection(none, std::string_view("broker"));
  ui.raw_frame(draw);
  ui.raw_frame(draw);
  EXPECT_NE(vantry::kit_find_text("Edit MQTT connection"), nullptr);
  EXPECT_NE(vantry::kit_find_text("fixed once saved"), nullptr);
  const auto* save = vantry::kit_find_text("Save");
  // Looked up again because this is another dialog, with "Save" as its primary button; the
  // position found earlier belongs to the one for adding.
  cancel = vantry::kit_find_text("Cancel");
  ASSERT_NE(save, nullptr);
  ASSERT_NE(cancel, nullptr);
  EXPECT_LT(cancel->max.x, save->min.x);
}

// A connection's own crumb is an address or a line setting and is set in the monospace face;
// only the Modbus simulator's "Simulator" is plain text.
TEST(DemoFrontEnd, ConnectionCrumbsAreMonoButTheSimulatorsWord) {
  // mono is compared with the crumb's emphasised flag, which is what selects the monospace face.
  // For linea the crumb is the line setting 19200 8E1, not its network address.
  const struct {
    korv::ProtocolKind kind;
    const char* id;
    const char* crumb;
    bool mono;
  } cases[] = {
      {korv::kind_modbus, "bench", "ttyUSB0", true},
      {korv::kind_modbus, "mbsim", "Simulator", false},
      {korv::kind_modbus, "linea", "19200 8E1", true},
      {korv::kind_opcua, "lab", "192.168.10.20:4840", true},
      {korv::kind_opcua, "uasim", "localhost:4841", true},
      {korv::kind_opcua, "gw2", "10.4.2.15:4840", true},
      {korv::kind_mqtt, "mqsim", "localhost:1883", true},
  };
  Ctx ctx;
  korv::ShellCtx c = ctx.get();
  for (const auto& k : cases) {
    SCOPED_TRACE(k.id);
    DemoFrontEnd fe(k.kind, 0);
    // The same view name serves all three protocols: a tab without an item yields just the
    // connection's own crumb, the one under test.
    const auto crumbs = fe.breadcrumbs(demo_tab_ref("server", k.id, std::nullopt), c);
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_EQ(crumbs[0].label, k.crumb);
    EXPECT_EQ(crumbs[0].emphasised, k.mono);
  }
  // Every sample crumb but the simulator's.
  for (auto kind : {korv::kind_modbus, korv::kind_opcua, korv::kind_mqtt})
    for (const auto& s : demo_sessions(kind))
      for (const auto& cr : s.crumbs) EXPECT_EQ(cr.emphasised, s.id != "mbsim") << s.id;
}

}  // namespace

