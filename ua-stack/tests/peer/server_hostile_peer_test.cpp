// Hostile clients against this stack's server (ua_test_server on a loopback port), written for
// the test as raw sockets: a HEL with buffers below the minimum, clients that never say Hello,
// one connection more than the server holds, a descriptor limit that makes accept fail, and a
// client that sends requests but never reads the answers; node-opcua's client is the
// well-behaved one that must still be served, also after 100 of its kind vanished with their
// sessions open.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "korv_test/raw_peer.hpp"
#include "korv_test/ua_flood_client.hpp"
#include "peer/server_suite.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::RawPeer;
using namespace ua_server_suite;

constexpr int first_port = 48701;
constexpr std::uint32_t bad_communication_error = 0x80050000;
constexpr std::uint32_t bad_tcp_not_enough_resources = 0x80810000;

// A connection that said Hello and got its ACK.
std::optional<RawPeer> greeted(const TestServer& server) {
  RawPeer c(server.port());
  if (!c.ok() || !c.send_hello(65535, 65535, server.url())) return std::nullopt;
  auto m = c.read_message(10s);
  if (!m || m->type != "ACK") return std::nullopt;
  return c;
}

// An OpenSecureChannel request (Issue, None) asking for `lifetime_ms`, sent as one chunk.
bool send_open(RawPeer& peer, std::uint32_t lifetime_ms) {
  std::vector<std::uint8_t> m = {'O', 'P', 'N', 'F', 0, 0, 0, 0};
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto text = [&](std::string_view t) {
    u32(static_cast<std::uint32_t>(t.size()));
    m.insert(m.end(), t.begin(), t.end());
  };
  u32(0);  // the channel id
  text("http://opcfoundation.org/UA/SecurityPolicy#None");
  u32(0xFFFFFFFF);  // no sender certificate
  u32(0xFFFFFFFF);  // no receiver thumbprint
  u32(1);           // the sequence number
  u32(1);           // the request id
  m.insert(m.end(), {0x01, 0x00, 0xBE, 0x01});  // OpenSecureChannelRequest, binary
  m.insert(m.end(), {0x00, 0x00});              // the request header: no authentication token,
  for (int i = 0; i < 8; ++i) m.push_back(0);   // no timestamp,
  u32(1);                                       // a request handle,
  u32(0);                                       // no diagnostics,
  u32(0xFFFFFFFF);                              // no audit entry,
  u32(10000);                                   // a timeout hint,
  m.insert(m.end(), {0x00, 0x00, 0x00});        // no additional header
  u32(0);           // the client's protocol version
  u32(0);           // Issue
  u32(1);           // None
  u32(0xFFFFFFFF);  // no client nonce
  u32(lifetime_ms);
  const auto size = static_cast<std::uint32_t>(m.size());
  for (int i = 0; i < 4; ++i) m[4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  return peer.send_bytes(m);
}

// The revised lifetime of an OpenSecureChannel response under None: after the asymmetric
// security header (policy URI, no certificate, no thumbprint) and the sequence header, at byte 48
// of the body.
std::optional<std::uint32_t> revised_lifetime(const RawPeer::Message& m) {
  if (m.type != "OPN" || m.bytes.size() < 16) return std::nullopt;
  const std::size_t body = 12 + 4 + m.u32(12) + 4 + 4 + 8;
  if (body + 52 > m.bytes.size()) return std::nullopt;
  return m.u32(body + 48);
}

// A connection with an open channel: HEL, ACK, OPN and its answer (its revised lifetime goes to
// `granted` when given).
std::optional<RawPeer> opened(const TestServer& server, std::uint32_t lifetime_ms,
                              std::optional<std::uint32_t>* granted = nullptr) {
  auto c = greeted(server);
  if (!c || !send_open(*c, lifetime_ms)) return std::nullopt;
  auto m = c->read_message(10s);
  if (!m || m->type != "OPN") return std::nullopt;
  if (granted) *granted = revised_lifetime(*m);
  return c;
}

TEST(ServerHostilePeer, AHelloWithABufferBelowTheMinimumIsAnsweredWithAnError) {
  TestServer server({}, first_port);
  ASSERT_NE(server.port(), 0) << server.log();
  struct Case {
    std::uint32_t receive, send;
    const char* reason;  // none: an ACK
  };
  const Case cases[] = {
      {1024, 65535, "receive buffer 1024 is below 8192"}, {8191, 65535, "receive buffer 8191 is below 8192"},
      {0, 65535, "receive buffer 0 is below 8192"},       {65535, 100, "send buffer 100 is below 8192"},
      {8192, 8192, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.receive) + "/" + std::to_string(c.send));
    RawPeer client(server.port());
    ASSERT_TRUE(client.ok());
    ASSERT_TRUE(client.send_hello(c.receive, c.send, server.url()));
    auto m = client.read_message(10s);
    ASSERT_TRUE(m) << (client.timed_out() ? "no answer" : "closed without an answer");
    if (!c.reason) {
      EXPECT_EQ(m->type, "ACK");
      continue;
    }
    EXPECT_EQ(m->type, "ERR");
    EXPECT_EQ(m->error_status(), bad_communication_error);
    EXPECT_EQ(m->error_reason(), c.reason);
    EXPECT_TRUE(client.closed_within(10s));
  }
  EXPECT_TRUE(server.running());
}

