// The Modbus front end's core over the real engine and pymodbus on loopback: connecting on a
// view's first use, the rows and problems, the command queue's rules, the engine that does not
// start or does not stop, the maps folder switch and the recording target.
#include <gtest/gtest.h>

#include <thread>

#include "korv/engine/engine_thread.hpp"
#include "korv/exit_wait.hpp"
#include "korv/write_file.hpp"
#include "korv_test/mb_engine_probe.hpp"
#include "korv_test/ports.hpp"
#include "mb/map_json.hpp"
#include "model/queue.hpp"
#include "module_probe.hpp"
#include "store/profile_json.hpp"
#include "views/views.hpp"

namespace fs = std::filesystem;
namespace cmd = mb::engine::cmd;
using mb::engine::ConnectionProfile;
using mb::engine::ModbusEngineCommand;
using mb::engine::TransportProfile;
using mb::ui::ModbusView;
using mb_probe::ModuleProbe;
using mb::engine::probe::peers_dir;
using mb::engine::probe::start_peer;

namespace {

// Four holding registers from 0, which pymodbus's unit 1 holds.
std::string small_map() {
  mb::DeviceMap map;
  map.title = "Four registers";
  // Addresses 0 to 3, named r0 to r3; the fields not set here keep the defaults of `MapRegister`.
  for (std::uint16_t a = 0; a < 4; ++a) {
    mb::MapRegister r;
    r.address = a;
    r.name = "r" + std::to_string(a);
    map.registers.push_back(r);
  }
  return mb::write_device_map_json(map);
}

// The device is unit 1 and names small.mbmap.json, the file that `saved` writes; the two names
// must stay equal. The short timeout and interval keep the tests on the real engine quick.
ConnectionProfile tcp_client(std::string id, std::string host, int port) {
  ConnectionProfile p;
  p.id = std::move(id);
  p.name = "PLC";
  p.site = "bench";
  p.color = "#000000";
  p.transport.kind = TransportProfile::Kind::Tcp;
  p.transport.host = std::move(host);
  p.transport.port = static_cast<std::uint16_t>(port);
  p.timeout_ms = 300;
  p.interval_ms = 200;
  p.max_per_read = 64;
  p.notation = "protocol";
  p.devices.push_back(mb::engine::DeviceProfile{1, "Unit one", "small.mbmap.json", std::nullopt, true});
  return p;
}

ConnectionProfile simulator(std::string id, std::string bind) {
  ConnectionProfile p = tcp_client(std::move(id), "", 0);
  // Starts from a fresh transport so that nothing of the TCP client's host and port remains; the
  // device, timings and notation are kept.
  p.transport = TransportProfile{};
  p.transport.kind = TransportProfile::Kind::Simulator;
  p.transport.tcp_bind = std::move(bind);
  return p;
}

// Writes one saved connection and the small map, so no first run happens.
std::function<void(const fs::path&)> saved(std::vector<ConnectionProfile> profiles) {
  // The profiles are captured by value because the closure runs after `saved` has returned. A
  // failed ASSERT leaves only this lambda, so the test itself goes on.
  return [profiles](const fs::path& dir) {
    ASSERT_TRUE(mb::ui::write_connections_json(dir / "modbus" / "connections.json", profiles));
    ASSERT_TRUE(korv::write_text_file(dir / "modbus" / "maps" / "small.mbmap.json", small_map()));
  };
}

std::size_t connects_in(const std::vector<ModbusEngineCommand>& commands) {
  return static_cast<std::size_t>(std::count_if(commands.begin(), commands.end(), [](const auto& c) {
    return std::holds_alternative<cmd::ConnectConnection>(c);
  }));
}

}  // namespace

