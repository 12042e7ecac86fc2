/*
 * Checks that a thread carries two names: the full one kept by the library and a shorter one given
 * to the kernel. Each test sets or omits a name, reads one or both from inside the thread itself,
 * and hands them out through captured strings. Those strings are compared only after the join,
 * which is what makes reading them from the test thread free of a race.
 */
#include <korv/thread.hpp>

#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

namespace {

struct SeenNames {
  std::string full;
  std::string kernel;
};

SeenNames names_inside(const std::string& name) {
  SeenNames seen;
  auto thread = korv::spawn_thread(name, [&] {
    seen.full = std::string(korv::current_thread_name());
    // pthread_getname_np needs room for at least 16 bytes, the kernel's 15 and a terminator. The
    // larger buffer would also show a name that was not cut.
    char buffer[64] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    seen.kernel = buffer;
  });
  EXPECT_TRUE(thread.has_value());
  // The lambda writes to a local by reference, so the thread has to finish before this function
  // returns. A failed start has nothing to join and yields two empty names.
  if (thread) thread->join();
  return seen;
}

// The cut falls at 15 bytes, not characters: "opc-recordings-scan" has 19 and keeps the first 15.
// A character that would straddle the limit is dropped whole, so the kernel name may come out at
// 14 or 13 bytes.
TEST(SpawnThread, KeepsFullNameAndGivesKernelFifteenBytes) {
  struct Case {
    std::string name;
    std::string kernel;
  };
  const Case cases[] = {
      {"korv-settings", "korv-settings"},
      {"exactly-15-byte", "exactly-15-byte"},
      {"opc-recordings-scan", "opc-recordings-"},
      // "ä" as bytes 14 and 15 fits; as bytes 15 and 16 it does not, and is left out whole.
      {"abcdefghijklm\xC3\xA4xyz", "abcdefghijklm\xC3\xA4"},
      {"abcdefghijklmn\xC3\xA4xyz", "abcdefghijklmn"},
      // A three-byte character over the edge.
      {"abcdefghijklm\xE2\x82\xAC", "abcdefghijklm"},
  };
  for (const auto& c : cases) {
    SeenNames seen = names_inside(c.name);
    EXPECT_EQ(seen.full, c.name);
    EXPECT_EQ(seen.kernel, c.kernel) << c.name;
  }
}

TEST(ThreadName, UnnamedThreadAndFirstThread) {
  std::string inside;
  // A plain std::thread bypasses spawn_thread, so no name was ever recorded for it.
  std::thread plain([&] { inside = std::string(korv::current_thread_name()); });
  plain.join();
  EXPECT_EQ(inside, "(unnamed)");
  // Test bodies run on the process's first thread.
  EXPECT_EQ(korv::current_thread_name(), "main");
}

TEST(ThreadName, GuiThreadKeepsItsKernelName) {
  std::string full, kernel_before, kernel_after;
  std::thread t([&] {
    char buffer[64] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    kernel_before = buffer;
    // With false as second argument only the library's name changes. The kernel name is read
    // before and after the call to show it stays the same.
    korv::set_current_thread_name("main", false);
    full = std::string(korv::current_thread_name());
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    kernel_after = buffer;
  });
  t.join();
  EXPECT_EQ(full, "main");
  EXPECT_EQ(kernel_after, kernel_before);
}

TEST(ThreadName, RenamingReplacesTheName) {
  std::string first, second;
  auto t = korv::spawn_thread("first-name", [&] {
    first = std::string(korv::current_thread_name());
    korv::set_current_thread_name("second-name");
    second = std::string(korv::current_thread_name());
  });
  ASSERT_TRUE(t.has_value());
  t->join();
  EXPECT_EQ(first, "first-name");
  EXPECT_EQ(second, "second-name");
}

}  // namespace
