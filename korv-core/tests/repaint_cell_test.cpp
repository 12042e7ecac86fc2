// The repaint cell and its notifier: which requests reach the repaint in each state of the cell,
// requests from other threads, and a clear that waits for a request in progress.
#include "korv/repaint_cell.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(RepaintCell, RequestsReachTheRepaintOnlyWhileTheCellIsFilledAndAlive) {
  enum class Step { nothing, fill, fill_again, clear, clear_then_fill, drop_cell };
  struct Case {
    const char* name;
    Step step;
    int first_calls;   // calls of the first repaint after two requests
    int second_calls;  // calls of a second repaint offered by a later fill
    bool filled;
  } cases[] = {
      {"never filled", Step::nothing, 0, 0, false},
      {"filled", Step::fill, 2, 0, true},
      {"filled twice: the first fill holds", Step::fill_again, 2, 0, true},
      {"cleared", Step::clear, 0, 0, false},
      {"cleared, then filled again", Step::clear_then_fill, 0, 2, true},
      {"the cell is gone", Step::drop_cell, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int first = 0;
    int second = 0;
    auto cell = std::make_shared<korv::RepaintCell>();
    const std::function<void()> notify = korv::repaint_notifier(cell);
    const auto fill_first = [&] { cell->fill([&] { ++first; }); };
    const auto fill_second = [&] { cell->fill([&] { ++second; }); };
    switch (c.step) {
      case Step::nothing: break;
      case Step::fill: fill_first(); break;
      case Step::fill_again: fill_first(); fill_second(); break;
      case Step::clear: fill_first(); cell->clear(); break;
      case Step::clear_then_fill: fill_first(); cell->clear(); fill_second(); break;
      case Step::drop_cell: fill_first(); break;
    }
    if (c.step == Step::drop_cell) {
      cell.reset();
    } else {
      EXPECT_EQ(cell->filled(), c.filled);
    }
    notify();
    notify();
    EXPECT_EQ(first, c.first_calls);
    EXPECT_EQ(second, c.second_calls);
  }
}

TEST(RepaintCell, AFilledCellIsCalledFromAnotherThread) {
  auto cell = std::make_shared<korv::RepaintCell>();
  std::atomic<std::thread::id> caller{};
  std::atomic<int> calls{0};
  cell->fill([&] {
    caller.store(std::this_thread::get_id());
    calls.fetch_add(1);
  });
  std::thread worker([notify = korv::repaint_notifier(cell)] {
    for (int i = 0; i < 3; ++i) notify();
  });
  worker.join();
  EXPECT_EQ(calls.load(), 3);
  EXPECT_NE(caller.load(), std::this_thread::get_id());
}

TEST(RepaintCell, AClearWaitsForARequestInProgressAndNoneRunsAfterIt) {
  auto cell = std::make_shared<korv::RepaintCell>();
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<int> calls{0};
  cell->fill([&] {
    calls.fetch_add(1);
    entered.store(true);
    while (!release.load()) std::this_thread::yield();
  });
  const auto notify = korv::repaint_notifier(cell);
  std::thread requester([&] { notify(); });
  while (!entered.load()) std::this_thread::yield();

  std::atomic<bool> cleared{false};
  std::thread clearer([&] {
    cell->clear();
    cleared.store(true);
  });
  // The repaint is still running: the clear must not have returned yet.
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(cleared.load());
  release.store(true);
  requester.join();
  clearer.join();
  EXPECT_TRUE(cleared.load());
  // What the repaint reached may be gone now; later requests do not call it.
  notify();
  EXPECT_EQ(calls.load(), 1);
}

}  // namespace
