// The trust window of the real OPC UA front end under Xvfb for a certificate that fails a
// check: node-opcua serving a SHA-1 signed pair under Basic256Sha256. The review names the
// failed check and says why; "Trust permanently" cannot be used; "Reject" keeps the certificate
// in pki/rejected with its notice. And for one that only warns: the secured bench simulator
// serving an expired certificate, whose review still offers both trusts.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "gui_opcua.hpp"
#include "korv_test/listener.hpp"
#include "korv_test/ports.hpp"
#include "korv_test/process.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

std::size_t files_in(const std::filesystem::path& folder) {
  std::error_code ec;
  std::size_t n = 0;
  if (!std::filesystem::exists(folder, ec)) return 0;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.is_regular_file()) ++n;
  return n;
}

TEST(GuiOpcuaTrustExpired, AFailedCheckOffersOnlyReject) {
  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  const auto key = gui.root() / "sha1.key";
  const auto pem = gui.root() / "sha1.pem";
  const auto made = korv_test::run_capture(
      {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-sha1", "-nodes", "-keyout", key.string(), "-out", pem.string(),
       "-subj", "/CN=korvel-sha1-server", "-days", "30", "-addext",
       "subjectAltName=URI:urn:korvel:test:sha1,IP:127.0.0.1", "-addext", "extendedKeyUsage=serverAuth"});
  ASSERT_TRUE(std::filesystem::exists(pem)) << made.out << made.err;
  const auto log = gui.root() / "requests.jsonl";
  ua_peer::UaServer server{ua_peer::ServerOptions{
      {"--workbench", "--request-log", log.string(), "--policies", "Basic256Sha256", "--cert", pem.string(), "--key",
       key.string()},
      {}, 0, {}, {}}};
  ASSERT_TRUE(server.ready()) << server.output();
  save_line1(gui, server.url(), "Basic256Sha256", "SignAndEncrypt");
  auto opened = korv_test::open_korvel(gui, {}, "Line 1 bench", 60s);
  ASSERT_TRUE(opened) << opened.error();
  const std::string window = *opened;

  ASSERT_EQ(click_line1_connect(gui, window), "") << read_file(gui.ui_trace_file());
  ASSERT_TRUE(wait_contains(gui, "Trust Line 1 bench?", 30s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Key fits the policy", 5s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Signed with sha1WithRSAEncryption: Basic256Sha256 requires SHA-256.", 5s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "A check failed:", 5s)) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_trust_failed_check");

  // A click on the disabled trust button changes nothing.
  ASSERT_TRUE(gui.click_text(window, "Trust permanently", 60s)) << read_file(gui.ui_trace_file());
  // A trusted certificate would be saved within moments; none comes.
  EXPECT_FALSE(korv_test::wait_until([&] { return files_in(gui.config_dir() / "pki" / "trusted" / "certs") > 0; }, 2s));
  EXPECT_EQ(files_in(gui.config_dir() / "pki" / "trusted" / "certs"), 0u);
  EXPECT_TRUE(trace_contains(gui, "A check failed:"));
  EXPECT_FALSE(trace_contains(gui, "Saved to "));

  // Reject: the notice, and the certificate kept aside.
  ASSERT_TRUE(gui.click_text(window, "Reject", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Certificate rejected", 20s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return files_in(gui.config_dir() / "pki" / "rejected" / "certs") > 0; }, 60s));
  EXPECT_FALSE(trace_contains(gui, "Trust Line 1 bench?"));
  EXPECT_FALSE(log_has(log, {"\"service\":\"ActivateSession\""}));
}

TEST(GuiOpcuaTrustExpired, AnExpiredBenchCertificateWarnsAndCanBeRejected) {
  korv_test::GuiSession gui{{.window_manager = true, .ui_trace = true}};
  const std::uint16_t port = static_cast<std::uint16_t>(korv_test::free_port());
  auto opened = korv_test::open_korvel(gui,
                                       {{"OPC_UI_SIM_PORT", std::to_string(port)},
                                        {"OPC_UI_BENCH_SECURITY", "encrypted"},
                                        {"OPC_UI_SIM_FAULTS", "expired-certificate"}},
                                       "OPC UA simulator", 30s);
  ASSERT_TRUE(opened) << opened.error();
  const std::string window = *opened;
  // The program's own listener: the port was only free when it was picked.
  const auto listening = korv_test::wait_for_own_listener(gui.program().pid(), port, 60s);
  ASSERT_TRUE(listening) << listening.error();

  ASSERT_EQ(click_bench_row_link(gui, window, "OPC UA simulator", "Start"), "") << read_file(gui.ui_trace_file());

  // The review warns of the expired certificate and still offers trust.
  ASSERT_TRUE(wait_contains(gui, "Trust OPC UA simulator?", 30s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Valid now", 5s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Expired: its validity period has ended (or this machine's clock is wrong).", 5s))
      << read_file(gui.ui_trace_file());
  EXPECT_FALSE(trace_contains(gui, "A check failed:"));
  EXPECT_TRUE(gui.wait_for_text("Trust permanently", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Trust for this session", 60s, "button")) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_trust_expired_review");

  ASSERT_TRUE(gui.click_text(window, "Reject", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Certificate rejected", 20s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return files_in(gui.config_dir() / "pki" / "rejected" / "certs") > 0; }, 60s));
  EXPECT_FALSE(trace_contains(gui, "Trust OPC UA simulator?"));
}

}  // namespace
