// The export of our certificate: the answers the dialog takes (written, exists already, failed,
// a job that ended unanswered, the file dialog's), its labels, the preview per distinct path on
// Linux paths, and a real export twice to one path, then Replace.
#include <gtest/gtest.h>

#include <thread>

#include "../answered_dialog.hpp"
#include "korv_test/temp_dir.hpp"
#include "dialogs/export_cert/export_cert.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;

// An unset message counts as a mismatch, so this can be called before anything was answered.
bool message_is(const ExportCertificateState& state, bool ok, const std::string& text) {
  return state.message && state.message->ok == ok && state.message->text == text;
}

// Polls until the running job has answered.
void settle(ExportCertificateState& state, ExportCertificateRun& run) {
  // At most 500 polls 10 ms apart, about 5 seconds. A job still running then stays in run.job, and
  // the caller's checks on the message have to catch it.
  for (int i = 0; i < 500 && run.job; ++i) {
    take_export_answers(state, run);
    if (run.job) std::this_thread::sleep_for(10ms);
  }
}

TEST(EditorExportCertificate, AnswersAndLabels) {
  ExportCertificateState state;
  ExportCertificateRun run;
  EXPECT_EQ(export_primary_label(state), "Export");
  EXPECT_EQ(export_quiet_label(state), "Cancel");
  EXPECT_FALSE(export_primary_enabled(run, false));
  EXPECT_TRUE(export_primary_enabled(run, true));

  // Plays a finished job without touching the disk: the outcome is already in the channel when the
  // receiver becomes run.job, so a single take finds it. While the job is set, the primary button
  // is disabled even with a certificate at hand.
  const auto answer = [&](ExportOutcome outcome) {
    auto [tx, rx] = make_channel<ExportOutcome>();
    tx.send(std::move(outcome));
    run.job = std::move(rx);
    EXPECT_FALSE(export_primary_enabled(run, true));
    take_export_answers(state, run);
    EXPECT_FALSE(run.job);
  };
  answer(ExportExists{{"/c/plant.der", "/c/plant.pem"}});
  EXPECT_EQ(state.message->text,
            "/c/plant.der and /c/plant.pem exists already. Press Replace to overwrite it, or type another name.");
  EXPECT_FALSE(state.message->ok);
  EXPECT_EQ(export_primary_label(state), "Replace");
  answer(ExportWritten{{"/c/plant.der", "/c/plant.pem"}});
  EXPECT_TRUE(message_is(state, true, "Wrote /c/plant.der and /c/plant.pem."));
  EXPECT_EQ(export_primary_label(state), "Export");
  EXPECT_EQ(export_quiet_label(state), "Close");
  // A failure after a success turns the quiet button from Close back to Cancel.
  answer(ExportFailed{"Could not write the files: No space left on device"});
  EXPECT_TRUE(message_is(state, false, "Could not write the files: No space left on device"));
  EXPECT_EQ(export_quiet_label(state), "Cancel");
  {
    // An open sender that has sent nothing means the job is still running, and the take leaves it
    // alone. Dropping the sender unanswered ends the job with a general failure message, so the
    // dialog can't wait forever.
    auto [tx, rx] = make_channel<ExportOutcome>();
    run.job = std::move(rx);
    take_export_answers(state, run);
    EXPECT_TRUE(run.job);  // still running
    tx.reset();
    take_export_answers(state, run);
    EXPECT_FALSE(run.job);
    EXPECT_TRUE(message_is(state, false, "The background work failed"));
  }

  // The file dialog: a path replaces the text, a failure says to type it, a cancel changes nothing.
  const auto picked = [&](korv::FileDialogResult a) {
    run.file_dialog = testing::answered_dialog(std::move(a));
    take_export_answers(state, run);
    EXPECT_FALSE(run.file_dialog.pending());
  };
  // Set by hand to show that picking a path withdraws a pending Replace. If it stayed set, the
  // next press would overwrite files at a path the user was never asked about.
  state.replace = true;
  picked(std::optional<std::string>("/srv/certs/ours.pem"));
  EXPECT_EQ(state.path, "/srv/certs/ours.pem");
  EXPECT_FALSE(state.message);
  EXPECT_FALSE(state.replace);
  picked(std::unexpected(std::string("zenity is missing")));
  EXPECT_TRUE(message_is(state, false, "zenity is missing. Type the path instead."));
  // The empty optional is a cancel, so the path picked earlier stays.
  picked(std::optional<std::string>());
  EXPECT_EQ(state.path, "/srv/certs/ours.pem");
}

