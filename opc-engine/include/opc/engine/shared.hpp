#pragma once
// The engine shared state: what the OPC UA engine produces (connection records, results, error
// events, the own certificate and the store's others, the simulator's status), behind one
// reader-writer lock with a change counter; the recordings table and the three wake sets behind
// locks of their own.
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "korv/engine/shared_state.hpp"
#include "korv/exit_wait.hpp"
#include "opc/engine/event_tables.hpp"
#include "opc/engine/failure.hpp"
#include "opc/engine/ids.hpp"
#include "opc/engine/node_table.hpp"
#include "opc/engine/profile.hpp"
#include "opc/engine/subscriptions.hpp"
#include "opc/pki/stored_certificates.hpp"
#include "opc/nodeid/node_id.hpp"
#include "opc/pki/inspect.hpp"
#include "opc/pki/stored_certificates.hpp"
#include "opc/pki/trust_check.hpp"

namespace opc {

struct RecordingSink;
struct RecordingStatus;

struct Stamp {
  std::int64_t time = 0;  // wall clock, 100-ns ticks since 1601
  std::chrono::steady_clock::time_point at{};
};
Stamp stamp_now();

struct EngineEvent {
  EngineError error;
  std::optional<ConnId> conn;
  Stamp when;
  std::uint8_t kind = 0;  // 1 for the subscription task's reports
};

// The success payload of a request; each request kind derives its own.
struct RequestPayload {
  virtual ~RequestPayload() = default;
};
struct OutcomeFailed {
  EngineError error;
};
struct OutcomeFailedWithKind {
  FailureKind kind;
  std::uint32_t status = 0;
};
using RequestOutcome = std::variant<OutcomeFailed, OutcomeFailedWithKind, std::shared_ptr<const RequestPayload>>;

struct ResultEntry {
  RequestOutcome outcome;
  ConnId conn;
  Stamp when;
};

struct ChannelToken {
  std::uint32_t channel_id = 0, token_id = 0, revised_lifetime_ms = 0;
};

// One chunk of the connection's wire trace, as the message tap copied it (secrets masked).
struct TraceEntry {
  std::string service;  // the message type, or the service name of a message's first chunk
  bool outgoing = false;
  std::uint64_t size = 0;  // the copy's length
  std::vector<std::uint8_t> bytes;
  std::optional<std::uint64_t> wire_size;  // the size on the wire once signed and encrypted
  bool redacted = false;
  Stamp captured_at;
  std::uint32_t secure_channel_id = 0;
  std::optional<std::uint32_t> token_id;
  std::uint32_t sequence_number = 0, request_id = 0;
};

enum ConnectionState : std::uint32_t {
  state_connecting = 0,
  state_waiting_for_trust = 1,
  state_connected = 2,
  state_reconnecting = 3,
  state_failed = 4,
  state_closed = 5,
};

struct ConnectionRecord {
  ConnId conn;
  std::string name;
  std::string endpoint_url;
  std::optional<std::string> user;
  SecurityPolicy policy = SecurityPolicy::None;
  SecurityMode mode = SecurityMode::None;

  std::uint32_t state = state_connecting;
  std::uint32_t state_status = 0;
  Stamp state_since;
  std::optional<EngineError> last_error;
  // While reconnecting: when the next attempt starts (ms since 1970, UTC).
  std::optional<std::int64_t> next_attempt_ms;
  std::optional<FailureKind> failure;
  std::optional<CertificateSummary> server_certificate;
  std::optional<CertificateReview> trust_review;

  std::vector<std::string> adjustments;

  std::optional<double> revised_session_timeout;
  std::optional<std::string> session_name;
  std::optional<ChannelToken> channel_token;
  std::optional<NodeId> session_id;
  std::vector<std::string> namespaces;
  NodeTable nodes;
  std::optional<double> last_read_ms;  // the last Read round trip

  std::deque<TraceEntry> trace;
  std::size_t trace_limit = 5000;
  std::deque<std::chrono::steady_clock::time_point> request_times;
  std::deque<std::pair<std::chrono::steady_clock::time_point, std::chrono::nanoseconds>> response_times;
  std::optional<std::int64_t> server_clock_offset_ms;
  std::uint32_t publish_pending = 0;
  std::size_t timing_limit = 10000;
  std::uint64_t trace_bytes = 0, chunks_seen = 0, tap_dropped = 0, requests_sent = 0, responses_seen = 0,
                timing_value = 0;
  std::uint64_t event_log_limit = 2000;

  // Data subscriptions, and the server's MaxMonitoredItemsPerCall once read (0: no usable value).
  std::vector<SubscriptionRecord> subscriptions;
  std::optional<std::uint32_t> max_monitored_items_per_call;
  SubscriptionRecord* find_subscription(SubId sub);
  const SubscriptionRecord* find_subscription(SubId sub) const;