TEST(MbFrontendCore, TheFirstViewOfADeviceConnectsItAndTheRowsShowItAnswering) {
  korv_test::TempDir peers("mb-ui-peer");
  // Port 0 lets the system pick a free port; the connection below is saved with the port the peer
  // reports.
  auto peer = start_peer({"/usr/bin/python3", peers_dir() + "/pm_server.py", "tcp", "127.0.0.1:0"}, peers.path(), "pm");
  ASSERT_TRUE(peer);
  ModuleProbe probe({}, saved({tcp_client("plc", "127.0.0.1", peer->port())}));
  probe.frame();
  ASSERT_EQ(probe.module->rows().size(), 1u);
  // Drawing frames alone does not connect anything; the connection stays down until a view of it
  // is asked for.
  EXPECT_FALSE(probe.module->rows()[0].up);
  probe.module->view_state(std::string("plc"), ModbusView::device(1));
  // Asked twice with no frame between, so the first connect command is still queued; the second
  // call must not add another.
  probe.module->view_state(std::string("plc"), ModbusView::device(1));
  EXPECT_EQ(connects_in(probe.module->queued_commands()), 1u);
  // The real engine connects and polls on its own thread, so frames run until a reply time has
  // reached the row.
  ASSERT_TRUE(probe.frames_until([&] {
    const auto& row = probe.module->rows()[0];
    return row.up && row.devices.size() == 1 && row.devices[0].reply_ms.has_value();
  })) << "no answering device";
  EXPECT_EQ(probe.module->rows()[0].devices[0].status, mb::ui::DeviceRowStatus::Answering);
  EXPECT_TRUE(probe.module->problem_list().empty());
  // another view of the connected connection asks for nothing
  probe.module->view_state(std::string("plc"), ModbusView::of(ModbusView::Kind::Traffic));
  EXPECT_TRUE(probe.module->queued_commands().empty());
}

TEST(MbFrontendCore, AClosedPortIsRefusedWithOneProblem) {
  // Nothing listens on the port that was just found free, so loopback answers the attempt with a
  // refusal at once instead of a timeout.
  ModuleProbe probe({}, saved({tcp_client("plc", "127.0.0.1", korv_test::free_port())}));
  probe.frame();
  probe.module->view_state(std::string("plc"), ModbusView::of(ModbusView::Kind::Bus));
  ASSERT_TRUE(probe.frames_until([&] { return probe.module->rows()[0].status_text.has_value(); }));
  EXPECT_EQ(probe.module->rows()[0].status_text, "refused");
  EXPECT_EQ(probe.module->rows()[0].errors, 1u);
  ASSERT_EQ(probe.module->problem_list().size(), 1u);
  EXPECT_EQ(probe.module->problem_list()[0].title, "Connection refused");
  // The port was chosen inside the call above, so it is read back from the store.
  EXPECT_EQ(probe.module->problem_list()[0].subject, "127.0.0.1:" + std::to_string(probe.module->store().profiles[0].transport.port));
  EXPECT_EQ(probe.module->problem_list()[0].severity, korv::Severity::error);
}