// Connections that never say Hello are closed after ten seconds, not before; one that did
// stays; the server serves a real client meanwhile.
TEST(ServerHostilePeer, ConnectionsThatNeverSayHelloAreClosedAfterTenSeconds) {
  TestServer server({}, first_port);
  ASSERT_NE(server.port(), 0) << server.log();
  const auto start = std::chrono::steady_clock::now();
  std::vector<RawPeer> silent;
  for (int i = 0; i < 20; ++i) {
    silent.emplace_back(server.port());
    ASSERT_TRUE(silent.back().ok());
  }
  auto hello = opened(server, 600'000);
  ASSERT_TRUE(hello);
  auto served = run_suite(server, "read");
  EXPECT_TRUE(served.ok) << served.out;
  for (auto& c : silent) EXPECT_TRUE(c.closed_within(30s));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 9s);
  EXPECT_LT(took, 30s);
  EXPECT_FALSE(hello->closed_within(500ms)) << "a channel opened for ten minutes is not timed out";
}

// Clients that stall after their HEL, or after HEL and OPN, each are closed once its limit
// passes (no OPN within the Hello timeout after the ACK, no message within the token's lifetime
// and a quarter) while a well-behaved client is served. Two rounds of 200 fit in the server's
// 256 places only when the first round's were given back.
TEST(ServerHostilePeer, ChannelsThatStallAfterHelloOrOpenAreClosedAndTheirPlacesFreed) {
  korv_test::raise_descriptor_limit();
  TestServer server({"--hello-timeout", "3000", "--token-lifetime-max", "4000"}, first_port);
  ASSERT_NE(server.port(), 0) << server.log();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<RawPeer> stalled;
    for (int i = 0; i < 200; ++i) {
      auto c = i % 2 ? opened(server, 600'000) : greeted(server);
      ASSERT_TRUE(c) << "connection " << i;
      stalled.push_back(std::move(*c));
    }
    auto served = run_suite(server, "read");
    EXPECT_TRUE(served.ok) << served.out;
    for (std::size_t i = 0; i < stalled.size(); ++i)
      EXPECT_TRUE(stalled[i].closed_within(20s)) << "connection " << i << (i % 2 ? " after OPN" : " after HEL");
  }
  EXPECT_TRUE(server.running());
}