  // Alarms and events: the event subscriptions, the condition table, the event log (oldest
  // first), the ConditionIds seen since each subscription's latest RefreshStart.
  std::vector<EventSubscriptionEntry> event_subscriptions;
  std::vector<ConditionRow> conditions;
  std::deque<EventRow> event_log;
  std::unordered_map<std::uint32_t, std::unordered_set<NodeId, NodeIdHash>> refresh_sets;
  std::uint64_t events_stamp = 0, events_total = 0;
  std::uint64_t max_conditions = 10000;
  EventSubscriptionEntry* find_event_subscription(SubId sub);

  std::uint64_t change_stamp = 0;

  // Sets the state and its time when the state or its status changes.
  void set_state(std::uint32_t new_state, std::uint32_t status = 0);
};

struct SimulatorStatus {
  std::string url;
  std::optional<std::string> message;
  std::uint32_t restarts = 0;
  std::uint16_t faults = 0;
  bool restart_pending = false;
};

struct EngineModel {
  std::vector<ConnectionRecord> connections;
  std::deque<RequestId> result_order;
  std::size_t result_limit = 1000;
  std::unordered_map<RequestId, ResultEntry> results;
  std::deque<EngineEvent> events;
  std::size_t event_limit = 200;
  std::optional<CertificateSummary> own_certificate;
  // The store's rejected, trusted and issuer certificates, as its folders last read, and how
  // many times a changed list was published.
  std::vector<StoredCertificate> stored_certificates;
  std::uint64_t stored_certificates_published = 0;
  std::optional<SimulatorStatus> simulator_status;
  std::uint64_t change_counter = 0;
  std::uint64_t event_log_limit = 2000;

  ConnectionRecord* find(ConnId conn);
  const ConnectionRecord* find(ConnId conn) const;
};
inline void stamp_version(EngineModel& model, std::uint64_t version) { model.change_counter = version; }

struct RecordingEntry {
  std::shared_ptr<RecordingStatus> status;
  std::shared_ptr<RecordingSink> sink;
  korv::ExitThread thread;
};

struct WakeSets {
  std::optional<std::unordered_set<std::uint32_t>> value, trace, event;
  friend bool operator==(const WakeSets&, const WakeSets&) = default;
};

struct EngineLimits {
  std::size_t result_limit = 1000;
  std::size_t event_limit = 200;
  std::uint64_t event_log_limit = 2000;
};

struct EngineShared {
  // The lock, the change counter (the state's version, equal to model.change_counter) and the
  // change signal (the changed flag and the notifier of the repaint task).
  korv::SharedState<EngineModel> state;

  std::mutex recordings_mutex;
  std::unordered_map<ConnId, RecordingEntry> recordings;

  std::mutex wake_mutex;
  WakeSets wake;

  // The message-log and sample limits of every data subscription.
  SubscriptionConfig subscription_config;

  explicit EngineShared(EngineLimits limits = {});

  // One write: the lock, the counter plus one (passed to `change` as the stamp), the change,
  // unlock, then the changed flag and the wake-up.
  template <class F>
  void write(F&& change) {
    state.publish([&](EngineModel& m) { std::forward<F>(change)(m, m.change_counter + 1); });
  }
  // The same write without the wake-up, for a message handler that applies the wake rule itself.
  template <class F>
  void write_quietly(F&& change) {
    state.publish_quietly([&](EngineModel& m) { std::forward<F>(change)(m, m.change_counter + 1); });
  }
  // Runs `reader(const EngineModel&)` under the read lock.
  template <class F>
  auto read(F&& reader) const {
    return state.read(std::forward<F>(reader));
  }
  std::uint64_t change_counter() const { return state.version(); }

  // The front end's new wake sets; wakes the repaint task when they differ from the stored ones.
  void set_wake_sets(WakeSets sets);
  // The wake rule of a message handler whose message changed nothing shown.
  bool wakes_value(SubId sub);
  bool wakes_trace(ConnId conn);
  bool wakes_event(ConnId conn);
  void wake_front_end() { state.change.notify(); }
};

void report_engine_error(EngineShared& shared, std::optional<ConnId> conn, EngineError error, std::uint8_t kind = 0);
void store_result(EngineShared& shared, RequestId request, ConnId conn, RequestOutcome outcome);
// Lets go of results the front end has taken: they leave the store now instead of when the
// newest 1,000 push them out (a details Read of a plant-sized list holds tens of megabytes).
// Ids not stored are passed over. Takes the write lock: never call it inside a read.
void let_go_results(EngineShared& shared, const std::vector<RequestId>& requests);
void record_failure_with_advice(EngineShared& shared, ConnId conn, std::uint32_t status, FailureKind failure,
                                std::optional<CertificateSummary> summary);
void record_connection_failure(EngineShared& shared, ConnId conn, EngineError error, FailureKind failure);

}  // namespace opc
