// The shared state under ThreadSanitizer: a GUI-like reader under the read lock while the engine
// thread writes, the wake sets from both sides, and the change notifier's pace.
#include <gtest/gtest.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <atomic>
#include <chrono>
#include <thread>

#include "opc/engine/change_notifier.hpp"
#include "opc/engine/shared.hpp"

using namespace opc;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The engine side: an io_context on its own thread running the change notifier.
struct EngineThread {
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  std::shared_ptr<korv::RepaintTask> notifier;
  std::thread thread;

  EngineThread(std::shared_ptr<EngineShared> shared, std::function<void()> repaint) {
    notifier = start_change_notifier(io, std::move(shared), std::move(repaint));
    thread = std::thread([this] { io.run(); });
  }
  // Runs `f` on the engine thread and waits for it.
  template <class F>
  void run(F f) {
    std::atomic<bool> done{false};
    asio::post(io, [&] {
      f();
      done = true;
    });
    while (!done) std::this_thread::sleep_for(1ms);
  }
  ~EngineThread() {
    run([this] { notifier->stop(); });
    work.reset();
    thread.join();
  }
};

}  // namespace

TEST(SharedStateTsan, ReaderAndWriterAndThePaceOfRepaints) {
  auto shared = std::make_shared<EngineShared>();
  std::atomic<int> repaints{0};
  std::atomic<std::int64_t> last_repaint_ns{0};
  EngineThread engine(shared, [&] {
    ++repaints;
    last_repaint_ns = Clock::now().time_since_epoch().count();
  });

  std::atomic<bool> writing{true};
  std::uint64_t reads = 0, last_counter = 0;
  bool counter_went_back = false;
  std::thread gui([&] {
    std::uint32_t wake_round = 0;
    while (writing) {
      shared->read([&](const EngineModel& m) {
        if (m.change_counter < last_counter) counter_went_back = true;
        last_counter = m.change_counter;
        std::size_t stamps = 0;
        for (const auto& r : m.connections) stamps += r.change_stamp <= m.change_counter ? 1 : 0;
        (void)stamps;
        (void)m.events.size();
      });
      if (++reads % 64 == 0)
        shared->set_wake_sets({std::unordered_set<std::uint32_t>{wake_round++ % 3}, std::nullopt, std::nullopt});
    }
  });

  const auto start = Clock::now();
  engine.run([&] {
    for (std::uint32_t i = 0; i < 100000; ++i) {
      switch (i % 4) {
        case 0: report_engine_error(*shared, ConnId{i % 5}, {"e", std::nullopt}); break;
        case 1: store_result(*shared, RequestId{i}, ConnId{1}, OutcomeFailed{{"r", std::nullopt}}); break;
        case 2:
          shared->write([&](EngineModel& m, std::uint64_t stamp) {
            ConnectionRecord* r = m.find(ConnId{i % 7});
            if (!r) {
              m.connections.push_back({});
              r = &m.connections.back();
              r->conn = ConnId{i % 7};
            }
            r->chunks_seen++;
            r->change_stamp = stamp;
          });
          break;
        default:
          if (shared->wakes_value(SubId{i % 3})) shared->wake_front_end();
      }
    }
  });
  const auto writes_ended = Clock::now();
  std::this_thread::sleep_for(40ms);  // the last repaint of the burst
  writing = false;
  gui.join();

  EXPECT_FALSE(counter_went_back);
  EXPECT_GT(reads, 0u);
  EXPECT_EQ(shared->change_counter(), 75000u);
  shared->read([](const EngineModel& m) {
    EXPECT_EQ(m.events.size(), 200u);
    EXPECT_EQ(m.results.size(), 1000u);
    EXPECT_EQ(m.change_counter, 75000u);
  });
  const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_LE(repaints.load(), elapsed_ms / 16 + 2) << elapsed_ms << " ms";
  EXPECT_GE(repaints.load(), 1);
  (void)writes_ended;

  // The first change after a quiet second reaches the callback at once.
  std::this_thread::sleep_for(1000ms);
  const int before = repaints.load();
  const auto changed_at = Clock::now();
  report_engine_error(*shared, std::nullopt, {"after a quiet second", std::nullopt});
  while (repaints.load() == before && Clock::now() - changed_at < 1000ms) std::this_thread::sleep_for(100us);
  ASSERT_GT(repaints.load(), before);
  const auto latency = std::chrono::nanoseconds(last_repaint_ns.load() - changed_at.time_since_epoch().count());
  EXPECT_LT(latency, 16ms) << std::chrono::duration_cast<std::chrono::microseconds>(latency).count() << " us";
}

TEST(SharedStateTsan, ResultsTakenAndLetGoWhileTheEngineStoresMore) {
  // The front end's way: find its results under the read lock, then let them go outside it.
  auto shared = std::make_shared<EngineShared>();
  constexpr std::uint64_t count = 20000;
  std::uint64_t taken = 0;
  std::thread gui([&] {
    for (std::uint64_t next = 1; next <= count;) {
      std::vector<RequestId> found;
      shared->read([&](const EngineModel& m) {
        while (next <= count && m.results.contains(RequestId{next})) found.push_back(RequestId{next++});
      });
      taken += found.size();
      let_go_results(*shared, found);
    }
  });
  std::thread engine([&] {
    for (std::uint64_t i = 1; i <= count; ++i) {
      // Never so far ahead that the limit would push out a result not yet taken.
      while (shared->read([](const EngineModel& m) { return m.results.size(); }) >= 500) std::this_thread::yield();
      store_result(*shared, RequestId{i}, ConnId{1}, OutcomeFailed{{"r", std::nullopt}});
    }
  });
  engine.join();
  gui.join();
  EXPECT_EQ(taken, count);
  shared->read([](const EngineModel& m) {
    EXPECT_TRUE(m.results.empty());
    EXPECT_TRUE(m.result_order.empty());
  });
}

TEST(SharedStateTsan, AWakeWithoutAChangeDoesNotRepaint) {
  auto shared = std::make_shared<EngineShared>();
  std::atomic<int> repaints{0};
  EngineThread engine(shared, [&] { ++repaints; });
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(repaints.load(), 0);
  // A burst within a few milliseconds: one call at once and at most one after the window.
  engine.run([&] {
    for (int i = 0; i < 100; ++i) report_engine_error(*shared, std::nullopt, {"burst", std::nullopt});
  });
  std::this_thread::sleep_for(60ms);
  EXPECT_GE(repaints.load(), 1);
  EXPECT_LE(repaints.load(), 2);
}
