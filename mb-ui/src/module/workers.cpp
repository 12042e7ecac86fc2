#include "module/workers.hpp"

namespace mb::ui {

void file_dialog_worker(FileDialogJob job) {
  DialogAnswer answer;
  auto result = job.runner ? job.runner->run(job.dialog) : korv::FileDialogResult(std::unexpected(std::string("The file dialog failed")));
  if (!result) {
    answer = DialogAnswer{DialogAnswer::Kind::Failed, std::move(result.error())};
  } else if (!*result) {
    answer = DialogAnswer{DialogAnswer::Kind::Cancelled, {}};
  } else {
    const std::filesystem::path chosen(**result);
    if (!chosen.parent_path().empty()) remember_dialog_folder(chosen.parent_path());
    answer = DialogAnswer{DialogAnswer::Kind::Chosen, std::move(**result)};
  }
  job.answer.send(std::move(answer));  // dropped when the view that asked is gone
  if (job.repaint) job.repaint();
}

RecordingsScanner no_recordings_scanner() {
  return [](const std::filesystem::path&, const std::vector<std::string>&) { return std::vector<RecordingSummary>{}; };
}

void recordings_scan_worker(RecordingsScanJob job) {
  job.result.send(job.scan ? job.scan(job.folder, job.ids) : std::vector<RecordingSummary>{});
  if (job.repaint) job.repaint();
}

}  // namespace mb::ui
