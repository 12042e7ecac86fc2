// The connection threads against libmodbus's server: connections spread over the engine's
// threads and take their commands there, a connection replaced or removed leaves nothing of its
// old task behind, and the engine's stop ends every thread, one whose poll waits on a peer that
// never answers as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "korv/exit_wait.hpp"
#include "korv_test/mb_engine_probe.hpp"
#include "korv_test/ports.hpp"

using namespace mb;
using namespace mb::engine;
using namespace mb::engine::probe;

namespace {

// The engine's connection threads running in this process, by their names (a thread started
// from one, such as the resolver's, carries its name too and counts once with it).
int connection_threads() {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& t : std::filesystem::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(t.path() / "comm");
    std::string name;
    if (std::getline(comm, name) && name.starts_with("mb-engine-")) names.insert(name);
  }
  return static_cast<int>(names.size());
}

// The most connection threads the engine starts on this machine.
int most_threads() { return static_cast<int>(std::max(std::thread::hardware_concurrency() / 2, 1u)); }

bool all_read(const SharedModel& m, std::size_t connections) {
  if (m.connections.size() != connections) return false;
  for (const auto& c : m.connections)
    for (const auto& d : c.devices)
      if (d.ok_count == 0) return false;
  return true;
}

class Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    peer = start_peer({(korv_test::bin_dir() / "lm_server").string(), "0", "48"}, dir.path(), "lm");
    ASSERT_TRUE(peer.has_value()) << "lm_server did not start";
    probe.write_map("hr.mbmap.json", holding_map(0, 16));
  }
  ConnectionProfile profile(const std::string& id, std::uint32_t interval_ms) {
    auto p = tcp_profile(id, peer->port(), {DeviceProfile{1, "one", "hr.mbmap.json", std::nullopt, true},
                                            DeviceProfile{2, "two", "hr.mbmap.json", std::nullopt, true}});
    p.interval_ms = interval_ms;
    return p;
  }
  void upsert(int count, const std::string& prefix, std::uint32_t interval_ms) {
    for (int k = 0; k < count; ++k) probe.send(cmd::UpsertConnection{profile(fmt::format("{}{}", prefix, k), interval_ms)});
  }
  // `count` connections polling every `interval_ms`, each on a thread of its own as far as the
  // threads go: each takes its write between its polls, and the polling switch.
  void each_takes_its_commands(int count, std::uint32_t interval_ms) {
    upsert(count, "c", interval_ms);
    ASSERT_TRUE(probe.wait([count](const SharedModel& m) { return all_read(m, static_cast<std::size_t>(count)); }, std::chrono::seconds(30)));
    EXPECT_EQ(connection_threads(), std::min(count, most_threads()));

    // Each connection writes its own register through its own thread and reads it back.
    for (int k = 0; k < count; ++k)
      probe.send(cmd::SendBlockWrites{fmt::format("c{}", k), static_cast<std::uint64_t>(10 + k),
                                      {BlockWrite{{static_cast<std::uint16_t>(100 + k)}, static_cast<std::uint16_t>(k), 1}}});
    ASSERT_TRUE(probe.wait([&](const SharedModel& m) {
      for (const auto& c : m.connections)
        if (c.write_log.empty() || c.write_log[0].result.kind == WriteResult::Kind::Pending) return false;
      return true;
    }, std::chrono::seconds(30)));
    for (int k = 0; k < count; ++k) {
      auto c = probe.connection(fmt::format("c{}", k));
      ASSERT_TRUE(c.has_value());
      ASSERT_EQ(c->write_log[0].result.kind, WriteResult::Kind::Ok) << c->write_log[0].result.text;
      EXPECT_EQ(c->write_log[0].result.readback, (std::vector<std::uint16_t>{static_cast<std::uint16_t>(100 + k)}));
    }
    // The server keeps one table: every connection's poll sees every write.
    ASSERT_TRUE(probe.wait([&](const SharedModel& m) {
      for (const auto& c : m.connections)
        for (int k = 0; k < count; ++k) {
          const auto& r = c.devices[0].readings;
          if (r.size() <= static_cast<std::size_t>(k) || !r[k] || r[k]->words[0] != 100 + k) return false;
        }
      return true;
    }, std::chrono::seconds(30)));

    // The polling switch reaches every thread.
    probe.send(cmd::SetPollingAll{false});
    ASSERT_TRUE(probe.wait([&](const SharedModel& m) {
      return std::all_of(m.connections.begin(), m.connections.end(), [](const auto& c) { return !c.polling; });
    }));
  }
  korv_test::TempDir dir{"mb-engine-threads"};
  EngineProbe probe;
  std::optional<Peer> peer;
};

TEST_F(Threads, ConnectionsSpreadOverThreadsAndEachTakesItsCommands) { each_takes_its_commands(4, 10); }

// Polled every millisecond, a connection alone on its thread sleeps between its polls on the
// thread itself: its commands still reach it there, and a stop ends every thread.
TEST_F(Threads, ConnectionsPolledEveryMillisecondTakeTheirCommandsBetweenPolls) {
  korv::reset_threads_left_at_exit();
  each_takes_its_commands(2, 0);
  if (HasFatalFailure()) return;
  probe.stop();
  EXPECT_EQ(connection_threads(), 0);
  EXPECT_FALSE(korv::threads_left_at_exit());
}

