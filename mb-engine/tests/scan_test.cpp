// Scans against pymodbus: a unit-ID scan with each read it can ask, and the address probe's
// narrowing pass, checked by what the server logged and by the rows the engine published.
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

// Step 10 over 0..199: the block 40..49 is refused, since 48 and 49 are past the table; the
// narrowing reads 40 to 48 one at a time, finding the edge at 47.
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
  // 20 blocks per table and 9 single reads (40..48) per table.
  EXPECT_EQ(scan.total, 4u * 20 + 4u * 9);
  EXPECT_EQ(scan.progress, scan.total);

  std::vector<int> singles;
  for (const auto& r : read_pm_log(log)) {
    if (r.fc == 3 && r.count == 1) singles.push_back(r.address);
  }
  EXPECT_EQ(singles, (std::vector<int>{40, 41, 42, 43, 44, 45, 46, 47, 48}));
}

// With the edge on a block boundary the narrowing reads the first refused address only.
TEST_F(ScanPeer, AnEdgeOnABlockBoundaryCostsOneRead) {
  const auto rows = run(ScanParams::probe(1, 100, 8));
  const auto holding = of(rows, RegisterKind::Holding);
  ASSERT_EQ(holding.size(), 2u);
  EXPECT_EQ(holding[0].end, 47);
  EXPECT_EQ(holding[1].start, 48);
  EXPECT_EQ(holding[1].end, 99);
  std::vector<int> singles;
  for (const auto& r : read_pm_log(log)) {
    if (r.fc == 3 && r.count == 1) singles.push_back(r.address);
  }
  EXPECT_EQ(singles, (std::vector<int>{48}));
}

}  // namespace
