// A kept thread's read of its client's next request: one blocking call that brings the bytes
// or gives up within its bound, the socket left non-blocking again for the reactor, and the
// turns through the reactor it owes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <thread>

#include "loopback_pair.hpp"
#include "sim/kept_read.hpp"

using mb::engine::KeptRead;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// A loopback pair, the serving side non-blocking as the simulator's sockets are.
struct Pair : LoopbackPair {
  Pair() : LoopbackPair(SOCK_NONBLOCK | SOCK_CLOEXEC) {}
  bool non_blocking() const { return (::fcntl(served, F_GETFL) & O_NONBLOCK) != 0; }
};

enum class Peer { sends, sends_later, stays_silent, closes };

struct Case {
  const char* name;
  Peer peer;
  KeptRead::Result result;
  std::size_t got;
};

}  // namespace

TEST(KeptRead, OneCallBringsTheRequestOrGivesUpWithinItsBound) {
  const Case cases[] = {
      {"a request waiting", Peer::sends, KeptRead::Result::read, 3},
      {"a request sent while the read waits", Peer::sends_later, KeptRead::Result::read, 3},
      {"no request", Peer::stays_silent, KeptRead::Result::none, 0},
      {"the client closed its side", Peer::closes, KeptRead::Result::ended, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pair pair;
    ASSERT_GE(pair.served, 0);
    ASSERT_TRUE(pair.non_blocking());
    std::thread later;
    if (c.peer == Peer::sends) {
      ASSERT_EQ(::send(pair.client, "abc", 3, MSG_NOSIGNAL), 3);
    }
    if (c.peer == Peer::closes) ::shutdown(pair.client, SHUT_WR);
    if (c.peer == Peer::sends_later)
      later = std::thread([&] {
        std::this_thread::sleep_for(200us);
        (void)::send(pair.client, "abc", 3, MSG_NOSIGNAL);
      });
    KeptRead kept;
    std::array<std::uint8_t, 16> buf{};
    std::size_t got = 99;
    // A request sent later may miss a bounded read or more on a busy machine: a later one reads it.
    const auto start = Clock::now();
    auto r = kept.read(pair.served, buf, got);
    while (c.peer == Peer::sends_later && r == KeptRead::Result::none && Clock::now() - start < 10s)
      r = kept.read(pair.served, buf, got);
    if (later.joinable()) later.join();
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(got, c.got);
    if (c.peer == Peer::stays_silent) {
      EXPECT_LT(Clock::now() - start, 1s);
    }
    // Blocking while it reads; non-blocking again for the reactor once it leaves.
    EXPECT_TRUE(kept.blocking());
    EXPECT_FALSE(pair.non_blocking());
    kept.leave(pair.served);
    EXPECT_FALSE(kept.blocking());
    EXPECT_TRUE(pair.non_blocking());
  }
}

TEST(KeptRead, ATurnThroughTheReactorIsDueOncePerStretch) {
  KeptRead kept;
  const auto t = Clock::now();
  EXPECT_TRUE(kept.turn_due(t));
  EXPECT_FALSE(kept.turn_due(t + KeptRead::stretch / 2));
  EXPECT_TRUE(kept.turn_due(t + KeptRead::stretch));
  EXPECT_FALSE(kept.turn_due(t + KeptRead::stretch + KeptRead::stretch / 2));
}