// The server holds 256 connections; the next is refused with Bad_TcpNotEnoughResources and
// closed, and once one goes, a new one is taken again.
TEST(ServerHostilePeer, TheConnectionPastTheLimitIsRefused) {
  korv_test::raise_descriptor_limit();
  TestServer server({}, first_port);
  ASSERT_NE(server.port(), 0) << server.log();
  std::vector<RawPeer> held;
  for (int i = 0; i < 256; ++i) {
    auto c = greeted(server);
    ASSERT_TRUE(c) << "connection " << i;
    held.push_back(std::move(*c));
  }
  RawPeer refused(server.port());
  ASSERT_TRUE(refused.ok());
  ASSERT_TRUE(refused.send_hello(65535, 65535, server.url()));
  auto m = refused.read_message(10s);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->type, "ERR");
  EXPECT_EQ(m->error_status(), bad_tcp_not_enough_resources);
  EXPECT_EQ(m->error_reason(), "the server holds 256 connections already");
  EXPECT_TRUE(refused.closed_within(10s));

  held.pop_back();
  EXPECT_TRUE(korv_test::wait_until([&] { return greeted(server).has_value(); }, 20s));
  held.clear();
  auto served = run_suite(server, "read");
  EXPECT_TRUE(served.ok) << served.out;
}

// A token lives at most an hour whatever the client asks, 0 included. 256 channels opened for
// the longest lifetime and then silent do not keep a new client out: the server closes the
// oldest of them to make room, node-opcua is served, and the newest is left alone.
TEST(ServerHostilePeer, SilentChannelsWithoutSessionsGiveWayToANewClient) {
  korv_test::raise_descriptor_limit();
  TestServer server({}, first_port);
  ASSERT_NE(server.port(), 0) << server.log();
  struct Case {
    std::uint32_t asked, granted;
  };
  const Case cases[] = {{0xFFFFFFFF, 3'600'000}, {0, 3'600'000}, {3'600'001, 3'600'000}, {600'000, 600'000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.asked));
    std::optional<std::uint32_t> granted;
    auto peer = opened(server, c.asked, &granted);
    ASSERT_TRUE(peer);
    EXPECT_EQ(granted, c.granted);
  }
  // The four above are closed; these take every place.
  std::vector<RawPeer> held;
  for (int i = 0; i < 256; ++i) {
    auto c = opened(server, 0xFFFFFFFF);
    ASSERT_TRUE(c) << "connection " << i;
    held.push_back(std::move(*c));
  }
  auto served = run_suite(server, "read");
  EXPECT_TRUE(served.ok) << served.out << server.log();
  EXPECT_TRUE(held.front().closed_within(10s)) << "the oldest channel without a session makes room";
  EXPECT_FALSE(held.back().closed_within(500ms)) << "the newest is not closed";
  EXPECT_TRUE(server.running()) << server.log();
}

// tests/peers/ua-session-flood.mjs running one of its suites against the server.
SuiteRun run_session_flood(const TestServer& server, const std::string& suite) {
  auto r = korv_test::run_capture({korv_test::node_program(), std::string(KORVEL_SOURCE_DIR) + "/tests/peers/ua-session-flood.mjs",
                                   server.url(), suite},
                                  {}, 240s);
  SuiteRun out;
  out.out = r.out + r.err;
  out.ok = r.status.exited && r.status.code == 0 && r.out.find(" passed, 0 failed") != std::string::npos;
  return out;
}

// 100 clients that activate sessions asking for an hour and vanish without CloseSession fill the
// session table: the next client is served at once, a session whose connection is gone giving
// way. Sessions on live channels are never closed for a newcomer, who is refused instead.
TEST(ServerHostilePeer, SessionsWhoseClientsVanishedGiveWayToANewClient) {
  TestServer server({}, first_port);
  ASSERT_NE(server.port(), 0) << server.log();
  const auto flood = run_session_flood(server, "vanish");
  ASSERT_TRUE(flood.ok) << flood.out << server.log();
  const auto served = run_suite(server, "read");
  EXPECT_TRUE(served.ok) << served.out << server.log();
  const auto held = run_session_flood(server, "held");
  EXPECT_TRUE(held.ok) << held.out << server.log();
  EXPECT_TRUE(server.running()) << server.log();
}

