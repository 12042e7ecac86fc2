// The engine's commands that reach a running connection through its map cache and settings:
// a map read again, a new maps folder, a unit's interval, the simulator's fallback to TCP, and
// the commands that must leave the shared state as it was. Against pymodbus on loopback.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>

#include "korv_test/mb_engine_probe.hpp"
#include "korv_test/process.hpp"
#include "mb/map_json.hpp"
#include "test_registers.hpp"

using namespace mb;
using namespace mb::engine;
using namespace mb::engine::probe;
using namespace std::chrono_literals;

namespace {

struct PymodbusPeer {
  korv_test::TempDir dir{"mb-engine-commands"};
  EngineProbe probe;
  std::optional<Peer> peer;

  PymodbusPeer() {
    peer = start_peer({"/usr/bin/python3", peers_dir() + "/pm_server.py", "tcp", "127.0.0.1:0"}, dir.path(), "pm");
  }
};

// Whether device `device` of the first connection holds `count` readings of `base` + address
// from `start` on (unit 1 holds 100 + address, unit 5 500 + address).
bool holds(const SharedModel& m, std::size_t device, std::uint16_t start, std::uint16_t count, std::uint16_t base) {
  if (m.connections.empty() || m.connections[0].devices.size() <= device) return false;
  const auto& d = m.connections[0].devices[device];
  if (d.readings.size() != count) return false;
  for (std::uint16_t i = 0; i < count; ++i) {
    const auto& r = d.readings[i];
    if (!r || r->count != 1 || r->words[0] != base + start + i) return false;
  }
  return true;
}

}  // namespace

// Two devices share one map file: a reload reads the file again and both devices poll the new
// map, while a device without a map file name keeps its error; a new maps folder reloads the
// map from there.
TEST(EngineCommands, AReloadedMapAndANewMapsFolderReachThePolls) {
  PymodbusPeer s;
  ASSERT_TRUE(s.peer.has_value()) << "pymodbus did not start";
  s.probe.write_map("shared.mbmap.json", holding_map(0, 4));
  s.probe.send(cmd::UpsertConnection{tcp_profile("plc", s.peer->port(),
                                                 {DeviceProfile{1, "one", "shared.mbmap.json", std::nullopt, true},
                                                  DeviceProfile{5, "five", "shared.mbmap.json", std::nullopt, true},
                                                  DeviceProfile{7, "seven", "", std::nullopt, true}})});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) { return holds(m, 0, 0, 4, 100) && holds(m, 1, 0, 4, 500); }))
      << s.probe.connection("plc")->status.message;
  EXPECT_EQ(s.probe.connection("plc")->devices[2].map_error, std::optional<std::string>("\"\" is not a map file name"));

  // The same name again: the cached map stays until the reload.
  s.probe.write_map("shared.mbmap.json", holding_map(2, 6));
  s.probe.send(cmd::ReloadMap{"shared.mbmap.json"});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) { return holds(m, 0, 2, 6, 100) && holds(m, 1, 2, 6, 500); }))
      << "the reloaded map was not polled";
  auto c = s.probe.connection("plc");
  EXPECT_EQ(c->devices[0].map->registers.size(), 6u);
  EXPECT_EQ(c->devices[2].map_error, std::optional<std::string>("\"\" is not a map file name"));

  korv_test::TempDir other{"mb-engine-maps"};
  korv_test::write_file(other.path() / "shared.mbmap.json", write_device_map_json(holding_map(10, 3)));
  s.probe.send(cmd::SetMapsFolder{other.path().string()});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) { return holds(m, 0, 10, 3, 100) && holds(m, 1, 10, 3, 500); }))
      << "the map of the new folder was not polled";
  EXPECT_EQ(s.probe.connection("plc")->devices[2].map_error,
            std::optional<std::string>("\"\" is not a map file name"));
}

