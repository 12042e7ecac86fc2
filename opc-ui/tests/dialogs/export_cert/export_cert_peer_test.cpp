// Our certificate exported through its dialog from the real engine's own certificate: openssl
// reads the DER and the PEM with the fingerprint of pki/own/cert.der, the PEM's lines are at
// most 64 characters, a second export names both files as existing, and Replace overwrites.
#include <gtest/gtest.h>

#include "../../actions/flows_peer.hpp"
#include "dialogs/export_cert/export_cert.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;
using opc::ui::testing::WorkbenchRun;

// Answers a request for a file dialog at once with an empty optional, the answer of a cancelled
// dialog, so no native window opens during the test. The path is set in the state instead.
struct NoDialogs final : korv::FileDialogRunner {
  korv::FileDialogResult run(const korv::FileDialog&) override { return std::optional<std::string>(); }
};

// The caller's args name the input file and, for DER, its format. On a non-zero exit the result
// holds openssl's error text, so a failed comparison shows why the file was refused.
std::string fingerprint(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"openssl", "x509"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"-noout", "-fingerprint", "-sha1"});
  const auto r = korv_test::run_capture(argv);
  return r.status.code == 0 ? r.out : "openssl failed: " + r.err;
}

TEST(EditorExportCertificatePeer, DerAndPemOfOurCertificateThenReplace) {
  WorkbenchRun run;
  ASSERT_TRUE(run.link.engine.running());
  std::optional<OwnCertificate> certificate;
  // The optional stays empty until the engine's model holds a certificate, so the model is read
  // again for up to 20 seconds. The test stops here on a timeout because the certificate is
  // dereferenced below.
  ASSERT_TRUE(korv_test::wait_until([&] {
    run.link.engine.state()->read([&](const EngineModel& m, std::uint64_t) { certificate = own_certificate_of(m); });
    return certificate.has_value();
  }, 20s));
  const auto out = run.dir.path() / "out";
  std::filesystem::create_directories(out);
  ExportCertificateState state;
  ExportCertificateRun job;
  // The typed extension is replaced, whatever its case: plant.CRT gives plant.der and plant.pem in
  // the same folder.
  state.path = (out / "plant.CRT").string();
  const auto dialogs = std::make_shared<NoDialogs>();
  vantry::HeadlessUi ui({900, 700});
  bool open = true;
  const auto body = [&] { open = export_own_certificate(state, job, certificate, dialogs, [] {}); };
  // Draws once before the lookup, so the button's position comes from the current label. Press and
  // release get a frame each, because the dialog sees input only while it is drawn.
  const auto press = [&](std::string_view label) {
    ui.raw_frame(body);
    const vantry::DrawRecord* button = vantry::kit_find_text(std::string(label).c_str());
    ASSERT_NE(button, nullptr) << label;
    ui.move({(button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2});
    ui.raw_frame(body);
    ui.press();
    ui.raw_frame(body);
    ui.release();
    ui.raw_frame(body);
    // The job's answer is taken while the dialog is drawn, so frames must go on during the wait.
    // The frame after it draws the labels that follow from the answer.
    ASSERT_TRUE(korv_test::wait_until([&] {
      ui.raw_frame(body);
      return !job.job;
    }, 10s));
    ui.raw_frame(body);
  };
  ui.raw_frame(body);
  EXPECT_NE(vantry::kit_find_text(("SHA-1 " + certificate->sha1).c_str()), nullptr);
  press("Export");
  ASSERT_TRUE(state.message);
  EXPECT_TRUE(state.message->ok) << state.message->text;
  EXPECT_NE(vantry::kit_find_text("Close"), nullptr);
  const std::string own = fingerprint({"-inform", "der", "-in", (run.dir.path() / "pki" / "own" / "cert.der").string()});
  EXPECT_EQ(fingerprint({"-inform", "der", "-in", (out / "plant.der").string()}), own);
  EXPECT_EQ(fingerprint({"-in", (out / "plant.pem").string()}), own);
  // awk prints the lines longer than 64 characters, so empty output means there are none.
  const auto long_lines = korv_test::run_capture({"awk", "length>64", (out / "plant.pem").string()});
  EXPECT_EQ(long_lines.out, "");

  press("Export");
  EXPECT_EQ(state.message->text, exists_already_text({(out / "plant.der").string(), (out / "plant.pem").string()}));
  EXPECT_NE(vantry::kit_find_text("Cancel"), nullptr);
  // Emptying the DER makes the fingerprint below prove that Replace wrote it again. Left whole,
  // the first export's file would match by itself.
  std::filesystem::resize_file(out / "plant.der", 0);
  press("Replace");
  EXPECT_TRUE(state.message->ok) << state.message->text;
  EXPECT_EQ(fingerprint({"-inform", "der", "-in", (out / "plant.der").string()}), own);
  EXPECT_TRUE(open);

  // Without an engine the dialog says so and Export stays disabled.
  ExportCertificateState none;
  ExportCertificateRun none_run;
  none.path = (out / "other").string();
  const auto none_body = [&] { export_own_certificate(none, none_run, std::nullopt, dialogs, [] {}); };
  ui.raw_frame(none_body);
  ui.raw_frame(none_body);
  EXPECT_NE(vantry::kit_find_text(std::string(no_own_certificate).c_str()), nullptr);
  EXPECT_FALSE(export_primary_enabled(none_run, false));
}

}  // namespace
}  // namespace opc::ui
