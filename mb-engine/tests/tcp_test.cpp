// Modbus TCP and RTU over TCP against pymodbus: readings, block writes with read-back, a
// unit-ID scan and an address probe.
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "korv_test/mb_engine_probe.hpp"

using namespace mb;
using namespace mb::engine;
using namespace mb::engine::probe;
using namespace std::chrono_literals;

namespace {

struct Framing {
  const char* mode;
  TransportProfile::Kind kind;
};

class TcpPeer : public ::testing::TestWithParam<Framing> {
 protected:
  void SetUp() override {
    peer = start_peer({"/usr/bin/python3", peers_dir() + "/pm_server.py", GetParam().mode, "127.0.0.1:0"}, dir.path(),
                      "pm");
    ASSERT_TRUE(peer.has_value()) << "pymodbus did not start";
    probe.write_map("hr.mbmap.json", holding_map(0, 16));
  }
  ConnectionProfile profile() {
    auto p = tcp_profile("plc", peer->port(), {DeviceProfile{1, "one", "hr.mbmap.json", std::nullopt, true},
                                               DeviceProfile{5, "five", "hr.mbmap.json", std::nullopt, true}});
    if (GetParam().kind == TransportProfile::Kind::RtuOverTcp)
      p.transport = TransportProfile::rtu_over_tcp("127.0.0.1", static_cast<std::uint16_t>(peer->port()),
                                                   LineSettings{115200, 8, Parity::None, 1});
    return p;
  }
  korv_test::TempDir dir{"mb-engine-tcp"};
  EngineProbe probe;
  std::optional<Peer> peer;
};

bool reads(const ConnectionState& c, std::size_t device, std::uint16_t first) {
  if (c.devices.size() <= device) return false;
  auto& d = c.devices[device];
  if (d.ok_count == 0 || d.readings.size() < 16) return false;
  for (std::uint16_t i = 0; i < 16; ++i)
    if (!d.readings[i] || d.readings[i]->count != 1 || d.readings[i]->words[0] != first + i) return false;
  return true;
}

// Probes unit 1 over 100 addresses, 8 at a time: both peers hold 48 holding registers, so the
// probe finds 0..47 answering and 48..99 refused with exception 02.
void probe_finds_48_holding_registers(EngineProbe& engine, const std::string& connection) {
  engine.send(cmd::RunScan{connection, ScanParams::probe(1, 100, 8)});
  ASSERT_TRUE(engine.wait([](const SharedModel& m) {
    return m.scan && !m.scan->active && m.scan->params.mode == ScanParams::Mode::Probe;
  }, 20s));
  auto ranges = engine.shared().read([](const SharedModel& m) { return m.scan->ranges; });
  std::vector<ProbeRange> holding;
  for (auto& r : ranges)
    if (r.kind == RegisterKind::Holding) holding.push_back(r);
  ASSERT_EQ(holding.size(), 2u);
  EXPECT_EQ(holding[0].exception, 0);
  EXPECT_EQ(holding[0].start, 0);
  EXPECT_EQ(holding[0].end, 47);
  EXPECT_EQ(holding[1].exception, 1);
  EXPECT_EQ(holding[1].code, 2);
  EXPECT_EQ(holding[1].start, 48);
  EXPECT_EQ(holding[1].end, 99);
}

// Polls only `device`, mapped over holding registers 40..49 in "past.mbmap.json", until the
// engine reports the peer's exception for it.
bool polls_past_the_table(EngineProbe& engine, ConnectionProfile profile, DeviceProfile device) {
  engine.write_map("past.mbmap.json", holding_map(40, 10));
  profile.devices = {std::move(device)};
  engine.send(cmd::UpsertConnection{profile});
  return engine.wait([](const SharedModel& m) {
    return !m.connections.empty() && m.connections[0].devices[0].status.kind == DeviceStatus::Kind::Exception;
  });
}

}  // namespace