// A map file that is a named pipe is refused at once and kept as that device's error: the
// engine thread does not wait for a writer, and the other devices and commands go on.
TEST(EngineCommands, AMapFileThatIsNotARegularFileIsRefusedWithoutWaiting) {
  EngineProbe probe;
  probe.write_map("good.mbmap.json", holding_map(0, 2));
  const auto pipe = probe.maps() / "pipe.mbmap.json";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::filesystem::create_directory(probe.maps() / "folder.mbmap.json");
  probe.send(cmd::LoadConnection{tcp_profile("plc", 1,
                                             {DeviceProfile{1, "pipe", "pipe.mbmap.json", std::nullopt, true},
                                              DeviceProfile{2, "folder", "folder.mbmap.json", std::nullopt, true},
                                              DeviceProfile{3, "good", "good.mbmap.json", std::nullopt, true}})});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) { return m.connections.size() == 1; }));
  const auto c = probe.connection("plc");
  ASSERT_EQ(c->devices.size(), 3u);
  EXPECT_EQ(c->devices[0].map_error, pipe.string() + ": it is a named pipe, not a regular file");
  EXPECT_EQ(c->devices[1].map_error, (probe.maps() / "folder.mbmap.json").string() + ": Is a directory");
  EXPECT_FALSE(c->devices[2].map_error.has_value());
  ASSERT_NE(c->devices[2].map, nullptr);
  EXPECT_EQ(c->devices[2].map->registers.size(), 2u);
}

// A unit polled once a minute polls again soon after its interval is set to 5 ms: the device
// becomes due at the end of the new interval, which the task raises to 10 ms, while the device
// entry and the connection's profile keep the 5 as given.
TEST(EngineCommands, ANewUnitIntervalTakesEffectAtOnce) {
  PymodbusPeer s;
  ASSERT_TRUE(s.peer.has_value()) << "pymodbus did not start";
  s.probe.write_map("hr.mbmap.json", holding_map(0, 2));
  s.probe.send(cmd::UpsertConnection{
      tcp_profile("plc", s.peer->port(), {DeviceProfile{1, "one", "hr.mbmap.json", std::uint32_t{60'000}, true}})});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) {
    return !m.connections.empty() && m.connections[0].devices[0].ok_count == 1;
  })) << s.probe.connection("plc")->status.message;
  s.probe.send(cmd::SetUnitInterval{"plc", 1, 5});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) { return m.connections[0].devices[0].ok_count >= 5; }))
      << "the unit kept its minute";
  auto c = s.probe.connection("plc");
  EXPECT_EQ(c->devices[0].interval_ms, 5u);
  EXPECT_EQ(c->profile.devices[0].interval_ms, std::optional<std::uint32_t>(5));
}

namespace {

// Starts the simulator connection "sim" with an RTU side that cannot be made: the link folder
// lies under a plain file in `dir`. Returns the profile it was given.
ConnectionProfile start_simulator_without_serial_side(EngineProbe& probe, const korv_test::TempDir& dir) {
  korv_test::write_file(dir.path() / "file", "x");
  ::setenv("XDG_RUNTIME_DIR", (dir.path() / "file").c_str(), 1);
  probe.write_map("sim.mbmap.json", holding_map(0, 4));
  ConnectionProfile p;
  p.id = "sim";
  p.name = "sim";
  p.transport = TransportProfile::simulator("sim.mbmap.json", 1, "127.0.0.1:0");
  p.transport.rtu = true;
  probe.send(cmd::UpsertConnection{p});
  probe.send(cmd::ConnectConnection{"sim"});
  return p;
}

}  // namespace

