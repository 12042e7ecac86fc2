// An unchanged frame's refresh allocates nothing, and the simulator page's tick rebuilds once per
// 250 ms and not between: every operator new of the process is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "model/refresh.hpp"
#include "opc/engine/shared.hpp"

namespace {
// Counts heap allocations around calls of refresh_live_model to show when it rebuilds and when it
// returns early. The counter is fed either by sanitizer hooks or by replaced global operators,
// depending on the build. Each test reads it before and after a run of refreshes and compares the
// difference, never the total, since the test framework allocates too.
std::atomic<std::uint64_t> allocations{0};
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer its allocator reports every allocation, operator new's included.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
namespace {
// Runs inside the allocator, so it must not allocate itself. Relaxed order is enough because only
// the number matters.
void count_allocation(const volatile void*, std::size_t) { allocations.fetch_add(1, std::memory_order_relaxed); }
void ignore_free(const volatile void*) {}
// The initializer installs the hooks during static initialization, before main runs the tests.
const int hooks_installed = __sanitizer_install_malloc_and_free_hooks(count_allocation, ignore_free);
}  // namespace
#else
// malloc(0) may return null, which would look like a failure here, so a zero size asks for one
// byte.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Forwards to the single form, so an array is counted once.
void* operator new[](std::size_t size) { return operator new(size); }
// Memory now comes from malloc, so each delete form has to be replaced to hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace opc::ui {
namespace {

// The ids tie three places together: the session names profile "line-3", ConnId 1 and SubId 1, and
// the engine's records carry the same numbers. If one differs, the model would not show the one
// connection with 50 rows that the tests expect.
LiveLink link_with_connection() {
  LiveLink link;
  link.engine = OpcEngineLink(OpcLinkHandle(), std::make_shared<EngineShared>());
  Profile p = Profile::make_default();
  p.id = "line-3";
  p.name = "Line 3";
  link.store.profiles.push_back(p);
  link.store.sites = {"Unsorted"};
  link.engine.state()->write([](EngineModel& m, std::uint64_t) {
    ConnectionRecord r;
    r.conn = ConnId{1};
    r.state = state_connected;
    SubscriptionRecord sub;
    sub.sub = SubId{1};
    for (std::uint32_t i = 1; i <= 50; ++i) {
      ItemRecord item;
      item.handle = ItemHandle{i};
      item.node = NodeId::numeric(2, i);
      item.label = "item";
      item.version = 1;
      sub.items.push_back(item);
    }
    r.subscriptions.push_back(std::move(sub));
    m.connections.push_back(std::move(r));
  });
  LiveSession session;
  session.conn = ConnId{1};
  session.profile_id = "line-3";
  session.subscriptions.push_back({SubId{1}, "Fast", true});
  link.sessions.push_back(std::move(session));
  return link;
}

TEST(LiveAlloc, UnchangedRefreshesAllocateNothing) {
  LiveLink link = link_with_connection();
  LiveModelCache cache;
  refresh_live_model(cache, link, 1000);
  ASSERT_EQ(cache.refresh_count, 1u);
  ASSERT_EQ(cache.model.connections.size(), 1u);
  ASSERT_EQ(cache.model.connections[0].subscriptions.at(0).rows.size(), 50u);
  // Read after the first build, whose allocations are expected. The loop then changes only the
  // time, which alone must not cause a rebuild.
  const std::uint64_t before = allocations.load();
  for (int i = 0; i < 1000; ++i) refresh_live_model(cache, link, 1000 + i);
  EXPECT_EQ(allocations.load() - before, 0u);
  EXPECT_EQ(cache.refresh_count, 1u);
  // A change of the engine's state rebuilds, from cached rows.
  const std::uint64_t built = cache.caches.rows_built;
  // An empty write still counts as a change, so the model is rebuilt, but rows_built stays put
  // because no item changed.
  link.engine.state()->write([](EngineModel&, std::uint64_t) {});
  refresh_live_model(cache, link, 2000);
  EXPECT_EQ(cache.refresh_count, 2u);
  EXPECT_EQ(cache.caches.rows_built, built);
}

TEST(LiveAlloc, SimulatorPageRebuildsOncePerTick) {
  LiveLink link = link_with_connection();
  link.simulator_page_active = true;
  LiveModelCache cache;
  // 100 calls, 10 ms apart, give four rebuilds; the last at 10750 sets the next tick to 11000.
  for (std::int64_t t = 10000; t < 11000; t += 10) refresh_live_model(cache, link, t);
  EXPECT_EQ(cache.refresh_count, 4u);  // 10000, 10250, 10500, 10750
  EXPECT_EQ(cache.next_tick_ms, 11000);
  const std::uint64_t before = allocations.load();
  // Only the first of these 25 calls is due; the loop stops at 11240, before the next tick at
  // 11250.
  for (std::int64_t t = 11000; t < 11250; t += 10) refresh_live_model(cache, link, t);
  EXPECT_EQ(cache.refresh_count, 5u);
  // Also shows that the counter does notice a rebuild, so the zero in the test above means
  // something.
  EXPECT_GT(allocations.load(), before);  // the one rebuild at 11000
  link.simulator_page_active = false;
  // Marks the link as changed; the refresh after it must drop the tick now that the page is
  // closed.
  ++link.change_counter;
  refresh_live_model(cache, link, 11300);
  EXPECT_FALSE(cache.next_tick_ms.has_value());
}

}  // namespace
}  // namespace opc::ui
