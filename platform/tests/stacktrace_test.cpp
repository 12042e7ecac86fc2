/*
 * Checks that a captured stack trace starts at the caller's own frame, numbers its frames and
 * names functions and files, and that skipping too many frames gives a fixed text.
 */
#include <platform/stacktrace.hpp>

#include <gtest/gtest.h>

namespace {

[[gnu::noinline]] std::string captured_here() {
  std::string text = platform::capture_stacktrace();
  asm volatile("" ::: "memory");  // keep this frame
  return text;
}

TEST(Stacktrace, NumberedFramesFromTheCaller) {
  std::string text = captured_here();
  ASSERT_NE(text, "unsupported backtrace");
  // rfind with position 0 matches only at the very start.
  EXPECT_EQ(text.rfind("   0: ", 0), 0u) << text;
  EXPECT_NE(text.find("captured_here"), std::string::npos) << text;
  EXPECT_NE(text.find("stacktrace_test.cpp"), std::string::npos) << text;
  EXPECT_EQ(text.find("platform::capture_stacktrace"), std::string::npos) << text;
  EXPECT_NE(text.back(), '\n');
}

TEST(Stacktrace, SkippingAllFramesIsUnsupported) {
  EXPECT_EQ(platform::capture_stacktrace(100000), "unsupported backtrace");
}

}  // namespace
