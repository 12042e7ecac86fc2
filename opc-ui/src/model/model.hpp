#pragma once
// The live model every OPC UA view draws from: sites, connections with their sessions,
// subscriptions, rows, alarms and node index, the notices, certificate rows, recent watch lists
// and recordings. It is replaced whole when something it shows has changed; the shared parts
// may be held by views across rebuilds and never change once built.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "korv/severity.hpp"
#include "opc/codec/values.hpp"
#include "opc/engine/compact_optional.hpp"
#include "opc/engine/event_tables.hpp"
#include "opc/engine/node_table.hpp"
#include "opc/engine/subscriptions.hpp"
#include "opc/nodeid/node_id.hpp"
#include "model/connection_texts.hpp"
#include "views/page.hpp"
#include "model/recent_watch.hpp"
#include "model/shared_history.hpp"
#include "model/shared_path.hpp"
#include "model/shared_text.hpp"
#include "model/shared_value.hpp"

namespace opc::ui {

// An item's value history as charts draw it: milliseconds since 1970 and the value, oldest first.
using History = SharedHistory;

inline constexpr std::uint32_t bad_waiting_for_initial_data = 0x80320000u;

// One monitored item of a subscription, ready to show. A plant-sized list holds one an item,
// so its fields are packed: the pointers and texts first, then the numbers by size, the
// optional times in the bytes of their values.
struct SubscriptionRow {
  SharedPath browse_path;  // from the Objects folder, shared with the node index; empty when not indexed
  std::string display_name;
  // The node's texts, shared by the copies of the row: most rows of a plant have none. The
  // value's text is made where the row is drawn (value_cell_text), from the value and labels.
  SharedText description;
  SharedText unit;
  OptionalText caption;      // the object above the node, from the index
  OptionalText value_label;  // shown instead of the number when present
  SharedValue value;         // the last value
  NodeId node;
  History history;
  std::int64_t source_ms = 0;  // falls back to the server timestamp, then 0
  std::int64_t server_ms = 0;  // 0: the server gave none
  // How long ago (ms) the row last had an update, for an Uncertain row without one for over 5 s:
  // the value is the last one the server or the gateway behind it had.
  OptionalMs gateway_last_change_ms;
  // Source minus server time (ms) of the latest value whose source time moved; none for a
  // steady value, whose SourceTimestamp is its last change and says nothing of the clock.
  OptionalMs clock_skew_ms;
  std::uint64_t revision = 0;
  std::uint32_t history_count = 0;
  std::uint32_t requested_sampling_ms = 0;
  std::uint32_t granted_sampling_ms = 0;
  std::uint32_t handle = 0;
  std::uint32_t status = 0;
  bool writable = false;
  std::uint8_t decimals = 2;
};

// The rows whose status is not Good, counted as the rows are built: how many, and where the
// first few are.
struct NotGoodRows {
  std::size_t count = 0;
  std::vector<std::size_t> first;  // indices into the rows, at most `first_kept`
  static constexpr std::size_t first_kept = 8;
};

// The rows the connection's notices name, counted as the rows are built: how many are Bad and
// the first few of them, the first Uncertain one and the first whose clocks are apart.
struct NoticeRows {
  std::size_t bad = 0;
  std::vector<std::size_t> first_bad;  // indices into the rows, at most `first_kept`
  std::optional<std::size_t> first_uncertain, first_skewed;
  static constexpr std::size_t first_kept = 3;
};

struct SubscriptionModel {
  std::string name;
  std::uint32_t id = 0;
  std::vector<SubscriptionRow> rows;
  std::optional<NotGoodRows> not_good;  // made by the live model's build; none: count the rows
  std::optional<NoticeRows> notice_rows;  // the same
  std::optional<std::string> watch_list_path;  // the watch list the subscription came from
  std::uint32_t publishing_ms = 0;
  std::uint32_t revised_publishing_ms = 0;
  std::uint32_t last_sequence = 0;
  std::uint32_t republished = 0;
  float values_per_second = 0;
  bool events = false;  // the alarms and events entry
  bool live = true;     // exists on the server through the engine
  bool recreated = false;  // created again after the server lost it
  SubscriptionRecreation recreated_after = SubscriptionRecreation::NewSession;
};

struct SessionInfo {
  std::optional<double> session_timeout_ms;
  std::vector<std::string> adjustments;
  std::optional<std::string> session_name;
  std::optional<std::uint32_t> secure_channel_id;
  std::optional<std::uint32_t> token_id;
  std::optional<std::uint32_t> token_lifetime_ms;
  std::optional<NodeId> session_id;
};


struct ConditionRow {
  std::optional<double> high_limit;
  std::string source_name;
  std::string source_node;  // NodeId text; empty when absent
  std::string condition_name;
  std::string type_name;
  std::string message;
  ByteString event_id;
  std::string comment;
  std::string client_user_id;
  std::optional<std::string> input_node;
  NodeId condition_id;
  std::int64_t time = 0;  // ms since 1970
  std::uint16_t severity = 0;
  TriState active = TriState::Unknown;
  TriState acknowledged = TriState::Unknown;
  TriState confirmed = TriState::Unknown;
};

struct EventRow {
  std::string source;
  std::string type;
  std::string message;
  std::string state;
  std::int64_t time = 0;  // ms since 1970
  std::uint16_t severity = 0;
  EventKind kind = EventKind::Condition;
};

struct SelectClauseRow {
  std::string field;
  std::string defined_by;
  std::optional<std::string> failure;  // the status name of a Bad result
};

struct EventSubscriptionState {
  enum Kind : std::uint8_t { NotUp = 0, Active = 1, Refused = 2 };
  Kind kind = NotUp;
  std::string status_name;  // Refused only
};
struct AlarmRefreshState {
  enum Kind : std::uint8_t { Idle = 0, Requested = 1, Running = 2, Done = 3, Failed = 4 };
  Kind kind = Idle;
  std::uint64_t count = 0;  // Done only
  std::string status_name;  // Failed only
};

struct AlarmSnapshot {
  std::vector<ConditionRow> conditions;
  std::vector<std::shared_ptr<const EventRow>> events;  // newest first
  std::optional<std::string> notifier_name;  // "Server" or the NodeId text; none without events
  std::string notifier;                       // the NodeId text
  std::vector<SelectClauseRow> select_clauses;
  std::vector<std::string> event_types;
  EventSubscriptionState subscription_state;
  AlarmRefreshState refresh_state;
  std::uint32_t requested_ms = 0;
  std::uint32_t revised_ms = 0;
  std::uint32_t subscription_id = 0;
  std::uint64_t event_total = 0;
  std::uint64_t event_bound = 0;
};

// The browse path of a node: browse names from the first node below the Objects folder.
using BrowsePath = std::vector<NodeName>;

struct IndexedNode {
  std::string label;
  std::string browse_name;
  std::vector<NodeId> children;
  std::optional<std::string> type_name;
  std::optional<BrowsePath> path;
  bool browsed = false;
  NodeClass node_class = NodeClass::Unspecified;
};
struct NodeIndex {
  std::unordered_map<NodeId, IndexedNode, NodeIdHash> nodes;
  std::uint64_t build = 0;
};

// What the node page has read about one node.
struct NodeDetail {
  SharedText description;  // shared with the rows of the node's items
  SharedText unit;
  bool writable = false;
  std::optional<std::pair<double, double>> eu_range;  // low, high
};
struct NodeDetails {
  std::optional<NodeId> current;
  std::unordered_map<NodeId, NodeDetail, NodeIdHash> nodes;
  // Raised whenever a node's details change: the subscription rows, which copy them, are
  // brought up to date when it moves and only then.
  std::uint64_t version = 0;