TEST(EditorExportCertificate, PreviewOfLinuxPaths) {
  korv_test::TempDir dir("opc-export-cert");
  const auto certs = dir.path() / "certs";
  std::filesystem::create_directories(certs);
  // The pair expected for three spellings: plant.pem, plant.CRT and plant without an extension all
  // lead to plant.der and plant.pem.
  const ExportPaths plant{certs / "plant.der", certs / "plant.pem"};
  const struct {
    std::string typed;
    // Either the two files to be written or the sentence that says why the typed text can't be
    // used.
    std::variant<ExportPaths, std::string> preview;
  } cases[] = {
      {(certs / "plant.pem").string(), plant},
      {(certs / "plant.CRT").string(), plant},
      {(certs / "plant").string(), plant},
      {"certs/plant", std::string("Type the full path, from the root of the disk.")},
      {"  ", std::string("Type where to write the files.")},
      {certs.string(), std::string("That is a folder: add a file name.")},
      {(dir.path() / "none" / "plant").string(), "The folder " + (dir.path() / "none").string() + " does not exist."},
  };
  ExportCertificateState state;
  ExportCertificateRun run;
  // One state and one run serve all the cases, so each new text must also replace the preview left
  // by the case before.
  for (const auto& c : cases) {
    state.path = c.typed;
    refresh_export_preview(state, run);
    EXPECT_EQ(state.preview_path, c.typed);
    ASSERT_TRUE(run.preview);
    EXPECT_EQ(*run.preview, c.preview) << c.typed;
  }
  // The same text is not checked again: a folder made since leaves the preview as it was.
  std::filesystem::create_directories(dir.path() / "none");
  // state.path still holds none/plant from the last case and equals preview_path, so the old
  // message stays although the folder now exists.
  refresh_export_preview(state, run);
  EXPECT_TRUE(std::holds_alternative<std::string>(*run.preview));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "none" / "plant.der"));

  const korv::FileDialog browse = export_browse_dialog((certs / "plant.pem").string());
  EXPECT_EQ(browse.title, "Export our certificate");
  EXPECT_EQ(browse.default_name, "plant.pem");
  EXPECT_EQ(browse.start_folder, certs);
  EXPECT_EQ(browse.extensions, (std::vector<std::string>{"der", "pem", "crt", "cer"}));
  // With nothing typed, the dialog gets a default file name and no start folder.
  EXPECT_EQ(export_browse_dialog("").default_name, "opc-ui-client.pem");
  EXPECT_FALSE(export_browse_dialog("").start_folder);
}

TEST(EditorExportCertificate, ExportTwiceThenReplace) {
  korv_test::TempDir dir("opc-export-cert");
  const std::vector<std::uint8_t> der{0x30, 0x82, 0x01, 0x0A, 0x02, 0x01, 0x01};
  ExportCertificateState state;
  ExportCertificateRun run;
  state.path = (dir.path() / "plant.cer").string();
  int repaints = 0;
  // The callback counts repaint requests: one finished job asks for exactly one.
  start_certificate_export(state, run, der, [&] { ++repaints; });
  settle(state, run);
  ASSERT_TRUE(state.message);
  EXPECT_TRUE(state.message->ok) << state.message->text;
  EXPECT_EQ(repaints, 1);
  const auto der_path = dir.path() / "plant.der", pem_path = dir.path() / "plant.pem";
  EXPECT_EQ(state.message->text, "Wrote " + der_path.string() + " and " + pem_path.string() + ".");
  EXPECT_EQ(korv_test::read_file(pem_path), pem_text(der));

  // Other bytes than the first time, so the PEM's content shows whether this call wrote anything.
  // It finds both files, changes neither and arms Replace in the state. An empty callback is
  // accepted.
  start_certificate_export(state, run, {0x30, 0x00}, {});
  settle(state, run);
  EXPECT_EQ(state.message->text, exists_already_text({der_path.string(), pem_path.string()}));
  EXPECT_EQ(export_primary_label(state), "Replace");
  EXPECT_EQ(korv_test::read_file(pem_path), pem_text(der));  // nothing written yet

  // The same call as before now overwrites, because the state carries the Replace armed by the
  // previous answer.
  start_certificate_export(state, run, {0x30, 0x00}, {});
  settle(state, run);
  EXPECT_TRUE(state.message->ok) << state.message->text;
  // The length is given because the second byte is zero: built from the literal alone, the string
  // would end after one byte.
  EXPECT_EQ(korv_test::read_file(der_path), std::string("\x30\x00", 2));
  // No temporary file may stay beside the DER once the export is done.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "plant.der.tmp"));
}

}  // namespace
}  // namespace opc::ui
