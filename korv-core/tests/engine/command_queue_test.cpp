#include <korv/engine/command_queue.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine_loop.hpp"

namespace {

using korv_test::Note;
using korv_test::TestCommand;

TEST(CommandQueue, KeepsOrderAndDropsEverythingAfterTheEnd) {
  korv::CommandQueue<int> queue;
  int wakes = 0;
  queue.set_wake([&] { ++wakes; });
  queue.send(1);
  queue.send(2);
  EXPECT_EQ(wakes, 2);
  EXPECT_EQ(queue.try_take(), 1);
  queue.send(3);
  queue.close();
  EXPECT_TRUE(queue.closed());
  // What was still queued at the end is dropped, and so is every later send, without a wake.
  EXPECT_EQ(queue.try_take(), std::nullopt);
  queue.send(4);
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_EQ(queue.try_take(), std::nullopt);
  EXPECT_EQ(wakes, 3);
}

TEST(CommandQueue, SendsBeforeTheEngineWaitsAreKept) {
  // A command sent before the engine installed its wake-up is taken at its first look.
  korv::CommandQueue<int> queue;
  queue.send(7);
  queue.set_wake([] {});
  EXPECT_EQ(queue.try_take(), 7);
}

TEST(CommandQueue, FourSendingThreadsEachArriveInTheirOrder) {
  constexpr int threads = 4;
  constexpr int per_thread = 10000;
  std::mutex mutex;
  std::vector<std::vector<int>> arrived(threads);
  std::atomic<int> total{0};
  auto handle = korv_test::start_test_engine("korv-queue-test", [&](const Note& n) {
    {
      std::lock_guard lock(mutex);
      arrived[static_cast<std::size_t>(n.thread)].push_back(n.sequence);
    }
    total.fetch_add(1);
  });
  ASSERT_TRUE(handle.has_value());
  std::vector<std::thread> senders;
  for (int t = 0; t < threads; ++t)
    senders.emplace_back([&, t] {
      for (int i = 0; i < per_thread; ++i) handle->send(Note{t, i});
    });
  for (auto& s : senders) s.join();
  // The engine sleeps in its io_context between bursts; every send must have woken it.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (total.load() < threads * per_thread && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(handle->stop());
  ASSERT_EQ(total.load(), threads * per_thread);
  for (int t = 0; t < threads; ++t) {
    const auto& seq = arrived[static_cast<std::size_t>(t)];
    ASSERT_EQ(seq.size(), static_cast<std::size_t>(per_thread)) << "thread " << t;
    for (int i = 0; i < per_thread; ++i) ASSERT_EQ(seq[static_cast<std::size_t>(i)], i) << "thread " << t;
  }
}

}  // namespace
