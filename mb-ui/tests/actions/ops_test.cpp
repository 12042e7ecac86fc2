// The front end's actions, menu operations and deferred events over the module probe: what
// each action id opens, queues or refuses, the simulator action run twice, the notices of the
// operations, the polling switch, and the mbpoll command text with its quoting.
#include <gtest/gtest.h>

#include <unistd.h>

#include "korv_test/process.hpp"
#include "explorer/labels.hpp"
#include "store/profile_json.hpp"
#include "module_probe.hpp"
#include "dialogs/new_conn/connection_form.hpp"
#include "actions/actions_list.hpp"

namespace fs = std::filesystem;
namespace cmd = mb::engine::cmd;
using mb::engine::ConnectionProfile;
using mb::engine::ModbusEngineCommand;
using mb::engine::TransportProfile;
using mb::ui::ModbusView;
using mb_probe::ModuleProbe;

namespace {

// Drives the module through its action ids, menu operations and posted events, and compares the
// requests and engine commands that come out. Fixture::act runs an action id, while Fixture::op
// runs an operation, applies the events it queued and flushes the commands. Within a test the
// fixture is kept from step to step, so later checks often depend on earlier ones, and the fake
// engine's commands are taken at chosen points so that counts cover just the steps since. The
// closing tests build mbpoll command lines and read the connection form behind the dialog.
std::vector<korv::TabRef> opened(const std::vector<korv::WorkbenchRequest>& requests) {
  std::vector<korv::TabRef> out;
  for (const auto& r : requests)
    if (const auto* o = std::get_if<korv::request::OpenTab>(&r)) out.push_back(o->tab);
  return out;
}

// Joins title and detail with " / ", so a notice without a detail ends in the separator, as in
// "Polling resumed / ".
std::vector<std::string> notices(const std::vector<korv::WorkbenchRequest>& requests) {
  std::vector<std::string> out;
  for (const auto& r : requests)
    if (const auto* n = std::get_if<korv::request::Notice>(&r)) out.push_back(n->title + " / " + n->detail);
  return out;
}

// The cast is there because count_if returns a signed type, while the expected counts are
// unsigned.
template <class T>
std::size_t count_of(const std::vector<ModbusEngineCommand>& commands) {
  return static_cast<std::size_t>(
      std::count_if(commands.begin(), commands.end(), [](const auto& c) { return std::holds_alternative<T>(c); }));
}

struct Fixture {
  mb_probe::FakeEngine fake;
  ModuleProbe probe;
  // prepare receives the configuration folder and can write connections.json there to replace the
  // sample connections. Left empty, the module starts with the samples: mbsim first, then linea.
  explicit Fixture(std::function<void(const fs::path&)> prepare = {})
      : probe([this](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); }, std::move(prepare)) {
    // Draws the first frame and then drops its commands, so startup traffic does not enter a
    // test's counts.
    probe.frame();
    (void)fake.take();
  }
  mb::ui::ModbusModule& m() { return *probe.module; }
  // Returns a copy of this action's requests; the list is cleared first because the probe keeps
  // adding to it.
  std::vector<korv::WorkbenchRequest> act(std::string_view id) {
    probe.requests.clear();
    m().run_action(probe.ctx, id);
    return probe.requests;
  }
  // Operations may only queue events and commands, so both queues are worked off here. Events go
  // first, since applying them can queue further commands for the flush.
  std::vector<korv::WorkbenchRequest> op(mb::ui::ModbusOp o) {
    std::vector<korv::WorkbenchRequest> requests;
    m().run_op(requests, std::move(o));
    m().apply_ui_events(requests);
    m().flush_engine_commands();
    return requests;
  }
};

