// RTU over a socat pty pair: pymodbus on the far end, the echo setting against peers that do
// and do not echo, and a link that is lost and comes back.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <iostream>

#include "korv/crc16.hpp"
#include "korv_test/mb_engine_probe.hpp"

using namespace mb;
using namespace mb::engine;
using namespace mb::engine::probe;
using namespace std::chrono_literals;

namespace {

// An RTU frame ends with the CRC of all the bytes before it, low byte first. The shortest frame is
// unit, function and CRC, four bytes; turning away shorter ones also keeps size() - 2 from
// wrapping.
bool crc_ok(const std::vector<std::uint8_t>& frame) {
  if (frame.size() < 4) return false;
  auto crc = korv::crc16_modbus(std::span(frame).first(frame.size() - 2));
  return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

// True once the device has a good read and registers 0 to 15 hold first, first + 1 and so on: with
// first 500, register 3 must hold 503. The sizes are checked before indexing, and a register
// without a reading counts as not read.
bool reads(const ConnectionState& c, std::size_t device, std::uint16_t first) {
  if (c.devices.size() <= device) return false;
  auto& d = c.devices[device];
  if (d.ok_count == 0 || d.readings.size() < 16) return false;
  for (std::uint16_t i = 0; i < 16; ++i)
    if (!d.readings[i] || d.readings[i]->words[0] != first + i) return false;
  return true;
}

// A pty pair with pymodbus serving RTU on ttyB; the engine polls units 1 and 5 on ttyA.
struct PymodbusOnPty {
  // Declared first, so it is destroyed last, after the server and the pair that work on paths
  // under it.
  korv_test::TempDir dir{"mb-engine-rtu"};
  EngineProbe probe;
  std::optional<korv_test::Process> pair;
  std::optional<Peer> server;
  // Shared by the server's command line and the engine's profile. start_line may drop the parity,
  // so profile() has to be called after it.
  LineSettings line{19200, 8, Parity::Even, 1};
  int generation = 0;

  // The pair has to exist before parity can be tried on ttyB and the server put there. A fallback
  // to no parity stays in force for later starts, and each start gives the peer a new name: pm0,
  // then pm1.
  bool start_line() {
    pair = start_pty_pair(dir.path());
    if (!pair) return false;
    // Some kernels refuse parity on a pty (EINVAL); the line is then run as 8N1.
    if (!pty_takes_parity(dir.path() / "ttyB")) line.parity = Parity::None;
    server = start_peer({"/usr/bin/python3", peers_dir() + "/pm_server.py", "rtu", (dir.path() / "ttyB").string(),
                         std::to_string(line.baud), line.parity == Parity::Even ? "E" : "N"},
                        dir.path(), fmt::format("pm{}", generation++));
    return server.has_value();
  }
  // The server goes before the pair it is attached to. Both optionals are emptied, so a second
  // call does nothing and start_line can fill them again.
  void stop_line() {
    if (server) server->process.stop();
    server.reset();
    if (pair) pair->stop();
    pair.reset();
  }
  // Writes the map file that both devices name, then builds the profile with echo off.
  ConnectionProfile profile() {
    probe.write_map("hr.mbmap.json", holding_map(0, 16));
    auto p = rtu_profile("bus", (dir.path() / "ttyA").string(), line, false,
                         {DeviceProfile{1, "one", "hr.mbmap.json", std::nullopt, true},
                          DeviceProfile{5, "five", "hr.mbmap.json", std::nullopt, true}});
    p.interval_ms = 50;
    return p;
  }
  // pymodbus holds 100 + address for unit 1 and 500 + address for unit 5, so answers swapped
  // between the units would not pass.
  bool both_read() {
    return probe.wait([](const SharedModel& m) {
      auto* c = find_connection_state(m.connections, "bus");
      return c && reads(*c, 0, 100) && reads(*c, 1, 500);
    });
  }
};

}  // namespace

TEST(Rtu, ReadingsOverAPtyCarryCorrectCrcs) {
  PymodbusOnPty s;
  ASSERT_TRUE(s.start_line());
  s.probe.send(cmd::UpsertConnection{s.profile()});
  ASSERT_TRUE(s.both_read()) << s.probe.connection("bus")->status.message << " / "
                             << s.probe.connection("bus")->devices[0].last_error.value_or("");
  auto c = *s.probe.connection("bus");
  EXPECT_EQ(c.status.kind, ConnectionStatus::Kind::Connected);
  // 38.5 bits take 2005.2 us, rounded up to 2006. The same figure is expected after a fallback to
  // no parity, so a character counts as 11 bits there too.
  EXPECT_EQ(c.stats.inter_frame_us, 2006u);  // 3.5 characters of 11 bits at 19200 baud
  // Counts the good exchanges, since a log without any would pass the loop with no reply checked.
  std::size_t checked = 0;
  for (auto& e : c.frame_log) {
    EXPECT_TRUE(crc_ok(e.request));
    if (e.outcome == ExchangeOutcome::ok()) {
      ASSERT_TRUE(e.reply.has_value());
      EXPECT_TRUE(crc_ok(*e.reply));
      EXPECT_EQ((*e.reply)[0], e.unit);
      ++checked;
    }
  }
  EXPECT_GE(checked, 2u);
}

TEST(Rtu, LostLineFailsAndComesBackAfterTheBackOff) {
  PymodbusOnPty s;
  ASSERT_TRUE(s.start_line());
  s.probe.send(cmd::UpsertConnection{s.profile()});
  ASSERT_TRUE(s.both_read());
  s.stop_line();
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) {
    auto* c = find_connection_state(m.connections, "bus");
    return c && c->status.kind == ConnectionStatus::Kind::Failed;
  })) << s.probe.connection("bus")->status.message;
  auto failed = s.probe.connection("bus")->status;
  // rfind from position 0 can match only at the start, so this is a prefix test; the reason after
  // it is left open.
  EXPECT_EQ(failed.message.rfind("connection lost: ", 0), 0u) << failed.message;
  std::cout << "lost line: " << failed.message << "\n";
  // Taken after the failure, so a higher count later proves a read over the new line.
  auto ok_before = s.probe.connection("bus")->devices[0].ok_count;
  // The new pair lies in the same directory, so ttyA keeps its path and the profile already sent
  // still fits.
  ASSERT_TRUE(s.start_line());
  ASSERT_TRUE(s.probe.wait(
      [&](const SharedModel& m) {
        auto* c = find_connection_state(m.connections, "bus");
        return c && c->status.kind == ConnectionStatus::Kind::Connected && c->devices[0].ok_count > ok_before;
      },
      40s))
      << s.probe.connection("bus")->status.message;
}

