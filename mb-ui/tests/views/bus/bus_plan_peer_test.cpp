// The bus view's reads against pymodbus: with a connection limit of 16 under a map limit of 64,
// 40 registers are three reads a cycle in the engine's traffic, and the scheduler inspector and
// the devices grid (both read the bus cache) say the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "korv_test/mb_engine_probe.hpp"
#include "views/bus/scheduler.hpp"

namespace mb::ui {
namespace {

using namespace std::chrono_literals;
using engine::probe::EngineProbe;

TEST(BusPlanPeer, InspectorAndGridShowTheReadsTheEngineSends) {
  korv_test::TempDir dir{"mb-ui-bus-plan"};
  auto peer = engine::probe::start_peer(
      {"/usr/bin/python3", engine::probe::peers_dir() + "/pm_server.py", "tcp", "127.0.0.1:0"}, dir.path(), "pm");
  ASSERT_TRUE(peer.has_value());
  EngineProbe probe;
  probe.write_map("m.mbmap.json", engine::probe::holding_map(0, 40, 64));
  auto p = engine::probe::tcp_profile("plc", peer->port(),
                                      {engine::DeviceProfile{1, "one", "m.mbmap.json", std::nullopt, true}});
  p.max_per_read = 16;
  p.interval_ms = 50;
  probe.send(engine::cmd::UpsertConnection{p});
  // Two cycles' worth of good reads in the traffic.
  ASSERT_TRUE(probe.wait([](const engine::SharedModel& m) {
    auto* c = engine::find_connection_state(m.connections, "plc");
    return c && c->frame_log.size() >= 6;
  }));
  auto c = *probe.connection("plc");
  std::set<std::pair<std::uint16_t, std::uint16_t>> sent;
  for (const auto& e : c.frame_log) {
    ASSERT_GE(e.request.size(), 12u);
    sent.emplace(static_cast<std::uint16_t>(e.request[8] << 8 | e.request[9]),
                 static_cast<std::uint16_t>(e.request[10] << 8 | e.request[11]));
  }
  const std::set<std::pair<std::uint16_t, std::uint16_t>> three{{0, 16}, {16, 16}, {32, 8}};
  EXPECT_EQ(sent, three) << "the engine's traffic";

  BusCache cache;
  refresh_bus_cache(cache, c, 1, 0);
  ASSERT_EQ(cache.plans.size(), 1u);
  EXPECT_EQ(cache.plans[0].second.size(), 3u) << "the devices grid's reads a cycle";
  const auto rows = scheduler_rows(c.profile, c.devices[0], false, cache.plans[0].second, AddressNotation::Protocol);
  auto value_of = [&](std::string_view key) -> std::string {
    for (const auto& r : rows)
      if (r.label == key) return r.value;
    return "<none>";
  };
  EXPECT_EQ(value_of("max_registers_per_read"), "16");
  const std::string reads = value_of("reads");
  EXPECT_EQ(std::count(reads.begin(), reads.end(), '\n'), 2) << reads;
}

}  // namespace
}  // namespace mb::ui
