// A large watch list with a problem far down its items is read in steps like a good one: the
// problem is the whole file's reader's, and the memory held at the peak stays that of a good
// list's reading instead of the whole file's tree. Every allocation of the process is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include <malloc.h>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "store/watch_jobs.hpp"

namespace {
std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> peak{0};

void note_held(std::int64_t delta) {
  const std::int64_t now = held.fetch_add(delta, std::memory_order_relaxed) + delta;
  std::int64_t seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer its allocator reports every allocation and free.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
namespace {
void count_allocation(const volatile void*, std::size_t size) { note_held(static_cast<std::int64_t>(size)); }
void count_free(const volatile void* p) {
  if (p != nullptr) note_held(-static_cast<std::int64_t>(__sanitizer_get_allocated_size(p)));
}
const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(count_allocation, count_free);
}  // namespace
#else
void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  note_held(static_cast<std::int64_t>(malloc_usable_size(p)));
  return p;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
  if (p != nullptr) note_held(-static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
#endif

namespace opc::ui {
namespace {

namespace fs = std::filesystem;

std::string plant_list(int items, int broken_at) {
  std::string out =
      "version: 1\nserver:\n  applicationUri: urn:plc\nnamespaces:\n  plc: urn:plc\nsubscription:\n  name: S\n"
      "  publishingInterval: 1s\nitems:\n";
  for (int i = 0; i < items; ++i) {
    if (i == broken_at) out += "  - node: plc:s=Tag" + std::to_string(i) + "\n    sampling: soon\n";
    else out += "  - node: plc:s=Tag" + std::to_string(i) + "\n    label: Tag " + std::to_string(i) + "\n";
  }
  return out;
}

// The most the reading of `path` held at once beyond what was held before it.
std::int64_t reading_peak(const fs::path& path, WatchLoadOutcome& out) {
  const std::int64_t before = held.load();
  peak.store(before);
  out = load_watch_list(path, false);
  return peak.load() - before;
}

TEST(WatchPeak, AProblemFarDownIsFoundWithoutTheWholeFilesTree) {
  korv_test::TempDir dir("opc-watch-peak");
  constexpr int items = 60'000;
  korv_test::write_file(dir / "good.uawatch.yaml", plant_list(items, -1));
  korv_test::write_file(dir / "broken.uawatch.yaml", plant_list(items, items - 10));
  WatchLoadOutcome good, broken;
  const std::int64_t good_peak = reading_peak(dir / "good.uawatch.yaml", good);
  const std::int64_t broken_peak = reading_peak(dir / "broken.uawatch.yaml", broken);
  ASSERT_TRUE(good.list.has_value());
  ASSERT_FALSE(broken.list.has_value());
  // The problem as the whole file's reader words it, on the file's line.
  const WatchListFile whole = read_watch_list_file(dir / "broken.uawatch.yaml");
  ASSERT_FALSE(whole.list.has_value());
  EXPECT_EQ(broken.list.error(), whole.list.error());
  EXPECT_NE(broken.list.error().find("line " + std::to_string(10 + 2 * (items - 10) + 1) + ":"), std::string::npos)
      << broken.list.error();
  EXPECT_EQ(broken.text, whole.text);
  // No more held than a good list's reading (whose compact list the broken one never makes).
  const auto size = static_cast<std::int64_t>(fs::file_size(dir / "broken.uawatch.yaml"));
  EXPECT_LE(broken_peak, good_peak + size / 2) << "good " << good_peak << ", broken " << broken_peak;
  EXPECT_LE(broken_peak, 4 * size) << "file " << size << ", broken " << broken_peak;
}

}  // namespace
}  // namespace opc::ui
