// Applying the engine's answers to a connection's node reads, the follow-up reads they call
// for, and the rebuild of the node entries.
#include "views/node/read_results.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "opc/engine/failure.hpp"
#include "actions/node_reads.hpp"
#include "actions/engine_results.hpp"
#include "model/flow_engine.hpp"
#include "model/text/value_status.hpp"

namespace opc::ui {
namespace {

using W = WireValue;
constexpr AttributeId attribute_node_class = 2;
// In OPC UA attribute 4 is the DisplayName, a LocalizedText, which is one of the two types
// apply_data_type_name accepts.
constexpr AttributeId attribute_browse_name_of_type = 4;
constexpr AttributeId attribute_value = 13;
constexpr AttributeId attribute_data_type = 14;

// The engine's error with its status named once: a message that starts with the status's own
// name does not repeat it.
std::string request_error_text(const EngineError& error) {
  // Without a status there is no name to put in front, so the message stands alone.
  if (!error.status) return error.message;
  const std::string name = status_name(*error.status);
  std::string_view message = error.message;
  if (message.starts_with(name)) {
    // "Bad_Timeout: no answer" becomes "no answer", and the name then returns once in front,
    // followed by the hex code. A message that is only the name ends up empty and takes the form
    // without a colon.
    message.remove_prefix(name.size());
    while (!message.empty() && (message.front() == ':' || message.front() == ' ')) message.remove_prefix(1);
  }
  if (message.empty()) return fmt::format("{} ({})", name, status_hex(*error.status));
  return fmt::format("{} ({}): {}", name, status_hex(*error.status), message);
}

// Covers the two failure outcomes; none means the entry is not a failure and its payload may be
// looked at.
std::optional<std::string> failure_text(const ResultEntry& entry) {
  if (const auto* f = std::get_if<OutcomeFailed>(&entry.outcome)) return request_error_text(f->error);
  if (const auto* f = std::get_if<OutcomeFailedWithKind>(&entry.outcome)) {
    return engine_error_text(EngineError{status_name(f->status), f->status});
  }
  return std::nullopt;
}

// None means the read returned no results at all; a returned DataValue may still lack a value or
// carry a bad status.
std::optional<DataValue> first_value(const ReadValues& read) {
  if (read.values.empty()) return std::nullopt;
  return read.values.front().value;
}

double ms_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

void apply_one(NodeReadState& state, const NodeReadRequest& request, const ResultEntry& entry, FlowEngine& engine,
               ConnId conn, const NodeId& node);

void apply_attributes(NodeReadState& state, const NodeReadRequest& request, const ResultEntry& entry,
                      const ReadValues& read) {
  // The top bit of a status code marks Bad severity: 0x80340000 has it, while an Uncertain
  // 0x40000000 does not and passes. Only the first result is tested. When it is bad the attributes
  // stay unstored and the error set here also holds back follow_ups.
  if (!read.values.empty() && read.values.front().value.status && (*read.values.front().value.status & 0x80000000u)) {
    state.attributes_error = read_status_text(read.values.front().value);
    return;
  }
  state.read_ms = ms_between(request.posted, entry.when.at);
  state.attributes = read.values;
  for (const AttributeValue& a : state.attributes) {
    if (a.attribute != attribute_node_class) continue;
    // A result that does not decode to a class leaves the class known so far in place.
    if (auto c = node_class_of(a.value)) state.node_class = *c;
  }
}

// Results are matched to the request's targets by NodeId, not by position, and stored under the
// target's static name. When two targets share a name, the later result replaces the earlier one.
void apply_properties(NodeReadState& state, const NodeReadRequest& request, const ReadValues& read) {
  for (const AttributeValue& a : read.values) {
    for (const PropertyTarget& t : request.targets) {
      if (t.node == a.node) {
        state.properties.insert_or_assign(std::string(t.name), a.value);
        break;
      }
    }
  }
}

void apply_data_type_name(NodeReadState& state, const ReadValues& read) {
  // Cleared first, so an answer without a usable text leaves no name rather than an old one.
  state.data_type_name.reset();
  auto first = first_value(read);
  const W* s = first && first->value ? first->value->as_scalar() : nullptr;
  if (s == nullptr) return;
  if (const auto* t = s->get_if<W::String>(); t != nullptr && *t) state.data_type_name = **t;
  if (const auto* t = s->get_if<W::LocalizedText>(); t != nullptr && t->text) state.data_type_name = *t->text;
}

// Files one answer into the part of the state its request kind names. Failures are handled before
// the payload is looked at, and a failed References request touches only the references, so the
// attributes can still load.
void apply_one(NodeReadState& state, const NodeReadRequest& request, const ResultEntry& entry, FlowEngine& engine,
               ConnId conn, const NodeId& node) {
  if (auto failed = failure_text(entry)) {
    if (request.kind == NodeReadKind::References) {
      state.references = NodeReferences{NodeReferences::State::Failed, {}, std::move(*failed)};
    } else {
      state.attributes_error = std::move(*failed);
      // True only for OutcomeFailed; forget_unanswered_after_outage later drops just the nodes
      // with this flag so they can be read again.
      state.request_failed = std::holds_alternative<OutcomeFailed>(entry.outcome);
    }
    return;
  }
  if (request.kind == NodeReadKind::References) {
    if (const auto* list = payload_of<ReferenceList>(entry)) {
      state.references = NodeReferences{NodeReferences::State::Loaded, list->references, {}};
    }
    return;
  }
  const auto* read = payload_of<ReadValues>(entry);
  if (read == nullptr) return;  // an answer of another kind is dropped with its request
  switch (request.kind) {
    // First step of a two-step read: the class decides which attributes are asked for, so they are
    // requested only once it has decoded. Without a class the node ends in an error.
    case NodeReadKind::NodeClass: {
      auto first = first_value(*read);
      auto c = first ? node_class_of(*first) : std::nullopt;
      if (!c) {
        state.attributes_error = read_status_text(first);
        return;
      }
      state.node_class = *c;
      read_node_attributes(engine, conn, state, node, *c);
      return;
    }
    case NodeReadKind::Attributes: apply_attributes(state, request, entry, *read); return;
    case NodeReadKind::Properties: apply_properties(state, request, *read); return;
    case NodeReadKind::DataTypeName: apply_data_type_name(state, *read); return;
    case NodeReadKind::References: return;
  }
}

// Posts the reads that depend on earlier answers: property values, found through the references,
// and the DataType's name, found through the attributes. It waits until attributes have arrived
// and the references are no longer pending, then runs once per state. Failed references do not
// block it; they only leave out the properties.
void follow_ups(NodeReadState& state, FlowEngine& engine, ConnId conn) {
  if (state.follow_ups_sent || state.attributes.empty() || state.references.state == NodeReferences::State::Pending ||
      state.attributes_error) {
    return;
  }
  state.follow_ups_sent = true;
  if (state.references.state == NodeReferences::State::Loaded) {
    std::vector<PropertyTarget> targets = property_targets(state.references.list);
    if (!targets.empty()) {
      std::vector<NodeId> nodes;
      // The NodeIds are copied out before the targets move into the request, which keeps them for
      // matching in apply_properties.
      for (const PropertyTarget& t : targets) nodes.push_back(t.node);
      NodeReadRequest request{engine.new_request(), NodeReadKind::Properties, {}, std::move(targets)};
      engine.post(cmd::Read{conn, request.request, std::move(nodes), {attribute_value}});
      // Moved into pending only after the post, which still needs the request id. Without this
      // entry apply_node would not look for the answer.
      state.pending.push_back(std::move(request));
    }
  }
  for (const AttributeValue& a : state.attributes) {
    if (a.attribute != attribute_data_type) continue;
    const W* s = a.value.value ? a.value.value->as_scalar() : nullptr;
    const auto* id = s != nullptr ? s->get_if<W::NodeId>() : nullptr;
    // A built-in type already has a name here, so no read is spent on it; a missing or non-NodeId
    // value ends the search too.
    if (id == nullptr || builtin_data_type_name(*id)) break;
    NodeReadRequest request{engine.new_request(), NodeReadKind::DataTypeName, {}, {}};
    engine.post(cmd::Read{conn, request.request, {*id}, {attribute_browse_name_of_type}});
    state.pending.push_back(std::move(request));
    break;
  }
}

// Splits the pending requests into answered and unanswered before applying any, so neither loop
// walks state.pending, to which new requests are appended. With three pending and one answered,
// two go back and one is applied.
bool apply_node(NodeReadState& state, FlowEngine& engine, ConnId conn, const NodeId& node, const EngineModel& model) {
  bool changed = false;
  std::vector<NodeReadRequest> waiting = std::move(state.pending);
  // A moved-from vector has no guaranteed content, so it is emptied before being refilled.
  state.pending.clear();
  std::vector<NodeReadRequest> taken;
  for (NodeReadRequest& r : waiting) {
    if (model.results.contains(r.request)) taken.push_back(std::move(r));
    else state.pending.push_back(std::move(r));
  }
  for (const NodeReadRequest& r : taken) {
    apply_one(state, r, model.results.at(r.request), engine, conn, node);
    changed = true;
  }
  // Runs after all taken answers, so attributes and references that arrive in the same call are
  // both seen.
  if (changed) follow_ups(state, engine, conn);
  return changed;
}

NodeEntry node_entry(const NodeId& node, const NodeReadState& state) {
  NodeEntry entry;
  entry.node_id = node;
  // An error wins over attributes that are present. With neither, the entry keeps its default
  // state, Reading. The references carry their own state and are filled in either case.
  if (state.attributes_error) {
    entry.state = NodeLoad{NodeLoad::State::Failed, std::nullopt, *state.attributes_error, state.request_failed};
  } else if (!state.attributes.empty()) {
    entry.state = NodeLoad{NodeLoad::State::Loaded, build_node_summary(node, state), {}};
  }
  entry.references.state = state.references.state;
  entry.references.error = state.references.error;
  for (const ReferenceInfo& r : state.references.list) entry.references.rows.push_back(reference_row(r));
  return entry;
}

// The slot stays until its answer is found, so this can be called repeatedly. The view is built
// before the reset because it needs the slot's posted time.
bool apply_server_status(NodeReads& reads, const EngineModel& model) {
  if (!reads.server_slot) return false;
  auto it = model.results.find(reads.server_slot->request);
  if (it == model.results.end()) return false;
  reads.server = std::make_shared<const ServerStatusView>(server_status_view(it->second, reads.server_slot->posted));
  reads.server_slot.reset();
  return true;
}

}  // namespace

ReferenceRow reference_row(const ReferenceInfo& r) {
  ReferenceRow row;
  row.reference_type = r.reference_type_name;
  // A display name that is present but empty counts as missing, so the row falls back to the
  // browse name and finally to the NodeId's text.
  if (r.display_name.text && !r.display_name.text->empty()) row.target_name = *r.display_name.text;
  else if (r.browse_name.name) row.target_name = *r.browse_name.name;
  else row.target_name = node_id_index_text(r.target);
  row.target = r.target;
  row.is_forward = r.is_forward;
  row.target_class = r.node_class;
  return row;
}

std::optional<std::string> data_value_text(const std::optional<DataValue>& value) {
  const W* s = value && value->value ? value->value->as_scalar() : nullptr;
  if (s == nullptr) return std::nullopt;
  std::optional<std::string> text;
  if (const auto* t = s->get_if<W::String>()) text = *t;
  if (const auto* t = s->get_if<W::LocalizedText>()) text = t->text;
  // An empty text is reported as none, so callers need only one check.
  if (text && text->empty()) return std::nullopt;
  return text;
}

// The session id is taken over even when there was nothing to drop, in which case the result is
// false. The entries are left as they are; apply_read_results rebuilds them when this returns
// true.
bool adopt_session(NodeReads& reads, ConnId conn) {
  if (reads.conn == conn) return false;
  const bool had = !reads.states.empty() || reads.server_slot || reads.server;
  reads.states.clear();
  reads.server_slot.reset();
  reads.server.reset();
  reads.conn = conn;
  return had;
}

namespace {

// Builds a new map and swaps the pointer instead of editing the shared one, so a holder of the
// earlier pointer keeps an unchanged map. The counter lets a change be noticed without comparing
// entries.
void rebuild_entries(NodeReads& reads) {
  auto entries = std::make_shared<NodeEntryMap>();
  for (const auto& [node, state] : reads.states) entries->emplace(node, node_entry(node, state));
  reads.entries = std::move(entries);
  ++reads.rebuilds;
}

// Nodes whose read got no answer are read again once the session is active after an outage.
bool forget_unanswered_after_outage(NodeReads& reads, ConnId conn, const EngineModel& model) {
  const ConnectionRecord* record = model.find(conn);
  if (record == nullptr) return false;
  // Any state other than connected marks the outage on each call; the first call that finds the
  // session connected clears the mark and does the erasing, so it happens once per outage.
  if (record->state != state_connected) {
    reads.interrupted = true;
    return false;
  }
  if (!reads.interrupted) return false;
  reads.interrupted = false;
  // Nodes with a request still pending are kept, since erasing them would lose the record needed
  // to match its answer.
  return std::erase_if(reads.states, [](const auto& entry) {
           return entry.second.request_failed && entry.second.pending.empty();
         }) > 0;
}

}  // namespace

bool apply_read_results(NodeReads& reads, FlowEngine& engine, ConnId conn, const EngineModel& model) {
  // The session check comes first, so answers are never matched against states of another session.
  // Each step only notes a change, and the entries are then rebuilt once for all of them.
  bool changed = adopt_session(reads, conn);
  if (forget_unanswered_after_outage(reads, conn, model)) changed = true;
  // Walks the map by reference while answers are applied, so nothing called from here may insert
  // into or erase from reads.states.
  for (auto& [node, state] : reads.states) {
    if (state.pending.empty()) continue;
    if (apply_node(state, engine, conn, node, model)) changed = true;
  }
  if (apply_server_status(reads, model)) changed = true;
  if (!changed) return false;
  rebuild_entries(reads);
  return true;
}

// None covers two cases: the Value attribute was not read, or it came without a source timestamp.
std::optional<std::int64_t> value_source_timestamp(const NodeReadState& state) {
  for (const AttributeValue& a : state.attributes) {
    if (a.attribute == 13) return a.value.source_timestamp;
  }
  return std::nullopt;
}

std::optional<std::int64_t> value_server_timestamp(const NodeReadState& state) {
  for (const AttributeValue& a : state.attributes) {
    if (a.attribute == 13) return a.value.server_timestamp;
  }
  return std::nullopt;
}

bool take_read_back(NodeReads& reads, ConnId conn, const NodeId& node, const DataValue& value) {
  // Unlike apply_read_results this does not switch sessions; a value from another session is
  // refused and the states stay untouched.
  if (reads.conn != conn) return false;
  auto it = reads.states.find(node);
  if (it == reads.states.end()) return false;
  auto attribute = std::find_if(it->second.attributes.begin(), it->second.attributes.end(),
                                [](const AttributeValue& a) { return a.attribute == 13; });
  if (attribute == it->second.attributes.end()) return false;
  // Both old timestamps must be saved before the value is overwritten below, as they are the only
  // record of the previous read. If the source time went from 1000 to 1500, 1000 is kept here and
  // 1500 arrives with the new value.
  it->second.earlier_value_source = attribute->value.source_timestamp;
  it->second.earlier_value_server = attribute->value.server_timestamp;
  attribute->value = value;
  rebuild_entries(reads);
  return true;
}

}  // namespace opc::ui
