#pragma once
// The records of a connection's alarms and events in the engine shared state: each event
// subscription's entry, the event log, the condition table, and the stored result of a
// ConditionRefresh, Acknowledge or Confirm.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "opc/engine/commands.hpp"
#include "opc/engine/ids.hpp"
#include "opc/nodeid/node_id.hpp"

namespace opc {

enum class EventKind : std::uint8_t { Condition = 0, RefreshStart = 1, RefreshEnd = 2, Event = 3 };

struct EventRow {
  std::optional<std::int64_t> time;
  ByteString event_id;
  std::string source_name, message, comment, client_user_id;
  NodeId event_type;
  std::optional<NodeId> source_node, condition_id;
  std::uint64_t received_at = 0;  // DateTime ticks
  std::uint64_t received_mono_secs = 0;
  std::uint32_t received_mono_nanos = 0;
  SubId sub;
  std::uint16_t severity = 0;
  std::optional<bool> active, acked, confirmed, retain;
  EventKind kind = EventKind::Event;
};

struct ConditionRow {
  std::optional<std::int64_t> time;
  std::optional<double> high_limit;
  std::string source_name, condition_name, message;
  ByteString event_id;  // of the latest event: what Acknowledge and Confirm send
  std::string comment, client_user_id;
  NodeId condition_id;
  NodeId event_type;
  std::optional<NodeId> source_node, input_node;
  std::uint64_t received_at = 0;
  std::uint64_t received_mono_secs = 0;
  std::uint32_t received_mono_nanos = 0;
  std::uint64_t stamp = 0;
  SubId sub;
  std::uint16_t severity = 0;
  bool retained = true;
  std::optional<bool> enabled, active, acked, confirmed;
};

struct EventSubscriptionStatus {
  enum Kind : std::uint8_t { Creating = 0, Active = 1, Failed = 2 };
  Kind kind = Creating;
  std::uint32_t status = 0;  // Failed only
  friend bool operator==(const EventSubscriptionStatus&, const EventSubscriptionStatus&) = default;
};

struct RefreshState {
  enum Kind : std::uint8_t { Idle = 0, Requested = 1, Running = 2, Done = 3, Failed = 4 };
  Kind kind = Idle;
  std::uint64_t conditions_after_refresh = 0;  // Done only
  std::uint32_t status = 0;                    // Failed only
  friend bool operator==(const RefreshState&, const RefreshState&) = default;
};

struct EventSubscriptionEntry {
  std::optional<double> created_publishing_ms;
  std::vector<EventField> fields;
  std::vector<NodeId> of_types;
  std::vector<std::uint32_t> select_results, where_results;
  std::optional<std::uint32_t> server_subscription_id;
  std::optional<std::uint32_t> revised_queue_size;
  EventSubscriptionStatus status;
  NodeId notifier;
  RefreshState refresh;
  double publishing_ms = 0;
  std::uint64_t events_received = 0;
  SubId sub;
  bool recreate_due = false;  // as for a data subscription: the server lost it
};

// The result of a condition method the server answered.
enum class ConditionMethod : std::uint8_t { ConditionRefresh = 0, Acknowledge = 1, Confirm = 2 };

}  // namespace opc