TEST_P(TcpPeer, ReadingsEqualTheDatastores) {
  probe.send(cmd::UpsertConnection{profile()});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) {
    return !m.connections.empty() && reads(m.connections[0], 0, 100) && reads(m.connections[0], 1, 500);
  })) << probe.connection("plc")->status.message;
  auto c = probe.connection("plc");
  EXPECT_EQ(c->status.kind, ConnectionStatus::Kind::Connected);
  EXPECT_FALSE(c->devices[0].history[0].empty());
  EXPECT_EQ(c->devices[0].history[0].back(), 100.0f);
  EXPECT_GT(c->devices[0].p95_latency_us, 0u);
  ASSERT_FALSE(c->frame_log.empty());
  EXPECT_EQ(c->frame_log.front().outcome, ExchangeOutcome::ok());
}

// A map whose registers a reply fills in runs and one by one: plain, signed and byte-swapped
// one-word registers, bit fields, a two-word float after them and one past a gap. Each reading
// holds the peer's words, and each history the number the register's own decode gives.
TEST_P(TcpPeer, MixedRegistersReadAsTheirTypesSay) {
  DeviceMap map = holding_map(0, 0);
  auto add = [&](std::uint16_t address, DataTypeKind type, WordOrder order) {
    MapRegister r;
    r.address = address;
    r.name = fmt::format("r{}", address);
    r.kind = RegisterKind::Holding;
    r.type = DataType::of(type);
    r.order = order;
    map.registers.push_back(r);
  };
  struct Want {
    std::uint16_t address;
    DataTypeKind type;
    WordOrder order;
    std::vector<std::uint16_t> words;  // the peer holds 100 + address at each address of unit 1
  };
  const std::vector<Want> wants = {
      {0, DataTypeKind::U16, WordOrder::ABCD, {100}},       {1, DataTypeKind::U16, WordOrder::ABCD, {101}},
      {2, DataTypeKind::I16, WordOrder::ABCD, {102}},       {3, DataTypeKind::I16, WordOrder::ABCD, {103}},
      {4, DataTypeKind::U16, WordOrder::BADC, {104}},       {5, DataTypeKind::I16, WordOrder::BADC, {105}},
      {6, DataTypeKind::Bits, WordOrder::ABCD, {106}},      {7, DataTypeKind::Bits, WordOrder::ABCD, {107}},
      {8, DataTypeKind::F32, WordOrder::ABCD, {108, 109}},  {11, DataTypeKind::U16, WordOrder::ABCD, {111}},
  };
  for (const auto& w : wants) add(w.address, w.type, w.order);
  probe.write_map("mixed.mbmap.json", map);
  auto p = profile();
  p.devices = {DeviceProfile{1, "one", "mixed.mbmap.json", std::nullopt, true}};
  probe.send(cmd::UpsertConnection{p});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) {
    return !m.connections.empty() && !m.connections[0].devices.empty() && m.connections[0].devices[0].ok_count >= 2;
  })) << probe.connection("plc")->status.message;
  const auto c = probe.connection("plc");
  const auto& d = c->devices[0];
  ASSERT_EQ(d.readings.size(), wants.size());
  for (std::size_t i = 0; i < wants.size(); ++i) {
    const auto& w = wants[i];
    ASSERT_TRUE(d.readings[i]) << "register at " << w.address;
    const Reading& r = *d.readings[i];
    EXPECT_EQ(std::vector<std::uint16_t>(r.words.begin(), r.words.begin() + r.count), w.words) << w.address;
    EXPECT_TRUE(std::all_of(r.words.begin() + r.count, r.words.end(), [](std::uint16_t x) { return x == 0; }))
        << w.address;
    const auto number = numeric_value(map.registers[i], w.words);
    if (!number) {
      EXPECT_TRUE(d.history[i].empty()) << w.address;
    } else {
      ASSERT_FALSE(d.history[i].empty()) << w.address;
      EXPECT_EQ(d.history[i].back(), *number) << w.address;
    }
  }
  // Byte-swapped one-word registers: 104 is 0x0068, read as 0x6800.
  EXPECT_EQ(d.history[4].back(), 26624.0f);
  EXPECT_EQ(d.history[5].back(), 26880.0f);
}