TEST(MbFrontendCore, TheQueueStartsALocalSimulatorBeforeItsClientOnce) {
  const auto sim = simulator("sim", "127.0.0.1:5020");
  const auto plc = tcp_client("plc", "127.0.0.1", 5020);
  const auto plc_b = tcp_client("plc-b", "localhost", 5020);
  // This and the next three differ from `plc` in one respect each: the host's letter case, another
  // loopback address, an SSH bastion, and RTU over TCP. None of them may start the simulator, as
  // the fifth case below checks.
  auto capital = tcp_client("caps", "LOCALHOST", 5020);
  auto other_loopback = tcp_client("lo2", "127.0.0.2", 5020);
  auto bastion = tcp_client("ssh", "127.0.0.1", 5020);
  bastion.transport.ssh = mb::engine::SshProfile{"b", 22, "u", {}};
  auto over = tcp_client("over", "127.0.0.1", 5020);
  over.transport.kind = TransportProfile::Kind::RtuOverTcp;
  const std::vector<ConnectionProfile> profiles = {plc, plc_b, capital, other_loopback, bastion, over, sim};
  const auto connect = [](std::string id) -> ModbusEngineCommand { return cmd::ConnectConnection{std::move(id)}; };
  // Writes each command as its variant number and the connection's id, such as "3 plc" for a
  // connect and "0 plc" for an upsert, so that order and target are compared together.
  const auto ids = [](const std::vector<ModbusEngineCommand>& q) {
    std::vector<std::string> out;
    for (const auto& c : q) {
      if (const auto* k = std::get_if<cmd::ConnectConnection>(&c)) out.push_back("3 " + k->id);
      else if (const auto* u = std::get_if<cmd::UpsertConnection>(&c)) out.push_back("0 " + u->profile.id);
      else out.push_back(std::to_string(c.index()));
    }
    return out;
  };
  struct Case {
    std::vector<ModbusEngineCommand> queue;
    bool polling;
    bool sim_running;
    std::vector<std::string> sent;
  };
  // Connecting `plc` while the simulator is stopped gives "3 sim", "3 plc"; with it running the
  // queue stays as it was. Two clients share one start, and a start already queued is not doubled.
  // An upsert needs the simulator only while polling is on, and an unknown id passes through
  // unchanged.
  const std::vector<Case> cases = {
      {{connect("plc")}, true, false, {"3 sim", "3 plc"}},
      {{connect("plc")}, true, true, {"3 plc"}},
      {{connect("plc"), connect("plc-b")}, true, false, {"3 sim", "3 plc", "3 plc-b"}},
      {{connect("sim"), connect("plc")}, true, false, {"3 sim", "3 plc"}},
      {{connect("caps"), connect("lo2"), connect("ssh"), connect("over")}, true, false, {"3 caps", "3 lo2", "3 ssh", "3 over"}},
      {{cmd::UpsertConnection{plc}}, false, false, {"0 plc"}},
      {{cmd::UpsertConnection{plc}}, true, false, {"3 sim", "0 plc"}},
      {{connect("unknown")}, true, false, {"3 unknown"}},
  };
  for (const auto& c : cases) {
    // `insert_simulator_starts` edits the queue in place, so it gets a copy and the case keeps its
    // original for the failure message.
    auto queue = c.queue;
    mb::ui::insert_simulator_starts(queue, profiles, c.polling, [&](std::string_view) { return c.sim_running; });
    EXPECT_EQ(ids(queue), c.sent) << ids(c.queue).front();
  }
  // The port is what follows the last colon, or the whole text when there is none, so the colons
  // inside "[::1]" do no harm. A leading plus is accepted.
  for (std::string bind : {"0.0.0.0:+5020", "5020", "[::1]:5020"}) EXPECT_EQ(mb::ui::bind_port(bind), 5020) << bind;
  // Rejected are a port above 65535, a sign without digits, a negative number, an empty port and a
  // leading space.
  for (std::string bind : {"127.0.0.1:70000", "127.0.0.1:+", "127.0.0.1:-1", "127.0.0.1:", "127.0.0.1: 5020"}) {
    EXPECT_FALSE(mb::ui::bind_port(bind)) << bind;
  }
  auto far = profiles;
  // Relies on `sim` being the last entry of `profiles`. With a bind address that yields no port,
  // the simulator matches no client, so the queue keeps its single command.
  far.back().transport.tcp_bind = "127.0.0.1:70000";
  auto q = std::vector<ModbusEngineCommand>{connect("plc")};
  mb::ui::insert_simulator_starts(q, far, true, [](std::string_view) { return false; });
  EXPECT_EQ(q.size(), 1u);
  // only hand-overs, removals and map reloads make the rows stale
  for (std::size_t tag = 0; tag < std::variant_size_v<ModbusEngineCommand>; ++tag) {
    std::vector<ModbusEngineCommand> one;
    // The case numbers are positions in the command variant and must follow its order. A tag
    // without a case is skipped, so a new command is not checked until it gets one here.
    switch (tag) {
      case 0: one.push_back(cmd::UpsertConnection{}); break;
      case 1: one.push_back(cmd::LoadConnection{}); break;
      case 2: one.push_back(cmd::RemoveConnection{}); break;
      case 3: one.push_back(cmd::ConnectConnection{}); break;
      case 5: one.push_back(cmd::SetPollingAll{}); break;
      case 13: one.push_back(cmd::ReloadMap{}); break;
      case 14: one.push_back(cmd::SetMapsFolder{}); break;
      case 23: one.push_back(cmd::StopRecording{}); break;
      default: continue;
    }
    // Connecting, polling, the maps folder and stopping a recording (3, 5, 14 and 23) must leave
    // the rows as they are.
    EXPECT_EQ(mb::ui::makes_rows_stale(one), tag == 0 || tag == 1 || tag == 2 || tag == 13) << tag;
  }
}