  // The node's details, to be changed: the version rises.
  NodeDetail& edit(const NodeId& node) {
    ++version;
    return nodes[node];
  }
};

struct AddressSearch {
  std::uint64_t visited = 0;
  std::uint64_t deepest = 0;
  SearchState state = SearchState::Running;
};

// The front end's record of one connection it has started.
struct NodeReads;  // the node page's reads of a session (views/node/read_results.hpp)

struct LiveSessionSubscription {
  SubId sub;
  std::string name;
  bool chart_open = false;
  double sampling_ms = -1;  // the items' sampling interval when it was created (-1: publishing)
};
struct LiveSession {
  ConnId conn;
  std::string profile_id;
  std::vector<LiveSessionSubscription> subscriptions;
  std::uint64_t generation = 0;  // raised whenever something the views show changes
  std::unordered_map<NodeId, std::string, NodeIdHash> display_names;
  std::shared_ptr<NodeDetails> node_details = std::make_shared<NodeDetails>();
  std::optional<WriteGuard> guard;  // the bench's guard from its environment
  std::optional<bool> confirm_writes, read_back;
  std::optional<AddressSearch> search;
  std::shared_ptr<NodeReads> node_reads;  // made when a node page first reads
};

// The session of the saved connection `profile_id`, or none.
inline const LiveSession* find_live_session(const std::vector<LiveSession>& sessions, std::string_view profile_id) {
  for (const LiveSession& s : sessions) {
    if (s.profile_id == profile_id) return &s;
  }
  return nullptr;
}

struct LiveConnection {
  std::string id;
  std::string name;
  std::string initials;
  std::uint64_t site = 0;
  std::uint32_t color = 0;
  LoginKind login_kind = LoginKind::Anonymous;
  std::string login_text;
  StateCode state = StateCode::NotConnected;
  std::string state_label = "Not connected";
  std::optional<std::string> failure;
  std::optional<FailureClass> failure_category;
  // Reconnecting: the last attempt's failure and when the next starts (ms since 1970, UTC).
  std::optional<std::string> last_failure;
  std::optional<std::int64_t> next_attempt_ms;
  bool connected = false;
  bool reconnecting = false;  // the session was open and the engine is opening it again
  std::optional<std::uint64_t> connected_for;  // ms
  std::optional<std::uint32_t> round_trip_ms;
  std::string endpoint_url;
  std::string host;
  std::uint16_t port = 4840;
  std::string policy = "None";
  std::uint8_t security_mode = 0;
  bool confirm_writes = true;
  bool read_back = true;
  WriteGuard write_guard = WriteGuard::None;
  bool bench = false;
  bool saved = false;
  std::vector<SubscriptionModel> subscriptions;
  std::uint32_t unacked = 0;
  std::shared_ptr<const std::vector<std::string>> namespaces;
  std::shared_ptr<const SessionInfo> session;
  std::shared_ptr<const AlarmSnapshot> alarms;
  std::shared_ptr<const NodeIndex> node_index;
  std::shared_ptr<NodeDetails> node_details;
  std::uint64_t search_visited = 0;
  std::uint64_t search_deepest = 0;
  std::optional<SearchState> search_state;  // none: no search yet
  std::uint64_t model_revision = 0;  // the session's generation; 0 without a session
};

struct ConnectionNotice {
  std::string title;
  std::string source;
  std::string text;
  std::string connection;
  Page target;
  korv::Severity severity = korv::Severity::info;
};

struct CertificateRow {
  std::string subject;
  std::string detail;
  std::optional<std::string> extra;  // a connection id
  std::uint8_t flag = 0;
  CertificateStore kind = CertificateStore::Own;
};

struct LiveSite {
  std::string id;
  std::string name;
};

// One row of the recordings list.
struct RecordingRow {
  std::string title;
  std::string server;
  std::string server_name;
  std::string when;
  std::string duration;
  std::string size;
  std::string folder;
  std::uint64_t values = 0;
  std::uint64_t messages = 0;
  std::uint64_t dropped = 0;
  bool incomplete = false;
  bool failed = false;  // the manifest says a write failed and ended it
};

struct BenchRow {
  std::string name;
  std::string area;
  std::string node_id;
  std::string data_type;
  std::string unit;
  std::string value;
  std::string generator;
  std::uint32_t status = 0;
  bool writable = false;
};
struct BenchView {
  std::string url;
  std::string message;
  std::shared_ptr<const std::vector<BenchRow>> rows;
  std::uint32_t restarts = 0;
  std::uint16_t faults = 0;
  bool restart_pending = false;
};

struct LiveModel {
  std::vector<LiveSite> sites;
  std::vector<LiveConnection> connections;
  std::vector<ConnectionNotice> notices;
  std::vector<RecentWatch> recent_watch;
  std::vector<RecordingRow> recordings;
  std::vector<CertificateRow> certificates;
  std::optional<std::string> message;
  std::optional<BenchView> bench;
  std::uint64_t signature = 0;
};

}  // namespace opc::ui
