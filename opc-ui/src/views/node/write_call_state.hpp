#pragma once
// The write and call flow's state, which the node page and the confirmation dialog fill and
// read: the target requests and what they resolved to, the call forms, the one write at a
// time with its report, the calls queued, the per-connection write history and the notices.
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "korv/records.hpp"
#include "opc/codec/values.hpp"
#include "opc/engine/ids.hpp"
#include "opc/engine/outcomes.hpp"
#include "model/front_end_notice.hpp"
#include "model/text/value_status.hpp"

namespace opc::ui {

// A node of a saved connection (the connection id, not the engine's number).
struct TargetKey {
  std::string connection;
  NodeId node;
  friend bool operator==(const TargetKey&, const TargetKey&) = default;
};
bool operator<(const TargetKey& a, const TargetKey& b);

enum class SpanKind : std::uint64_t { Plain = 0, Value = 1, Code = 2, Alert = 3 };
struct ReportSpan {
  SpanKind kind = SpanKind::Plain;
  std::string text;
  friend bool operator==(const ReportSpan&, const ReportSpan&) = default;
};
struct ReportParagraph {
  std::vector<ReportSpan> spans;
  korv::Tone tone = korv::Tone::neutral;  // neutral, good, warning or danger
  friend bool operator==(const ReportParagraph&, const ReportParagraph&) = default;
};
using Report = std::vector<ReportParagraph>;
// The paragraph's spans as one text.
std::string paragraph_text(const ReportParagraph& paragraph);

// What a node accepts for a write; the server's unusable values read as the defaults.
struct WriteAttributes {
  std::optional<NodeId> data_type;
  std::int32_t value_rank = -1;
  std::uint8_t access_level = 0;
  std::uint8_t user_access_level = 0;
  std::optional<std::pair<double, double>> eu_range;  // low, high
  friend bool operator==(const WriteAttributes&, const WriteAttributes&) = default;
};
struct WriteTargetPending {
  std::optional<RequestId> browse;
  RequestId attributes;
  std::optional<RequestId> range_read;
  std::optional<WriteAttributes> info;
};
struct WriteTargetReady {
  WriteAttributes info;
};
struct TargetFailed {
  std::string message;
};
using WriteTarget = std::variant<WriteTargetPending, WriteTargetReady, TargetFailed>;

using MethodArgument = ArgumentInfo;
struct ArgumentEntry {
  MethodArgument argument;
  std::expected<EditKind, std::string> kind;  // the refusal text when it cannot be entered
};
struct MethodDescription {
  std::string description;
  bool executable = false;
  bool user_executable = false;
};
struct MethodTargetPending {
  RequestId attributes;
  RequestId arguments;
  std::optional<MethodDescription> described;
  std::optional<std::pair<std::vector<MethodArgument>, std::vector<MethodArgument>>> argument_lists;
};
struct MethodTargetReady {
  MethodDescription described;
  std::vector<ArgumentEntry> inputs;
  std::vector<MethodArgument> outputs;
};
using MethodTarget = std::variant<MethodTargetPending, MethodTargetReady, TargetFailed>;

struct CallRequest {
  NodeId object;
  std::vector<VariantValue> inputs;
};
struct CallResult {
  std::vector<std::uint32_t> input_results;
  std::vector<VariantValue> outputs;
  std::optional<std::string> message;
  std::optional<std::uint32_t> status;
  std::uint64_t elapsed_ms = 0;
};
struct CallInFlight {
  RequestId request;
  std::chrono::steady_clock::time_point posted;
  ConnId conn;  // the session it was posted on
};
struct CallForm {
  std::vector<std::string> input_texts;
  std::string method_name;
  std::string connection_name;
  std::optional<CallResult> last_result;
  std::optional<CallRequest> queued;
  std::optional<CallInFlight> in_flight;
  bool calling = false;
};

// A call's confirmation: waiting for the dialog, queued by it, done once the flow has read it.
enum class CallConfirmState : std::uint8_t { Waiting = 0, Queued = 1, Done = 3 };
// The dialog's confirmation of a call; the flow reads the key and marks it done.
struct PendingCallConfirmation {
  std::string connection;
  NodeId method;
  CallConfirmState state = CallConfirmState::Waiting;
  std::optional<NodeId> object{};  // the object the method is called on; the confirmation opens once it is known
};

enum class WriteState : std::uint8_t { Waiting = 0, Confirmed = 1, InFlight = 2, Finished = 3 };
// The one write at a time, from the write panel through the dialog to its report.
struct WriteRecord {
  std::string connection;
  NodeId node;
  std::string connection_name;
  std::string display_name;
  bool read_back = false;
  std::string unit;
  std::string value_before;
  std::string typed_value;
  std::optional<std::string> index_range;
  std::optional<VariantValue> value;
  std::uint8_t decimals = 2;
  Report report;
  RequestId request;
  std::optional<std::chrono::steady_clock::time_point> posted_at;
  std::optional<ConnId> posted_on;  // the session the write went out on
  bool close_when_done = false;
  WriteState state = WriteState::Waiting;
};

struct WriteHistoryEntry {
  std::string display_name;
  std::string value_before;
  NodeId node;
  std::string written;
  std::string read_back;
  std::optional<std::string> message;
  std::optional<std::uint32_t> status;
  std::uint64_t time_ms = 0;
};
inline constexpr std::size_t write_history_limit = 200;
using WriteHistory = std::map<std::string, std::deque<WriteHistoryEntry>>;
void append_write_history(WriteHistory& history, const std::string& connection, WriteHistoryEntry entry);

// The value a write read back, taken by the node page as its node's value.
struct WriteReadBack {
  std::string connection;
  ConnId conn;  // the session it was read on
  NodeId node;
  DataValue value;
};

struct WriteCallState {
  std::vector<TargetKey> write_target_requests;
  std::vector<TargetKey> method_target_requests;
  std::map<TargetKey, WriteTarget> write_targets;
  std::map<TargetKey, MethodTarget> method_targets;
  std::map<TargetKey, CallForm> call_forms;
  std::optional<WriteRecord> pending_write;
  std::optional<PendingCallConfirmation> pending_call;
  WriteHistory write_history;
  NoticeList notices;
  std::vector<WriteReadBack> read_backs;  // taken by the node reads each frame
  bool close_writes_when_done = false;
  // The session each connection's targets were opened on (none: opened without one); a
  // session with another number forgets them.
  std::map<std::string, std::optional<ConnId>> target_sessions;
};

// The flow's shared texts.
inline constexpr std::string_view no_session_for_server = "There is no live session for this server";
inline constexpr std::string_view session_gone = "The session is gone";
inline constexpr std::string_view unexpected_answer = "unexpected answer";
inline constexpr std::string_view answered_something_else = "The engine answered something else.";
inline constexpr std::string_view no_session_to_write = "There is no live session to write to.";
inline constexpr std::string_view no_session_to_call = "There is no live session to call on.";

}  // namespace opc::ui