// A simulator whose serial side cannot be made serves Modbus TCP only and says why in its
// notice; stopping it removes the notice and leaves the last snapshot not running.
TEST(EngineCommands, ASimulatorWithoutItsSerialSideServesTcpAndSaysSo) {
  korv_test::TempDir dir{"mb-engine-sim-fallback"};
  EngineProbe probe;
  start_simulator_without_serial_side(probe, dir);
  ASSERT_TRUE(probe.wait([](const SharedModel& m) {
    return !m.connections.empty() && m.connections[0].status.kind != ConnectionStatus::Kind::Disconnected;
  }));
  auto c = probe.connection("sim");
  ASSERT_EQ(c->status.kind, ConnectionStatus::Kind::Serving) << c->status.message;
  EXPECT_TRUE(c->status.tcp.has_value());
  EXPECT_FALSE(c->status.rtu.has_value());
  auto notices = probe.shared().read([](const SharedModel& m) { return m.notices; });
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].connection_id, "sim");
  EXPECT_TRUE(notices[0].text.starts_with("RTU is not available (")) << notices[0].text;
  EXPECT_TRUE(notices[0].text.ends_with("): serving Modbus TCP only")) << notices[0].text;

  // Mbpoll reads the TCP side.
  const auto& tcp = *c->status.tcp;
  auto read = korv_test::run_capture({"mbpoll", "-m", "tcp", "-p", tcp.substr(tcp.rfind(':') + 1), "-a", "1", "-t",
                                      "4", "-r", "1", "-c", "2", "-1", "127.0.0.1"},
                                     {}, 20s);
  EXPECT_NE(read.out.find("[1]: \t0"), std::string::npos) << read.out << read.err;

  probe.send(cmd::DisconnectConnection{"sim"});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) {
    return m.connections[0].status.kind == ConnectionStatus::Kind::Disconnected;
  }));
  const auto [left, simulators] =
      probe.shared().read([](const SharedModel& m) { return std::pair(m.notices, m.simulators); });
  EXPECT_TRUE(left.empty());
  ASSERT_EQ(simulators.size(), 1u);
  EXPECT_FALSE(simulators[0].running);
  EXPECT_FALSE(simulators[0].tcp_endpoint.has_value());
}

// Applying a simulator connection again stops its simulator, and with it goes the notice of
// the TCP fallback: the connection is not serving any more.
TEST(EngineCommands, ReapplyingAServingSimulatorDropsItsNotice) {
  korv_test::TempDir dir{"mb-engine-sim-reapply"};
  EngineProbe probe;
  ConnectionProfile p = start_simulator_without_serial_side(probe, dir);
  ASSERT_TRUE(probe.wait([](const SharedModel& m) {
    return !m.connections.empty() && m.connections[0].status.kind == ConnectionStatus::Kind::Serving &&
           m.notices.size() == 1;
  }));
  p.name = "sim again";
  probe.send(cmd::UpsertConnection{p});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) { return m.connections[0].profile.name == "sim again"; }));
  const auto [status, notices, simulators] = probe.shared().read(
      [](const SharedModel& m) { return std::tuple(m.connections[0].status, m.notices, m.simulators); });
  EXPECT_EQ(status.kind, ConnectionStatus::Kind::Disconnected);
  EXPECT_TRUE(notices.empty()) << notices[0].text;
  EXPECT_TRUE(simulators.empty());
}

// Commands with nothing to act on change nothing: a stop without a recording does not publish,
// and by-id commands for an unknown id reach no connection.
TEST(EngineCommands, CommandsWithNothingToDoLeaveTheStateAlone) {
  EngineProbe probe;
  probe.write_map("hr.mbmap.json", holding_map(0, 2));
  auto p = tcp_profile("plc", 1, {DeviceProfile{1, "one", "hr.mbmap.json", std::nullopt, true}});
  probe.send(cmd::LoadConnection{p});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) { return m.connections.size() == 1; }));
  const auto before = probe.shared().read([](const SharedModel& m) { return m.version; });
  probe.send(cmd::StopRecording{});
  probe.send(cmd::StopScan{});
  probe.send(cmd::ReloadMap{"unused.mbmap.json"});
  probe.send(cmd::PollUnitNow{"pl", 1});
  probe.send(cmd::ConnectConnection{"plc "});
  // The last command publishes once, so every command before it has run.
  probe.send(cmd::ClearFrameLog{"nobody"});
  ASSERT_TRUE(probe.wait([&](const SharedModel& m) { return m.version >= before + 2; }));
  // The unused name's reload publishes once (it rebuilds nothing), the clear once.
  auto c = probe.connection("plc");
  EXPECT_EQ(probe.shared().read([](const SharedModel& m) { return m.version; }), before + 2);
  EXPECT_EQ(c->status.kind, ConnectionStatus::Kind::Disconnected);
  EXPECT_EQ(c->frame_counter, 0u);
}

