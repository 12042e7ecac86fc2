#pragma once
// The shared state the engine publishes and the views read: the Modbus model behind
// korv::SharedState, with its version and change time.
//
// Who writes: the engine thread and its tasks, only through `publish`, one change per call.
// Who reads: any thread through `read`, under the read lock. A view compares `version()` with
// the version it drew, copies what it draws inside one `read`, and never holds the lock across
// a frame (korv/engine/shared_state.hpp says how). Each publication notifies `change`, which
// wakes the engine's repaint task: the front end's notifier runs at most once per 16 ms.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/engine/shared_state.hpp"
#include "mb/engine/model.hpp"
#include "mb/engine/recorder.hpp"

namespace mb::engine {

// Microseconds since the process-wide epoch on the monotonic clock (fixed at first use).
std::uint64_t now_us();

struct SharedModel {
  std::vector<ConnectionState> connections;
  std::vector<SimulatorSnapshot> simulators;
  std::vector<ConnectionNotice> notices;
  std::optional<ScanState> scan;
  std::optional<RecordingInfo> recording;
  // The last recording that ended because a write failed.
  std::optional<RecordingFailure> recording_failure;
  std::optional<std::string> status_message;
  std::uint64_t version = 0;        // the publication that made this model
  std::uint64_t changed_at_us = 0;  // when it was made (now_us)
  // A change that knows its time (a reply taken a moment after it came) sets it here, and the
  // stamp takes it instead of reading the clock; 0 otherwise.
  std::uint64_t change_time_us = 0;
};

// Called under the write lock after each change: the model carries its version and change time.
inline void stamp_version(SharedModel& m, std::uint64_t version) {
  m.version = version;
  m.changed_at_us = m.change_time_us != 0 ? m.change_time_us : now_us();
  m.change_time_us = 0;
}

using ModbusSharedState = korv::SharedState<SharedModel>;

ConnectionState* find_connection_state(std::vector<ConnectionState>& connections, std::string_view id);
const ConnectionState* find_connection_state(const std::vector<ConnectionState>& connections, std::string_view id);
// A view drew the served requests of the simulator of connection `id` in this frame: the
// simulator's next pass wakes the front end (nothing when the connection serves no simulator).
// Called under the read lock, as the view reads `model`.
void requests_drawn(const SharedModel& model, std::string_view id);
// Status Failed {text, no hint, now} on the connection with the id; publishes in any case.
void set_connection_failed(ModbusSharedState& shared, std::string_view id, std::string text, FailureKind kind);

}  // namespace mb::engine
