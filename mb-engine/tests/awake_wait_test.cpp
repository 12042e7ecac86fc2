// Waiting awake for a client's next request: a serving thread kept from its CPU stops waiting
// awake, whether or not its waits found the requests, and so does the next client it serves.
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

namespace {

// Reads through `awake` as the serving loop does for as long as `busy_threads` share the
// calling thread's CPU with it, each wait in vain followed by a read through the reactor.
void wait_beside_busy_threads(AwakeWait& awake, int fd, int busy_threads, std::chrono::milliseconds span) {
  cpu_set_t was;
  ASSERT_EQ(::sched_getaffinity(0, sizeof was, &was), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(::sched_getcpu(), &one);
  ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
  std::atomic<bool> done{false};
  std::vector<std::thread> busy;
  for (int i = 0; i < busy_threads; ++i)
    busy.emplace_back([&] {
      ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
      while (!done.load(std::memory_order_relaxed)) {
      }
    });
  std::array<std::uint8_t, 16> buf{};
  std::size_t got = 0;
  const auto stopped = [] { return false; };
  for (const auto until = std::chrono::steady_clock::now() + span; std::chrono::steady_clock::now() < until;)
    if (awake.wait(fd, buf, got, stopped) != AwakeWait::Result::read) awake.through_reactor();
  done = true;
  for (auto& t : busy) t.join();
  ::sched_setaffinity(0, sizeof was, &was);
}

// The waits of 100 tries that read the byte waiting on `fd` awake.
int awake_reads_of_a_request(AwakeWait& awake, int fds[2]) {
  if (::send(fds[1], "x", 1, MSG_NOSIGNAL) != 1) return -1;
  std::array<std::uint8_t, 16> buf{};
  std::size_t got = 0;
  const auto stopped = [] { return false; };
  int reads = 0;
  for (int i = 0; i < 100; ++i)
    if (awake.wait(fds[0], buf, got, stopped) == AwakeWait::Result::read) ++reads;
  return reads;
}

}  // namespace

// The waiting thread shares its CPU with two busy ones while each of its waits is in vain and
// is followed by a read through the reactor, as the serving loop does; once a request is
// there, the thread leaves it to the reactor instead of waiting for it awake.
TEST(AwakeWait, AThreadKeptFromItsCpuLeavesTheNextRequestToTheReactor) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  AwakeWait awake;
  wait_beside_busy_threads(awake, fds[0], 2, 100ms);
  EXPECT_EQ(awake_reads_of_a_request(awake, fds), 0);
  ::close(fds[0]);
  ::close(fds[1]);
}

// The verdict is the thread's: a client the thread serves next, over a connection of its own,
// is not waited for awake either, however new its connection.
TEST(AwakeWait, TheNextClientOfAThreadKeptFromItsCpuIsLeftToTheReactorToo) {
  int first[2], next[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, first), 0);
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, next), 0);
  std::thread([&] {
    {
      AwakeWait awake;
      wait_beside_busy_threads(awake, first[0], 2, 100ms);
    }
    AwakeWait fresh;
    EXPECT_EQ(awake_reads_of_a_request(fresh, next), 0);
  }).join();
  for (int fd : {first[0], first[1], next[0], next[1]}) ::close(fd);
}
