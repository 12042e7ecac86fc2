// The import/export dialog's frame steps: the file dialog's answers (an Import pick reading at
// once, a late answer after a mode switch ignored, a failure), the export written and noticed,
// a file read into rows with their conflicts, the refusal of a saved connections file, the
// footer's labels, and actions dropped while a job runs.
#include <gtest/gtest.h>

#include <thread>

#include "../answered_dialog.hpp"
#include "korv_test/temp_dir.hpp"
#include "dialogs/transfer/transfer.hpp"
#include "store/profile_json.hpp"

namespace opc::ui {
namespace {

using namespace std::chrono_literals;

Profile saved(std::string id, std::string name) {
  Profile p = Profile::make_default();
  p.id = std::move(id);
  p.name = std::move(name);
  p.site = "Bench";
  p.url = "opc.tcp://" + p.id + ":4840";
  return p;
}

struct Dialog {
  korv_test::TempDir dir{"opc-transfer-dialog"};
  ConnectionStore store;
  std::vector<korv::request::Notice> notices;
  TransferDialog dialog;
  TransferRun run;
  TransferContext context;
  Dialog() {
    store.path = dir.path() / "workspace.json";
    store.sites = {"Bench"};
    store.profiles = {saved("a", "A"), saved("b", "B"), saved("c", "C")};
    for (const Profile& p : store.profiles) dialog.export_rows.push_back({p.id, p.name, true});
    context = {&store, &notices, [] {}, (dir.path() / "opc-ui-connections.json").string()};
    dialog.path = context.default_path;
  }
  void answer_file_dialog(korv::FileDialogResult a, TransferMode opened_in) {
    run.file_dialog = testing::answered_dialog(std::move(a));
    run.file_dialog_mode = opened_in;
  }
  // One frame without drawing: answers, then the action. False when the dialog closed.
  bool step() {
    bool picked = false;
    if (!take_transfer_answers(dialog, run, context, picked)) return false;
    return carry_out_transfer(dialog, run, context, picked);
  }
  bool settle() {
    bool open = true;
    for (int i = 0; i < 500 && open && run.job; ++i) {
      open = step();
      if (run.job) std::this_thread::sleep_for(10ms);
    }
    return open;
  }
};

TEST(EditorTransferDialog, FooterLabelsAndModeSwitch) {
  Dialog d;
  EXPECT_EQ(transfer_primary(d.dialog, d.run), (std::pair<std::string, bool>{"Export 3", true}));
  d.dialog.export_rows[0].selected = d.dialog.export_rows[1].selected = d.dialog.export_rows[2].selected = false;
  EXPECT_EQ(transfer_primary(d.dialog, d.run), (std::pair<std::string, bool>{"Export 0", false}));
  d.dialog.status = "old";
  switch_transfer_mode(d.dialog, TransferMode::Import, d.context.default_path);
  EXPECT_EQ(d.dialog.path, "");
  EXPECT_FALSE(d.dialog.status);
  EXPECT_EQ(transfer_primary(d.dialog, d.run), (std::pair<std::string, bool>{"Read file", true}));
  d.dialog.import_rows.resize(2);
  d.dialog.import_rows[1].selected = false;
  EXPECT_EQ(transfer_primary(d.dialog, d.run), (std::pair<std::string, bool>{"Import 1", true}));
  switch_transfer_mode(d.dialog, TransferMode::Export, d.context.default_path);
  EXPECT_EQ(d.dialog.path, d.context.default_path);
  EXPECT_EQ(d.dialog.import_rows.size(), 2u);  // the lists stay
}

TEST(EditorTransferDialog, ExportWritesNoticesAndCloses) {
  Dialog d;
  d.dialog.export_rows[1].selected = false;
  d.run.action = TransferAction::Export;
  EXPECT_TRUE(d.step());
  ASSERT_TRUE(d.run.job);
  EXPECT_EQ(transfer_progress_text(*d.run.job), "Writing the file\xE2\x80\xA6");
  d.run.action = TransferAction::ReadFile;  // dropped while the job runs
  EXPECT_FALSE(d.settle());
  ASSERT_EQ(d.notices.size(), 1u);
  EXPECT_EQ(d.notices[0].title, "Connections exported");
  EXPECT_EQ(d.notices[0].detail, d.context.default_path + " \xC2\xB7 no secrets");
  const auto read = read_export_text(korv_test::read_file(d.context.default_path));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), 2u);