// A connection replaced by one that cannot connect shows nothing of the old task's polls, which
// ran on another thread up to the replacement; removed connections free their threads for new ones.
TEST_F(Threads, ReplacedConnectionsKeepNoneOfTheOldTasksPolls) {
  constexpr int count = 3;
  upsert(count, "c", 0);
  ASSERT_TRUE(probe.wait([](const SharedModel& m) { return all_read(m, count); }, std::chrono::seconds(30)));
  const int port = korv_test::free_port();
  ASSERT_NE(port, 0);
  for (int round = 0; round < 10; ++round) {
    const std::string id = fmt::format("c{}", round % count);
    // Polling every millisecond up to here.
    ASSERT_TRUE(probe.wait([&](const SharedModel& m) {
      const auto* c = find_connection_state(m.connections, id);
      return c && c->status.kind == ConnectionStatus::Kind::Connected && c->devices[0].ok_count > 0;
    }, std::chrono::seconds(30)));
    auto closed = tcp_profile(id, port, profile(id, 0).devices);
    closed.interval_ms = 0;
    probe.send(cmd::UpsertConnection{closed});
    ASSERT_TRUE(probe.wait([&](const SharedModel& m) {
      const auto* c = find_connection_state(m.connections, id);
      return c && c->profile.transport.port == port && c->status.kind == ConnectionStatus::Kind::Failed;
    }, std::chrono::seconds(30)));
    auto c = probe.connection(id);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->status.failure, FailureKind::Refused) << c->status.message;
    for (const auto& d : c->devices) {
      EXPECT_EQ(d.ok_count, 0u) << "round " << round;
      EXPECT_TRUE(std::none_of(d.readings.begin(), d.readings.end(), [](const auto& r) { return r.has_value(); }))
          << "round " << round;
    }
    probe.send(cmd::UpsertConnection{profile(id, 0)});
  }

  for (int k = 0; k < count; ++k) probe.send(cmd::RemoveConnection{fmt::format("c{}", k)});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) { return m.connections.empty(); }));
  upsert(count, "d", 0);
  ASSERT_TRUE(probe.wait([](const SharedModel& m) { return all_read(m, count); }, std::chrono::seconds(30)));
  EXPECT_EQ(connection_threads(), std::min(count, most_threads()));
}

// A stop does not hold up the command loop: the command queued right behind a connection's
// removal is answered while the old task ends on its own, and nothing that task publishes on
// its way out brings its connection back or lands in the one that replaces it.
TEST_F(Threads, ACommandBehindAStopIsAnsweredAndTheOldTaskLeavesNothing) {
  upsert(2, "c", 0);
  ASSERT_TRUE(probe.wait([](const SharedModel& m) { return all_read(m, 2); }, std::chrono::seconds(30)));
  probe.send(cmd::RemoveConnection{"c0"});
  probe.send(cmd::StartRecording{"c1", (dir.path() / "rec").string()});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) { return m.recording && m.recording->connection_id == "c1"; }));
  // The same id again at once, on a port where nothing listens: only the new task's state.
  const int port = korv_test::free_port();
  ASSERT_NE(port, 0);
  probe.send(cmd::RemoveConnection{"c1"});
  auto closed = tcp_profile("c1", port, profile("c1", 0).devices);
  probe.send(cmd::UpsertConnection{closed});
  ASSERT_TRUE(probe.wait([&](const SharedModel& m) {
    const auto* c = find_connection_state(m.connections, "c1");
    return c && c->status.kind == ConnectionStatus::Kind::Failed;
  }, std::chrono::seconds(30)));
  // Another connection's poll, a while after the stops: still no trace of the old tasks.
  upsert(1, "d", 0);
  ASSERT_TRUE(probe.wait([](const SharedModel& m) {
    const auto* d = find_connection_state(m.connections, "d0");
    return d && d->devices[0].ok_count > 10;
  }, std::chrono::seconds(30)));
  auto state = probe.shared().read([](const SharedModel& m) { return m.connections; });
  EXPECT_EQ(find_connection_state(state, "c0"), nullptr);
  const auto* c1 = find_connection_state(state, "c1");
  ASSERT_NE(c1, nullptr);
  EXPECT_TRUE(c1->frame_log.empty());
  for (const auto& d : c1->devices) EXPECT_EQ(d.ok_count, 0u);
}

TEST_F(Threads, StopEndsEveryConnectionThread) {
  korv::reset_threads_left_at_exit();
  upsert(4, "c", 0);
  ASSERT_TRUE(probe.wait([](const SharedModel& m) { return all_read(m, 4); }, std::chrono::seconds(30)));
  ASSERT_GT(connection_threads(), 0);
  probe.stop();
  EXPECT_EQ(connection_threads(), 0);
  EXPECT_FALSE(korv::threads_left_at_exit());
}

// A poll's read waits on the socket for as long as the profile's timeout: a stop meanwhile
// cancels it, so the thread ends at once rather than at the read's deadline (or, past the limit
// of the wait at exit, is left running).
TEST_F(Threads, AStopWhileAPollWaitsOnASilentPeerEndsTheThreadAtOnce) {
  korv::reset_threads_left_at_exit();
  korv_test::SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  auto p = tcp_profile("silent", silent.port(), {DeviceProfile{1, "one", "hr.mbmap.json", std::nullopt, true}});
  p.timeout_ms = 30'000;
  probe.send(cmd::UpsertConnection{p});
  // The poll's request has come, so the engine's read waits for its reply.
  ASSERT_TRUE(silent.hear(12, std::chrono::seconds(10)));
  const auto t0 = std::chrono::steady_clock::now();
  probe.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
  EXPECT_FALSE(korv::threads_left_at_exit());
}

}  // namespace
