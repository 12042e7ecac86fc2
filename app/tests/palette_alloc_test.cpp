// Filtering the palette's entries again allocates nothing once the state's storage has grown:
// every global allocation is counted while the filter runs.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "vantry/models.hpp"

namespace {
// Both have constant initialisers, so they are ready even for allocations made while other globals
// are constructed. They are atomic because any thread may call operator new.
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};
}  // namespace

// malloc(0) may return null, which would look like a failure here, so an empty request asks for
// one byte.
void* operator new(std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Forwards to the single form, which does the counting, so an array counts once.
void* operator new[](std::size_t n) { return operator new(n); }
// Reports failure by returning null; a throw out of a noexcept function would end the program.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
// These replace the global forms, so malloc and free are their matching pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// free needs no size. The sized forms are replaced as well because the compiler may call either
// kind.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

// The callable is turned into a std::function before counting starts, so storage it may need isn't
// counted. Each call begins again from zero.
std::size_t count_allocations(const std::function<void()>& body) {
  allocations = 0;
  counting = true;
  body();
  counting = false;
  return allocations.load();
}

TEST(PaletteAlloc, RefilteringTwentyThousandEntriesAllocatesNothing) {
  const char* groups[] = {"Actions", "Problems", "Connections", "Devices with a long group name", "Tags"};
  std::vector<vantry::PaletteItem> entries;
  entries.reserve(20000);
  for (int i = 0; i < 20000; ++i)
    entries.push_back(vantry::palette_item(groups[i % 5], "", "Register pump station " + std::to_string(i),
                                           "Holding register " + std::to_string(i * 7)));
  // One state serves all queries, so storage grown for one is still there for the next.
  vantry::PaletteState s;
  s.empty_query_groups = {"Actions", "Problems", "Connections"};
  const char* queries[] = {"", "  PUMP Station ", "register 1", "holding 7", "zzzz", "station 19999"};
  for (const char* q : queries) {
    s.query = q;
    // The warm-up frame grows the storage.
    vantry::palette_match(s, s.query, entries);
    // Copied before the counted run, which writes the matches again.
    std::vector<std::size_t> first;
    for (auto& m : s.matches) first.push_back(m.first);
    const std::size_t n = count_allocations([&] {
      vantry::palette_match(s, s.query, entries);
      (void)vantry::palette_keys(s, {.down = true});
    });
    EXPECT_EQ(n, 0u) << "query \"" << q << "\"";
    std::vector<std::size_t> again;
    for (auto& m : s.matches) again.push_back(m.first);
    // The repeated run must also list the same entries, so the filter can't reach zero allocations
    // by dropping rows.
    EXPECT_EQ(again, first) << q;
  }
  // A sanity check of the counter itself.
  EXPECT_GT(count_allocations([] { delete new std::string(100, 'x'); }), 0u);
}

}  // namespace
