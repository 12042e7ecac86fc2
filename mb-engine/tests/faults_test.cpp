// Faults played by bad_peer.py over Modbus TCP, RTU over TCP and a pty: stray frames, broken
// MBAP lengths, wrong units, garbage, exceptions, bad CRCs and the quiet period, unexpected
// function codes, silence with retries, a listener that never accepts, and transaction ids
// after each connect.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "korv/exit_wait.hpp"
#include "korv_test/mb_engine_probe.hpp"

using namespace mb;
using namespace mb::engine;
using namespace mb::engine::probe;
using namespace std::chrono_literals;

namespace {

enum class Via { Tcp, RtuOverTcp, Pty };

const char* mode_of(Via via) {
  switch (via) {
    case Via::Tcp: return "tcp";
    case Via::RtuOverTcp: return "rtutcp";
    case Via::Pty: return "rtu";
  }
  return "";
}

// bad_peer.py with a script, and a connection "plc" to it polling unit 1 over a map of ten
// holding registers at 0.
struct Scene {
  korv_test::TempDir dir{"mb-engine-faults"};
  EngineProbe probe;
  std::optional<korv_test::Process> pair;
  std::optional<Peer> peer;
  ConnectionProfile profile;

  std::filesystem::path log() const { return dir.path() / "peer.log"; }

  bool start(Via via, std::vector<std::string> steps) {
    probe.write_map("hr.mbmap.json", holding_map(0, 10));
    std::string addr = "127.0.0.1:0";
    if (via == Via::Pty) {
      pair = start_pty_pair(dir.path());
      if (!pair) return false;
      addr = (dir.path() / "ttyB").string();
    }
    std::vector<std::string> argv{"/usr/bin/python3", peers_dir() + "/bad_peer.py", mode_of(via), addr,
                                  log().string()};
    argv.insert(argv.end(), steps.begin(), steps.end());
    peer = start_peer(argv, dir.path(), "bad");
    if (!peer) return false;
    std::vector<DeviceProfile> devices{DeviceProfile{1, "one", "hr.mbmap.json", std::nullopt, true}};
    LineSettings line{19200, 8, Parity::None, 1};
    if (via == Via::Pty) {
      profile = rtu_profile("plc", (dir.path() / "ttyA").string(), line, false, devices);
    } else {
      profile = tcp_profile("plc", peer->port(), devices);
      if (via == Via::RtuOverTcp)
        profile.transport = TransportProfile::rtu_over_tcp("127.0.0.1", static_cast<std::uint16_t>(peer->port()), line);
    }
    return true;
  }

  void connect() { probe.send(cmd::UpsertConnection{profile}); }

  ConnectionState state() { return *probe.connection("plc"); }

  bool wait_device(const std::function<bool(const DeviceEntry&)>& pred, std::chrono::milliseconds t = 10s) {
    return probe.wait(
        [&](const SharedModel& m) {
          auto* c = find_connection_state(m.connections, "plc");
          return c && !c->devices.empty() && pred(c->devices[0]);
        },
        t);
  }
  bool wait_status(const std::function<bool(const ConnectionStatus&)>& pred, std::chrono::milliseconds t = 10s) {
    return probe.wait(
        [&](const SharedModel& m) {
          auto* c = find_connection_state(m.connections, "plc");
          return c && pred(c->status);
        },
        t);
  }
};

bool reads_store(const DeviceEntry& d) {
  if (d.ok_count == 0 || d.readings.size() != 10) return false;
  for (std::uint16_t i = 0; i < 10; ++i)
    if (!d.readings[i] || d.readings[i]->words[0] != 100 + i) return false;
  return true;
}

std::string text_of(const std::optional<std::string>& s) { return s.value_or("<none>"); }

// ---- skipped frames: the reply behind them is taken ---------------------------------------

struct SkipCase {
  const char* name;
  Via via;
  const char* step;
};
void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }

class Skipped : public ::testing::TestWithParam<SkipCase> {};

