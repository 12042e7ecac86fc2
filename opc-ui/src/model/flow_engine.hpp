#pragma once
// What the flows need of the engine: whether it runs, the live session of a saved connection,
// fresh request ids, posting a command and short reads of its shared state. The front end's
// link is one implementation; tests hand in their own engine and result table.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "opc/engine/commands.hpp"
#include "opc/engine/ids.hpp"
#include "opc/engine/shared.hpp"

namespace opc::ui {

struct LiveLink;

// Where a connection's recording stands: still recording (starting, running or saving what it
// holds), saved, or failed.
enum class RecordingProgress : std::uint8_t { Starting, Running, Saving, Saved, Failed };
// The engine's stored recording state by name; a number past the engine's list counts as failed.
RecordingProgress recording_progress(std::uint8_t engine_state);
bool still_recording(RecordingProgress progress);

// A connection's recording status as the engine last stored it.
struct RecordingStatusCopy {
  std::int64_t started = 0;  // wall clock, 100-ns ticks since 1601
  std::uint64_t values = 0, chunks = 0, messages = 0, bytes = 0, dropped_values = 0, dropped_chunks = 0;
  RecordingProgress state = RecordingProgress::Starting;
  std::optional<std::string> error;
};

class FlowEngine {
 public:
  virtual ~FlowEngine() = default;
  virtual bool running() const = 0;
  // The engine's number of the saved connection's live session; none without one (or when the
  // engine does not run).
  virtual std::optional<ConnId> session(std::string_view connection) const = 0;
  // The shared counters' next values.
  virtual RequestId new_request() = 0;
  virtual SubId new_subscription() = 0;
  virtual ItemHandle new_item() = 0;
  // The first of `count` (one or more) handles in a row, taken at once where the counters allow.
  virtual ItemHandle new_items(std::uint32_t count);
  // Queues the command; dropped without a word once the engine has closed its channel.
  virtual void post(OpcEngineCommand command) = 0;
  // Runs `reader` under the shared state's read lock; nothing when the engine does not run.
  virtual void read(const std::function<void(const EngineModel&)>& reader) const = 0;
  // The recording status of a connection, copied out under its lock; none without one.
  virtual std::optional<RecordingStatusCopy> recording_status(ConnId conn) const = 0;

  // A copy of the request's answer; none while it has not come.
  std::optional<ResultEntry> result(RequestId request) const;
};

// The engine as the front end's link holds it.
class LinkFlowEngine final : public FlowEngine {
 public:
  explicit LinkFlowEngine(LiveLink& link) : link_(link) {}
  bool running() const override;
  std::optional<ConnId> session(std::string_view connection) const override;
  RequestId new_request() override;
  SubId new_subscription() override;
  ItemHandle new_item() override;
  ItemHandle new_items(std::uint32_t count) override;
  void post(OpcEngineCommand command) override;
  void read(const std::function<void(const EngineModel&)>& reader) const override;
  std::optional<RecordingStatusCopy> recording_status(ConnId conn) const override;

 private:
  LiveLink& link_;
};

// The engine error an answer carries (a failure with a kind reads as its status); none for a
// payload.
std::optional<EngineError> outcome_error(const RequestOutcome& outcome);
// The answer's payload as the kind asked for; nullptr for an error or another kind.
template <class P>
const P* outcome_payload(const RequestOutcome& outcome) {
  const auto* payload = std::get_if<std::shared_ptr<const RequestPayload>>(&outcome);
  return payload != nullptr ? dynamic_cast<const P*>(payload->get()) : nullptr;
}

// Whole milliseconds between two instants (seconds × 1000 + nanoseconds / 1e6), 0 when `to`
// is earlier.
std::uint64_t elapsed_ms(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to);
// Unix milliseconds of an OPC UA DateTime (floor of ticks / 10000, minus 11644473600000).
std::int64_t unix_ms_of_ticks(std::int64_t ticks);

}  // namespace opc::ui