TEST(MbFrontendOps, ActionVerbs) {
  Fixture f;
  struct Case {
    const char* id;
    std::vector<korv::TabRef> tabs;  // the tabs the action opens, in order
  };
  const auto device3 = ModbusView::device(3);
  // "reg::3:40" has an empty connection id and is accepted, while "reg:3:40" is one field short
  // and opens nothing. A unit above the range, a negative index and a non-number are refused as
  // well. "address" without a connection falls back to linea, the client connection.
  const Case cases[] = {
      {"reg:plant-1:3:40", {device3.tab_key("plant-1")}},
      {"reg::3:40", {device3.tab_key("")}},
      {"reg:site:a:3:7", {device3.tab_key("site:a")}},
      {"reg:plant-1:300:40", {}},
      {"reg:3:40", {}},
      {"reg::40", {}},
      {"reg:plant-1:3:x", {}},
      {"reg:plant-1:3:-1", {}},
      {"bus:linea", {ModbusView::of(ModbusView::Kind::Bus).tab_key("linea")}},
      {"address:plant-1:7", {ModbusView::of(ModbusView::Kind::Address).tab_key("plant-1")}},
      {"address", {ModbusView::of(ModbusView::Kind::Address).tab_key("linea")}},
      {"readnow", {}},
      {"notation:2", {}},
      {"zz", {}},
      {"verylongverb", {}},
      {"recording:abc", {ModbusView::of(ModbusView::Kind::Recordings).tab_key(std::nullopt)}},
  };
  // The rows share one module, so the view states they set remain; the checks below read them
  // back.
  for (const auto& c : cases) EXPECT_EQ(opened(f.act(c.id)), c.tabs) << c.id;

  // The register and pane the device view reads.
  const auto& state = std::get<mb::ui::DeviceViewState>(f.m().view_state(std::string("plant-1"), device3));
  // Comes from "reg:plant-1:3:40". The refused ids that name plant-1 must not have changed it.
  EXPECT_EQ(state.focus_register, 40) << "the register's index in the unit's map";
  EXPECT_EQ(state.pane, mb::ui::DevicePane::Registers);
  // Set by "address:plant-1:7". The later plain "address" went to linea and so left this state
  // alone.
  EXPECT_EQ(std::get<mb::ui::AddressViewState>(f.m().view_state(std::string("plant-1"), ModbusView::of(ModbusView::Kind::Address))).unit_text, "7");
  EXPECT_EQ(std::get<mb::ui::RecordingsViewState>(f.m().view_state(std::nullopt, ModbusView::of(ModbusView::Kind::Recordings))).select_name, "abc");

  // Notation: only "x", "0" and "1" choose one.
  EXPECT_EQ(f.m().notation(), mb::AddressNotation::Protocol);
  f.act("notation:x");
  EXPECT_EQ(f.m().notation(), mb::AddressNotation::Modicon);

  // Connect, the simulator's start and stop, the read of the device tab.
  (void)f.fake.take();
  f.act("retry:linea");
  f.act("sim-start:mbsim");
  f.act("sim-stop:mbsim");
  // "readnow" acts on the tab in front. The tab is set for this one action and cleared again, so
  // it cannot influence the ones after.
  f.probe.tab = ModbusView::device(10).tab_key("linea");
  f.act("readnow");
  f.probe.tab.reset();
  const auto sent = f.fake.take();
  std::vector<std::string> connects;
  for (const auto& c : sent)
    if (const auto* cc = std::get_if<cmd::ConnectConnection>(&c)) connects.push_back(cc->id);
  // The client's simulator is started first, by the queue's own rule.
  EXPECT_EQ(connects, (std::vector<std::string>{"mbsim", "linea"}));
  EXPECT_EQ(count_of<cmd::StartSimulator>(sent), 1u);
  EXPECT_EQ(count_of<cmd::StopSimulator>(sent), 1u);
  EXPECT_EQ(count_of<cmd::ReadUnitNow>(sent), 1u);

  // Two new maps in a row take the numbers 1 and 2.
  const auto first = opened(f.act("newmap"));
  const auto second = opened(f.act("newmap"));
  // Stops the test here if no tab was opened, as the lines below index into both lists.
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(first[0].item, "new-map-1.mbmap.json");
  EXPECT_EQ(second[0].item, "new-map-2.mbmap.json");
  // The files must be on disk already: the map is written when the action runs, not at a later
  // save.
  EXPECT_TRUE(fs::exists(f.m().store().maps_dir / "new-map-1.mbmap.json"));
  EXPECT_TRUE(fs::exists(f.m().store().maps_dir / "new-map-2.mbmap.json"));
}

