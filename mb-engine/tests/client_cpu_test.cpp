// A crowded serving thread is kept on the CPU its only client sends from, follows the client
// when it moves, and lets go of it when it is no longer crowded, when the client shares the
// thread, and when it has been kept a while, its crowding then judged anew.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "loopback_pair.hpp"
#include "sim/client_cpu.hpp"
#include "sim/cpu_crowding.hpp"

using mb::engine::ClientCpu;
using mb::engine::CpuCrowding;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

cpu_set_t affinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  ::sched_getaffinity(0, sizeof set, &set);
  return set;
}

std::vector<int> allowed_cpus() {
  const cpu_set_t set = affinity();
  std::vector<int> out;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &set)) out.push_back(c);
  return out;
}

bool pin_to(int cpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  return ::sched_setaffinity(0, sizeof one, &one) == 0;
}

// A loopback pair whose client can send from a given CPU.
struct Pair : LoopbackPair {
  // A request sent from `cpu` and taken in by the serving side.
  bool request_from(int cpu) {
    bool sent = false;
    std::thread([&] { sent = pin_to(cpu) && ::send(client, "x", 1, MSG_NOSIGNAL) == 1; }).join();
    char byte = 0;
    return sent && ::recv(served, &byte, 1, 0) == 1;
  }
};

// Judges the calling thread's crowding while two busy threads share its CPU, until it is found
// crowded; leaves the thread's CPUs as they were.
bool make_crowded(CpuCrowding& crowding) {
  const cpu_set_t was = affinity();
  if (!pin_to(::sched_getcpu())) return false;
  const cpu_set_t one = affinity();
  std::atomic<bool> done{false};
  std::vector<std::thread> busy;
  for (int i = 0; i < 2; ++i)
    busy.emplace_back([&] {
      ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
      while (!done.load(std::memory_order_relaxed)) {
      }
    });
  for (const auto until = Clock::now() + 2s; Clock::now() < until && !crowding.crowded(Clock::now());)
    crowding.judge(Clock::now());
  done = true;
  for (auto& t : busy) t.join();
  ::sched_setaffinity(0, sizeof was, &was);
  return crowding.crowded(Clock::now());
}

struct Case {
  const char* name;
  bool crowded;
  bool alone;
  bool kept;  // on the client's CPU
};

}  // namespace

TEST(ClientCpu, ACrowdedThreadAloneWithItsClientIsKeptOnTheClientsCpu) {
  const auto cpus = allowed_cpus();
  if (cpus.size() < 2) GTEST_SKIP() << "one CPU: no other to keep a thread on";
  const Case cases[] = {
      {"crowded, alone", true, true, true},
      {"crowded, beside another client", true, false, false},
      {"not crowded, alone", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::thread([&] {
      Pair pair;
      ASSERT_GE(pair.served, 0);
      CpuCrowding crowding;
      if (c.crowded) {
        ASSERT_TRUE(make_crowded(crowding));
      }
      const cpu_set_t was = affinity();
      // The client sends from a CPU other than the thread's own.
      const int here = ::sched_getcpu();
      const int there = cpus[0] == here ? cpus[1] : cpus[0];
      ASSERT_TRUE(pair.request_from(there));
      ClientCpu placement;
      placement.follow(pair.served, c.alone, crowding, Clock::now());
      const cpu_set_t now = affinity();
      if (c.kept) {
        EXPECT_EQ(placement.kept_on(), std::optional<int>(there));
        EXPECT_EQ(CPU_COUNT(&now), 1);
        EXPECT_TRUE(CPU_ISSET(there, &now));
        EXPECT_EQ(::sched_getcpu(), there);
      } else {
        EXPECT_EQ(placement.kept_on(), std::nullopt);
        EXPECT_TRUE(CPU_EQUAL(&now, &was));
      }
    }).join();
  }
}

TEST(ClientCpu, AKeptThreadFollowsItsClientAndLetsGoWhenNoLongerCrowdedOrAlone) {
  const auto cpus = allowed_cpus();
  if (cpus.size() < 2) GTEST_SKIP() << "one CPU: no other to keep a thread on";
  std::thread([&] {
    Pair pair;
    ASSERT_GE(pair.served, 0);
    CpuCrowding crowding;
    ASSERT_TRUE(make_crowded(crowding));
    const cpu_set_t was = affinity();
    ClientCpu placement;
    auto t = Clock::now();
    ASSERT_TRUE(pair.request_from(cpus[0]));
    placement.follow(pair.served, true, crowding, t);
    EXPECT_EQ(placement.kept_on(), std::optional<int>(cpus[0]));
    // The client moves: the thread follows once it looks again.
    ASSERT_TRUE(pair.request_from(cpus[1]));
    t += ClientCpu::looked_every;
    placement.follow(pair.served, true, crowding, t);
    EXPECT_EQ(placement.kept_on(), std::optional<int>(cpus[1]));
    EXPECT_EQ(::sched_getcpu(), cpus[1]);
    // Another client comes to the thread: it may run anywhere again.
    placement.follow(pair.served, false, crowding, t);
    EXPECT_EQ(placement.kept_on(), std::nullopt);
    cpu_set_t now = affinity();
    EXPECT_TRUE(CPU_EQUAL(&now, &was));
    // Alone again and still crowded: kept again, and let go once the thread is not crowded.
    placement.follow(pair.served, true, crowding, t);
    EXPECT_EQ(placement.kept_on(), std::optional<int>(cpus[1]));
    CpuCrowding quiet;
    placement.follow(pair.served, true, quiet, t);
    EXPECT_EQ(placement.kept_on(), std::nullopt);
    now = affinity();
    EXPECT_TRUE(CPU_EQUAL(&now, &was));
  }).join();
}

TEST(ClientCpu, AThreadKeptForItsSpellLetsGoAndHasItsCrowdingJudgedAnew) {
  const auto cpus = allowed_cpus();
  if (cpus.size() < 2) GTEST_SKIP() << "one CPU: no other to keep a thread on";
  std::thread([&] {
    Pair pair;
    ASSERT_GE(pair.served, 0);
    CpuCrowding crowding;
    ASSERT_TRUE(make_crowded(crowding));
    const cpu_set_t was = affinity();
    ClientCpu placement;
    ASSERT_TRUE(pair.request_from(cpus[1]));
    // Kept from half a verdict ago, so that the verdict still holds when the spell is over.
    const auto t = Clock::now() - CpuCrowding::crowded_for / 2;
    placement.follow(pair.served, true, crowding, t);
    ASSERT_EQ(placement.kept_on(), std::optional<int>(cpus[1]));
    const auto later = t + ClientCpu::held_for;
    ASSERT_TRUE(crowding.crowded(later));
    placement.follow(pair.served, true, crowding, later);
    EXPECT_EQ(placement.kept_on(), std::nullopt);
    EXPECT_FALSE(crowding.crowded(later));
    const cpu_set_t now = affinity();
    EXPECT_TRUE(CPU_EQUAL(&now, &was));
  }).join();
}
