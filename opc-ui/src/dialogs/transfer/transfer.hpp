#pragma once
// The dialog "Import / export connections": its working part beside its state (the job and
// the file dialog), one frame's steps (answers, action, the job started), the footer's label,
// and the frame that draws and steps it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korv/file_dialog.hpp"
#include "korv/records.hpp"
#include "dialogs/transfer/transfer_dialog.hpp"
#include "dialogs/transfer/transfer_jobs.hpp"
#include "korv/file_dialog_job.hpp"

namespace opc::ui {

enum class TransferAction : std::uint8_t { Export = 0, ReadFile = 1, Import = 2 };

struct TransferWriting {
  Receiver<std::optional<std::string>> answer;
};
struct TransferReading {
  Receiver<ImportOutcome> answer;
};
struct TransferChecking {
  Receiver<PasswordsChecked> answer;
  std::vector<Profile> chosen;
  ImportChoices choices;
};
using TransferJob = std::variant<TransferWriting, TransferReading, TransferChecking>;

struct TransferRun {
  std::optional<TransferJob> job;
  korv::FileDialogJob file_dialog;
  TransferMode file_dialog_mode = TransferMode::Export;
  std::optional<TransferAction> action;
};

// What one frame works with: the store (none in the fixture), the notice queue, the repaint
// notifier and the default export path.
struct TransferContext {
  ConnectionStore* store = nullptr;
  std::vector<korv::request::Notice>* notices = nullptr;
  std::function<void()> repaint;
  std::string default_path;
};

// "Writing the file…", "Reading the file…", "Checking the saved passwords…".
std::string_view transfer_progress_text(const TransferJob& job);
// "Export 3", "Read file" or "Import 2", and whether it is enabled.
std::pair<std::string, bool> transfer_primary(const TransferDialog& dialog, const TransferRun& run);
// The Export/Import switch: the status cleared and the path emptied or set to the default.
void switch_transfer_mode(TransferDialog& dialog, TransferMode mode, std::string_view default_path);

// Steps 2 and 3 of a frame: the file dialog's and the job's answers. False when the dialog
// closes (a finished export or import). `picked_for_import` is set when a path was chosen in
// Import mode.
bool take_transfer_answers(TransferDialog& dialog, TransferRun& run, const TransferContext& context, bool& picked_for_import);
// Steps 6 and 7: the frame's action carried out. False when the dialog closes.
bool carry_out_transfer(TransferDialog& dialog, TransferRun& run, const TransferContext& context, bool picked_for_import);

// The whole frame; false when the dialog closes.
bool connections_transfer_dialog(TransferDialog& dialog, TransferRun& run, const TransferContext& context,
                                 const std::shared_ptr<korv::FileDialogRunner>& dialogs);

}  // namespace opc::ui