TEST(MbFrontendOps, AddressWithoutAClientConnection) {
  Fixture f([](const fs::path& dir) {
    auto samples = mb::ui::sample_connections();
    samples.resize(1);  // the simulator alone
    ASSERT_TRUE(mb::ui::write_connections_json(dir / "modbus" / "connections.json", samples));
  });
  // With no client connection to read through, the user gets a notice that says what to do.
  EXPECT_EQ(notices(f.act("address")),
            std::vector<std::string>{"No Modbus connection / Add one first: the address tool reads through a connection"});
}

TEST(MbFrontendOps, SimulatorActionSavesTheSampleOnce) {
  Fixture f([](const fs::path& dir) {
    auto samples = mb::ui::sample_connections();
    samples.erase(samples.begin());  // the client alone
    ASSERT_TRUE(mb::ui::write_connections_json(dir / "modbus" / "connections.json", samples));
  });
  // Makes sure the sample is really absent; otherwise the first run would have nothing to save.
  ASSERT_EQ(f.m().store().find_profile("mbsim"), nullptr);
  // Run 0 finds no mbsim, so it saves the sample and sends LoadConnection. Run 1 finds it saved
  // and sends no load. Both connect once and open the same tab.
  for (int run = 0; run < 2; ++run) {
    const auto requests = f.act("simulator");
    const auto sent = f.fake.take();
    EXPECT_EQ(count_of<cmd::LoadConnection>(sent), run == 0 ? 1u : 0u) << run;
    EXPECT_EQ(count_of<cmd::ConnectConnection>(sent), 1u) << run;
    EXPECT_EQ(opened(requests), std::vector<korv::TabRef>{ModbusView::of(ModbusView::Kind::Sim).tab_key("mbsim")});
    // The reveal is the last request, after the tab has been opened.
    EXPECT_TRUE(std::holds_alternative<korv::request::RevealConnection>(requests.back()));
  }
  EXPECT_NE(f.m().store().find_profile("mbsim"), nullptr);
  // The file is checked besides the store, since a sample held in memory alone would be gone at
  // the next start.
  EXPECT_NE(korv_test::read_file(f.m().store().connections_path()).find("\"mbsim\""), std::string::npos);
}

