#include <korv/engine/change_signal.hpp>
#include <korv/engine/repaint_task.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(ChangeSignal, CoalescesWakeUpsUntilTaken) {
  korv::ChangeSignal signal;
  // Without a wake-up installed the change is kept as the pending mark.
  signal.notify();
  int wakes = 0;
  signal.set_wake([&] { ++wakes; });
  signal.notify();
  EXPECT_EQ(wakes, 0);  // still pending from before: no second wake-up
  EXPECT_TRUE(signal.take());
  EXPECT_FALSE(signal.take());
  for (int i = 0; i < 10; ++i) signal.notify();
  EXPECT_EQ(wakes, 1);
  EXPECT_TRUE(signal.take());
  signal.notify();
  EXPECT_EQ(wakes, 2);
}

// An io_context on its own thread running one repaint task over a change signal.
struct RepaintRig {
  asio::io_context io{1};
  std::shared_ptr<korv::ChangeSignal> signal = std::make_shared<korv::ChangeSignal>();
  std::atomic<int> calls{0};
  std::shared_ptr<korv::RepaintTask> task;
  std::thread thread;

  explicit RepaintRig(std::chrono::milliseconds window) {
    task = korv::RepaintTask::start(io, signal, window, [this] { calls.fetch_add(1); });
    thread = std::thread([this] { io.run(); });
  }
  ~RepaintRig() {
    asio::post(io, [t = task] { t->stop(); });
    thread.join();
  }
};

TEST(ChangeSignal, TenPublicationsWithinTheWindowGiveTwoNotifierCalls) {
  // The first change is drawn at once; the nine after it, still inside the 16 ms window, give
  // one call at the window's end. A run whose publications a loaded machine spread over more than
  // the window proves nothing about it and is tried again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    RepaintRig rig(16ms);
    auto first = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i) {
      rig.signal->notify();
      std::this_thread::sleep_for(1200us);
    }
    auto spread = std::chrono::steady_clock::now() - first;
    std::this_thread::sleep_for(80ms);
    if (spread >= 14ms) continue;
    EXPECT_EQ(rig.calls.load(), 2);
    return;
  }
  GTEST_SKIP() << "the machine never published ten changes within 14 ms";
}

// Changes while the task sleeps out its window post nothing to its thread: the mark they leave
// is taken when the window ends.
TEST(ChangeSignal, ChangesDuringTheWindowWakeNothingUntilItEnds) {
  asio::io_context io{1};
  auto signal = std::make_shared<korv::ChangeSignal>();
  int calls = 0;
  auto task = korv::RepaintTask::start(io, signal, 200ms, [&] { ++calls; });
  io.poll();  // the task waits for the signal
  signal->notify();
  io.poll();
  ASSERT_EQ(calls, 1);
  io.restart();
  for (int i = 0; i < 3; ++i) signal->notify();
  EXPECT_EQ(io.poll(), 0u) << "a change during the window woke the task's thread";
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (calls < 2 && std::chrono::steady_clock::now() < deadline) {
    io.restart();
    io.run_one_for(50ms);
  }
  EXPECT_EQ(calls, 2) << "the change during the window was not drawn at its end";
  // A window with no change ends with the task waiting for the signal: the next change wakes it.
  io.restart();
  io.run_for(400ms);
  ASSERT_EQ(calls, 2);
  signal->notify();
  io.restart();
  io.poll();
  EXPECT_EQ(calls, 3) << "a change after a quiet window was not drawn at once";
  task->stop();
  io.restart();
  io.poll();
}

TEST(ChangeSignal, AStoppedRepaintTaskNeverCallsAgain) {
  RepaintRig rig(1ms);
  rig.signal->notify();
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (rig.calls.load() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_EQ(rig.calls.load(), 1);
  std::atomic<bool> stopped{false};
  asio::post(rig.io, [&] {
    rig.task->stop();
    stopped.store(true);
  });
  while (!stopped.load()) std::this_thread::sleep_for(1ms);
  rig.signal->notify();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(rig.calls.load(), 1);
}

}  // namespace
