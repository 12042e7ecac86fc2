// The connection dialog's TCP test against pymodbus, a closed port and a name that does not
// resolve, all on loopback.
#include <gtest/gtest.h>

#include "korv_test/mb_engine_probe.hpp"
#include "korv_test/ports.hpp"
#include "korv_test/temp_dir.hpp"
#include "views/recordings/recordings.hpp"

using mb::engine::probe::peers_dir;
using mb::engine::probe::start_peer;
using mb::ui::TcpTestResult;

namespace {

// The worker runs on the calling thread, so its result must be ready at the first poll. If it is
// not, the expectation fails and a default result is returned instead of reading an empty
// optional.
TcpTestResult run_test(const std::string& host, std::uint16_t port) {
  auto [sender, receiver] = mb::ui::OneShot<TcpTestResult>::make();
  mb::ui::test_tcp_connection_worker(mb::ui::TcpTestJob{std::move(sender), host, port});
  std::optional<TcpTestResult> result;
  EXPECT_EQ(receiver.poll(result), mb::ui::OneShot<TcpTestResult>::Receiver::State::Ready);
  return result.value_or(TcpTestResult{});
}

TEST(MbTcpTest, ConnectedRefusedAndUnresolved) {
  korv_test::TempDir peers("mb-tcp-test");
  // Port 0 lets the system pick a free port; the peer reports the real one through port().
  auto peer = start_peer({"/usr/bin/python3", peers_dir() + "/pm_server.py", "tcp", "127.0.0.1:0"}, peers.path(), "pm");
  ASSERT_TRUE(peer);
  const auto ok = run_test("127.0.0.1", static_cast<std::uint16_t>(peer->port()));
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.title, "Connected");
  EXPECT_TRUE(ok.detail.ends_with(" ms")) << ok.detail;

  const auto port = static_cast<std::uint16_t>(korv_test::free_port());
  const auto start = std::chrono::steady_clock::now();
  const auto refused = run_test("127.0.0.1", port);
  // A closed loopback port refuses at once, so a longer wait would mean that the test ran into a
  // timeout.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.title, "Could not connect to 127.0.0.1:" + std::to_string(port));
  EXPECT_FALSE(refused.detail.empty());

  // The .invalid ending is reserved and does not resolve, so this case does not depend on the
  // network.
  const auto unresolved = run_test("no-such-host.invalid", 502);
  EXPECT_FALSE(unresolved.ok);
  EXPECT_EQ(unresolved.title, "Could not resolve no-such-host.invalid");
  EXPECT_FALSE(unresolved.detail.empty());
}

}  // namespace