TEST(MbFrontendOps, OperationsAndTheirNotices) {
  Fixture f;
  f.m().refresh_rows();
  // Disconnect: the detail names the link.
  EXPECT_EQ(notices(f.op(mb::ui::op::DisconnectConnection{"linea"})),
            std::vector<std::string>{"Simulator over TCP disconnected / 127.0.0.1:5020"});
  EXPECT_EQ(notices(f.op(mb::ui::op::DisconnectConnection{"mbsim"})),
            std::vector<std::string>{"Simulator disconnected / Simulator · RTU + TCP"});
  // An unknown id produces neither a notice nor a command; the count of 2 below covers linea and
  // mbsim alone.
  EXPECT_TRUE(notices(f.op(mb::ui::op::DisconnectConnection{"nope"})).empty());
  EXPECT_EQ(count_of<cmd::DisconnectConnection>(f.fake.take()), 2u);

  // Two duplicates: one name, two ids.
  EXPECT_EQ(notices(f.op(mb::ui::op::DuplicateConnection{"linea"})),
            std::vector<std::string>{"Connection duplicated / Simulator over TCP (copy)"});
  f.op(mb::ui::op::DuplicateConnection{"linea"});
  // The two samples plus two copies, which are appended at the end. Both copies were made from the
  // original, so the names match and the ids must differ to keep the connections apart.
  ASSERT_EQ(f.m().store().profiles.size(), 4u);
  EXPECT_EQ(f.m().store().profiles[2].name, "Simulator over TCP (copy)");
  EXPECT_EQ(f.m().store().profiles[3].name, "Simulator over TCP (copy)");
  EXPECT_NE(f.m().store().profiles[2].id, f.m().store().profiles[3].id);

  // Device polling and removal.
  EXPECT_EQ(notices(f.op(mb::ui::op::SetDevicePolling{"linea", false, 10})),
            std::vector<std::string>{"unit 10 skipped by the scheduler / Simulator over TCP"});
  // The second field of SetDevicePolling is the new state, and it is kept in the saved profile as
  // the device's enabled flag.
  EXPECT_FALSE(f.m().store().find_profile("linea")->devices[0].enabled);
  EXPECT_EQ(notices(f.op(mb::ui::op::SetDevicePolling{"linea", true, 10})),
            std::vector<std::string>{"unit 10 polled again / Simulator over TCP"});
  // linea has no unit 99, so the operation passes without a notice.
  EXPECT_TRUE(notices(f.op(mb::ui::op::SetDevicePolling{"linea", true, 99})).empty());
  EXPECT_EQ(notices(f.op(mb::ui::op::RemoveDevice{"linea", 10})),
            std::vector<std::string>{"unit 10 removed / The map file stays on disk"});
  EXPECT_TRUE(f.m().store().find_profile("linea")->devices.empty());

  // Delete asks first; confirming removes the connection and queues its removal.
  f.op(mb::ui::op::DeleteConnection{"linea"});
  ASSERT_TRUE(f.m().dialog());
  // A reference into the open dialog. It is used again for the post below, so the dialog must not
  // be closed or replaced in between.
  const auto& confirm = std::get<mb::ui::ConfirmDialog>(*f.m().dialog());
  EXPECT_EQ(confirm.title, "Delete connection");
  EXPECT_EQ(confirm.button, "Delete");
  EXPECT_EQ(confirm.message,
            "Delete the connection \"Simulator over TCP\"? Its register maps and recordings stay on disk. The devices "
            "themselves are not touched.");
  (void)f.fake.take();
  f.m().post(confirm.confirm);
  std::vector<korv::WorkbenchRequest> requests;
  // Carries out the posted event, which removes the profile and queues the engine command; the
  // flush must come after it for the command to arrive.
  f.m().apply_ui_events(requests);
  f.m().flush_engine_commands();
  EXPECT_EQ(notices(requests), std::vector<std::string>{"Simulator over TCP deleted / Maps and recordings stay on disk"});
  EXPECT_EQ(f.m().store().find_profile("linea"), nullptr);
  // Earlier commands were taken just before the confirmation, so this one belongs to the deletion.
  EXPECT_EQ(count_of<cmd::RemoveConnection>(f.fake.take()), 1u);
}