TEST_P(TcpPeer, BlockWritesAreReadBack) {
  auto p = profile();
  p.interval_ms = 5000;
  probe.send(cmd::UpsertConnection{p});
  probe.send(cmd::SendBlockWrites{"plc", 42, {BlockWrite{{7, 8, 9}, 10, 1}}});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) {
    return !m.connections.empty() && !m.connections[0].write_log.empty() &&
           m.connections[0].write_log[0].result.kind != WriteResult::Kind::Pending;
  }));
  auto c = probe.connection("plc");
  const auto& w = c->write_log[0];
  EXPECT_EQ(w.request_id, 42u);
  ASSERT_EQ(w.result.kind, WriteResult::Kind::Ok) << w.result.text;
  EXPECT_EQ(w.result.readback, (std::vector<std::uint16_t>{7, 8, 9}));
  probe.send(cmd::SendRequest{"plc", 1, 43, AdHocRead{RegisterKind::Holding, 10, 3}});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) {
    return !m.connections[0].read_log.empty() && m.connections[0].read_log[0].result.kind != ReadResult::Kind::Pending;
  }));
  c = probe.connection("plc");
  EXPECT_EQ(c->read_log[0].result.words, (std::vector<std::uint16_t>{7, 8, 9})) << c->read_log[0].result.text;
}

TEST_P(TcpPeer, UnitScanAndProbe) {
  auto p = profile();
  p.devices.clear();
  probe.send(cmd::UpsertConnection{p});
  probe.send(cmd::RunScan{"plc", ScanParams::unit_scan(1, 10, 0, 200)});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) { return m.scan && !m.scan->active; }, 20s));
  auto hits = probe.shared().read([](const SharedModel& m) { return m.scan->hits; });
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].unit, 1);
  EXPECT_EQ(hits[1].unit, 5);
  EXPECT_EQ(hits[0].value, 100);

  probe_finds_48_holding_registers(probe, "plc");
}

TEST_P(TcpPeer, ExceptionStatusNamesTheRequest) {
  ASSERT_TRUE(polls_past_the_table(probe, profile(), DeviceProfile{1, "one", "past.mbmap.json", std::nullopt, true}));
  auto c = probe.connection("plc");
  EXPECT_EQ(c->devices[0].last_error, "Read HR 40..49 (10): exception 02 (Illegal data address)");
  EXPECT_EQ(c->devices[0].status.exception, 2);
  // The cycle's end names the refused read, so the views can mark its registers alone.
  ASSERT_TRUE(probe.wait([](const SharedModel& m) { return !m.connections[0].devices[0].refused.empty(); }));
  const auto refused = probe.connection("plc")->devices[0].refused;
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].request, ModbusRequest::read(RequestKind::ReadHoldingRegisters, 40, 10));
  EXPECT_EQ(refused[0].kind, RegisterKind::Holding);
  EXPECT_EQ(refused[0].exception, 2);
}

INSTANTIATE_TEST_SUITE_P(Framings, TcpPeer,
                         ::testing::Values(Framing{"tcp", TransportProfile::Kind::Tcp},
                                           Framing{"rtutcp", TransportProfile::Kind::RtuOverTcp}),
                         [](const auto& info) { return std::string(info.param.mode); });

// The same engine against libmodbus's own server: 48 holding registers (value = address) for
// any unit.
class LibmodbusPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    peer = start_peer({(korv_test::bin_dir() / "lm_server").string(), "0", "48"}, dir.path(), "lm");
    ASSERT_TRUE(peer.has_value()) << "lm_server did not start";
    probe.write_map("hr.mbmap.json", holding_map(0, 16));
  }
  ConnectionProfile profile() {
    return tcp_profile("lm", peer->port(), {DeviceProfile{1, "one", "hr.mbmap.json", std::nullopt, true},
                                            DeviceProfile{5, "five", "hr.mbmap.json", std::nullopt, true}});
  }
  korv_test::TempDir dir{"mb-engine-lm"};
  EngineProbe probe;
  std::optional<Peer> peer;
};

