// The write log against pymodbus: every write, sent or refused, carries the function code it
// goes out with, and the server receives exactly those requests.
#include <gtest/gtest.h>

#include "korv_test/mb_engine_probe.hpp"
#include "korv_test/pm_log.hpp"

using namespace mb;
using namespace mb::engine;
using namespace mb::engine::probe;
using namespace std::chrono_literals;

namespace {

// Runs the engine's writes against a live pymodbus server that logs what it receives. The fixture
// starts that server and stores a three-register map; a test then sends a connection profile,
// sends writes to it, waits until no log entry is pending and compares the entries with the
// server's own log. The profile has to go first, because the writes refer to it by connection id.
// Map writes pick a register by its index, so the tests depend on the order of the map.
MapRegister reg(std::string name, RegisterKind kind, std::uint16_t address, DataType type) {
  MapRegister r;
  r.name = std::move(name);
  r.kind = kind;
  r.address = address;
  r.type = type;
  r.writable = true;
  return r;
}

// Index 0 is a coil, index 1 a single word at 20 and index 2 a two-word float at 30, which gives
// function codes 5, 6 and 16.
DeviceMap bench_map() {
  DeviceMap m;
  m.title = "bench";
  m.registers = {reg("pump", RegisterKind::Coil, 0, DataType::of(DataTypeKind::Bool)),
                 reg("setpoint", RegisterKind::Holding, 20, DataType::of(DataTypeKind::U16)),
                 reg("flow", RegisterKind::Holding, 30, DataType::of(DataTypeKind::F32))};
  return m;
}

// Only command is sent; function and address are what the log entry and the server must both show
// for it.
struct Case {
  const char* what;
  ModbusEngineCommand command;
  std::uint8_t function;
  int address;
};

class WriteLog : public ::testing::Test {
 protected:
  void SetUp() override {
    log = dir.path() / "pm.log";
    peer = start_logged_pm_server(dir.path(), log);
    // A fatal failure in SetUp keeps the test body from running, so profile() can dereference peer
    // without a check.
    ASSERT_TRUE(peer.has_value()) << "pymodbus did not start";
    probe.write_map("bench.mbmap.json", bench_map());
  }
  ConnectionProfile profile(const std::string& id, bool read_only) {
    auto p = tcp_profile(id, peer->port(), {DeviceProfile{1, "one", "bench.mbmap.json", std::nullopt, true}});
    // The interval is four times the 15 s wait in finished, which keeps cyclic reads rare during a
    // test.
    p.interval_ms = 60000;
    p.read_only = read_only;
    return p;
  }
  bool finished(const std::string& id, std::size_t n) {
    return probe.wait([&](const SharedModel& m) {
      const auto* c = find_connection_state(m.connections, id);
      // The size is checked before the results, since a short log with no pending entry would
      // otherwise count as done: two finished entries out of three are not enough.
      if (!c || c->write_log.size() < n) return false;
      for (const auto& e : c->write_log) {
        if (e.result.kind == WriteResult::Kind::Pending) return false;
      }
      return true;
    }, 15s);
  }
  // Members are destroyed in reverse order, so the folder outlives the peer whose server logs into
  // it.
  korv_test::TempDir dir{"mb-engine-write-log"};
  std::filesystem::path log;
  EngineProbe probe;
  std::optional<Peer> peer;
};

TEST_F(WriteLog, EachWriteCarriesItsFunctionCode) {
  probe.send(cmd::UpsertConnection{profile("plc", false)});
  // The commands carry request ids 1 to 6 in list order, which the check against i + 1 relies on.
  // The float words are high word first: 0x4120, 0x0000 is 10.0.
  const std::vector<Case> cases = {
      {"coil from the map", cmd::WriteMapRegister{"plc", 1, 0, 1, {1}}, 5, 0},
      {"one word from the map", cmd::WriteMapRegister{"plc", 1, 1, 2, {250}}, 6, 20},
      {"float32 from the map", cmd::WriteMapRegister{"plc", 1, 2, 3, {0x4120, 0x0000}}, 16, 30},
      {"any address, one word", cmd::SendRequest{"plc", 1, 4, AdHocWrite{RegisterKind::Holding, 21, {7}}}, 6, 21},
      {"any address, a coil", cmd::SendRequest{"plc", 1, 5, AdHocWrite{RegisterKind::Coil, 3, {1}}}, 5, 3},
      {"a block", cmd::SendBlockWrites{"plc", 6, {BlockWrite{{0x4148, 0x0000}, 30, 1}}}, 16, 30},
  };
  for (const auto& c : cases) probe.send(c.command);
  ASSERT_TRUE(finished("plc", cases.size()));
  const auto conn = probe.connection("plc");
  // finished also accepts more entries than asked for; the exact size is required here, and it
  // keeps the indexing below in range.
  ASSERT_EQ(conn->write_log.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& e = conn->write_log[i];
    EXPECT_EQ(e.request_id, i + 1) << cases[i].what;
    EXPECT_EQ(e.function, cases[i].function) << cases[i].what;
    EXPECT_EQ(e.address, cases[i].address) << cases[i].what;
    EXPECT_EQ(e.result.kind, WriteResult::Kind::Ok) << cases[i].what << ": " << e.result.text;
  }
  // The server got the writes in that order, each with its function code.
  std::vector<std::pair<int, int>> writes;
  for (const auto& r : read_pm_log(log)) {
    // Reads are dropped. No case expects 15, but it is kept so that a coil sent with it shows up
    // as a mismatch.
    if (r.fc == 5 || r.fc == 6 || r.fc == 15 || r.fc == 16) writes.emplace_back(r.fc, r.address);
  }
  std::vector<std::pair<int, int>> expected;
  for (const auto& c : cases) expected.emplace_back(c.function, c.address);
  // Comparing whole lists also catches a lost, repeated or reordered write.
  EXPECT_EQ(writes, expected);
}

TEST_F(WriteLog, RefusedWritesNameTheFunctionTheyWouldHaveUsed) {
  probe.send(cmd::UpsertConnection{profile("ro", true)});
  probe.send(cmd::WriteMapRegister{"ro", 1, 0, 1, {1}});
  probe.send(cmd::WriteMapRegister{"ro", 1, 1, 2, {250}});
  probe.send(cmd::WriteMapRegister{"ro", 1, 2, 3, {0x4120, 0x0000}});
  // A refused write still gets a log entry, so the same wait works although nothing is sent.
  ASSERT_TRUE(finished("ro", 3));
  const auto conn = probe.connection("ro");
  const std::uint8_t functions[] = {5, 6, 16};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(conn->write_log[i].result.kind, WriteResult::Kind::Failed);
    EXPECT_EQ(conn->write_log[i].result.text, "read-only connection: writes are refused");
    EXPECT_EQ(conn->write_log[i].function, functions[i]);
  }
  // Codes 1 to 4 are the reads, which a read-only connection may still make.
  for (const auto& r : read_pm_log(log)) {
    EXPECT_TRUE(r.fc < 5) << "a write reached the device: FC" << r.fc;
  }
}

}  // namespace