TEST(MbFrontendOps, EventsApplyInOrder) {
  Fixture f;
  const auto paused = f.act("polling");
  // The same id toggles: the first run pauses and the second resumes. The two commands must reach
  // the engine in that order, or it would end up paused.
  const auto resumed = f.act("polling");
  EXPECT_EQ(notices(paused), std::vector<std::string>{"Polling paused / The bus is left idle; nothing is sent"});
  EXPECT_EQ(notices(resumed), std::vector<std::string>{"Polling resumed / "});
  std::vector<bool> switched;
  for (const auto& c : f.fake.take())
    if (const auto* s = std::get_if<cmd::SetPollingAll>(&c)) switched.push_back(s->on);
  EXPECT_EQ(switched, (std::vector<bool>{false, true}));

  // Opening a saved connection: its default view, then its first device's tab, then its row
  // revealed; one connect, also when one is already queued for it.
  f.m().post(mb::ui::event::OpenConnection{"linea"});
  f.m().post(mb::ui::event::TagFromRegister{korv::TagDraft{"linea", {}, "temp_room", "°C"}});
  f.m().post(mb::ui::event::OpenConnection{"not-saved"});
  std::vector<korv::WorkbenchRequest> requests;
  f.m().apply_ui_events(requests);
  // Opening linea gives three requests (two tabs and the reveal) and the tag gives the fourth. The
  // unknown connection adds none and does not stop the queue.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(opened(requests), (std::vector<korv::TabRef>{ModbusView::of(ModbusView::Kind::Bus).tab_key("linea"),
                                                          ModbusView::device(10).tab_key("linea")}));
  EXPECT_EQ(std::get<korv::request::RevealConnection>(requests[2]).connection, "linea");
  EXPECT_EQ(std::get<korv::request::AddTag>(requests[3]).draft->name, "temp_room");
  EXPECT_TRUE(f.m().queued_ui_events().empty());
  // Flushes and then empties the fake engine's queue, so each call counts the connects since the
  // last time the commands were taken.
  const auto connects_of = [&](std::string_view id) {
    f.m().flush_engine_commands();
    const auto sent = f.fake.take();
    return std::count_if(sent.begin(), sent.end(), [&](const ModbusEngineCommand& c) {
      const auto* k = std::get_if<cmd::ConnectConnection>(&c);
      return k != nullptr && k->id == id;
    });
  };
  EXPECT_EQ(connects_of("linea"), 1);
  // The menu's Connect: the connection and its default view.
  const auto connected = f.op(mb::ui::op::OpenConnection{"linea"});
  // The menu operation opens just the default view, while the event of the same name above also
  // opened the first device's tab.
  EXPECT_EQ(opened(connected), std::vector<korv::TabRef>{ModbusView::of(ModbusView::Kind::Bus).tab_key("linea")});
  ASSERT_FALSE(connected.empty());
  EXPECT_EQ(std::get<korv::request::RevealConnection>(connected.back()).connection, "linea");
  EXPECT_TRUE(opened(f.op(mb::ui::op::OpenConnection{"not-saved"})).empty());
  (void)f.fake.take();
  // A connect is already waiting when the event asks for another; the engine must still get one.
  // The default view also depends on the connection: a simulator opens Sim, where a client opens
  // Bus.
  f.m().queue(cmd::ConnectConnection{"mbsim"});
  f.m().post(mb::ui::event::OpenConnection{"mbsim"});
  requests.clear();
  f.m().apply_ui_events(requests);
  EXPECT_EQ(opened(requests), (std::vector<korv::TabRef>{ModbusView::of(ModbusView::Kind::Sim).tab_key("mbsim"),
                                                          ModbusView::device(10).tab_key("mbsim")}));
  EXPECT_EQ(connects_of("mbsim"), 1);
}

