#pragma once
// A connection's node reads: each node's read state, the node entries the node page draws,
// and the Server status slot; applied once per frame from the engine's finished requests.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "opc/engine/node_table.hpp"
#include "views/node/server_status.hpp"
#include "views/node/summary.hpp"

namespace opc::ui {

class FlowEngine;

struct ReferenceRow {
  std::string reference_type;
  std::string target_name;
  NodeId target;
  bool is_forward = true;
  NodeClass target_class = NodeClass::Unspecified;
};

struct NodeLoad {
  enum class State : std::uint8_t { Reading = 0, Loaded = 1, Failed = 2 };
  State state = State::Reading;
  std::optional<NodeSummary> summary;  // Loaded
  std::string error;                   // Failed
  bool request_failed = false;         // Failed: the read itself failed, not the node
};

struct NodeEntryReferences {
  NodeReferences::State state = NodeReferences::State::Pending;
  std::vector<ReferenceRow> rows;
  std::string error;
};

struct NodeEntry {
  NodeId node_id;
  NodeLoad state;
  NodeEntryReferences references;
};
using NodeEntryMap = std::unordered_map<NodeId, NodeEntry, NodeIdHash>;

struct NodeReads {
  ConnId conn;  // the session the states were read on
  std::unordered_map<NodeId, NodeReadState, NodeIdHash> states;
  std::shared_ptr<const NodeEntryMap> entries = std::make_shared<const NodeEntryMap>();
  std::optional<ServerStatusSlot> server_slot;
  std::shared_ptr<const ServerStatusView> server;  // none until an answer came
  std::uint64_t rebuilds = 0;                      // how often the entries were rebuilt
  bool interrupted = false;                        // the session was not active since the last call
};

// Applies every answer the engine holds for a pending request of `reads`, posts the follow-up
// reads an answer calls for, and rebuilds the entries when anything changed (at most once).
// Another session id than the one the states were read on drops them all first, since the
// old session's requests never answer. Once the session is active again after it was not, the
// nodes whose read failed for want of an answer are forgotten, so their pages read them again.
// Returns whether anything changed.
bool apply_read_results(NodeReads& reads, FlowEngine& engine, ConnId conn, const EngineModel& model);

// A value read back after a write on session `conn` becomes the node's Value attribute when its
// attributes were read on that session; true when the entries were rebuilt.
bool take_read_back(NodeReads& reads, ConnId conn, const NodeId& node, const DataValue& value);

// The SourceTimestamp of the node's Value as read, if any.
std::optional<std::int64_t> value_source_timestamp(const NodeReadState& state);
// The Value's ServerTimestamp (ticks) in the state's attributes, if read.
std::optional<std::int64_t> value_server_timestamp(const NodeReadState& state);

// Drops the states, the entries' sources and the Server status when `conn` is another session
// than the one they were read on; true when something was dropped.
bool adopt_session(NodeReads& reads, ConnId conn);

// The text of a scalar String or LocalizedText that is present and not empty.
std::optional<std::string> data_value_text(const std::optional<DataValue>& value);

// One reference as the References tab lists it.
ReferenceRow reference_row(const ReferenceInfo& reference);

}  // namespace opc::ui
