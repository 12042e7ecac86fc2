// The bus view's cache and figures: rebuilt only when the engine publishes, the average
// turnaround of the last 10 s, back-off steps, bus shares and the selection's fallback.
#include <gtest/gtest.h>

#include "views/bus/scheduler.hpp"

namespace mb::ui {
namespace {

// Builds a serial connection whose listed units all answer. An empty list gives a line with no
// devices.
engine::ConnectionState line_of(std::initializer_list<std::uint8_t> units) {
  engine::ConnectionState c;
  engine::LineSettings l;
  l.baud = 9600;
  l.parity = engine::Parity::None;  // 10 bits a character: 1042 µs per byte
  c.profile.transport = engine::TransportProfile::rtu_port("/dev/ttyUSB0", l);
  for (auto u : units) {
    engine::DeviceEntry d;
    d.unit = u;
    d.status.kind = engine::DeviceStatus::Kind::Ok;
    c.devices.push_back(d);
  }
  return c;
}

// An answered exchange with unit 1. The two sizes matter, not the bytes, because wire time is
// worked out from the number of bytes sent and received.
engine::FrameLogEntry good(std::uint64_t sent, std::uint64_t done, std::size_t request, std::size_t reply) {
  engine::FrameLogEntry e;
  e.request.resize(request);
  e.reply = std::vector<std::uint8_t>(reply);
  e.sent_us = sent;
  e.done_us = done;
  e.unit = 1;
  return e;
}

// The third argument is the publish counter that decides on a rebuild. The second call moves just
// the time, so the cache stays at one build.
TEST(BusCache, MadeOnlyWhenTheCounterMoves) {
  auto c = line_of({1, 2});
  auto map = std::make_shared<DeviceMap>();
  MapRegister r;
  map->registers.push_back(r);
  c.devices[0].map = map;
  c.devices[0].read_plan = {ReadRange{0, 16, RegisterKind::Holding}, ReadRange{16, 16, RegisterKind::Holding}};
  // This device shares the map but has no read plan, which shows whether the cache would derive a
  // plan from the map.
  c.devices[1].map = map;
  BusCache cache;
  refresh_bus_cache(cache, c, 5, 1'000'000);
  refresh_bus_cache(cache, c, 5, 2'000'000);
  EXPECT_EQ(cache.builds, 1U);
  ASSERT_EQ(cache.plans.size(), 2U);
  EXPECT_EQ(cache.plans[0].second, c.devices[0].read_plan) << "the engine's plan, not one worked out again";
  EXPECT_TRUE(cache.plans[1].second.empty()) << "no plan published, none shown";
  refresh_bus_cache(cache, c, 6, 2'000'000);
  EXPECT_EQ(cache.builds, 2U);
  refresh_bus_cache(cache, c, 0, 2'000'000);
  refresh_bus_cache(cache, c, 0, 2'000'000);
  EXPECT_EQ(cache.builds, 4U) << "a counter of 0 builds every time";
}

// Turnaround is done - sent less the wire time, averaged over the answered exchanges in the
// window.
TEST(BusCache, AverageTurnaroundOfTheLastTenSeconds) {
  auto c = line_of({1});
  // With nothing logged there is no figure, which is not the same as an average of 0.
  EXPECT_FALSE(average_turnaround_us(c, 20'000'000));
  // 8 + 7 bytes at 1000 µs a byte (10 bits at 10 kBd) are 15 ms of wire time.
  c.profile.transport.line.baud = 10'000;
  c.frame_log.push_back(good(1'000'000, 1'100'000, 8, 7));   // older than 10 s: left out
  c.frame_log.push_back(good(15'000'000, 15'020'000, 8, 7));  // 5 ms
  c.frame_log.push_back(good(16'000'000, 16'030'000, 8, 7));  // 15 ms
  auto timeout = good(17'000'000, 17'500'000, 8, 0);
  timeout.reply.reset();
  timeout.outcome = ExchangeOutcome::no_reply();
  c.frame_log.push_back(timeout);
  // 10 ms measured less 15 ms of wire time would be negative, so it is held at 0. It still counts
  // as a sample, hence the division by 3; the timeout does not.
  c.frame_log.push_back(good(18'000'000, 18'010'000, 8, 7));  // shorter than the wire: 0
  const auto avg = average_turnaround_us(c, 20'000'000);
  ASSERT_TRUE(avg);
  EXPECT_DOUBLE_EQ(*avg, (5000.0 + 15000.0 + 0.0) / 3.0);
  // The log keeps its frames, so the missing figure comes from the transport alone.
  c.profile.transport = engine::TransportProfile::tcp("127.0.0.1", 502);
  BusCache cache;
  refresh_bus_cache(cache, c, 1, 20'000'000);
  EXPECT_FALSE(cache.average_turnaround_us) << "TCP has no turnaround figure";
}

// Without a recent timeout, the step doubles with each failure after the first and stops at 8: 1,
// 2, 4, 8, 8.
TEST(BusCache, BackoffSteps) {
  engine::DeviceEntry d;
  d.unit = 7;
  d.status.kind = engine::DeviceStatus::Kind::NoReply;
  d.status.no_replies = 3;
  d.status.backoff_until_us = 10'000'000;
  EXPECT_EQ(backoff_step({}, d), 4U) << "3 failures, no timeout in the last minute";
  std::map<std::uint8_t, RecentTimeouts> recent;
  // A timeout 2.1 s before the back-off ends. The step becomes 2 although the failure count alone
  // gave 4, so the recorded timing takes precedence.
  recent[7] = RecentTimeouts{1, 10'000'000 - 2'100'000};
  EXPECT_EQ(backoff_step(recent, d), 2U) << "d = 1.85";
  struct F {
    std::uint32_t failures, step;
  };
  for (const auto f : {F{0, 1}, F{1, 1}, F{2, 2}, F{3, 4}, F{4, 8}, F{5, 8}}) {
    d.status.no_replies = f.failures;
    EXPECT_EQ(backoff_step({}, d), f.step) << f.failures;
  }
}

// Shares are parts of the listed total: 300 of 400 is 75 and 100 of 400 is 25. The bar is 0.6 pt
// per percent, so 45 and 15. engine_share passes on the engine's own 30 unchanged.
TEST(BusCache, OccupancyBars) {
  engine::SchedulerStats stats;
  stats.units.push_back({300, 30.0f, 1});
  stats.units.push_back({100, 10.0f, 7});
  const auto a = unit_occupancy(stats, 1);
  const auto b = unit_occupancy(stats, 7);
  EXPECT_FLOAT_EQ(a.share, 75);
  EXPECT_FLOAT_EQ(a.bar, 45);
  EXPECT_FLOAT_EQ(b.share, 25);
  EXPECT_FLOAT_EQ(b.bar, 15);
  EXPECT_FLOAT_EQ(a.engine_share, 30);
  const auto none = unit_occupancy(stats, 9);
  EXPECT_EQ(none.bar, 0);
  EXPECT_EQ(none.share, 0);
  // 0.5 of 400.5 is about 0.12 percent, a bar below 0.1 pt, so the 2 pt minimum applies. The same
  // unit had a bar of 0 while it was not listed.
  stats.units.push_back({0.5f, 0.1f, 9});
  EXPECT_FLOAT_EQ(unit_occupancy(stats, 9).bar, 2) << "a share above 0 shows at least 2 pt";
}

// A selected unit that is still listed wins, even if another one is silent. Otherwise the first
// silent unit is taken, then the first unit, and nothing on an empty line.
TEST(BusCache, SelectionFallsToTheFirstUnitThatDoesNotAnswer) {
  auto c = line_of({1, 2, 3});
  EXPECT_EQ(settled_bus_selection(c, std::nullopt), std::optional<std::uint8_t>(1));
  c.devices[1].status.kind = engine::DeviceStatus::Kind::NoReply;
  EXPECT_EQ(settled_bus_selection(c, std::nullopt), std::optional<std::uint8_t>(2));
  EXPECT_EQ(settled_bus_selection(c, 3), std::optional<std::uint8_t>(3)) << "a listed unit stays";
  EXPECT_EQ(settled_bus_selection(c, 9), std::optional<std::uint8_t>(2)) << "a removed unit";
  EXPECT_EQ(settled_bus_selection(line_of({}), 1), std::nullopt);
}

}  // namespace
}  // namespace mb::ui