// A connection applied again while it scans stops its task, and the scan with it: the scan
// state says so, instead of showing a scan that nothing runs any more.
TEST(EngineCommands, ReapplyingAScanningConnectionEndsItsScan) {
  PymodbusPeer s;
  ASSERT_TRUE(s.peer.has_value()) << "pymodbus did not start";
  s.probe.write_map("hr.mbmap.json", holding_map(0, 2));
  auto p = tcp_profile("plc", s.peer->port(), {DeviceProfile{1, "one", "hr.mbmap.json", std::nullopt, true}});
  s.probe.send(cmd::UpsertConnection{p});
  // Units 6 to 247 do not answer: a second each.
  s.probe.send(cmd::RunScan{"plc", ScanParams::unit_scan(5, 247, 0, 1000)});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) { return m.scan && m.scan->active && m.scan->progress >= 2; }));
  s.probe.send(cmd::UpsertConnection{p});
  EXPECT_TRUE(s.probe.wait([](const SharedModel& m) { return m.scan && !m.scan->active; }))
      << "the scan still shows as running";
  // A new scan on the new task runs and ends as usual.
  s.probe.send(cmd::RunScan{"plc", ScanParams::unit_scan(1, 1, 0, 1000)});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) {
    return m.scan && !m.scan->active && m.scan->params.last == 1 && m.scan->hits.size() == 1;
  }));
}

// A map read again while the simulator serves the old one: the simulator's device entry keeps
// showing the map that is served, so each reading is decoded with the register it was read
// from, not with the register now at that place in the new map.
TEST(EngineCommands, ASimulatorsReadingsKeepTheMapItServes) {
  EngineProbe probe;
  DeviceMap served = holding_map(0, 4);
  for (std::size_t i = 0; i < served.registers.size(); ++i) {
    served.registers[i].min = 0;
    served.registers[i].max = 2.0 * static_cast<double>(10 + i);  // starts at 10 + i
  }
  probe.write_map("sim.mbmap.json", served);
  ConnectionProfile p;
  p.id = "sim";
  p.name = "sim";
  p.transport = TransportProfile::simulator("sim.mbmap.json", 1, "127.0.0.1:0");
  p.devices = {DeviceProfile{1, "one", "sim.mbmap.json", std::nullopt, true}};
  probe.send(cmd::UpsertConnection{p});
  probe.send(cmd::ConnectConnection{"sim"});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) {
    return !m.connections.empty() && m.connections[0].status.kind == ConnectionStatus::Kind::Serving;
  }));
  const std::string tcp = *probe.connection("sim")->status.tcp;
  const std::string port = tcp.substr(tcp.rfind(':') + 1);
  auto mbpoll_read = [&] {
    return korv_test::run_capture(
        {"mbpoll", "-m", "tcp", "-p", port, "-a", "1", "-t", "4", "-r", "1", "-c", "4", "-1", "127.0.0.1"}, {}, 20s);
  };
  auto first = mbpoll_read();
  ASSERT_NE(first.out.find("[4]: \t13"), std::string::npos) << first.out << first.err;

  // The file now holds another map; the simulator goes on serving the one it started with.
  // The value set after the reload makes the simulator publish once more.
  probe.write_map("sim.mbmap.json", holding_map(100, 2));
  probe.send(cmd::ReloadMap{"sim.mbmap.json"});
  probe.send(cmd::SetSimulatorValue{"sim", 0, 99});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) {
    const auto& d = m.connections[0].devices[0];
    return !m.simulators.empty() && m.simulators[0].values.at(0) == 99 && !d.readings.empty() && d.readings[0] &&
           d.readings[0]->words[0] == 99;
  }));
  const auto [entry, snapshot] = probe.shared().read(
      [](const SharedModel& m) { return std::pair(m.connections[0].devices[0], m.simulators.at(0)); });
  ASSERT_TRUE(entry.map);
  EXPECT_EQ(entry.map, snapshot.map) << "the device shows a map the simulator does not serve";
  ASSERT_EQ(entry.readings.size(), entry.map->registers.size());
  for (std::size_t i = 0; i < entry.readings.size(); ++i) {
    ASSERT_TRUE(entry.readings[i]);
    EXPECT_EQ(entry.readings[i]->words[0], i == 0 ? 99 : 10 + i) << entry.map->registers[i].name;
  }
}