// At a limit of 64 descriptors, 100 held connections make accept fail: the server does not
// end, the channels it has keep working, and once the connections go it takes clients again.
TEST(ServerHostilePeer, AFailingAcceptPausesAndTheServerGoesOn) {
  if (korv_test::run_capture({"sh", "-c", "command -v prlimit"}).status.code != 0) GTEST_SKIP() << "prlimit is missing";
  korv_test::raise_descriptor_limit();
#if defined(__SANITIZE_ADDRESS__)
  // UBSan checks a dynamic type by probing memory through a pipe, which a server out of
  // descriptors cannot make, so the sanitized server stops on a false invalid-vptr report.
  GTEST_SKIP() << "a sanitized server cannot run at its descriptor limit";
#endif
  TestServer server({}, first_port, {"prlimit", "--nofile=64:64", "--"});
  ASSERT_NE(server.port(), 0) << server.log();
  auto first = greeted(server);
  ASSERT_TRUE(first);
  std::vector<RawPeer> held;
  for (int i = 0; i < 100; ++i) {
    held.emplace_back(server.port());
    ASSERT_TRUE(held.back().ok());
    held.back().send_hello(65535, 65535, server.url());
  }
  // Some got no ACK: the server ran out of descriptors.
  std::size_t unanswered = 0;
  for (auto& c : held) {
    auto m = c.read_message(300ms);
    if (!m) ++unanswered;
  }
  EXPECT_GT(unanswered, 0u);
  EXPECT_TRUE(server.running()) << server.log();
  // The channel opened before is still read: a message of an unknown type on it is answered
  // (with ERR, or by the close), not left unread.
  ASSERT_TRUE(first->send_bytes({'X', 'Y', 'Z', 'F', 8, 0, 0, 0}));
  auto answer = first->read_message(10s);
  EXPECT_TRUE(answer || !first->timed_out()) << "the old channel is still served";

  held.clear();
  const auto released = std::chrono::steady_clock::now();
  EXPECT_TRUE(korv_test::wait_until([&] { return greeted(server).has_value(); }, 5s));
  EXPECT_LT(std::chrono::steady_clock::now() - released, 5s);
  auto served = run_suite(server, "read");
  EXPECT_TRUE(served.ok) << served.out << server.log();
  EXPECT_TRUE(server.running()) << server.log();
}

// A client that floods GetEndpoints and never reads: the server stops reading it once the
// answers it holds pass the connection's bound, so its memory stays within 64 MiB of where it
// began, while node-opcua is served on another connection; after the request timeout (10 s)
// the server gives up on it with ERR Bad_TcpNotEnoughResources, which the client finds behind
// the answers when it reads at last, followed by the end of the stream.
TEST(ServerHostilePeer, AClientThatNeverReadsIsHeldWithinItsBoundAndClosed) {
  korv_test::limit_sanitizer_quarantine();
  korv_test::TempDir dir("ua-flood");
  const auto log = dir / "server.log";
  TestServer server({"--log", log.string()}, first_port);
  ASSERT_NE(server.port(), 0) << server.log();
  const std::string gave_up = "a client that does not read its responses is disconnected";

  auto run = korv_test::run_never_reading_client(
      server.port(), server.url(), server.pid(), 10s,
      [&] { return read_text(log).find(gave_up) != std::string::npos; }, 60s,
      [&] {
        auto r = run_suite(server, "read");
        return r.ok ? std::string() : r.out;
      });
  EXPECT_EQ(korv_test::held_and_closed_faults(run), "") << read_text(log);
  EXPECT_TRUE(server.running()) << server.log();
}

