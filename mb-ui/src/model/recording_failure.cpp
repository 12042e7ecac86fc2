// A recording the engine ended because a write failed (a full disk): the shell's recording of
// the connection stops, a notice gives the system's reason, and the recordings list marks it.
#include "module/mb_module.hpp"
#include "views/common/glyph.hpp"

namespace mb::ui {

void ModbusModule::take_recording_failure(std::vector<korv::WorkbenchRequest>& requests) {
  auto failure = engine_.read([&](const engine::SharedModel& m) -> std::optional<engine::RecordingFailure> {
    if (!m.recording_failure || m.recording_failure->serial == failures_taken_) return std::nullopt;
    return m.recording_failure;
  });
  if (!failure) return;
  failures_taken_ = failure->serial;
  failed_recordings_.insert(failure->base);
  recordings_rescan_ = true;
  if (recording_target_ != failure->connection_id) return;
  requests.push_back(korv::request::ToggleRecording{failure->connection_id});
  requests.push_back(korv::request::Notice{"Recording failed", failure->error, MB_GLYPH("alert-triangle"),
                                           korv::ToastKind::by_glyph});
  failed_target_ = failure->connection_id;
  recording_target_.reset();
}

}  // namespace mb::ui
