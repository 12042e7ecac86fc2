// The simulator's serving threads ask the scheduler for the shortest slice, so that each
// request they are woken for is served at once on a machine whose CPUs are all busy, and keep
// the nice value of the thread that started them.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

#include "sim/serve_threads.hpp"
#include "sim/thread_slice.hpp"

using mb::engine::ServeThreads;
using namespace std::chrono_literals;

namespace {

struct Seen {
  std::chrono::microseconds slice{-1};
  int nice = -100;
};

// Whether this kernel keeps a slice a thread asks for (one it ignores leaves nothing to check).
bool kernel_keeps_slices() {
  std::promise<bool> kept;
  std::thread([&] {
    auto asked = mb::engine::ask_thread_slice(mb::engine::shortest_slice);
    auto slice = mb::engine::thread_slice();
    kept.set_value(asked && slice && *slice == mb::engine::shortest_slice);
  }).join();
  return kept.get_future().get();
}

}  // namespace

TEST(ServeThreads, AServingThreadAsksForTheShortestSliceAndKeepsItsNiceValue) {
  if (!kernel_keeps_slices()) GTEST_SKIP() << "this kernel keeps no slice a thread asks for";
  std::promise<Seen> seen;
  // Started from a thread made nicer, whose nice value the serving thread inherits.
  std::thread([&] {
    ASSERT_EQ(::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5), 0);
    ServeThreads threads(1);
    auto seat = threads.place();
    ASSERT_TRUE(seat);
    asio::post(seat->io(), [&] {
      Seen s;
      s.slice = mb::engine::thread_slice().value_or(std::chrono::microseconds{-1});
      s.nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
      seen.set_value(s);
    });
    auto got = seen.get_future();
    ASSERT_EQ(got.wait_for(10s), std::future_status::ready);
    const Seen s = got.get();
    EXPECT_EQ(s.slice, mb::engine::shortest_slice);
    EXPECT_EQ(s.nice, 5);
  }).join();
}
