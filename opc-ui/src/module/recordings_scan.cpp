#include "opc/ui/module/recordings_scan.hpp"

#include <algorithm>
#include <system_error>

#include "korv/log.hpp"
#include "korv/thread.hpp"

namespace opc::ui {

RecordingsList list_recording_folders(const std::filesystem::path& folder) {
  RecordingsList out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code entry_ec;
    if (!it->is_directory(entry_ec)) continue;
    if (std::filesystem::is_regular_file(it->path() / "recording.json", entry_ec)) out.push_back({it->path()});
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.folder < b.folder; });
  return out;
}

RecordingsScanJob folder_scan_job(std::function<void()> repaint) {
  return [repaint = std::move(repaint)](const std::filesystem::path& folder, Sender<RecordingsList> sender) {
    sender.send(list_recording_folders(folder));
    if (repaint) repaint();
  };
}

void spawn_recordings_scan(RecordingsState& state, const RecordingsScanJob& job) {
  auto [sender, receiver] = make_channel<RecordingsList>();
  auto thread = korv::spawn_thread("opc-recordings-scan",
                                   [folder = state.folder, job, sender = std::move(sender)]() mutable {
                                     job(folder, std::move(sender));
                                   });
  if (!thread) {
    korv::log_warn("opc_ui::recordings", "the recordings could not be listed", {{"error", thread.error().message()}});
    return;
  }
  thread->detach();
  state.scan = std::move(receiver);
}

}  // namespace opc::ui
