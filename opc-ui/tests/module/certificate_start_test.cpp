// The own certificate made on its worker at the first start: the module's first frame comes
// while the maker is still at work, the certificates panel says it is being made, and a Connect
// asked meanwhile and the bench's start wait for it, then run once it is there; the secured
// bench session uses the certificate made.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>

#include "../actions/module_frames.hpp"
#include "korv_test/ports.hpp"
#include "actions/slots.hpp"
#include "model/trust_api/checks.hpp"
#include "views/certificates/certificates_panel.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;

// A maker that waits for the test's release (at most a minute) before making the pair.
struct HeldMaker {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> made{false};
  std::once_flag once;

  void let_go() { std::call_once(once, [this] { release.set_value(); }); }

  OwnCertificateMaker maker() {
    return [this](const std::filesystem::path& root, const std::string& uri, const std::string& host) {
      (void)released.wait_for(60s);
      auto pair = create_own_certificate(root, uri, host);
      made = true;
      return pair;
    };
  }
};

struct SlowStart : testing::ModuleFrames {
  korv_test::TempDir dir{"opc-cert-start"};
  korv::MemorySecrets memory;
  HeldMaker held;

  SlowStart() {
    make_certificate = held.maker();
    start(dir.path(),
          {{"OPC_UI_SIM_PORT", std::to_string(korv_test::free_port())}, {"OPC_UI_BENCH_SECURITY", "encrypted"}},
          memory);
  }
  ~SlowStart() {
    held.let_go();
    stop();
  }
  std::optional<std::string> own_row_detail() {
    module->refresh_live_model();
    for (const CertificatePanelSection& s : certificate_panel_sections(module->live_model().certificates,
                                                                       module->live_model()))
      if (s.store == CertificateStore::Own && !s.rows.empty()) return s.rows.front().detail;
    return std::nullopt;
  }
  std::optional<korv::ConnStatus> bench_status() const {
    for (const auto& e : module->connections())
      if (e.id == "uasim") return e.status;
    return std::nullopt;
  }
};

TEST(OwnCertificateStart, FramesComeFirstAndTheConnectWaitsForTheCertificate) {
  SlowStart run;
  // Construction and the first frames return while the maker is held.
  run.frame();
  run.frame();
  EXPECT_FALSE(run.held.made);
  EXPECT_FALSE(run.module->settle_own_certificate());
  EXPECT_EQ(run.own_row_detail(), std::optional<std::string>(certificate_making_text));
  EXPECT_FALSE(run.module->link().engine.state()->read([](const EngineModel& m) { return m.own_certificate.has_value(); }));

  // The bench is not started and a Connect asked now waits: no session is made.
  run.run(action::Connect{"uasim"});
  run.frame();
  EXPECT_EQ(run.module->link().bench_thread, nullptr);
  EXPECT_TRUE(run.module->link().sessions.empty());
  EXPECT_EQ(run.conn_of("uasim").value, 0u);
  EXPECT_FALSE(run.held.made);

  // Released: the certificate is made, then the bench starts and the held Connect runs.
  run.held.let_go();
  ASSERT_TRUE(run.frames_until([&] { return run.conn_of("uasim").value != 0; })) << run.notices();
  EXPECT_TRUE(run.held.made);
  EXPECT_NE(run.module->link().bench_thread, nullptr);
  EXPECT_TRUE(std::filesystem::exists(run.dir / "data" / "pki" / "own" / "cert.der"));
  const ConnId conn = run.conn_of("uasim");
  std::optional<CertificateCheckList> checks;
  ASSERT_TRUE(run.frames_until([&] {
    run.read([&](const EngineModel& m) {
      if (const ConnectionRecord* r = m.find(conn)) checks = server_certificate_checks(*r);
      return 0;
    });
    return checks.has_value() || run.bench_status() == korv::ConnStatus::simulator;
  })) << run.notices();
  if (checks) run.module->link().engine.send(cmd::TrustCertificate{conn, false});
  ASSERT_TRUE(run.frames_until([&] { return run.bench_status() == korv::ConnStatus::simulator; })) << run.notices();
  const auto secured = run.read([&](const EngineModel& m) {
    const ConnectionRecord* r = m.find(conn);
    return r != nullptr && r->mode == SecurityMode::SignAndEncrypt && m.own_certificate.has_value();
  });
  EXPECT_TRUE(secured);
  EXPECT_NE(run.own_row_detail(), std::optional<std::string>(certificate_making_text));
}

}  // namespace
}  // namespace opc::ui