// The answers a connection may hold unsent are one whole message of the client's size (the
// negotiated send buffer times its MaxChunkCount), at most 16 MiB, and 16 MiB where it sets no
// chunk limit; clients of each kind flood at once and each is given up on with its own figure.
TEST(ServerHostilePeer, TheUnsentBoundIsOneMessageOfTheClientsSize) {
  korv_test::TempDir dir("ua-flood-bounds");
  const auto log = dir / "server.log";
  TestServer server({"--log", log.string()}, first_port);
  ASSERT_NE(server.port(), 0) << server.log();
  struct Case {
    std::uint32_t receive_buffer, max_chunk_count;
    std::size_t allowed;
  };
  const Case cases[] = {
      {65535, 0, 16'777'216},    {65535, 4, 262'140},        {16384, 8, 131'072},
      {65535, 1024, 16'777'216}, {32768, 64, 2'097'152},
  };
  auto given_up = [&] {
    const std::string text = read_text(log);
    std::size_t n = 0;
    for (auto at = text.find("does not read its responses"); at != std::string::npos;
         at = text.find("does not read its responses", at + 1))
      ++n;
    return n;
  };
  std::vector<korv_test::UaFloodClient::Drained> drained(std::size(cases));
  std::vector<std::string> opened(std::size(cases));
  std::vector<std::thread> clients;
  for (std::size_t i = 0; i < std::size(cases); ++i)
    clients.emplace_back([&, i] {
      korv_test::UaFloodClient client(server.port(), server.url());
      opened[i] = client.open(cases[i].receive_buffer, cases[i].max_chunk_count);
      if (!opened[i].empty()) return;
      const auto start = std::chrono::steady_clock::now();
      client.flood([&] {
        const auto now = std::chrono::steady_clock::now();
        return now - start < 10s || (given_up() < std::size(cases) && now - start < 60s);
      });
      drained[i] = client.drain(60s);
    });
  for (auto& t : clients) t.join();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(std::to_string(c.receive_buffer) + " x " + std::to_string(c.max_chunk_count));
    ASSERT_EQ(opened[i], "");
    EXPECT_EQ(drained[i].last_type, "ERR");
    EXPECT_EQ(drained[i].error_status, bad_tcp_not_enough_resources);
    EXPECT_NE(drained[i].error_reason.find(" bytes unsent, " + std::to_string(c.allowed) + " allowed)"), std::string::npos)
        << drained[i].error_reason;
    EXPECT_TRUE(drained[i].closed);
  }
  EXPECT_TRUE(server.running()) << server.log();
}

// A client that floods but reads its answers more slowly than it asks for them (64 KiB every
// 100 ms) keeps the server over its bound most of the time, yet room comes again and again: it
// is served at its own pace past the request timeout and not disconnected.
TEST(ServerHostilePeer, AClientThatReadsSlowlyIsNotDisconnected) {
  korv_test::TempDir dir("ua-slow-reader");
  const auto log = dir / "server.log";
  TestServer server({"--log", log.string()}, first_port);
  ASSERT_NE(server.port(), 0) << server.log();
  korv_test::UaFloodClient client(server.port(), server.url());
  ASSERT_EQ(client.open(65535, 1), "");  // a bound of one 65,535-byte chunk
  const auto start = std::chrono::steady_clock::now();
  std::size_t last = 0, dry_ticks = 0;
  client.flood([&] {
    const auto& seen = client.read_some(65536);
    dry_ticks = seen.messages == last ? dry_ticks + 1 : 0;
    last = seen.messages;
    return std::chrono::steady_clock::now() - start < 15s && dry_ticks < 100 && !seen.closed && !seen.reset;
  });
  const auto& seen = client.read_some(0);
  EXPECT_GT(seen.messages, 50u);
  EXPECT_LT(dry_ticks, 100u) << "no answer for 10 s";
  EXPECT_NE(seen.last_type, "ERR") << seen.error_reason;
  EXPECT_FALSE(seen.closed || seen.reset);
  EXPECT_EQ(read_text(log).find("does not read its responses"), std::string::npos) << read_text(log);
  EXPECT_EQ(client.drain(2s).closed, false);
}

}  // namespace