// ---- the echo setting against bad_peer.py on the pty -------------------------------------

namespace {

// The case left out, echo off with a peer that does not echo, is what the pymodbus tests above
// run. A null failure leaves the error text unchecked.
struct EchoCase {
  const char* name;
  bool echo_on;
  const char* peer_step;
  bool reads;
  const char* failure;  // the device's last error when it does not read
};
// googletest finds this overload by argument type and prints the case's name instead of its raw
// bytes.
void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

class Echo : public ::testing::TestWithParam<EchoCase> {};

}  // namespace

TEST_P(Echo, AgainstThePeer) {
  const auto& param = GetParam();
  korv_test::TempDir dir{"mb-engine-echo"};
  EngineProbe probe;
  auto pair = start_pty_pair(dir.path());
  ASSERT_TRUE(pair.has_value());
  auto peer = start_peer({"/usr/bin/python3", peers_dir() + "/bad_peer.py", "rtu", (dir.path() / "ttyB").string(),
                          (dir.path() / "peer.log").string(), param.peer_step},
                         dir.path(), "bad");
  ASSERT_TRUE(peer.has_value());
  probe.write_map("hr.mbmap.json", holding_map(0, 10));
  auto p = rtu_profile("bus", (dir.path() / "ttyA").string(), LineSettings{19200, 8, Parity::None, 1}, param.echo_on,
                       {DeviceProfile{1, "one", "hr.mbmap.json", std::nullopt, true}});
  p.timeout_ms = 300;
  p.interval_ms = 100;
  probe.send(cmd::UpsertConnection{p});
  // Ends at the first outcome, good or bad, so the cases meant to fail need not run into the
  // wait's limit.
  ASSERT_TRUE(probe.wait([](const SharedModel& m) {
    auto* c = find_connection_state(m.connections, "bus");
    return c && !c->devices.empty() && (c->devices[0].ok_count > 0 || c->devices[0].error_count > 0);
  })) << probe.connection("bus")->status.message;
  auto d = probe.connection("bus")->devices[0];
  if (param.reads) {
    EXPECT_GT(d.ok_count, 0u) << d.last_error.value_or("");
    EXPECT_EQ(d.error_count, 0u) << d.last_error.value_or("");
    // ASSERT, because the next line dereferences the reading.
    ASSERT_TRUE(d.readings[3].has_value());
    EXPECT_EQ(d.readings[3]->words[0], 103);
  } else {
    EXPECT_EQ(d.ok_count, 0u);
    if (param.failure) {
      EXPECT_EQ(d.last_error.value_or(""), param.failure);
    }
    auto c = probe.connection("bus");
    ASSERT_FALSE(c->frame_log.empty());
    EXPECT_NE(c->frame_log.front().outcome.kind, ExchangeOutcome::Kind::Ok);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rtu, Echo,
    ::testing::Values(EchoCase{"echo_on_echoing_peer", true, "echo", true, nullptr},
                      EchoCase{"echo_on_silent_echo", true, "ok", false,
                               "Read HR 0..9 (10): the echo differs from the request (is echo really on?)"},
                      // The echo is taken for the reply, so the transaction fails one way or another.
                      EchoCase{"echo_off_echoing_peer", false, "echo", false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });
