// The working part the dialog host keeps beside the dialog slot: kept while the same dialog
// stays, made anew for another editor (the old one's running test ended), dropped for another
// kind of dialog or none.
#include <gtest/gtest.h>

#include "fake_port.hpp"
#include "dialogs/dialog_work.hpp"

namespace opc::ui {
namespace {

OpcDialog editor_dialog() {
  ConnectionEditor e;
  *e.form = new_connection_form("");
  return OpcDialog(std::move(e));
}

// Marks the editor work as running a test on `conn`, ended through the fake port.
void running_test(DialogWork& work, FakePort& port, std::uint32_t conn) {
  auto& w = std::get<EditorWork>(work.run);
  w.test = TestRunning{ConnId{conn}, std::chrono::steady_clock::now()};
  w.test_ender.arm(ConnId{conn}, port.test_ender());
}

TEST(EditorHostWork, KeptForTheSameDialogRemadeForAnotherAndDroppedOtherwise) {
  FakePort port;
  DialogWork work;
  std::optional<OpcDialog> slot = editor_dialog();
  fit_dialog_work(work, slot);
  ASSERT_TRUE(std::holds_alternative<EditorWork>(work.run));
  running_test(work, port, 41);
  std::get<EditorWork>(work.run).status = StatusBusy{"Connecting\xE2\x80\xA6"};
  fit_dialog_work(work, slot);  // the same editor: its work stays, nothing ended
  EXPECT_EQ(std::get<EditorWork>(work.run).status, StatusLine(StatusBusy{"Connecting\xE2\x80\xA6"}));
  EXPECT_TRUE(port.ended->empty());

  slot = editor_dialog();  // another editor in the slot: the old test ends, the work is new
  fit_dialog_work(work, slot);
  EXPECT_EQ(*port.ended, (std::vector<ConnId>{ConnId{41}}));
  EXPECT_EQ(std::get<EditorWork>(work.run).status, StatusLine(std::monostate{}));
  running_test(work, port, 42);

  // The other kinds, in turn: the transfer's and the export's own parts, then nothing.
  std::vector<std::pair<std::optional<OpcDialog>, std::size_t>> cases;
  cases.emplace_back(OpcDialog(TransferDialog{}), 2);
  cases.emplace_back(OpcDialog(ExportCertificateState{}), 3);
  cases.emplace_back(OpcDialog(SitePrompt::new_site()), 0);
  cases.emplace_back(std::nullopt, 0);
  for (auto& [dialog, alternative] : cases) {
    fit_dialog_work(work, dialog);
    EXPECT_EQ(work.run.index(), alternative);
  }
  EXPECT_EQ(*port.ended, (std::vector<ConnId>{ConnId{41}, ConnId{42}}));
}

}  // namespace
}  // namespace opc::ui
