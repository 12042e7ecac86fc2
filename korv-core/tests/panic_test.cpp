/*
 * Lets child processes panic and checks how they die: the hook runs first, then the message is
 * printed with its source position, and SIGABRT ends the process. A SIGABRT handler set earlier is
 * not run, and a panic inside the hook still ends in an abort. The last test runs in the test
 * process itself, so it must put the previous hook back.
 */
#include <korv/panic.hpp>

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace {

// Writes straight to the descriptor: text left in a stdio buffer could be lost in the abort.
void write_stderr(const char* text) { (void)!::write(2, text, std::strlen(text)); }

void marking_hook(std::string_view message, const std::source_location&) {
  write_stderr("hook saw: ");
  (void)!::write(2, message.data(), message.size());
  write_stderr("\n");
}

TEST(PanicDeathTest, RunsHookPrintsAndAborts) {
  EXPECT_EXIT(
      {
        korv::set_panic_hook(marking_hook);
        korv::panic("broken invariant");
      },
      testing::KilledBySignal(SIGABRT), "hook saw: broken invariant\n(.|\n)*panic at .*panic_test.cpp:[0-9]+:[0-9]+: broken invariant");
}

TEST(PanicDeathTest, AbortIsNotSeenByAnInstalledAbortHandler) {
  // A SIGABRT handler would report the same failure a second time.
  EXPECT_EXIT(
      {
        std::signal(SIGABRT, [](int) { ::_exit(3); });
        korv::panic("once");
      },
      testing::KilledBySignal(SIGABRT), "panic at .*: once");
}

TEST(PanicDeathTest, PanicInsideTheHookDoesNotLoop) {
  EXPECT_EXIT(
      {
        korv::set_panic_hook([](std::string_view message, const std::source_location&) {
          if (message == "outer") korv::panic("inner");
        });
        korv::panic("outer");
      },
      testing::KilledBySignal(SIGABRT), "panic at .*: inner");
}

TEST(PanicHook, SetReturnsThePreviousHook) {
  korv::PanicHook before = korv::set_panic_hook(marking_hook);
  EXPECT_EQ(korv::panic_hook(), &marking_hook);
  EXPECT_EQ(korv::set_panic_hook(before), &marking_hook);
  EXPECT_EQ(korv::panic_hook(), before);
}

}  // namespace