TEST(MbFrontendCore, AServingSimulatorIsNotStartedAgainThroughTheModule) {
  // Declared before the probe, so it is destroyed after the module that uses its queue and state.
  mb_probe::FakeEngine fake;
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); },
                    saved({tcp_client("plc", "127.0.0.1", 5020), simulator("sim", "127.0.0.1:5020")}));
  probe.frame();
  // One LoadConnection for each of the two saved profiles, then SetPollingAll.
  EXPECT_EQ(mb_probe::tags_of(fake.take()), (std::vector<std::size_t>{1, 1, 5}));
  probe.module->connect_if_idle("plc");
  // Commands wait in the module's queue until a frame hands them over; nothing has been published
  // yet, so the simulator counts as stopped and its start goes first.
  probe.frame();
  auto sent = fake.take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(std::get<cmd::ConnectConnection>(sent[0]).id, "sim");
  EXPECT_EQ(std::get<cmd::ConnectConnection>(sent[1]).id, "plc");
  // The fake engine never changes state by itself; publishing a Serving status stands for the
  // simulator having come up.
  fake.shared->publish([](mb::engine::SharedModel& m) {
    mb::engine::ConnectionState s;
    s.profile = simulator("sim", "127.0.0.1:5020");
    s.status.kind = mb::engine::ConnectionStatus::Kind::Serving;
    m.connections.push_back(s);
  });
  // The same client command as before now goes out alone, because the simulator is already
  // serving.
  probe.module->queue(cmd::ConnectConnection{"plc"});
  probe.frame();
  sent = fake.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<cmd::ConnectConnection>(sent[0]).id, "plc");
}

TEST(MbFrontendCore, AnEngineThatDoesNotStartLeavesAWorkingModule) {
  (void)mb_probe::log_since_mark();
  ModuleProbe probe(
      [](mb::ui::ModuleEnv& env) {
        // Fails the way a system out of threads would; the text expected in the log below is what
        // Linux gives for this error code.
        env.start_engine = [](fs::path, mb::engine::EngineSshSettings, mb::engine::RepaintNotifier)
            -> std::expected<mb::engine::StartedEngine, std::error_code> {
          return std::unexpected(std::make_error_code(std::errc::resource_unavailable_try_again));
        };
      },
      saved({tcp_client("plc", "127.0.0.1", 502)}));
  // Read before any frame is drawn, since the engine is started while the module is being built.
  const std::string log = mb_probe::log_since_mark();
  EXPECT_NE(log.find("ERROR modbus: engine did not start: Resource temporarily unavailable"), std::string::npos) << log;
  EXPECT_FALSE(probe.module->engine().running());
  probe.module->view_state(std::string("plc"), ModbusView::device(1));
  // Commands are still accepted without an engine, and the next frame empties the queue, so they
  // do not pile up.
  EXPECT_EQ(probe.module->queued_commands().size(), 1u);
  probe.frame();
  EXPECT_TRUE(probe.module->queued_commands().empty());
  ASSERT_EQ(probe.module->rows().size(), 1u);
  EXPECT_EQ(probe.module->rows()[0].devices[0].status, mb::ui::DeviceRowStatus::Offline);
  EXPECT_EQ(mb::ui::default_view_of(probe.module->store(), "plc"), ModbusView::of(ModbusView::Kind::Bus).tab_key(std::string("plc")));
  // Leaving must also work when there is no engine thread to wait for.
  probe.module->on_exit();
}

TEST(MbFrontendCore, AProjectFolderTakesTheMapsAndARecordingTargetMovesInOrder) {
  mb_probe::FakeEngine fake;
  // Without a `prepare` function the config folder is empty, so the module's first run fills it;
  // the six maps moved below come from there.
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); });
  probe.frame();
  (void)fake.take();
  (void)mb_probe::log_since_mark();
  const auto project = probe.config() / "project";
  fs::create_directories(project / "maps");
  // The shell context refers to this member, so setting it is how the next frame learns of the
  // project folder.
  probe.project_folder = project;
  probe.frame();
  const std::string log = mb_probe::log_since_mark();
  EXPECT_NE(log.find(" INFO store: moved 6 register maps to " + (project / "maps").string()), std::string::npos) << log;
  EXPECT_EQ(probe.module->store().maps.size(), 6u);
  // The maps are moved and not copied, so the old folder must end up empty.
  EXPECT_TRUE(fs::is_empty(probe.config() / "modbus" / "maps"));
  auto sent = fake.take();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<cmd::SetMapsFolder>(sent[0]).folder, (project / "maps").string());
  probe.frame();
  EXPECT_TRUE(fake.take().empty());  // the same folder again does nothing

  // A new target gives StopRecording, ConnectConnection and StartRecording (23, 3, 22). The stop
  // comes first even when nothing was being recorded.
  probe.recording = "mbsim";
  probe.frame();
  EXPECT_EQ(mb_probe::tags_of(fake.take()), (std::vector<std::size_t>{23, 3, 22}));
  fake.shared->publish([](mb::engine::SharedModel& m) {
    mb::engine::ConnectionState s;
    s.profile.id = "mbsim";
    s.status.kind = mb::engine::ConnectionStatus::Kind::Serving;
    m.connections.push_back(s);
  });
  // Switching targets sends the same three again: the stop ends the recording of "mbsim", and
  // "linea" is connected because the engine has not reported it as up.
  probe.recording = "linea";
  probe.frame();
  sent = fake.take();
  EXPECT_EQ(mb_probe::tags_of(sent), (std::vector<std::size_t>{23, 3, 22}));
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(std::get<cmd::ConnectConnection>(sent[1]).id, "linea");
  EXPECT_EQ(std::get<cmd::StartRecording>(sent[2]).id, "linea");
  EXPECT_EQ(std::get<cmd::StartRecording>(sent[2]).folder, (probe.config() / "modbus" / "recordings").string());
  // An id that is not one of the module's own connections only stops the current recording;
  // nothing is connected or started for it.
  probe.recording = "an-mqtt-connection";
  probe.frame();
  EXPECT_EQ(mb_probe::tags_of(fake.take()), (std::vector<std::size_t>{23}));
  // The target is unchanged, so the stop is not sent again.
  probe.frame();
  EXPECT_TRUE(fake.take().empty());
}

