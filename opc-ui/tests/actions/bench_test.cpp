// The bench connection of the real front end with the simulator in process: Connect "uasim"
// reaches the simulator status with the two bench subscriptions as the simulator revised them;
// with bench security the session is secured and logged in as the operator; a switched fault
// shows in the engine's mirror of the simulator.
#include <gtest/gtest.h>

#include "module_frames.hpp"
#include "korv_test/ports.hpp"
#include "actions/slots.hpp"
#include "model/trust_api/checks.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;

struct BenchRun : testing::ModuleFrames {
  korv_test::TempDir dir{"opc-actions-bench"};
  korv::MemorySecrets memory;

  explicit BenchRun(bool secured) {
    std::map<std::string, std::string> variables{{"OPC_UI_SIM_PORT", std::to_string(korv_test::free_port())}};
    if (secured) variables["OPC_UI_BENCH_SECURITY"] = "encrypted";
    start(dir.path(), std::move(variables), memory);
  }
  ~BenchRun() { stop(); }
  std::optional<korv::ConnStatus> status() const {
    for (const auto& e : module->connections())
      if (e.id == "uasim") return e.status;
    return std::nullopt;
  }
  ConnId bench_conn() const { return conn_of("uasim"); }
  bool connect() {
    if (!frames_until([&] { return module->link().bench_endpoint.has_value(); })) return false;
    run(action::Connect{"uasim"});
    return bench_conn().value != 0;
  }
};

TEST(OpcActionsBench, ConnectsWithTheTwoSubscriptionsTheSimulatorRevised) {
  BenchRun run(false);
  ASSERT_TRUE(run.connect()) << run.notices();
  ASSERT_TRUE(run.frames_until([&] { return run.status() == korv::ConnStatus::simulator; })) << run.notices();
  const ConnId conn = run.bench_conn();
  // Each subscription's revised interval, by the name the session gave it.
  std::map<std::string, double> revised;
  ASSERT_TRUE(run.frames_until([&] {
    revised.clear();
    const auto by_id = run.read([&](const EngineModel& m) {
      std::map<std::uint32_t, double> out;
      if (const ConnectionRecord* r = m.find(conn))
        for (const auto& s : r->subscriptions)
          if (s.revised_publishing_ms) out[s.sub.value] = *s.revised_publishing_ms;
      return out;
    });
    for (const auto& s : run.module->link().sessions[0].subscriptions)
      if (auto it = by_id.find(s.sub.value); it != by_id.end()) revised[s.name] = it->second;
    return revised.size() == 2;
  })) << run.notices();
  EXPECT_EQ(revised["Intake overview"], 500);
  EXPECT_EQ(revised["Fast trend"], 250);
  const auto items = run.read([&](const EngineModel& m) {
    std::vector<std::size_t> out;
    if (const ConnectionRecord* r = m.find(conn))
      for (const auto& s : r->subscriptions) out.push_back(s.items.size());
    return out;
  });
  EXPECT_NE(std::find(items.begin(), items.end(), 12u), items.end());
  EXPECT_NE(std::find(items.begin(), items.end(), 3u), items.end());

  // A fault switched on shows in the engine's mirror of the simulator.
  run.module->link().engine.send(cmd::SetSimFault{SimFault::LosePublishResponse, true});
  ASSERT_TRUE(run.frames_until([&] {
    return run.read([](const EngineModel& m) {
      return m.simulator_status && ((m.simulator_status->faults >> 3) & 1u) != 0;
    });
  }));
  EXPECT_EQ(run.notices(), "");
}

TEST(OpcActionsBench, SecuredBenchIsSignedAndEncryptedAsTheOperator) {
  BenchRun run(true);
  ASSERT_TRUE(run.connect()) << run.notices();
  const ConnId conn = run.bench_conn();
  std::optional<CertificateCheckList> checks;
  ASSERT_TRUE(run.frames_until([&] {
    run.read([&](const EngineModel& m) {
      if (const ConnectionRecord* r = m.find(conn)) checks = server_certificate_checks(*r);
      return 0;
    });
    return checks.has_value() || run.status() == korv::ConnStatus::simulator;
  })) << run.notices();
  // Trusted for this session only, as the review's first choice does.
  if (checks) run.module->link().engine.send(cmd::TrustCertificate{conn, false});
  ASSERT_TRUE(run.frames_until([&] { return run.status() == korv::ConnStatus::simulator; })) << run.notices();
  const auto facts = run.read([&](const EngineModel& m) {
    const ConnectionRecord* r = m.find(conn);
    return r == nullptr ? std::make_tuple(SecurityPolicy::None, SecurityMode::None, std::string())
                        : std::make_tuple(r->policy, r->mode, r->user.value_or(""));
  });
  EXPECT_EQ(std::get<0>(facts), SecurityPolicy::Basic256Sha256);
  EXPECT_EQ(std::get<1>(facts), SecurityMode::SignAndEncrypt);
  EXPECT_EQ(std::get<2>(facts), "operator");
}

}  // namespace
}  // namespace opc::ui
