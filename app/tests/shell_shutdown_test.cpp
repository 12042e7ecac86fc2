// The exit path with fake engines that keep the contracts the shell relies on: the order of
// on_exit and the releases, the OPC UA engine's 2 s confirmation and the recorders' 500 ms,
// a Modbus engine that ignores its stop, and the last settings change.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "korv/exit_wait.hpp"
#include "korv/log.hpp"
#include "secret_test_log.hpp"
#include "shell_harness.hpp"

namespace {

using namespace std::chrono_literals;
using shell_test::FakeFrontEnd;
using shell_test::Harness;

// The OPC UA engine: a thread that confirms its stop, one that never does, or one that has
// already ended; recorder threads that finish saving or do not.
struct FakeOpcEngine {
  enum class Mode { confirms, never_confirms, already_closed };
  // The flags that the destructor and the engine thread exchange. Both reach them through a shared
  // pointer, because a detached engine thread goes on reading let_go after the engine object is
  // gone.
  struct Shared {
    std::mutex m;
    std::condition_variable cv;
    bool stop_posted = false;
    bool command_closed = false;
    bool confirmed = false;
    bool confirm_closed = false;
    std::atomic<bool> let_go{false};  // ends a never-confirming thread after the test
  };
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  std::optional<std::thread> engine;
  struct Recorder {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Recorder> recorders;
  shell_test::Journal journal;

  FakeOpcEngine(Mode mode, std::vector<std::chrono::milliseconds> recorder_times, shell_test::Journal j)
      : journal(std::move(j)) {
    auto s = shared;
    if (mode == Mode::already_closed) {
      s->command_closed = true;
      s->confirm_closed = true;
    }
    // The thread captures its own copy of the shared pointer and not this, so it may outlive the
    // object.
    engine.emplace([s, mode] {
      if (mode == Mode::already_closed) return;
      std::unique_lock lock(s->m);
      // The predicate also covers a stop posted before the thread gets here, when the notification
      // has already passed.
      s->cv.wait(lock, [&] { return s->stop_posted; });
      if (mode == Mode::confirms) {
        s->confirmed = true;
        s->cv.notify_all();
        return;
      }
      // The destructor needs this mutex to wait for its answer. Kept locked, it would block the
      // destructor for good, since exit_with sets let_go only after the release.
      lock.unlock();
      while (!s->let_go.load()) std::this_thread::sleep_for(5ms);
    });
    for (auto t : recorder_times) {
      auto done = std::make_shared<std::atomic<bool>>(false);
      recorders.push_back({std::thread([t, done] {
                             std::this_thread::sleep_for(t);
                             done->store(true);
                           }),
                           done});
    }
  }

