// Scans against pymodbus: a unit-ID scan with each read it can ask, and the address probe's
// narrowing pass, on tables that end inside a block and on one with holes, checked by what the
// server logged and by the rows the engine published.
#include <gtest/gtest.h>

#include "korv_test/mb_engine_probe.hpp"
#include "korv_test/pm_log.hpp"

using namespace mb;
using namespace mb::engine;
using namespace mb::engine::probe;
using namespace std::chrono_literals;

namespace {

class ScanPeer : public ::testing::Test {
 protected:
  void SetUp() override {
    log = dir.path() / "pm.log";
    peer = start_logged_pm_server(dir.path(), log);
    ASSERT_TRUE(peer.has_value()) << "pymodbus did not start";
    auto p = tcp_profile("plc", peer->port(), {});
    p.timeout_ms = 300;
    probe.send(cmd::UpsertConnection{p});
  }
  std::vector<ProbeRange> run(const ScanParams& params) {
    probe.send(cmd::RunScan{"plc", params});
    EXPECT_TRUE(probe.wait([&](const SharedModel& m) {
      return m.scan && !m.scan->active && m.scan->params.mode == params.mode;
    }, 30s));
    return probe.shared().read([](const SharedModel& m) { return m.scan->ranges; });
  }
  std::vector<ProbeRange> of(const std::vector<ProbeRange>& rows, RegisterKind kind) {
    std::vector<ProbeRange> out;
    for (const auto& r : rows) {
      if (r.kind == kind) out.push_back(r);
    }
    return out;
  }
  korv_test::TempDir dir{"mb-engine-scan"};
  std::filesystem::path log;
  EngineProbe probe;
  std::optional<Peer> peer;
};

struct UnitScanCase {
  std::uint8_t function;
  std::uint16_t unit1_value;  // what unit 1 holds at address 0 of that table
  std::uint16_t unit5_value;
};

class UnitScanReads : public ScanPeer, public ::testing::WithParamInterface<UnitScanCase> {};

TEST_P(UnitScanReads, AsksEachUnitWithTheChosenRead) {
  const auto c = GetParam();
  probe.send(cmd::RunScan{"plc", ScanParams::unit_scan(1, 8, 0, 100, c.function)});
  ASSERT_TRUE(probe.wait([](const SharedModel& m) { return m.scan && !m.scan->active; }, 30s));
  const auto scan = probe.shared().read([](const SharedModel& m) { return *m.scan; });
  ASSERT_EQ(scan.hits.size(), 2u);
  EXPECT_EQ(scan.hits[0].unit, 1);
  EXPECT_EQ(scan.hits[0].value, c.unit1_value);
  EXPECT_EQ(scan.hits[1].unit, 5);
  EXPECT_EQ(scan.hits[1].value, c.unit5_value);
  EXPECT_EQ(scan.progress, 8u);
  EXPECT_EQ(scan.total, 8u);
  EXPECT_EQ(scan.params.function, c.function);

  std::vector<int> units;
  for (const auto& r : read_pm_log(log)) {
    EXPECT_EQ(r.fc, c.function);
    EXPECT_EQ(r.address, 0);
    EXPECT_EQ(r.count, 1);
    units.push_back(r.unit);
  }
  EXPECT_EQ(units, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// Unit 1 holds holding 0..47 at 100 + address, input registers at 1100 + address, coils
// alternating from ON; unit 5 holds 500 + address and 1500 + address.
INSTANTIATE_TEST_SUITE_P(Functions, UnitScanReads,
                         ::testing::Values(UnitScanCase{3, 100, 500}, UnitScanCase{4, 1100, 1500},
                                           UnitScanCase{1, 1, 1}));

// Step 10 over 0..199: the blocks from 40 on are refused, since 48 and 49 are past the table;
// the narrowing reads each of them alone, 40 to 199, finding the edge at 47.
TEST_F(ScanPeer, NarrowingFindsTheEdgeInsideARefusedBlock) {
  const auto rows = run(ScanParams::probe(1, 200, 10));
  for (const RegisterKind kind : {RegisterKind::Coil, RegisterKind::Discrete, RegisterKind::Holding, RegisterKind::Input}) {
    const auto table = of(rows, kind);
    ASSERT_EQ(table.size(), 2u) << static_cast<int>(kind);
    EXPECT_EQ(table[0].exception, 0);
    EXPECT_EQ(table[0].start, 0);
    EXPECT_EQ(table[0].end, 47);
    EXPECT_EQ(table[1].exception, 1);
    EXPECT_EQ(table[1].code, 2);
    EXPECT_EQ(table[1].start, 48);
    EXPECT_EQ(table[1].end, 199);
  }
  const auto scan = probe.shared().read([](const SharedModel& m) { return *m.scan; });
  // 20 blocks per table and 160 single reads (40..199) per table.
  EXPECT_EQ(scan.total, 4u * 20 + 4u * 160);
  EXPECT_EQ(scan.progress, scan.total);

  std::vector<int> singles, want;
  for (const auto& r : read_pm_log(log)) {
    if (r.fc == 3 && r.count == 1) singles.push_back(r.address);
  }
  for (int a = 40; a <= 199; ++a) want.push_back(a);
  EXPECT_EQ(singles, want);
}

// With the edge on a block boundary the narrowing reads the refused addresses alone, from the
// first one on.
TEST_F(ScanPeer, AnEdgeOnABlockBoundaryReadsTheRefusedAddressesAlone) {
  const auto rows = run(ScanParams::probe(1, 100, 8));
  const auto holding = of(rows, RegisterKind::Holding);
  ASSERT_EQ(holding.size(), 2u);
  EXPECT_EQ(holding[0].end, 47);
  EXPECT_EQ(holding[1].start, 48);
  EXPECT_EQ(holding[1].end, 99);
  std::vector<int> singles, want;
  for (const auto& r : read_pm_log(log)) {
    if (r.fc == 3 && r.count == 1) singles.push_back(r.address);
  }
  for (int a = 48; a <= 99; ++a) want.push_back(a);
  EXPECT_EQ(singles, want);
}

// A unit whose tables are shorter than a block, or have holes: every block is narrowed until
// each address answers or is refused on its own, so tables of 3, 4 and 5 and the isolated
// holding registers 40–41 and 50 are found.
TEST(ScanSparse, ARefusedBlockIsNarrowedToEachAddress) {
  korv_test::TempDir dir{"mb-engine-scan-sparse"};
  const auto log = dir.path() / "pm.log";
  std::string hr;
  for (int a = 0; a < 70; ++a) {
    const bool served = a <= 32 || a == 40 || a == 41 || a == 50 || a >= 60;
    hr += (a > 0 ? "," : "") + (served ? std::to_string(100 + a) : std::string("null"));
  }
  const auto seed = dir.path() / "seed.json";
  korv_test::write_file(seed, R"({"1": {"hr": [)" + hr + R"(], "ir": [1, 2, 3], "co": [1, 0, 1, 0], "di": [0, 1, 0, 1, 0]}})");
  auto peer = start_peer({"/usr/bin/python3", peers_dir() + "/pm_server.py", "--seed", seed.string(), "--log", log.string(),
                          "tcp", "127.0.0.1:0"},
                         dir.path(), "pm");
  ASSERT_TRUE(peer.has_value()) << "pymodbus did not start";
  EngineProbe engine;
  auto p = tcp_profile("plc", peer->port(), {});
  p.timeout_ms = 300;
  engine.send(cmd::UpsertConnection{p});
  engine.send(cmd::RunScan{"plc", ScanParams::probe(1, 100, 10)});
  ASSERT_TRUE(engine.wait([](const SharedModel& m) {
    return m.scan && !m.scan->active && m.scan->params.mode == ScanParams::Mode::Probe;
  }, 30s));
  const auto rows = engine.shared().read([](const SharedModel& m) { return m.scan->ranges; });
  using Span = std::pair<int, int>;
  const auto answering = [&](RegisterKind kind) {
    std::vector<Span> out;
    for (const auto& r : rows) {
      if (r.kind == kind && r.exception == 0) out.emplace_back(r.start, r.end);
    }
    return out;
  };
  EXPECT_EQ(answering(RegisterKind::Holding), (std::vector<Span>{{0, 32}, {40, 41}, {50, 50}, {60, 69}}));
  EXPECT_EQ(answering(RegisterKind::Input), (std::vector<Span>{{0, 2}}));
  EXPECT_EQ(answering(RegisterKind::Coil), (std::vector<Span>{{0, 3}}));
  EXPECT_EQ(answering(RegisterKind::Discrete), (std::vector<Span>{{0, 4}}));
  // Every table's rows cover 0..99 in address order, each address once.
  for (const RegisterKind kind : {RegisterKind::Coil, RegisterKind::Discrete, RegisterKind::Holding, RegisterKind::Input}) {
    int next = 0;
    for (const auto& r : rows) {
      if (r.kind != kind) continue;
      EXPECT_EQ(r.start, next) << static_cast<int>(kind);
      EXPECT_TRUE(r.exception == 0 || r.code == 2) << static_cast<int>(kind) << " at " << r.start;
      next = r.end + 1;
    }
    EXPECT_EQ(next, 100) << static_cast<int>(kind);
  }
}

}  // namespace