TEST(MbFrontendOps, MbpollCommandTexts) {
  Fixture f;
  std::string copied;
  // Replaces the clipboard with a variable, so the copied text can be compared exactly.
  f.m().set_clipboard_sink([&](const std::string& text) { copied = text; });
  // The text follows from the profile and the map: port 5020, unit 10, and one block of 20 holding
  // registers from address 0. -0 makes the start address count from zero, and -1 reads once
  // instead of polling on.
  EXPECT_EQ(notices(f.op(mb::ui::op::CopyMbpollCommand{"linea", 10})),
            std::vector<std::string>{"mbpoll command copied / mbpoll -m tcp -p 5020 -a 10 -t 4:hex -0 -r 0 -c 20 -1 127.0.0.1"});
  EXPECT_EQ(copied, "mbpoll -m tcp -p 5020 -a 10 -t 4:hex -0 -r 0 -c 20 -1 127.0.0.1");
  EXPECT_EQ(notices(f.op(mb::ui::op::CopyMbpollCommand{"mbsim", 10})),
            std::vector<std::string>{"No mbpoll command / The device's map has no register to read"});
  // Once the engine polls the device with other reads (it split a block the device refused),
  // the command reads the first of those.
  const auto* linea = f.m().store().find_profile("linea");
  ASSERT_NE(linea, nullptr);
  // Stands in for the engine publishing its state. The unit and map file match the saved device,
  // so what differs from the first command is the read plan.
  f.fake.shared->publish([&](mb::engine::SharedModel& model) {
    mb::engine::ConnectionState c;
    c.profile = *linea;
    mb::engine::DeviceEntry d;
    d.unit = 10;
    for (const auto& saved : linea->devices) {
      if (saved.unit == 10) d.map_file = saved.map_file;
    }
    // The planned block of 20 registers, 0 to 19, becomes 0 to 6 and 12 to 19, leaving out 7 to
    // 11. The command takes the first part, so its count drops from 20 to 7.
    d.read_plan = {{0, 7, mb::RegisterKind::Holding}, {12, 8, mb::RegisterKind::Holding}};
    c.devices.push_back(std::move(d));
    model.connections.push_back(std::move(c));
  });
  EXPECT_EQ(notices(f.op(mb::ui::op::CopyMbpollCommand{"linea", 10})),
            std::vector<std::string>{"mbpoll command copied / mbpoll -m tcp -p 5020 -a 10 -t 4:hex -0 -r 0 -c 7 -1 127.0.0.1"});

  ConnectionProfile serial;
  serial.transport = TransportProfile::rtu_port("/dev/ttyUSB0", mb::engine::LineSettings{19200, 8, mb::engine::Parity::Even, 1});
  // The serial settings become -b 19200 -P even -s 1, and the port takes the place of the host.
  // ReadSpan holds what to read, the start address and the count; 3 in the first field gives "-t
  // 4:hex".
  EXPECT_EQ(mb::ui::mbpoll_command(serial, 1, mb::ui::ReadSpan{3, 0, 10}),
            "mbpoll -m rtu -b 19200 -P even -s 1 -a 1 -t 4:hex -0 -r 0 -c 10 -1 /dev/ttyUSB0");
  // A first field of 0 gives "-t 0" without the hex format. The start of 5 is passed unchanged
  // because of -0.
  EXPECT_EQ(mb::ui::mbpoll_command(serial, 1, mb::ui::ReadSpan{0, 5, 3}),
            "mbpoll -m rtu -b 19200 -P even -s 1 -a 1 -t 0 -0 -r 5 -c 3 -1 /dev/ttyUSB0");
  ConnectionProfile tunnel;
  tunnel.transport = TransportProfile::tcp("10.0.0.5", 502);
  tunnel.transport.ssh = mb::engine::SshProfile{"bastion", 22, "me", {}};
  // The device is reached through an SSH tunnel, which a plain mbpoll call would not use, so no
  // command is offered.
  EXPECT_EQ(mb::ui::mbpoll_command(tunnel, 1, mb::ui::ReadSpan{}), std::nullopt);
  ConnectionProfile control;
  control.transport = TransportProfile::tcp("127.0.0.1\nrm", 502);
  // A line break in the host is refused outright rather than quoted.
  EXPECT_EQ(mb::ui::mbpoll_command(control, 1, mb::ui::ReadSpan{}), std::nullopt);

  // A host that tries to run a second command stays one quoted argument.
  korv_test::TempDir t("mb-mbpoll");
  ConnectionProfile hostile;
  hostile.transport = TransportProfile::tcp("127.0.0.1;touch " + (t.path() / "pwned").string(), 5020);
  const auto text = mb::ui::mbpoll_command(hostile, 10, mb::ui::ReadSpan{3, 0, 1});
  ASSERT_TRUE(text);
  // The semicolon would end the command in a shell, so the host has to be inside single quotes.
  EXPECT_NE(text->find("'127.0.0.1;touch "), std::string::npos) << *text;
  (void)korv_test::run_capture({"sh", "-c", *text}, {}, std::chrono::seconds(20));
  // The text was really run by sh. Its result is ignored, so mbpoll need not be installed: the
  // missing file alone shows that touch did not run.
  EXPECT_FALSE(fs::exists(t.path() / "pwned"));
}

}  // namespace