// Three blocks where the device refuses the second: the first is written, the second fails
// with the device's exception, the third is never sent, and the device keeps its old values
// there.
TEST(EngineCommands, ABlockTheDeviceRefusesStopsTheBlocksAfterIt) {
  PymodbusPeer s;
  ASSERT_TRUE(s.peer.has_value()) << "pymodbus did not start";
  // The map goes past the 48 registers unit 1 holds, so the second block passes the map's
  // checks and meets the device's refusal.
  s.probe.write_map("wide.mbmap.json", holding_map(0, 64));
  auto p = tcp_profile("plc", s.peer->port(), {DeviceProfile{1, "one", "wide.mbmap.json", std::nullopt, true}});
  p.interval_ms = 60'000;
  s.probe.send(cmd::UpsertConnection{p});
  s.probe.send(cmd::SendBlockWrites{
      "plc", 9, {BlockWrite{{1, 2}, 10, 1}, BlockWrite{{3, 4}, 50, 1}, BlockWrite{{5, 6}, 20, 1}}});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) {
    if (m.connections.empty() || m.connections[0].write_log.size() != 3) return false;
    for (const auto& w : m.connections[0].write_log)
      if (w.result.kind == WriteResult::Kind::Pending) return false;
    return true;
  })) << s.probe.connection("plc")->status.message;
  auto c = s.probe.connection("plc");
  const auto& log = c->write_log;
  EXPECT_EQ(log[0].result.kind, WriteResult::Kind::Ok) << log[0].result.text;
  EXPECT_EQ(log[0].result.readback, (std::vector<std::uint16_t>{1, 2}));
  EXPECT_EQ(log[1].result.kind, WriteResult::Kind::Failed);
  EXPECT_EQ(log[1].result.text, "exception 02 (Illegal data address)");
  EXPECT_EQ(log[2].result.kind, WriteResult::Kind::Failed);
  EXPECT_EQ(log[2].result.text, "not sent: an earlier block failed");
  for (const auto& w : log) EXPECT_EQ(w.request_id, 9u);
  s.probe.send(cmd::SendRequest{"plc", 1, 10, AdHocRead{RegisterKind::Holding, 20, 2}});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) {
    return !m.connections[0].read_log.empty() && m.connections[0].read_log[0].result.kind != ReadResult::Kind::Pending;
  }));
  c = s.probe.connection("plc");
  EXPECT_EQ(c->read_log[0].result.words, (std::vector<std::uint16_t>{120, 121})) << c->read_log[0].result.text;
}

// With polling off, a register written through the device view gets its reading from the
// write's read-back: the connection is made for the write, and no poll reads the register.
TEST(EngineCommands, AMapWriteShowsItsReadBackWithoutAPoll) {
  PymodbusPeer s;
  ASSERT_TRUE(s.peer.has_value()) << "pymodbus did not start";
  DeviceMap map = holding_map(0, 4);
  map.registers.push_back(holding(30, "wide", DataTypeKind::U32));
  s.probe.write_map("hr.mbmap.json", map);
  s.probe.send(cmd::SetPollingAll{false});
  s.probe.send(cmd::UpsertConnection{
      tcp_profile("plc", s.peer->port(), {DeviceProfile{1, "one", "hr.mbmap.json", std::nullopt, true}})});
  s.probe.send(cmd::WriteMapRegister{"plc", 1, 4, 77, {0x0001, 0x0002}});
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) {
    return !m.connections.empty() && !m.connections[0].write_log.empty() &&
           m.connections[0].write_log[0].result.kind != WriteResult::Kind::Pending;
  })) << s.probe.connection("plc")->status.message;
  auto c = s.probe.connection("plc");
  const auto& w = c->write_log[0];
  ASSERT_EQ(w.result.kind, WriteResult::Kind::Ok) << w.result.text;
  EXPECT_EQ(w.address, 30);
  EXPECT_EQ(w.function, 16);
  EXPECT_EQ(w.result.readback, (std::vector<std::uint16_t>{1, 2}));
  const auto& d = c->devices[0];
  EXPECT_EQ(d.ok_count, 0u) << "a poll ran with polling off";
  ASSERT_TRUE(d.readings[4]);
  EXPECT_EQ(d.readings[4]->count, 2);
  EXPECT_EQ(d.readings[4]->words[0], 1);
  EXPECT_EQ(d.readings[4]->words[1], 2);
  EXPECT_FALSE(d.readings[0]);
}

