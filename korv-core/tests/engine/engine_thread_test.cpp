/*
 * Checks the name a started engine thread carries and what an exception leaving its body does. The
 * first test parks a thread on a flag, finds it among the process's tasks by its kernel id, reads
 * its name there, then releases and joins it. The second lets a body throw in a child process and
 * expects an abort whose message names the thread.
 */
#include <korv/engine/engine_thread.hpp>
#include <korv/thread.hpp>

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

std::string comm_of(const std::filesystem::path& task) {
  std::ifstream in(task / "comm");
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(StartEngineThread, TheKernelShowsTheFirstFifteenBytesOfTheName) {
  struct Case {
    std::string name;
    std::string comm;
  };
  const Case cases[] = {{"mb-engine", "mb-engine"}, {"opc-engine-subscriptions", "opc-engine-subs"}};
  for (const auto& c : cases) {
    // Stays 0 until the body has stored its id; the body then waits for `release`, so its task
    // entry still exists during the scan.
    std::atomic<long> tid{0};
    std::atomic<bool> release{false};
    std::string inside;
    auto thread = korv::start_engine_thread(c.name, [&] {
      inside = std::string(korv::current_thread_name());
      tid.store(static_cast<long>(::syscall(SYS_gettid)));
      while (!release.load()) std::this_thread::sleep_for(1ms);
    });
    ASSERT_TRUE(thread.has_value()) << c.name;
    while (tid.load() == 0) std::this_thread::sleep_for(1ms);
    // Among the process's tasks, the one with the thread's id carries the cut name.
    std::string found;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
      if (task.path().filename() == std::to_string(tid.load())) found = comm_of(task.path());
    release.store(true);
    EXPECT_TRUE(thread->join());
    EXPECT_EQ(found, c.comm) << c.name;
    // Read after the join, so the thread's write to `inside` is complete.
    EXPECT_EQ(inside, c.name);  // log lines and crash reports keep the whole name
  }
}

TEST(StartEngineThreadDeathTest, AnExceptionOutOfTheBodyIsAPanicNamingTheThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto thread = korv::start_engine_thread("korv-throws", [] { throw std::runtime_error("socket table full"); });
        if (thread) (void)thread->join();
        std::this_thread::sleep_for(5s);
      },
      testing::KilledBySignal(SIGABRT), "panic at .*: thread \"korv-throws\" ended by an exception: socket table full");
}

}  // namespace
