// Waiting awake for a client's next request: a serving thread kept from its CPU stops waiting
// awake, whether or not its waits found the requests.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "sim/awake_wait.hpp"

using mb::engine::AwakeWait;
using namespace std::chrono_literals;

// The waiting thread shares its CPU with two busy ones while each of its waits is in vain and
// is followed by a read through the reactor, as the serving loop does; once a request is
// there, the thread leaves it to the reactor instead of waiting for it awake.
TEST(AwakeWait, AThreadKeptFromItsCpuLeavesTheNextRequestToTheReactor) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  cpu_set_t was;
  ASSERT_EQ(::sched_getaffinity(0, sizeof was, &was), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(::sched_getcpu(), &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  std::atomic<bool> done{false};
  std::vector<std::thread> busy;
  for (int i = 0; i < 2; ++i)
    busy.emplace_back([&] {
      ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
      while (!done.load(std::memory_order_relaxed)) {
      }
    });
  AwakeWait awake;
  std::array<std::uint8_t, 16> buf{};
  std::size_t got = 0;
  const auto stopped = [] { return false; };
  for (const auto until = std::chrono::steady_clock::now() + 100ms; std::chrono::steady_clock::now() < until;)
    if (awake.wait(fds[0], buf, got, stopped) != AwakeWait::Result::read) awake.through_reactor();
  done = true;
  for (auto& t : busy) t.join();
  ::sched_setaffinity(0, sizeof was, &was);

  ASSERT_EQ(::send(fds[1], "x", 1, MSG_NOSIGNAL), 1);
  int awake_reads = 0;
  for (int i = 0; i < 100; ++i)
    if (awake.wait(fds[0], buf, got, stopped) == AwakeWait::Result::read) ++awake_reads;
  EXPECT_EQ(awake_reads, 0);
  ::close(fds[0]);
  ::close(fds[1]);
}
