/*
 * Runs a folder listing on a detached thread and leaves the receiving end of its channel in the
 * state, where the answer is picked up later.
 */
#include "module/recordings_scan.hpp"

#include <system_error>

#include "korv/log.hpp"
#include "korv/thread.hpp"

namespace opc::ui {

RecordingsScanJob scan_recordings_job(std::function<void()> repaint) {
  return [repaint = std::move(repaint)](const std::filesystem::path& folder, Sender<RecordingsList> sender) {
    sender.send(list_opc_recordings(folder));
    // Asked for after the send, so the frame it causes can find the list.
    if (repaint) repaint();
  };
}

void spawn_recordings_scan(RecordingsState& state, const RecordingsScanJob& job) {
  if (state.folder.empty()) return;
  auto [sender, receiver] = make_channel<RecordingsList>();
  auto thread = korv::spawn_thread("opc-recordings-scan",
                                   [folder = state.folder, job, sender = std::move(sender)]() mutable {
                                     job(folder, std::move(sender));
                                   });
  if (!thread) {
    korv::log_warn("opc_ui::recordings", "the recordings could not be listed", {{"error", thread.error().message()}});
    return;
  }
  // The thread holds its own copies of the folder and job, so later changes to the state do not
  // reach it.
  thread->detach();
  state.scan = std::move(receiver);
}

}  // namespace opc::ui