TEST(MbFrontendCore, QuietFramesCostNothing) {
  mb_probe::FakeEngine fake;
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) { env.start_engine = fake.starter(); });
  // Lets the start-up work finish, so that its commands and files are not counted against the
  // quiet frames.
  for (int i = 0; i < 3; ++i) probe.frame();
  (void)fake.take();
  // Maps each path under the config folder to its write time, so a file added, removed or
  // rewritten makes the two snapshots differ.
  const auto files = [&] {
    std::map<std::string, fs::file_time_type> out;
    for (const auto& e : fs::recursive_directory_iterator(probe.config())) out[e.path().string()] = e.last_write_time();
    return out;
  };
  const auto before = files();
  // Compares the address of the rows and not their content: equal rows built into a new vector
  // would still be wasted work.
  const auto* rows = probe.module->rows().data();
  for (int i = 0; i < 100; ++i) probe.frame();
  EXPECT_EQ(probe.module->rows().data(), rows);
  EXPECT_TRUE(fake.take().empty());
  EXPECT_EQ(files(), before);
}

TEST(MbFrontendCore, OnExitGivesUpOnAnEngineThatIgnoresShutdown) {
  // Shared with the engine thread by value, because that thread is still running when `on_exit`
  // has given up on it.
  auto release = std::make_shared<std::atomic<bool>>(false);
  ModuleProbe probe([&](mb::ui::ModuleEnv& env) {
    env.start_engine = [release](fs::path, mb::engine::EngineSshSettings, mb::engine::RepaintNotifier)
        -> std::expected<mb::engine::StartedEngine, std::error_code> {
      auto queue = std::make_shared<korv::CommandQueue<ModbusEngineCommand>>();
      // The loop never looks at the queue, so the Shutdown command sent at exit goes unread and
      // only `release` ends the thread.
      auto thread = korv::start_engine_thread("mb-engine", [release] {
        while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      });
      if (!thread) return std::unexpected(thread.error());
      return mb::engine::StartedEngine{mb::engine::ModbusEngineHandle(queue, std::move(*thread), cmd::Shutdown{}),
                                       std::make_shared<mb::engine::ModbusSharedState>()};
    };
  });
  probe.frame();
  (void)mb_probe::log_since_mark();
  const auto started = std::chrono::steady_clock::now();
  probe.module->on_exit();
  const auto took = std::chrono::steady_clock::now() - started;
  // The wait is 5 s; the lower bound leaves 100 ms for timer differences, and the upper one leaves
  // room for a busy machine.
  EXPECT_GE(took, std::chrono::milliseconds(4900));
  EXPECT_LT(took, std::chrono::milliseconds(9000));
  const std::string log = mb_probe::log_since_mark();
  EXPECT_NE(log.find("a thread did not stop within 5 s at exit; leaving it"), std::string::npos) << log;
  // The handle no longer counts as running although the thread itself has not ended yet.
  EXPECT_FALSE(probe.module->engine().running());
  // Settings must reach the disk even when the engine does not stop.
  EXPECT_TRUE(fs::exists(probe.config() / "modbus" / "settings.json"));
  // The thread sees this within about 10 ms and ends. The record of threads left behind is then
  // reset, so that it does not carry over into other tests of this program.
  release->store(true);
  korv::reset_threads_left_at_exit();
}
