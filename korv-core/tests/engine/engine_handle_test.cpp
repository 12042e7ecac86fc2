#include <korv/engine/engine_handle.hpp>
#include <korv/exit_wait.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine_loop.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::Note;
using korv_test::TestCommand;

TEST(EngineHandle, StopFinishesWhatWasSentJoinsAndASecondStopIsHarmless) {
  std::vector<int> seen;  // the engine thread writes, the test reads after the join
  auto handle = korv_test::start_test_engine("korv-handle-test", [&](const Note& n) { seen.push_back(n.sequence); });
  ASSERT_TRUE(handle.has_value());
  EXPECT_TRUE(handle->running());
  for (int i = 0; i < 100; ++i) handle->send(Note{0, i});
  auto begun = std::chrono::steady_clock::now();
  EXPECT_TRUE(handle->stop());
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 2s);
  EXPECT_FALSE(handle->running());
  // The shutdown came behind the hundred commands: all of them were handled before the end.
  ASSERT_EQ(seen.size(), 100u);
  EXPECT_EQ(seen.back(), 99);
  // A second stop and a send after the end do nothing.
  EXPECT_TRUE(handle->stop());
  handle->send(Note{0, 100});
  EXPECT_EQ(seen.size(), 100u);
  // An empty handle stops as well.
  korv::EngineHandle<TestCommand> empty;
  EXPECT_TRUE(empty.stop());
}

TEST(EngineHandle, TheDestructorAndAMoveStopTheEngine) {
  std::atomic<int> ended{0};
  auto count_end = [&] { ended.fetch_add(1); };
  {
    auto first = korv_test::start_test_engine("korv-handle-a", [](const Note&) {}, count_end);
    auto second = korv_test::start_test_engine("korv-handle-b", [](const Note&) {}, count_end);
    ASSERT_TRUE(first && second);
    first->send(Note{});
    // Assigning over a running handle stops and joins the engine it held first.
    *first = std::move(*second);
    EXPECT_EQ(ended.load(), 1);
    EXPECT_TRUE(first->running());
    EXPECT_FALSE(second->running());
  }
  // The destructor stopped the second engine; the moved-from handle had nothing to stop.
  EXPECT_EQ(ended.load(), 2);
  EXPECT_FALSE(korv::threads_left_at_exit());
}

TEST(EngineHandle, StopIsBoundedWhenTheEngineDoesNotEnd) {
  // A body that never reads its queue: stop waits for the limit, then leaves it running.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto queue = std::make_shared<korv::CommandQueue<TestCommand>>();
  auto thread = korv::start_engine_thread("korv-stuck-test", [release, finished] {
    while (!release->load()) std::this_thread::sleep_for(1ms);
    finished->store(true);
  });
  ASSERT_TRUE(thread.has_value());
  korv::EngineHandle<TestCommand> handle(queue, std::move(*thread), korv_test::Shutdown{});
  korv::reset_threads_left_at_exit();
  auto begun = std::chrono::steady_clock::now();
  EXPECT_FALSE(handle.stop(100ms));
  auto took = std::chrono::steady_clock::now() - begun;
  EXPECT_GE(took, 100ms);
  EXPECT_LT(took, 2s);
  EXPECT_TRUE(korv::threads_left_at_exit());
  EXPECT_FALSE(handle.running());
  EXPECT_TRUE(handle.stop());  // nothing is held any more
  release->store(true);
  while (!finished->load()) std::this_thread::sleep_for(1ms);
  korv::reset_threads_left_at_exit();
}

}  // namespace