  // A path that cannot be written.
  Dialog bad;
  bad.dialog.path = (bad.dir.path() / "none" / "x.json").string();
  bad.run.action = TransferAction::Export;
  bad.step();
  EXPECT_TRUE(bad.settle());
  ASSERT_TRUE(bad.dialog.status);
  EXPECT_TRUE(bad.dialog.status->starts_with("Could not export: ")) << *bad.dialog.status;
}

TEST(EditorTransferDialog, ImportPickReadsAtOnceAndALateAnswerIsIgnored) {
  Dialog d;
  const auto file = d.dir.path() / "in.json";
  std::vector<Profile> in{saved("b", "B again"), saved("z", "Z")};
  korv_test::write_file(file, export_json_text(std::vector<std::string>{"Bench"}, in));
  switch_transfer_mode(d.dialog, TransferMode::Import, d.context.default_path);
  d.answer_file_dialog(std::optional<std::string>(file.string()), TransferMode::Import);
  EXPECT_TRUE(d.step());
  EXPECT_EQ(d.dialog.path, file.string());
  ASSERT_TRUE(d.run.job);  // reading without a click
  EXPECT_TRUE(std::holds_alternative<TransferReading>(*d.run.job));
  EXPECT_TRUE(d.settle());
  ASSERT_EQ(d.dialog.import_rows.size(), 2u);
  EXPECT_TRUE(d.dialog.import_rows[0].conflict);
  EXPECT_FALSE(d.dialog.import_rows[1].conflict);
  EXPECT_FALSE(d.dialog.import_rows[0].replace);

  // Import them: "B again" renamed beside "b", "Z" added; the dialog closes with its notice.
  d.run.action = TransferAction::Import;
  EXPECT_FALSE(d.step());
  EXPECT_EQ(d.store.profiles.size(), 5u);
  EXPECT_EQ(d.store.profiles[3].id, "b-again");
  EXPECT_EQ(d.notices.back().title, "Connections imported");

  // An answer of a dialog opened in Import mode after a switch to Export changes nothing.
  Dialog late;
  late.answer_file_dialog(std::optional<std::string>("/tmp/picked.json"), TransferMode::Import);
  EXPECT_TRUE(late.step());
  EXPECT_EQ(late.dialog.path, late.context.default_path);
  EXPECT_FALSE(late.run.job);
  // An Export pick only fills the path; a failed dialog says to type it.
  late.answer_file_dialog(std::optional<std::string>("/tmp/out.json"), TransferMode::Export);
  EXPECT_TRUE(late.step());
  EXPECT_EQ(late.dialog.path, "/tmp/out.json");
  EXPECT_FALSE(late.run.job);
  late.answer_file_dialog(std::unexpected(std::string("The file dialog failed")), TransferMode::Export);
  late.step();
  EXPECT_EQ(late.dialog.status, "The file dialog failed. Type the path instead.");
}

TEST(EditorTransferDialog, ReadFailuresAndAnEmptyFile) {
  Dialog d;
  switch_transfer_mode(d.dialog, TransferMode::Import, d.context.default_path);
  const auto workspace = d.dir.path() / "workspace-copy.json";
  korv_test::write_file(workspace, workspace_json_text(d.store.sites, d.store.profiles));
  d.dialog.path = workspace.string();
  d.run.action = TransferAction::ReadFile;
  d.step();
  EXPECT_TRUE(d.settle());
  EXPECT_EQ(d.dialog.status, "Could not read the file: not an Korvel OPC UA connections file");
  const auto empty = d.dir.path() / "empty.json";
  korv_test::write_file(empty, export_json_text(std::vector<std::string>{}, std::vector<Profile>{}));
  d.dialog.path = empty.string();
  d.run.action = TransferAction::ReadFile;
  d.step();
  EXPECT_TRUE(d.settle());
  EXPECT_EQ(d.dialog.status, "The file holds no connections.");
  d.dialog.path = "  ";
  d.run.action = TransferAction::ReadFile;
  d.step();
  EXPECT_TRUE(d.settle());
  EXPECT_EQ(d.dialog.status, "Could not read the file: No such file or directory");
}

}  // namespace
}  // namespace opc::ui
