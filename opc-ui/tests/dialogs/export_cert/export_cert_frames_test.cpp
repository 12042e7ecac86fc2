// The export of our certificate drawn headless: the subject in its 17.4-point row, the path in
// the dialogs' monospace path field with "Browse…" and its glyph 8 points after it, and the
// field focused on the first frame, where typing replaces the path and clears an earlier message
// and Enter exports while our certificate is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include <GLFW/glfw3.h>

#include "dialogs/export_cert/export_cert.hpp"
#include "korv_test/temp_dir.hpp"
#include "vantry/headless.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"

namespace opc::ui {
namespace {

const vantry::DrawRecord* text_record(std::string_view text) {
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == text) return &r;
  return nullptr;
}

TEST(EditorExportCertificateFrames, ThePathFieldTheBrowseButtonAndTheSubjectRow) {
  for (const float width : {1280.0f, 420.0f}) {
    SCOPED_TRACE(width);
    vantry::HeadlessUi ui({width, 800});
    ExportCertificateState state;
    state.path = "/srv/pki/opc-ui-client";
    state.message = ExportMessage{false, "Could not write the files: disk full"};
    ExportCertificateRun run;
    const std::optional<OwnCertificate> certificate = OwnCertificate{{0x30, 0x03}, "CN=Korvel client", "AB:CD:EF"};
    bool open = true;
    const auto body = [&] { open = export_own_certificate(state, run, certificate, nullptr, {}); };
    ui.frame(body);
    ui.frame(body);
    ASSERT_TRUE(open);

    // The path in the monospace field, the button with its glyph 8 points after the field.
    const vantry::DrawRecord* path = text_record(state.path);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->font, vantry::monospace(12.5f));
    const vantry::DrawRecord* browse = text_record("Browse\xE2\x80\xA6");
    ASSERT_NE(browse, nullptr);
    const std::string glyph(vantry::icon_glyph("folder-open").view());
    const vantry::DrawRecord* folder = text_record(glyph);
    ASSERT_NE(folder, nullptr);
    EXPECT_LT(folder->max.x, browse->min.x);
    float field_right = 0, button_left = browse->min.x;
    for (const auto& r : vantry::kit_recorded()) {
      if (r.kind == vantry::DrawKind::stroke && r.rounding == 6 && r.min.x <= path->min.x && r.max.x >= path->max.x &&
          r.min.y <= path->min.y && r.max.y >= path->max.y && r.max.y - r.min.y == 32)
        field_right = r.max.x;
      if (r.widget == browse->widget && r.kind != vantry::DrawKind::text) button_left = std::min(button_left, r.min.x);
    }
    ASSERT_GT(field_right, 0) << "no 32-point field frame around the path";
    EXPECT_FLOAT_EQ(button_left - field_right, 8);

    // The subject centred in a row 17.4 points high: the SHA-1 line starts one row and one item
    // gap below the row's top, the gap being the one between the SHA-1 line and the caption.
    const vantry::DrawRecord* subject = text_record("CN=Korvel client");
    const vantry::DrawRecord* sha1 = text_record("SHA-1 AB:CD:EF");
    const vantry::DrawRecord* caption = text_record("Where to write the files");
    ASSERT_TRUE(subject && sha1 && caption);
    const float gap = caption->min.y - sha1->max.y;
    const float row_top = (subject->min.y + subject->max.y) / 2 - 17.4f / 2;
    EXPECT_NEAR(sha1->min.y - row_top, 17.4f + gap, 0.5f);  // the layout floors the next line's top

    // The field took the focus on the first frame, its text selected: a typed character replaces
    // the path and clears the message of the last attempt.
    ui.events().character('2');
    ui.frame(body);
    EXPECT_EQ(state.path, "2");
    EXPECT_FALSE(state.message);
  }
}

// Enter in the path field presses the primary button while our certificate is known: both
// files are written; without a certificate Enter starts nothing.
TEST(EditorExportCertificateFrames, EnterInThePathFieldExports) {
  for (const bool known : {true, false}) {
    SCOPED_TRACE(known ? "certificate known" : "no certificate");
    korv_test::TempDir dir{"opc-export-enter"};
    vantry::HeadlessUi ui({1280, 800});
    ExportCertificateState state;
    state.path = (dir.path() / "plant").string();
    ExportCertificateRun run;
    std::optional<OwnCertificate> certificate;
    if (known) certificate = OwnCertificate{{0x30, 0x03, 0x02, 0x01, 0x00}, "CN=Korvel client", "AB:CD:EF"};
    bool open = true;
    const auto body = [&] { open = export_own_certificate(state, run, certificate, nullptr, {}); };
    ui.frame(body);
    ui.frame(body);
    ui.key(GLFW_KEY_END);
    ui.frame(body);
    ui.key(GLFW_KEY_ENTER);
    ui.frame(body);
    ui.frame(body);
    ASSERT_TRUE(open);
    EXPECT_EQ(run.job.has_value() || state.message.has_value(), known);
    for (int i = 0; i < 500 && run.job; ++i) {
      ui.frame(body);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(std::filesystem::exists(dir.path() / "plant.der"), known);
    EXPECT_EQ(std::filesystem::exists(dir.path() / "plant.pem"), known);
    if (known) {
      ASSERT_TRUE(state.message);
      EXPECT_TRUE(state.message->ok) << state.message->text;
    }
  }
}

}  // namespace
}  // namespace opc::ui