TEST_P(Skipped, TheReplyBehindIsAccepted) {
  Scene s;
  ASSERT_TRUE(s.start(GetParam().via, {GetParam().step, "ok"}));
  s.connect();
  ASSERT_TRUE(s.wait_device(reads_store)) << text_of(s.state().devices[0].last_error);
  auto c = s.state();
  EXPECT_EQ(c.status.kind, ConnectionStatus::Kind::Connected);
  ASSERT_FALSE(c.frame_log.empty());
  EXPECT_EQ(c.frame_log.front().outcome, ExchangeOutcome::ok());
  EXPECT_EQ(c.devices[0].error_count, 0u) << text_of(c.devices[0].last_error);
  // No reconnect was needed.
  auto log = read_peer_log(s.log());
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](auto& r) { return r.connect; }), 1);
}

INSTANTIATE_TEST_SUITE_P(Faults, Skipped,
                         ::testing::Values(SkipCase{"stray_tid", Via::Tcp, "stray"},
                                           SkipCase{"garbage_rtu_over_tcp", Via::RtuOverTcp, "garbage"},
                                           SkipCase{"garbage_pty", Via::Pty, "garbage"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Replies under another transaction id appear in the frame log as received frames that match
// no request, after the transaction they came in; the request still times out when its own
// reply never comes, and takes it when it comes behind them.
TEST(Faults, FramesUnderAnotherTransactionIdAreLoggedAsMatchingNoRequest) {
  {
    Scene s;
    ASSERT_TRUE(s.start(Via::Tcp, {"hex:0063000000050103020064", "silence"}));
    s.profile.timeout_ms = 300;
    s.profile.interval_ms = 60000;
    s.connect();
    ASSERT_TRUE(s.wait_device([](auto& d) { return d.error_count > 0; }));
    auto c = s.state();
    ASSERT_EQ(c.frame_log.size(), 2u);
    EXPECT_EQ(c.frame_log[0].outcome.kind, ExchangeOutcome::Kind::NoReply);
    const auto& stray = c.frame_log[1];
    EXPECT_TRUE(stray.request.empty());
    ASSERT_TRUE(stray.reply.has_value());
    EXPECT_EQ(*stray.reply, (std::vector<std::uint8_t>{0x00, 0x63, 0, 0, 0, 5, 1, 3, 2, 0, 0x64}));
    EXPECT_EQ(stray.outcome, ExchangeOutcome::failed("transaction id 99 matches no request"));
    EXPECT_EQ(stray.unit, 1);
    EXPECT_EQ(stray.function, 3);
    EXPECT_EQ(c.devices[0].status.kind, DeviceStatus::Kind::NoReply);
  }
  {
    Scene s;
    ASSERT_TRUE(s.start(Via::Tcp, {"stray", "silence"}));
    s.profile.interval_ms = 60000;
    s.connect();
    ASSERT_TRUE(s.wait_device(reads_store));
    ASSERT_TRUE(s.probe.wait([](const SharedModel& m) { return m.connections[0].frame_log.size() >= 2; }));
    auto c = s.state();
    EXPECT_EQ(c.frame_log[0].outcome, ExchangeOutcome::ok());
    EXPECT_TRUE(c.frame_log[1].request.empty());
    EXPECT_TRUE(c.frame_log[1].outcome.failure.ends_with("matches no request")) << c.frame_log[1].outcome.failure;
  }
}

// ---- an MBAP length out of range ends the link --------------------------------------------

struct LengthCase {
  const char* step;
  int total;
};
void PrintTo(const LengthCase& c, std::ostream* os) { *os << c.step; }

class MbapLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(MbapLength, EndsTheLink) {
  Scene s;
  ASSERT_TRUE(s.start(Via::Tcp, {GetParam().step, "ok"}));
  s.connect();
  std::string want = fmt::format("connection lost: MBAP length {} is impossible, the stream is out of step",
                                 GetParam().total);
  ASSERT_TRUE(s.wait_status([&](auto& st) { return st.kind == ConnectionStatus::Kind::Failed; }))
      << s.state().status.message;
  EXPECT_EQ(s.state().status.message, want);
  // The page is told why the link was dropped.
  EXPECT_TRUE(s.state().status.hint.has_value());
  // After the back-off the link comes back and the next script step reads.
  ASSERT_TRUE(s.wait_device(reads_store, 10s));
}

INSTANTIATE_TEST_SUITE_P(Faults, MbapLength,
                         ::testing::Values(LengthCase{"len0", 6}, LengthCase{"len1", 7}, LengthCase{"len255", 261}),
                         [](const auto& info) { return std::string(info.param.step); });

// ---- failed transactions and the device status they leave ---------------------------------

struct StatusCase {
  const char* name;
  Via via;
  const char* step;
  const char* last_error;
  ExchangeOutcome::Kind outcome;
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class DeviceStatusText : public ::testing::TestWithParam<StatusCase> {};

TEST_P(DeviceStatusText, IsTheOutcomeText) {
  const auto& param = GetParam();
  Scene s;
  ASSERT_TRUE(s.start(param.via, {param.step, "silence"}));
  s.profile.interval_ms = 60000;
  s.connect();
  ASSERT_TRUE(s.wait_device([](auto& d) { return d.error_count > 0; })) << s.state().status.message;
  auto c = s.state();
  EXPECT_EQ(text_of(c.devices[0].last_error), param.last_error);
  ASSERT_FALSE(c.frame_log.empty());
  EXPECT_EQ(c.frame_log.front().outcome.kind, param.outcome);
  EXPECT_EQ(c.status.kind, ConnectionStatus::Kind::Connected);
  // A refused read is the device's answer; any other failed reply is a failed read, shown as
  // one (no reading taken).
  const bool refused = param.outcome == ExchangeOutcome::Kind::Exception;
  EXPECT_EQ(c.devices[0].status.kind, refused ? DeviceStatus::Kind::Exception : DeviceStatus::Kind::NoReply);
  EXPECT_EQ(c.devices[0].ok_count, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DeviceStatusText,
    ::testing::Values(
        StatusCase{"unit2_tcp", Via::Tcp, "unit2", "Read HR 0..9 (10): reply from unit 2", ExchangeOutcome::Kind::Failed},
        StatusCase{"exception_rtu_over_tcp", Via::RtuOverTcp, "hex:018302C0F1",
                   "Read HR 0..9 (10): exception 02 (Illegal data address)", ExchangeOutcome::Kind::Exception},
        StatusCase{"exception_pty", Via::Pty, "hex:018302C0F1",
                   "Read HR 0..9 (10): exception 02 (Illegal data address)", ExchangeOutcome::Kind::Exception},
        StatusCase{"fc07_rtu_over_tcp", Via::RtuOverTcp, "fc07", "Read HR 0..9 (10): unexpected function code 0x07",
                   ExchangeOutcome::Kind::Failed},
        StatusCase{"fc07_pty", Via::Pty, "fc07", "Read HR 0..9 (10): unexpected function code 0x07",
                   ExchangeOutcome::Kind::Failed},
        // A byte count of 40 with 2 bytes behind it.
        StatusCase{"short_byte_count_tcp", Via::Tcp, "hex:0001000000050103280064",
                   "Read HR 0..9 (10): byte count 40, expected 20", ExchangeOutcome::Kind::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

// A device that answered well and then sends only failed replies: it is shown failing (the
// status the rows, the banner and the problems read), with the reply's fault as its reason and
// each failed read counted as the kind of bad reply it met, and its last good readings are kept
// as they were, not refreshed.
struct FailingCase {
  const char* name;
  Via via;
  const char* step;
  const char* reason;
  BadReply bad;
  std::uint32_t timeout_ms = 0;  // the connection's own when 0
};
void PrintTo(const FailingCase& c, std::ostream* os) { *os << c.name; }

class FailedReplies : public ::testing::TestWithParam<FailingCase> {};

TEST_P(FailedReplies, ShowTheDeviceFailing) {
  Scene s;
  ASSERT_TRUE(s.start(GetParam().via, {"ok", GetParam().step}));
  s.profile.interval_ms = 100;
  if (GetParam().timeout_ms != 0) s.profile.timeout_ms = GetParam().timeout_ms;
  s.connect();
  ASSERT_TRUE(s.wait_device(reads_store));
  ASSERT_TRUE(s.wait_device([](auto& d) { return d.status.kind == DeviceStatus::Kind::NoReply && d.status.no_replies > 0; }))
      << text_of(s.state().devices[0].last_error);
  auto d = s.state().devices[0];
  EXPECT_NE(text_of(d.last_error).find(GetParam().reason), std::string::npos) << text_of(d.last_error);
  EXPECT_GE(d.status.no_replies, 1u);
  EXPECT_EQ(d.ok_count, 1u);
  // Every failed read met the bad reply, none timed out.
  BadReplyCounts only{};
  only[static_cast<std::size_t>(GetParam().bad)] = d.status.no_replies;
  EXPECT_EQ(d.status.bad_replies, only);
  // Still failing a cycle later: no good cycle in between made it look healthy.
  const auto errors = d.error_count;
  ASSERT_TRUE(s.wait_device([&](auto& e) { return e.error_count > errors; }, 15s));
  EXPECT_EQ(s.state().devices[0].status.kind, DeviceStatus::Kind::NoReply);
  EXPECT_EQ(s.state().devices[0].ok_count, 1u);
}

INSTANTIATE_TEST_SUITE_P(Faults, FailedReplies,
                         ::testing::Values(
                             FailingCase{"bad_crc_pty", Via::Pty, "badcrc", "CRC mismatch", BadReply::Crc},
                             FailingCase{"bad_crc_rtu_over_tcp", Via::RtuOverTcp, "badcrc", "CRC mismatch", BadReply::Crc},
                             FailingCase{"other_unit_tcp", Via::Tcp, "unit2", "reply from unit 2", BadReply::OtherUnit},
                             // Two registers where ten were asked for, under a good CRC.
                             FailingCase{"short_body_rtu_over_tcp", Via::RtuOverTcp, "hex:0103020064B9AF",
                                         "byte count 2, expected 20", BadReply::Malformed},
                             // Only a reply under transaction id 99 comes.
                             FailingCase{"other_transaction_tcp", Via::Tcp, "hex:0063000000050103020064", "no reply",
                                         BadReply::OtherTransaction, 300},
                             // 00 FF before each reply: the stream is out of step and the link is opened again.
                             FailingCase{"garbage_tcp", Via::Tcp, "garbage", "out of step", BadReply::Malformed}),
                         [](const auto& info) { return std::string(info.param.name); });

// A peer that takes each connection and answers garbage loses the link at every request; the
// reconnects back off as a refused connection's do (1, 2, 4 s …), not one a second: the gap
// between the requests of two connections grows past 3.5 s.
TEST(Faults, GarbageBacksOffTheReconnects) {
  Scene s;
  ASSERT_TRUE(s.start(Via::Tcp, {"garbage"}));
  s.profile.interval_ms = 100;
  s.connect();
  const auto widest_gap = [&] {
    const auto log = read_peer_log(s.log());
    double last = -1, widest = 0;
    for (const auto& r : log) {
      if (r.connect) continue;
      if (last >= 0) widest = std::max(widest, r.t - last);
      last = r.t;
    }
    return widest;
  };
  EXPECT_TRUE(korv_test::wait_until([&] { return widest_gap() > 3.5; }, 60s)) << "widest gap " << widest_gap() << " s";
  // One request a connection: each met garbage and the link was opened again.
  const auto log = read_peer_log(s.log());
  const auto connects = std::count_if(log.begin(), log.end(), [](auto& r) { return r.connect; });
  EXPECT_GE(connects, 3);
  EXPECT_LE(static_cast<std::size_t>(connects) + 1, log.size());
}

// An RTU unit that answers 350 ms after each request, with a 300-ms timeout: the reply that
// comes while the line goes quiet is kept as a late reply, in the frame log with its bytes and
// on the device, how late it came, instead of a bare "no reply".
TEST(Faults, ALateRtuReplyIsNamed) {
  Scene s;
  ASSERT_TRUE(s.start(Via::Pty, {"late:350"}));
  s.profile.timeout_ms = 300;
  s.profile.retries = 0;
  s.connect();
  ASSERT_TRUE(s.wait_device([](auto& d) { return d.status.kind == DeviceStatus::Kind::NoReply && d.status.late_reply_ms > 0; },
                            30s))
      << text_of(s.state().devices[0].last_error);
  const auto c = s.state();
  EXPECT_GE(c.devices[0].status.late_reply_ms, 300u);
  EXPECT_LT(c.devices[0].status.late_reply_ms, 460u) << "came while the line went quiet after the timeout";
  const auto late = std::find_if(c.frame_log.begin(), c.frame_log.end(), [](auto& e) { return e.late; });
  ASSERT_NE(late, c.frame_log.end());
  ASSERT_TRUE(late->reply);
  // The whole good reply to FC03 of ten registers: unit, function, 20 bytes, CRC.
  EXPECT_EQ(late->reply->size(), 25u);
  EXPECT_EQ((*late->reply)[0], 1);
  EXPECT_EQ((*late->reply)[1], 3);
  EXPECT_TRUE(late->request.empty());
  EXPECT_NE(late->outcome.failure.find("past the 300 ms timeout"), std::string::npos) << late->outcome.failure;
}

// A link lost after good reads: the device no longer shows answering, so its rows do not keep
// their fresh look while nothing is read.
TEST(Faults, ALostLinkLeavesNoDeviceAnswering) {
  Scene s;
  ASSERT_TRUE(s.start(Via::Tcp, {"ok", "close"}));
  s.profile.interval_ms = 100;
  s.connect();
  ASSERT_TRUE(s.wait_device(reads_store));
  ASSERT_TRUE(s.wait_status([](auto& st) { return st.kind == ConnectionStatus::Kind::Failed; }));
  auto c = s.state();
  EXPECT_NE(c.status.message.find("connection lost"), std::string::npos) << c.status.message;
  EXPECT_EQ(c.devices[0].status.kind, DeviceStatus::Kind::NoReply);
  EXPECT_EQ(c.devices[0].ok_count, 1u);
}

TEST(Faults, UnexpectedFunctionCodeIsCutOffPast520Bytes) {
  Scene s;
  ASSERT_TRUE(s.start(Via::RtuOverTcp, {"fc07", "silence"}));
  s.profile.interval_ms = 60000;
  s.connect();
  ASSERT_TRUE(s.wait_device([](auto& d) { return d.error_count > 0; }));
  auto c = s.state();
  ASSERT_TRUE(c.frame_log.front().reply.has_value());
  auto n = c.frame_log.front().reply->size();
  EXPECT_GT(n, 520u);
  // The peer sends 2002 bytes; the engine stops at the first read (512 bytes at most) past 520.
  EXPECT_LE(n, 520u + 512u);
}

TEST(Faults, BadCrcIsAMismatchAndTheNextRequestWaitsForTheQuietPeriod) {
  for (Via via : {Via::RtuOverTcp, Via::Pty}) {
    SCOPED_TRACE(mode_of(via));
    Scene s;
    ASSERT_TRUE(s.start(via, {"badcrc", "ok"}));
    s.profile.timeout_ms = 800;  // quiet period: 400 ms
    s.profile.interval_ms = 10;
    s.connect();
    ASSERT_TRUE(s.wait_device(reads_store));
    auto c = s.state();
    ASSERT_GE(c.frame_log.size(), 2u);
    const auto& bad = c.frame_log.front();
    ASSERT_EQ(bad.outcome.kind, ExchangeOutcome::Kind::CrcMismatch);
    EXPECT_NE(bad.outcome.computed, bad.outcome.received);
    EXPECT_EQ(bad.outcome.computed ^ 0xFF00, bad.outcome.received);  // the peer flipped the last byte
    // The status text was set by the failed block before the good poll cleared it.
    auto log = read_peer_log(s.log());
    std::vector<double> times;
    for (auto& r : log)
      if (!r.connect) times.push_back(r.t);
    ASSERT_GE(times.size(), 2u);
    EXPECT_GE(times[1] - times[0], 0.38) << "the next request came before the quiet period ended";
  }
}

TEST(Faults, CrcMismatchStatusText) {
  Scene s;
  ASSERT_TRUE(s.start(Via::RtuOverTcp, {"badcrc", "silence"}));
  s.profile.interval_ms = 60000;
  s.connect();
  ASSERT_TRUE(s.wait_device([](auto& d) { return d.error_count > 0; }));
  auto c = s.state();
  const auto& o = c.frame_log.front().outcome;
  EXPECT_EQ(text_of(c.devices[0].last_error),
            fmt::format("Read HR 0..9 (10): CRC mismatch (computed {:04X}, received {:04X})", o.computed, o.received));
}

// ---- silence, retries and the back-off ---------------------------------------------------

TEST(Faults, SilenceRetriesThenBacksOff) {
  Scene s;
  ASSERT_TRUE(s.start(Via::Tcp, {"silence"}));
  s.profile.timeout_ms = 300;
  s.profile.retries = 2;
  s.profile.interval_ms = 10;
  s.connect();
  ASSERT_TRUE(s.wait_device([](auto& d) { return d.status.kind == DeviceStatus::Kind::NoReply; }));
  auto c = s.state();
  ASSERT_EQ(c.frame_log.size(), 3u);
  for (auto& e : c.frame_log) EXPECT_EQ(e.outcome.kind, ExchangeOutcome::Kind::NoReply);
  EXPECT_EQ(text_of(c.devices[0].last_error), "no reply in 300 ms");
  EXPECT_EQ(c.devices[0].status.no_replies, 1u);
  auto backoff = static_cast<std::int64_t>(c.devices[0].status.backoff_until_us) -
                 static_cast<std::int64_t>(c.frame_log.back().done_us);
  EXPECT_GE(backoff, 990'000);
  EXPECT_LE(backoff, 1'050'000);
  // The peer sees the fourth request only after the back-off.
  ASSERT_TRUE(korv_test::wait_until([&] { return read_peer_log(s.log()).size() >= 5; }, 5s));
  auto log = read_peer_log(s.log());
  EXPECT_GE(log[4].t - log[3].t, 0.3 + 0.95);
}

// ---- a reply that never comes between fast polls -------------------------------------------
// A connection alone on its thread waits for most replies on the thread itself: the reply that
// never comes still ends at its deadline, a write sent meanwhile goes out when the read has
// ended, and a stop meanwhile ends the wait at once.

// The number of requests the peer has logged.
std::size_t requests_heard(const Scene& s) {
  auto log = read_peer_log(s.log());
  return static_cast<std::size_t>(std::count_if(log.begin(), log.end(), [](auto& r) { return !r.connect; }));
}

TEST(Faults, AReplyThatNeverComesBetweenFastPollsEndsAtItsDeadlineAndAWriteWaitsForIt) {
  Scene s;
  ASSERT_TRUE(s.start(Via::Tcp, {"ok*300", "silence", "ok"}));
  s.profile.timeout_ms = 400;
  s.profile.interval_ms = 0;
  s.profile.retries = 0;
  s.connect();
  ASSERT_TRUE(korv_test::wait_until([&] { return requests_heard(s) >= 301; }, 20s));
  s.probe.send(cmd::SendBlockWrites{"plc", 7, {BlockWrite{{42}, 3, 1}}});
  ASSERT_TRUE(s.probe.wait(
      [](const SharedModel& m) {
        auto* c = find_connection_state(m.connections, "plc");
        return c && !c->write_log.empty() && c->write_log[0].result.kind != WriteResult::Kind::Pending;
      },
      10s));
  auto c = s.state();
  auto silent = std::find_if(c.frame_log.begin(), c.frame_log.end(),
                             [](auto& e) { return e.outcome.kind == ExchangeOutcome::Kind::NoReply; });
  ASSERT_NE(silent, c.frame_log.end());
  EXPECT_GE(silent->done_us - silent->sent_us, 400'000u);
  EXPECT_LT(silent->done_us - silent->sent_us, 600'000u);
  EXPECT_EQ(std::count_if(c.frame_log.begin(), c.frame_log.end(),
                          [](auto& e) { return e.outcome.kind == ExchangeOutcome::Kind::NoReply; }),
            1);
  // The write went out after the silent read had ended, and was answered.
  auto log = read_peer_log(s.log());
  std::vector<LoggedRequest> requests;
  std::copy_if(log.begin(), log.end(), std::back_inserter(requests), [](auto& r) { return !r.connect; });
  ASSERT_GT(requests.size(), 301u);
  auto write = std::find_if(requests.begin(), requests.end(), [](auto& r) { return r.fc == 6 || r.fc == 16; });
  ASSERT_NE(write, requests.end());
  EXPECT_GE(write->t - requests[300].t, 0.39);
  EXPECT_EQ(c.write_log[0].result.kind, WriteResult::Kind::Ok) << c.write_log[0].result.text;
}

TEST(Faults, AStopWhileAReplyBetweenFastPollsNeverComesEndsTheThreadAtOnce) {
  korv::reset_threads_left_at_exit();
  Scene s;
  ASSERT_TRUE(s.start(Via::Tcp, {"ok*300", "silence"}));
  s.profile.timeout_ms = 30'000;
  s.profile.interval_ms = 0;
  s.connect();
  ASSERT_TRUE(korv_test::wait_until([&] { return requests_heard(s) >= 301; }, 20s));
  const auto t0 = std::chrono::steady_clock::now();
  s.probe.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
  EXPECT_FALSE(korv::threads_left_at_exit());
}

// ---- connecting ---------------------------------------------------------------------------

TEST(Faults, ListenerThatNeverAcceptsGivesNoAnswerIn3s) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  socklen_t len = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  // Fill the backlog so that the kernel drops further SYNs.
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(f);
  }
  std::this_thread::sleep_for(100ms);

  EngineProbe probe;
  auto p = tcp_profile("plc", port, {});
  p.timeout_ms = 10000;
  auto t0 = std::chrono::steady_clock::now();
  probe.send(cmd::UpsertConnection{p});
  ASSERT_TRUE(probe.wait(
      [](const SharedModel& m) {
        return !m.connections.empty() && m.connections[0].status.kind == ConnectionStatus::Kind::Failed;
      },
      8s));
  auto elapsed = std::chrono::steady_clock::now() - t0;
  EXPECT_EQ(probe.connection("plc")->status.message, fmt::format("127.0.0.1:{}: no answer in 3 s", port));
  EXPECT_GE(elapsed, 2900ms);
  EXPECT_LE(elapsed, 4500ms);
  for (int f : fillers) ::close(f);
  ::close(listener);
}

TEST(Faults, FirstTransactionIdAfterEachConnectIsOne) {
  Scene s;
  ASSERT_TRUE(s.start(Via::Tcp, {"ok*3", "close", "ok*3", "close", "ok"}));
  s.profile.interval_ms = 10;
  s.connect();
  ASSERT_TRUE(s.wait_status([](auto& st) { return st.kind == ConnectionStatus::Kind::Failed; }));
  EXPECT_EQ(s.state().status.message, "connection lost: connection closed by the other side");
  EXPECT_NE(s.state().lost_us, 0u) << "a link that was up is lost, not a first connect that failed";
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        auto log = read_peer_log(s.log());
        return std::count_if(log.begin(), log.end(), [](auto& r) { return r.connect; }) >= 3 && !log.back().connect;
      },
      15s));
  auto log = read_peer_log(s.log());
  int connects = 0;
  for (std::size_t i = 0; i + 1 < log.size(); ++i)
    if (log[i].connect) {
      ++connects;
      ASSERT_FALSE(log[i + 1].connect);
      EXPECT_EQ(log[i + 1].tid, 1) << "after connect " << connects;
      if (i + 2 < log.size() && !log[i + 2].connect) {
        EXPECT_EQ(log[i + 2].tid, 2) << "after connect " << connects;
      }
    }
  EXPECT_GE(connects, 3);
  EXPECT_EQ(s.state().status.kind, ConnectionStatus::Kind::Connected);
  EXPECT_EQ(s.state().lost_us, 0u) << "up again";
}

}  // namespace