namespace {

TEST(MbFrontendOps, OpeningTheConnectionDialog) {
  Fixture f;
  f.probe.sites = {korv::Site{"bench", "Bench"}, korv::Site{"plant", "Water plant"}};
  // A frame is drawn after the sites change, so the module has them before a dialog is opened.
  f.probe.frame();
  auto& m = f.m();
  // Looks the form up anew on each call, because opening a dialog replaces the old one and a
  // stored reference would dangle.
  const auto form = [&]() -> const mb::ui::ConnectionForm& {
    return *std::get<mb::ui::ConnectionDialogState>(*m.dialog()).form;
  };
  m.open_connection_dialog(std::string_view("not-saved"), std::nullopt);
  // An id that is not saved gives a new connection with the default values instead of failing.
  EXPECT_TRUE(std::get<mb::ui::ConnectionDialogState>(*m.dialog()).new_connection);
  // The form holds the site's name, not its id. With no site asked for, the first one is used.
  EXPECT_EQ(form().site, "Bench");
  EXPECT_EQ(form().unit, "10");
  EXPECT_EQ(form().line_preset, "8E1");
  EXPECT_EQ(form().colour, 0x3574F0FFu);

  m.open_connection_dialog(std::nullopt, std::string_view("plant"));
  // The site is asked for by id, "plant", and shown by name.
  EXPECT_EQ(form().site, "Water plant");

  m.open_connection_dialog(std::string_view("linea"), std::nullopt);
  EXPECT_FALSE(std::get<mb::ui::ConnectionDialogState>(*m.dialog()).new_connection);
  EXPECT_EQ(form().name, "Simulator over TCP");
  EXPECT_EQ(form().host, "127.0.0.1");
  EXPECT_EQ(form().port, "5020");
  EXPECT_EQ(form().transport, mb::ui::TransportKind::Tcp);
  // Colours are RGBA with full opacity in the last byte; this is the profile's own colour, not the
  // default 0x3574F0FF.
  EXPECT_EQ(form().colour, 0x1E9AA6FFu);
  ASSERT_TRUE(form().edited);
  // The form keeps the profile it was opened from, which is how an edit knows its connection.
  EXPECT_EQ(form().edited->id, "linea");

  m.open_connection_dialog(std::string_view("mbsim"), std::nullopt);
  EXPECT_EQ(form().baud, 57600u);
  EXPECT_EQ(form().line_preset, "8N1");

  f.act("ports");
  EXPECT_TRUE(std::get<mb::ui::ConnectionDialogState>(*m.dialog()).list_ports_on_open);
  f.act("newconn");
  // "newconn" replaces the dialog that "ports" left open, so the port listing flag must not carry
  // over.
  EXPECT_FALSE(std::get<mb::ui::ConnectionDialogState>(*m.dialog()).list_ports_on_open);

  using mb::engine::LineSettings;
  using mb::engine::Parity;
  // A preset is data bits, parity letter and stop bits: 8, none and 2 give "8N2".
  EXPECT_EQ(mb::ui::line_preset_of(LineSettings{9600, 8, Parity::None, 2}), "8N2");
  EXPECT_EQ(mb::ui::line_preset_of(LineSettings{9600, 8, Parity::Odd, 1}), "8O1");
  EXPECT_EQ(mb::ui::line_preset_of(LineSettings{9600, 7, Parity::Even, 1}), "8E1");  // no such preset
  // Six hex digits in either case, with the spaces around them trimmed. The opacity byte FF is
  // appended, so A1B2C3 becomes 0xA1B2C3FF.
  EXPECT_EQ(mb::ui::colour_of_text(" #a1B2c3 "), 0xA1B2C3FFu);
  // Five digits are refused and not padded, and the next check refuses a sixth character that is
  // not a hex digit.
  EXPECT_EQ(mb::ui::colour_of_text("#a1B2c"), std::nullopt);
  EXPECT_EQ(mb::ui::colour_of_text("#a1B2cz"), std::nullopt);
  EXPECT_EQ(mb::ui::colour_of_text("\xC2\xA0#a1B2c3\t"), 0xA1B2C3FFu);  // Unicode white space trimmed too

  mb::engine::SshProfile key{"bastion", 2222, "ops", mb::engine::SshAuth{mb::engine::SshAuth::Kind::Key, "/k/id"}};
  const auto ssh = mb::ui::SshForm::from_profile(key);
  EXPECT_EQ(ssh.port, "2222");
  EXPECT_EQ(ssh.key_path, "/k/id");
  // The kind of authentication decides which secret may exist: a key can have a stored passphrase,
  // but there is no password to look for.
  EXPECT_TRUE(ssh.use_ssh && ssh.key_auth && ssh.passphrase_may_be_stored && !ssh.password_may_be_stored);
  // Without an SSH profile the form equals a default one, so opening a direct connection shows no
  // leftover SSH values.
  EXPECT_EQ(mb::ui::SshForm::from_profile(std::nullopt), mb::ui::SshForm{});
}

}  // namespace