// A scan asked of a connection that is busy waiting for a reply, then at once of another one:
// only the later scan runs, and the scan state stays the later one's. The first connection
// takes its scan message only after its transaction, when the other scan is already running.
TEST(EngineCommands, OnlyTheLatestScanRunsWhenTheFirstConnectionWasBusy) {
  korv_test::TempDir dir{"mb-engine-scan-busy"};
  EngineProbe probe;
  const auto log = dir.path() / "requests.log";
  auto peer = start_peer({"/usr/bin/python3", peers_dir() + "/pm_server.py", "--log", log.string(), "tcp",
                          "127.0.0.1:0"},
                         dir.path(), "pm");
  ASSERT_TRUE(peer.has_value()) << "pymodbus did not start";
  probe.write_map("hr.mbmap.json", holding_map(0, 2));
  // Unit 7 never answers: the busy connection waits out its timeout on every poll.
  auto busy = tcp_profile("busy", peer->port(), {DeviceProfile{7, "seven", "hr.mbmap.json", std::nullopt, true}});
  busy.timeout_ms = 1500;
  auto other = tcp_profile("other", peer->port(), {DeviceProfile{1, "one", "hr.mbmap.json", std::nullopt, true}});
  other.interval_ms = 60'000;
  probe.send(cmd::UpsertConnection{other});
  probe.send(cmd::UpsertConnection{busy});
  // The busy connection's first poll is at the server: it waits out its timeout now.
  ASSERT_TRUE(korv_test::wait_until(
      [&] { return korv_test::read_file(log).find("\"unit\": 7") != std::string::npos; }, 10s))
      << korv_test::read_file(log);
  probe.send(cmd::RunScan{"busy", ScanParams::unit_scan(1, 1, 0, 200)});
  probe.send(cmd::RunScan{"other", ScanParams::unit_scan(1, 1, 0, 1000)});
  // The busy connection's next transaction after the one it waited in: a scan read if it
  // scanned, else its next poll after the back-off.
  ASSERT_TRUE(probe.wait([](const SharedModel& m) {
    const auto* b = find_connection_state(m.connections, "busy");
    return b && b->frame_counter >= 2;
  })) << "the busy connection made no second transaction";
  auto b = probe.connection("busy");
  for (const auto& f : b->frame_log) EXPECT_NE(f.origin, ExchangePurpose::Scan) << "the superseded scan ran";
  auto scan = probe.shared().read([](const SharedModel& m) { return m.scan; });
  ASSERT_TRUE(scan);
  EXPECT_EQ(scan->connection_id, std::optional<std::string>("other"));
  EXPECT_FALSE(scan->active);
  ASSERT_EQ(scan->hits.size(), 1u);
  EXPECT_EQ(scan->hits[0].unit, 1);
}

// A recorded simulator counts what it writes: the recording's frame count follows the served
// requests, as a client connection's does.
TEST(EngineCommands, ARecordedSimulatorCountsItsFrames) {
  korv_test::TempDir dir{"mb-engine-sim-record"};
  EngineProbe probe;
  probe.write_map("sim.mbmap.json", holding_map(0, 4));
  ConnectionProfile p;
  p.id = "sim";
  p.name = "sim";
  p.transport = TransportProfile::simulator("sim.mbmap.json", 1, "127.0.0.1:0");
  probe.send(cmd::UpsertConnection{p});
  probe.send(cmd::ConnectConnection{"sim"});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) {
    return !m.connections.empty() && m.connections[0].status.kind == ConnectionStatus::Kind::Serving;
  }));
  probe.send(cmd::StartRecording{"sim", (dir.path() / "rec").string()});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) { return m.recording.has_value(); }));
  const std::string tcp = *probe.connection("sim")->status.tcp;
  for (int i = 0; i < 3; ++i) {
    auto read = korv_test::run_capture({"mbpoll", "-m", "tcp", "-p", tcp.substr(tcp.rfind(':') + 1), "-a", "1", "-t",
                                        "4", "-r", "1", "-c", "2", "-1", "127.0.0.1"},
                                       {}, 20s);
    ASSERT_NE(read.out.find("[2]: \t0"), std::string::npos) << read.out << read.err;
  }
  EXPECT_TRUE(probe.wait([](const SharedModel& m) {
    return m.recording && m.recording->frames_written == 3 && m.connections[0].frame_counter == 3;
  })) << "frames written: " << probe.shared().read([](const SharedModel& m) {
    return m.recording ? m.recording->frames_written : 0;
  });
}
