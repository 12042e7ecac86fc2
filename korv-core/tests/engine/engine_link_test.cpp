// The front ends' hold on an engine: sends, reads and versions in each state of the link, a
// stop racing senders on other threads, and moves.
#include <korv/engine_link.hpp>
#include <korv/exit_wait.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine_loop.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::Note;
using korv_test::TestCommand;

// What the test engine publishes: the sequence numbers of the notes it took, in order.
struct SeenModel {
  std::vector<int> sequences;
  std::string origin = "empty";
};

using State = korv::SharedState<SeenModel>;
using Link = korv::EngineLink<korv::EngineHandle<TestCommand>, SeenModel>;

// A running link whose engine publishes each note it takes into `shared`.
Link start_link(const std::shared_ptr<State>& shared, const std::string& name) {
  auto handle = korv_test::start_test_engine(name, [shared](const Note& n) {
    shared->publish([&](SeenModel& m) {
      m.origin = "engine";
      m.sequences.push_back(n.sequence);
    });
  });
  EXPECT_TRUE(handle.has_value());
  if (!handle) return Link();
  return Link(std::move(*handle), shared);
}

bool wait_for_version(const State& shared, std::uint64_t version) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (shared.version() < version) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(EngineLink, SendsReadsAndVersionsInEachStateOfTheLink) {
  enum class Made { never_started, running, stopped, stopped_twice, moved_from, moved_into };
  struct Case {
    const char* name;
    Made made;
    bool running;
    bool send_reaches_engine;
    const char* read_origin;  // "empty": the link's own empty model
  } cases[] = {
      {"never started", Made::never_started, false, false, "empty"},
      {"running", Made::running, true, true, "engine"},
      {"stopped", Made::stopped, false, false, "empty"},
      {"stopped twice", Made::stopped_twice, false, false, "empty"},
      {"moved from", Made::moved_from, false, false, "empty"},
      {"moved into", Made::moved_into, true, true, "engine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto shared = std::make_shared<State>();
    Link link;
    Link other;
    if (c.made != Made::never_started) link = start_link(shared, "korv-link-test");
    // The engine has published once before the case's step, so its model is not the empty one.
    link.send(Note{0, 0});
    if (c.made != Made::never_started) {
      ASSERT_TRUE(wait_for_version(*shared, 1));
    }
    if (c.made == Made::stopped || c.made == Made::stopped_twice) {
      EXPECT_TRUE(link.stop());
    }
    if (c.made == Made::stopped_twice) {
      EXPECT_TRUE(link.stop());
    }
    if (c.made == Made::moved_from) other = std::move(link);
    if (c.made == Made::moved_into) {
      other = std::move(link);
      link = std::move(other);
    }
    const std::uint64_t published = shared->version();

    EXPECT_EQ(link.running(), c.running);
    EXPECT_EQ(link.state() != nullptr, c.running);
    EXPECT_EQ(link.read([](const SeenModel& m) { return m.origin; }), c.read_origin);
    // The version is the state's while an engine runs, 0 without one, through either reader.
    EXPECT_EQ(link.version(), c.running ? published : 0u);
    EXPECT_EQ(link.read([](const SeenModel&, std::uint64_t v) { return v; }), c.running ? published : 0u);

    link.send(Note{0, 1});
    if (c.send_reaches_engine) {
      // The version moves with the engine's publication, and the read sees what it published.
      ASSERT_TRUE(wait_for_version(*shared, published + 1));
      EXPECT_EQ(link.version(), published + 1);
      EXPECT_EQ(link.read([](const SeenModel& m) { return m.sequences; }), (std::vector<int>{0, 1}));
    }
    EXPECT_TRUE(link.stop());
    EXPECT_TRUE(link.stop());
    EXPECT_FALSE(link.running());
    link.send(Note{0, 2});
    EXPECT_EQ(link.version(), 0u);
    EXPECT_EQ(link.read([](const SeenModel& m) { return m.sequences; }), std::vector<int>{});
    // Nothing reached the engine after the stops, nor when the send found no engine.
    const auto seen = shared->read([](const SeenModel& m) { return m.sequences; });
    EXPECT_EQ(seen.size(), c.send_reaches_engine ? 2u : (c.made == Made::never_started ? 0u : 1u));
  }
  EXPECT_FALSE(korv::threads_left_at_exit());
}

TEST(EngineLink, AStopRacingSendersOnOtherThreadsEndsCleanly) {
  auto shared = std::make_shared<State>();
  Link link = start_link(shared, "korv-link-race");
  ASSERT_TRUE(link.running());
  std::atomic<bool> go{false};
  std::atomic<int> sent{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 4; ++t) {
    senders.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (int i = 0; i < 2000; ++i) {
        link.send(Note{t, i});
        sent.fetch_add(1);
        if (!link.running()) break;
      }
    });
  }
  go.store(true);
  while (sent.load() < 100) std::this_thread::yield();
  EXPECT_TRUE(link.stop());
  for (auto& s : senders) s.join();
  EXPECT_FALSE(link.running());
  // Every note the engine took arrived before the stop; what came after it was dropped.
  const auto taken = shared->read([](const SeenModel& m) { return m.sequences.size(); });
  EXPECT_GE(taken, 100u);
  EXPECT_LE(taken, static_cast<std::size_t>(sent.load()));
  EXPECT_FALSE(korv::threads_left_at_exit());
}

TEST(EngineLink, AssigningOverARunningLinkStopsItsEngine) {
  auto first_shared = std::make_shared<State>();
  auto second_shared = std::make_shared<State>();
  Link link = start_link(first_shared, "korv-link-a");
  link = start_link(second_shared, "korv-link-b");
  link.send(Note{0, 7});
  ASSERT_TRUE(wait_for_version(*second_shared, 1));
  EXPECT_EQ(first_shared->version(), 0u);
  EXPECT_EQ(link.read([](const SeenModel& m) { return m.sequences; }), (std::vector<int>{7}));
}

}  // namespace
