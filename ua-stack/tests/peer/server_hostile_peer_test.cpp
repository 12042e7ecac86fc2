// Hostile clients against this stack's server (ua_test_server on a loopback port), written for
// the test as raw sockets: a HEL with buffers below the minimum, clients that never say Hello,
// one connection more than the server holds, and a descriptor limit that makes accept fail;
// node-opcua's client is the well-behaved one that must still be served.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "korv_test/raw_peer.hpp"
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
  auto hello = greeted(server);
  ASSERT_TRUE(hello);
  auto served = run_suite(server, "read");
  EXPECT_TRUE(served.ok) << served.out;
  for (auto& c : silent) EXPECT_TRUE(c.closed_within(30s));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 9s);
  EXPECT_LT(took, 30s);
  EXPECT_FALSE(hello->closed_within(500ms)) << "a connection past its Hello is not timed out";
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

}  // namespace
