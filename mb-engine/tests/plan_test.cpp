// The read plan against pymodbus: the plan each unit publishes is the one it sends, within the
// smaller of the connection's and the map's limits, and a read refused over addresses the
// device does not have is split into the map's runs, for good.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "korv_test/mb_engine_probe.hpp"
#include "korv_test/pm_log.hpp"
#include "korv_test/temp_dir.hpp"

using namespace mb;
using namespace mb::engine;
using namespace mb::engine::probe;
using namespace std::chrono_literals;

namespace {

struct Read {
  int address;
  int count;
  bool operator==(const Read&) const = default;
};
void PrintTo(const Read& r, std::ostream* os) { *os << r.address << "+" << r.count; }

std::vector<Read> plan_of(const DeviceEntry& d) {
  std::vector<Read> out;
  for (const auto& r : d.read_plan) out.push_back(Read{r.start, r.count});
  return out;
}

// The holding-register reads pymodbus was asked for, in order.
std::vector<Read> reads_asked(const std::filesystem::path& log) {
  std::vector<Read> out;
  for (const auto& r : read_pm_log(log))
    if (r.fc == 3) out.push_back(Read{r.address, r.count});
  return out;
}

struct Scene {
  korv_test::TempDir dir{"mb-engine-plan"};
  EngineProbe probe;
  std::optional<Peer> peer;
  std::filesystem::path log() const { return dir.path() / "pm.log"; }

  // pymodbus's unit 1 holding `hr` (a null is an address it does not have).
  bool start(const nlohmann::json& hr) {
    const auto seed = dir.path() / "seed.json";
    korv_test::write_file(seed, nlohmann::json{{"1", {{"hr", hr}}}}.dump());
    peer = start_peer({"/usr/bin/python3", peers_dir() + "/pm_server.py", "--seed", seed.string(), "--log",
                       log().string(), "tcp", "127.0.0.1:0"},
                      dir.path(), "pm");
    return peer.has_value();
  }
  void connect(const DeviceMap& map, std::uint16_t connection_limit) {
    probe.write_map("m.mbmap.json", map);
    auto p = tcp_profile("plc", peer->port(), {DeviceProfile{1, "one", "m.mbmap.json", std::nullopt, true}});
    p.max_per_read = connection_limit;
    p.interval_ms = 50;
    probe.send(cmd::UpsertConnection{p});
  }
  // Until `ok` good replies (one a read) have come.
  bool wait_good_replies(std::uint64_t ok) {
    return probe.wait([ok](const SharedModel& m) {
      auto* c = find_connection_state(m.connections, "plc");
      return c && !c->devices.empty() && c->devices[0].ok_count >= ok;
    });
  }
  DeviceEntry device() { return probe.connection("plc")->devices[0]; }
};

}  // namespace

// A connection limit of 16 under a map limit of 64: 40 registers are three reads, published
// before the first poll and sent as published.
TEST(ReadPlan, IsTheSmallerLimitsAndIsWhatIsSent) {
  Scene s;
  nlohmann::json hr = nlohmann::json::array();
  for (int i = 0; i < 48; ++i) hr.push_back(100 + i);
  ASSERT_TRUE(s.start(hr));
  s.connect(holding_map(0, 40, 64), 16);
  const std::vector<Read> want{{0, 16}, {16, 16}, {32, 8}};
  ASSERT_TRUE(s.probe.wait([](const SharedModel& m) {
    auto* c = find_connection_state(m.connections, "plc");
    return c && !c->devices.empty() && !c->devices[0].read_plan.empty();
  }));
  EXPECT_EQ(plan_of(s.device()), want);
  ASSERT_TRUE(s.wait_good_replies(6));  // two cycles
  auto asked = reads_asked(s.log());
  ASSERT_GE(asked.size(), 6u);
  EXPECT_EQ(std::vector<Read>(asked.begin(), asked.begin() + 3), want);
  EXPECT_EQ(plan_of(s.device()), want);
}

// Registers 0-32, 40, 41 and 50 are one read 0+51 that a device holding 0-32 and 50 refuses:
// read again as 0+33, 40+2 and 50+1, which the plan keeps. 40+2 is still refused, and only
// those two registers say so.
TEST(ReadPlan, ARefusedReadOverUnmappedAddressesIsSplitIntoTheMapsRuns) {
  Scene s;
  nlohmann::json hr = nlohmann::json::array();
  for (int i = 0; i < 51; ++i) hr.push_back(i <= 32 || i == 50 ? nlohmann::json(100 + i) : nlohmann::json(nullptr));
  ASSERT_TRUE(s.start(hr));
  DeviceMap map = holding_map(0, 33);
  for (std::uint16_t a : {40, 41, 50}) map.registers.push_back(holding_map(a, 1).registers[0]);
  s.connect(map, 125);
  ASSERT_TRUE(s.wait_good_replies(6));  // three cycles
  auto d = s.device();
  const std::vector<Read> split{{0, 33}, {40, 2}, {50, 1}};
  EXPECT_EQ(plan_of(d), split);
  for (std::size_t i = 0; i < 33; ++i) {
    ASSERT_TRUE(d.readings[i].has_value()) << i;
    EXPECT_EQ(d.readings[i]->words[0], 100 + i);
  }
  ASSERT_TRUE(d.readings[35].has_value());
  EXPECT_EQ(d.readings[35]->words[0], 150);
  EXPECT_FALSE(d.readings[33].has_value());
  EXPECT_FALSE(d.readings[34].has_value());
  ASSERT_EQ(d.refused.size(), 1u);
  EXPECT_EQ(d.refused[0].request.address, 40);
  EXPECT_EQ(d.refused[0].request.quantity, 2);
  EXPECT_EQ(d.refused[0].exception, 2);
  EXPECT_EQ(d.status.kind, DeviceStatus::Kind::Exception);

  // The whole block was asked for once; every later cycle asks for the runs.
  auto asked = reads_asked(s.log());
  ASSERT_GE(asked.size(), 7u);
  EXPECT_EQ(asked[0], (Read{0, 51}));
  for (std::size_t i = 1; i < asked.size(); ++i) EXPECT_EQ(asked[i], split[(i - 1) % 3]) << i;
}