TEST_F(LibmodbusPeer, ReadsWritesAndProbes) {
  auto p = profile();
  p.interval_ms = 50;
  probe.send(cmd::UpsertConnection{p});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) {
    return !m.connections.empty() && reads(m.connections[0], 0, 0) && reads(m.connections[0], 1, 0);
  })) << probe.connection("lm")->status.message;
  EXPECT_EQ(probe.connection("lm")->status.kind, ConnectionStatus::Kind::Connected);

  probe.send(cmd::SendBlockWrites{"lm", 7, {BlockWrite{{70, 80, 90}, 10, 5}}});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) {
    return !m.connections[0].write_log.empty() &&
           m.connections[0].write_log[0].result.kind != WriteResult::Kind::Pending;
  }));
  auto c = probe.connection("lm");
  ASSERT_EQ(c->write_log[0].result.kind, WriteResult::Kind::Ok) << c->write_log[0].result.text;
  EXPECT_EQ(c->write_log[0].result.readback, (std::vector<std::uint16_t>{70, 80, 90}));
  // The server keeps one table for every unit: unit 1 polls the written words too.
  ASSERT_TRUE(probe.wait([](const SharedModel& m) {
    auto& r = m.connections[0].devices[0].readings;
    return r.size() > 12 && r[10] && r[10]->words[0] == 70 && r[12] && r[12]->words[0] == 90;
  }));

  probe_finds_48_holding_registers(probe, "lm");
}

// A good poll's frame, its registers and its count go into the model in one publication: a
// view never sees the frame logged without its readings. Polled as fast as the peer answers,
// every snapshot the wait takes has, for each device, as many good frames logged as the device
// counts good polls (while the log holds them all), the newest of them as old as its readings.
TEST_F(LibmodbusPeer, AGoodPollIsSeenWholeInEverySnapshot) {
  auto p = profile();
  p.interval_ms = 0;
  probe.send(cmd::UpsertConnection{p});
  std::vector<std::string> torn;
  auto whole = [&](const SharedModel& m) {
    if (m.connections.empty() || m.connections[0].devices.size() != 2) return false;
    const ConnectionState& c = m.connections[0];
    bool enough = true;
    for (const DeviceEntry& d : c.devices) {
      std::uint64_t frames = 0, newest = 0;
      for (const FrameLogEntry& e : c.frame_log)
        if (e.unit == d.unit && e.outcome.kind == ExchangeOutcome::Kind::Ok) {
          ++frames;
          newest = std::max(newest, e.done_us);
        }
      const std::uint64_t read_at = !d.readings.empty() && d.readings[0] ? d.readings[0]->time_us : 0;
      // A full log has let the oldest frames go: only the newest one can be compared then.
      const bool all_kept = c.frame_log.size() < frame_log_capacity;
      if ((all_kept && frames != d.ok_count) || newest != read_at)
        torn.push_back(fmt::format("unit {}: {} good frames, {} good polls; newest frame at {}, readings at {}",
                                   d.unit, frames, d.ok_count, newest, read_at));
      enough = enough && d.ok_count >= 1500;
    }
    return enough;
  };
  ASSERT_TRUE(probe.wait(whole, 20s)) << probe.connection("lm")->status.message;
  EXPECT_TRUE(torn.empty()) << torn.size() << " torn snapshots, the first: " << torn.front();
}

TEST_F(LibmodbusPeer, ReadPastTheTableIsException02) {
  ASSERT_TRUE(polls_past_the_table(probe, profile(), DeviceProfile{3, "three", "past.mbmap.json", std::nullopt, true}));
  auto c = probe.connection("lm");
  EXPECT_EQ(c->devices[0].last_error, "Read HR 40..49 (10): exception 02 (Illegal data address)");
  // An exception is an answer: the link stays up and the frame log holds the exchange.
  EXPECT_EQ(c->status.kind, ConnectionStatus::Kind::Connected);
  ASSERT_FALSE(c->frame_log.empty());
  EXPECT_EQ(c->frame_log.back().outcome.kind, ExchangeOutcome::Kind::Exception);
}