  void finish_recordings_on_exit() {
    // One deadline for all recorders together, not 500 ms for each: with two that do not finish in
    // time, the first uses it up and the second is left at once.
    const auto deadline = std::chrono::steady_clock::now() + 500ms;
    for (auto& r : recorders) {
      while (!r.done->load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
      // Setting done is the last thing the recorder's thread does, so the join returns almost at
      // once. A std::thread destroyed while joinable would end the process, hence the detach in
      // the other branch.
      if (r.done->load()) {
        r.thread.join();
      } else {
        korv::log_warn("opc_engine::engine", "a recording did not finish saving in time; leaving it to finish alone");
        r.thread.detach();
      }
    }
    journal->push_back("recordings finished");
  }

  // The release of the engine handle.
  ~FakeOpcEngine() {
    if (!engine) return;
    {
      // The flag changes under the lock, so the engine thread cannot check it, miss the change and
      // then sleep through the notification.
      std::lock_guard lock(shared->m);
      if (!shared->command_closed) shared->stop_posted = true;
      shared->cv.notify_all();
    }
    bool answered;
    {
      std::unique_lock lock(shared->m);
      // On a timeout this returns the predicate's value, so false means that neither flag was set
      // within 2 s. With already_closed, confirm_closed is set from the start and the wait ends at
      // once.
      answered = shared->cv.wait_for(lock, 2s, [&] { return shared->confirmed || shared->confirm_closed; });
    }
    if (answered) {
      engine->join();
      finish_recordings_on_exit();
      journal->push_back("engine joined");
    } else {
      korv::log_warn("opc_engine::engine", "the engine thread did not stop within 2 s; detaching it");
      // In both branches the recorders get their time before the engine line is written, so a
      // release can take 2 s plus 500 ms.
      finish_recordings_on_exit();
      engine->detach();
      journal->push_back("engine detached");
    }
  }
};

class FakeOpcFrontEnd final : public FakeFrontEnd {
 public:
  FakeOpcFrontEnd(FakeOpcEngine::Mode mode, std::vector<std::chrono::milliseconds> recorders, shell_test::Journal j)
      : FakeFrontEnd(korv::kind_opcua, "ua", j), engine(std::make_unique<FakeOpcEngine>(mode, std::move(recorders), j)) {}
  ~FakeOpcFrontEnd() override {
    shared = engine->shared;
    // The reset blocks for as long as the engine's destructor waits. The base destructor runs
    // later, so "ua release" follows the engine's lines in the journal.
    engine.reset();  // the engine part goes before anything else
  }
  std::unique_ptr<FakeOpcEngine> engine;
  std::shared_ptr<FakeOpcEngine::Shared> shared;
};

std::vector<std::string> lines_with(const shell_test::Journal& j, std::string_view part) {
  std::vector<std::string> out;
  for (const auto& l : *j)
    if (l.find(part) != std::string::npos) out.push_back(l);
  return out;
}

// The fakes are added as mq, mb, ua and expected as mb, ua, mq, so the order comes from the
// registry and not from adding. Each on_exit must come before the first release.
TEST(ShellShutdown, OnExitInRegistryOrderBeforeAnyRelease) {
  Harness h;
  std::vector<korvel::Candidate> cs;
  h.add(cs, korv::kind_mqtt, "mq");
  h.add(cs, korv::kind_modbus, "mb");
  h.add(cs, korv::kind_opcua, "ua");
  h.create_with(std::move(cs));
  std::unique_ptr<korvel::GuiApp> app = std::move(h.app);
  korvel::close_gui_app(app);
  EXPECT_EQ(*h.journal, (std::vector<std::string>{"mb on_exit", "ua on_exit", "mq on_exit", "mb release",
                                                   "ua release", "mq release"}));
}

struct OpcCase {
  FakeOpcEngine::Mode mode;
  std::vector<std::chrono::milliseconds> recorders;
};

// Runs the exit with one fake OPC UA front end; the time the release took and the log.
std::pair<std::chrono::milliseconds, std::string> exit_with(const OpcCase& c, shell_test::Journal journal) {
  auto& log = secret_test::TestLog::get();
  log.mark();
  Harness h;
  std::vector<korvel::Candidate> cs;
  auto fe = std::make_unique<FakeOpcFrontEnd>(c.mode, c.recorders, journal);
  auto* opc = fe.get();
  cs.push_back({std::move(fe), false});
  h.create_with(std::move(cs));
  h.app->on_exit();
  // Copied now, because the front end and its engine are destroyed with the app and opc then
  // dangles.
  std::shared_ptr<FakeOpcEngine::Shared> shared = opc->engine->shared;
  auto start = std::chrono::steady_clock::now();
  h.app.reset();
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // Set after the measurement, so that ending the never-confirming thread cannot shorten the wait
  // being timed.
  shared->let_go.store(true);
  return {took, log.since_mark()};
}

TEST(ShellShutdown, OpcEngineThatConfirmsIsJoinedWithoutWarning) {
  auto journal = std::make_shared<std::vector<std::string>>();
  auto [took, log] = exit_with({FakeOpcEngine::Mode::confirms, {20ms}}, journal);
  // The limit lies below the engine's 2 s wait, so a missed confirmation fails here.
  EXPECT_LT(took, 1000ms);
  EXPECT_EQ(log.find("did not stop"), std::string::npos) << log;
  EXPECT_EQ(lines_with(journal, "engine"), (std::vector<std::string>{"engine joined"}));
}

TEST(ShellShutdown, OpcEngineThatNeverConfirmsIsLeftAfterTwoSecondsAndTheRecordersGetTheirTime) {
  auto journal = std::make_shared<std::vector<std::string>>();
  auto [took, log] = exit_with({FakeOpcEngine::Mode::never_confirms, {100ms, 5000ms}}, journal);
  EXPECT_GE(took, 2500ms);  // 2 s for the engine, then 500 ms for the recorders
  // The 5000 ms recorder started with the engine, so joining it instead of leaving it would go
  // past this limit.
  EXPECT_LT(took, 4000ms);
  EXPECT_EQ(secret_test::count_of(log, "opc_engine::engine: the engine thread did not stop within 2 s; detaching it"), 1u)
      << log;
  // One warning only: the 100 ms recorder ended during the 2 s wait, the 5000 ms one did not.
  EXPECT_EQ(secret_test::count_of(log, "a recording did not finish saving in time; leaving it to finish alone"), 1u);
  EXPECT_EQ(lines_with(journal, "finished"), (std::vector<std::string>{"recordings finished"}));
  auto order = *journal;
  auto rec = std::find(order.begin(), order.end(), "recordings finished");
  auto det = std::find(order.begin(), order.end(), "engine detached");
  ASSERT_NE(det, order.end());
  EXPECT_LT(rec, det);
}

TEST(ShellShutdown, OpcEngineWhoseChannelIsClosedNeedsNoWait) {
  auto journal = std::make_shared<std::vector<std::string>>();
  auto [took, log] = exit_with({FakeOpcEngine::Mode::already_closed, {}}, journal);
  EXPECT_LT(took, 200ms);
  EXPECT_EQ(log.find("did not stop"), std::string::npos);
  EXPECT_EQ(lines_with(journal, "engine"), (std::vector<std::string>{"engine joined"}));
}

// The Modbus engine posts tag 23, then the stop tag 25, and joins; this one ignores the stop.
void exit_with_a_modbus_engine_that_ignores_its_stop() {
  Harness h;
  std::vector<korvel::Candidate> cs;
  FakeFrontEnd* mb = h.add(cs, korv::kind_modbus, "mb");
  auto commands = std::make_shared<std::vector<int>>();
  auto engine = korv::ExitThread::spawn("mb-engine", [] {
    for (;;) std::this_thread::sleep_for(50ms);
  });
  // std::function needs a copyable callable, and a lambda holding a shared pointer to the thread
  // is one.
  auto holder = std::make_shared<korv::ExitThread>(std::move(*engine));
  mb->exit_body = [commands, holder] {
    commands->push_back(23);
    commands->push_back(25);
    holder->join();
  };
  h.create_with(std::move(cs));
  std::unique_ptr<korvel::GuiApp> app = std::move(h.app);
  korvel::close_gui_app(app);
  // Code 3 makes the death test fail if the exit returns, since it expects 0.
  std::_Exit(3);  // not reached: the exit above ends the process
}

TEST(ShellShutdownDeathTest, ModbusEngineThatIgnoresItsStopStillEndsWithZero) {
  // The threadsafe style runs the test in a freshly started process rather than only forking one
  // that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EXIT(exit_with_a_modbus_engine_that_ignores_its_stop(), ::testing::ExitedWithCode(0), "");
  // The time covers the whole child process, so only a lower bound is checked: the join has to
  // wait out its limit before the process ends.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 5s);
}

TEST(ShellShutdown, WaitsAtExitLogTheThreadThatWasLeft) {
  auto& log = secret_test::TestLog::get();
  log.mark();
  korv::reset_threads_left_at_exit();
  auto stop = std::make_shared<std::atomic<bool>>(false);
  auto t = korv::ExitThread::spawn("mb-engine", [stop] {
    while (!stop->load()) std::this_thread::sleep_for(5ms);
  });
  ASSERT_TRUE(t);
  // The thread loops until stop is set, so the 50 ms run out and join returns false. The expected
  // message names 5 s all the same.
  EXPECT_FALSE(t->join(50ms));
  std::string lines = log.since_mark();
  EXPECT_NE(lines.find(" WARN korvel::shutdown: a thread did not stop within 5 s at exit; leaving it thread=mb-engine"),
            std::string::npos)
      << lines;
  stop->store(true);
  korv::reset_threads_left_at_exit();
}

TEST(ShellShutdown, PendingSettingsAreWrittenAfterTheRunningWriterWasJoined) {
  korv_test::TempDir dir("korvel-shutdown");
  Harness h;
  auto events = std::make_shared<std::vector<std::string>>();
  auto mutex = std::make_shared<std::mutex>();
  auto env = h.env();
  env.settings_path = dir / "settings.json";
  env.save = [events, mutex](const korvel::Settings& s, const std::filesystem::path&) {
    {
      std::lock_guard lock(*mutex);
      events->push_back(std::string("start ") + (s.dark ? "dark" : "light"));
    }
    // The mutex is free during the sleep, so two saves that overlapped would show as two starts in
    // a row. The 300 ms also keep the first writer busy while the test changes the theme again.
    std::this_thread::sleep_for(300ms);
    std::lock_guard lock(*mutex);
    events->push_back("end");
    return std::expected<void, std::error_code>{};
  };
  h.create({}, std::move(env));
  h.frame();
  h.app->run_action(korvel::action::ToggleTheme{});
  h.advance_ms(600);
  h.frame();  // the writer starts
  ASSERT_TRUE(h.app->writer->running());
  // This toggle comes while the first save sleeps, so it waits as a pending change: light is being
  // written, and dark is left for on_exit.
  h.app->run_action(korvel::action::ToggleTheme{});  // pending again
  h.app->on_exit();
  EXPECT_FALSE(h.app->pending_change);
  EXPECT_EQ(*events, (std::vector<std::string>{"start light", "end", "start dark", "end"}));

  // With no change pending, nothing is written.
  Harness quiet;
  auto saves = std::make_shared<int>(0);
  auto env2 = quiet.env();
  env2.settings_path = dir / "settings.json";
  env2.save = [saves](const korvel::Settings&, const std::filesystem::path&) {
    ++*saves;
    return std::expected<void, std::error_code>{};
  };
  quiet.create({}, std::move(env2));
  quiet.frame();
  // The settings go in as defaults and no action runs, so on_exit has no change to save.
  quiet.app->on_exit();
  EXPECT_EQ(*saves, 0);
}

}  // namespace
