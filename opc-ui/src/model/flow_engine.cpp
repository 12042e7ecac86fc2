#include "model/flow_engine.hpp"

#include <algorithm>

#include "opc/engine/failure.hpp"
#include "opc/recording/recorder.hpp"
#include "model/live_link.hpp"

namespace opc::ui {

std::optional<ResultEntry> FlowEngine::result(RequestId request) const {
  std::optional<ResultEntry> out;
  read([&](const EngineModel& model) {
    auto it = model.results.find(request);
    if (it != model.results.end()) out = it->second;
  });
  return out;
}

bool LinkFlowEngine::running() const { return link_.engine.running(); }

std::optional<ConnId> LinkFlowEngine::session(std::string_view connection) const {
  if (!running()) return std::nullopt;
  auto it = std::find_if(link_.sessions.begin(), link_.sessions.end(),
                         [&](const LiveSession& s) { return s.profile_id == connection; });
  if (it == link_.sessions.end()) return std::nullopt;
  return it->conn;
}

ItemHandle FlowEngine::new_items(std::uint32_t count) {
  const ItemHandle first = new_item();
  for (std::uint32_t i = 1; i < count; ++i) new_item();
  return first;
}

RequestId LinkFlowEngine::new_request() {
  if (link_.engine.running()) return link_.engine.handle()->ids()->new_request();
  return RequestId{0};
}

SubId LinkFlowEngine::new_subscription() {
  if (link_.engine.running()) return link_.engine.handle()->ids()->new_sub();
  return SubId{0};
}

ItemHandle LinkFlowEngine::new_item() {
  if (link_.engine.running()) return link_.engine.handle()->ids()->new_item();
  return ItemHandle{0};
}

ItemHandle LinkFlowEngine::new_items(std::uint32_t count) {
  if (link_.engine.running()) return link_.engine.handle()->ids()->new_items(count);
  return ItemHandle{0};
}

void LinkFlowEngine::post(OpcEngineCommand command) {
  link_.engine.send(std::move(command));
}

void LinkFlowEngine::read(const std::function<void(const EngineModel&)>& reader) const {
  if (!link_.engine.state()) return;
  link_.engine.state()->read([&](const EngineModel& model, std::uint64_t) { reader(model); });
}

RecordingProgress recording_progress(std::uint8_t engine_state) {
  switch (engine_state) {
    case recording_starting:
      return RecordingProgress::Starting;
    case recording_running:
      return RecordingProgress::Running;
    case recording_saving:
      return RecordingProgress::Saving;
    case recording_complete:
      return RecordingProgress::Saved;
    default:
      return RecordingProgress::Failed;
  }
}

bool still_recording(RecordingProgress progress) {
  return progress == RecordingProgress::Starting || progress == RecordingProgress::Running ||
         progress == RecordingProgress::Saving;
}

std::optional<RecordingStatusCopy> LinkFlowEngine::recording_status(ConnId conn) const {
  if (!link_.engine.state()) return std::nullopt;
  EngineShared& shared = *link_.engine.state();
  std::lock_guard lock(shared.recordings_mutex);
  auto it = shared.recordings.find(conn);
  if (it == shared.recordings.end() || !it->second.status) return std::nullopt;
  const RecordingStatus& status = *it->second.status;
  RecordingStatusCopy copy;
  copy.started = status.started;
  copy.values = status.values.load();
  copy.chunks = status.chunks.load();
  copy.messages = status.messages.load();
  copy.bytes = status.bytes.load();
  copy.dropped_values = status.dropped_values.load();
  copy.dropped_chunks = status.dropped_chunks.load();
  copy.state = recording_progress(status.state.load());
  copy.error = status.error();
  return copy;
}

std::optional<EngineError> outcome_error(const RequestOutcome& outcome) {
  if (const auto* failed = std::get_if<OutcomeFailed>(&outcome)) return failed->error;
  if (const auto* kind = std::get_if<OutcomeFailedWithKind>(&outcome)) {
    return EngineError{status_name(kind->status), kind->status};
  }
  return std::nullopt;
}

std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

std::int64_t unix_ms_of_ticks(std::int64_t ticks) {
  std::int64_t q = ticks / 10000;
  if (ticks % 10000 != 0 && ticks < 0) --q;
  return q - 11644473600000;
}

}  // namespace opc::ui
