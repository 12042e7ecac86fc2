// The write panel's model: its decision table and notices, the inputs, the pending write it
// hands over and the lines of the writes of this session.
#include "views/node/write_panel.hpp"

#include <fmt/format.h>

#include "opc/codec/status_codes.hpp"
#include "actions/node_texts.hpp"
#include "model/text/value_text.hpp"
#include "model/text/value_status.hpp"
#include "views/common/detail_rows.hpp"

namespace opc::ui {
namespace {

using S = SegmentKind;

// Leaves type and array at their defaults, which mean nothing outside Editable.
WriteDecision refused(WritePanelState state, std::string_view icon, std::vector<NoticeSegment> segments) {
  WriteDecision d;
  d.state = state;
  d.notice = ViewNotice{icon, std::move(segments)};
  return d;
}

// The bounds are the same as for a DataType id in write_panel_decision, so that whichever source
// supplies the type, subtracting 1 from it there cannot go below 0.
std::optional<std::uint8_t> type_id_of(const VariantValue* v) {
  if (v == nullptr) return std::nullopt;
  const std::uint8_t id = value_type_label(*v);
  if (id >= 1 && id <= 12) return id;
  return std::nullopt;
}

}  // namespace

// The first check that fails returns, so the order of the checks picks the notice when several
// apply. Later steps lean on earlier ones: the std::get of WriteTargetReady holds only because the
// pending and failed alternatives have returned by then.
WriteDecision write_panel_decision(const WritePanelInput& in) {
  if (in.guard == WriteGuard::ReadOnly) {
    return refused(WritePanelState::Hidden, "eye",
                   {{S::Strong, std::string(in.connection_name) + " is read-only."},
                    {S::Plain, " Writes and method calls are hidden for this connection. Change it under Edit "
                               "connection \u203a Safety."}});
  }
  // A target not requested yet reads like a pending one, so the panel shows the reading notice
  // from the start.
  if (in.target == nullptr || std::holds_alternative<WriteTargetPending>(*in.target)) {
    WriteDecision d = refused(WritePanelState::Reading, "", {{S::Plain, "Reading AccessLevel and DataType\u2026"}});
    d.note = "WriteValue \u00b7 AttributeId 13";
    return d;
  }
  if (const auto* failed = std::get_if<TargetFailed>(in.target)) {
    return refused(WritePanelState::Unreadable, "alert-circle",
                   {{S::Strong, "Cannot tell whether this node is writable."}, {S::Plain, " " + failed->message}});
  }
  const WriteAttributes& a = std::get<WriteTargetReady>(*in.target).info;
  // Bit 0x02 is CurrentWrite in both access levels: 0x01 (read only) is refused, 0x03 passes. The
  // node's own level is tested before the user's, so a node nobody can write is not blamed on the
  // login.
  if ((a.access_level & 0x02) == 0) {
    return refused(WritePanelState::NotWritable, "eye",
                   {{S::Strong, "Not writable."},
                    {S::Plain, " The node's AccessLevel lacks CurrentWrite. The server would answer "},
                    {S::Code, "Bad_NotWritable"},
                    {S::Plain, "."}});
  }
  if ((a.user_access_level & 0x02) == 0) {
    return refused(WritePanelState::NotForUser, "user-2",
                   {{S::Strong, "Not for this user."},
                    {S::Plain, " The node is writable, but UserAccessLevel for " + std::string(in.login) +
                                   " lacks CurrentWrite. The server would answer "},
                    {S::Code, "Bad_UserAccessDenied"},
                    {S::Plain, "."}});
  }
  // Adds the leading blank and the full stop, so reasons are passed without them.
  auto not_edited = [](std::string reason) {
    return refused(WritePanelState::NotEdited, "info", {{S::Strong, "Not edited here."}, {S::Plain, " " + reason + "."}});
  };
  // In OPC UA a ValueRank of 0 means one or more dimensions and above 1 that many; -1 is a scalar,
  // 1 a plain array, and -2 and -3 leave the shape open.
  if (a.value_rank == 0 || a.value_rank > 1) {
    return not_edited(fmt::format("ValueRank {} (a matrix) is not edited here yet", a.value_rank));
  }
  const bool current_array = in.current != nullptr && in.current->as_array() != nullptr;
  // For an open rank the current value decides: -2 with an array on the node edits as an array,
  // and with a scalar or no value yet as a scalar. A rank of -1 stays scalar whatever the value
  // is.
  const bool array = a.value_rank == 1 || (a.value_rank < -1 && current_array);
  std::optional<std::uint8_t> type;
  if (a.data_type && a.data_type->namespace_index == 0) {
    const auto id = a.data_type->numeric_id();
    if (id && *id >= 1 && *id <= 12) type = static_cast<std::uint8_t>(*id);
  }
  // A DataType outside the built-in ids 1 to 12, such as the abstract Number (26) or a server's
  // own type, falls back to the type of the current value. Only when that gives nothing either is
  // the node refused.
  if (!type) type = type_id_of(in.current);
  if (!type) {
    return not_edited(a.data_type ? "DataType " + node_id_index_text(*a.data_type) + " is not edited here yet"
                                  : std::string("The node's DataType is not known"));
  }
  WriteDecision d;
  d.state = WritePanelState::Editable;
  // The ids count from 1 and ScalarKind is taken to count from 0 in the same order, so Double, id
  // 11, becomes 10. Reordering that enum would pick the wrong type here.
  d.type = static_cast<ScalarKind>(*type - 1);
  d.array = array;
  d.note = array ? "array \u00b7 IndexRange" : "WriteValue \u00b7 AttributeId 13";
  return d;
}

const WriteTarget* write_attributes_lookup(const WriteCallState& state, const TargetKey& key) {
  // Static because its address is returned; one constant pending state serves every queued key.
  static const WriteTarget queued = WriteTargetPending{};
  return target_lookup(state.write_targets, state.write_target_requests, key, queued);
}

void request_write_attributes(WriteCallState& state, const TargetKey& key) {
  if (write_attributes_lookup(state, key) == nullptr) state.write_target_requests.push_back(key);
}

WriteInput& write_input_entry(WritePanelStore& store, const TargetKey& key, const VariantValue* current, int frame) {
  const std::string now = current != nullptr ? input_text(*current) : std::string();
  auto it = store.inputs.find(key);
  if (it == store.inputs.end()) {
    // value_text and filled_from start out equal, which marks the field as untouched. A field made
    // before a value is known holds two empty texts and so fills once the value arrives.
    it = store.inputs.emplace(key, WriteInput{now, {}, now, frame}).first;
  }
  WriteInput& input = it->second;
  // A field the user has not typed in shows the value as it is now, unless it has the focus: a
  // text under the cursor does not change, and a hidden field's focus has gone with it.
  const bool shown_last = input.shown_frame == frame || input.shown_frame == frame - 1;
  // Filled from "12.5" and left alone, the field turns to "13" with the value; after typing "14"
  // the texts differ and it stays. The editing flag counts only if the field was drawn in this
  // frame or the one before: drawn in 41, it holds in 42 but not in 43.
  if (current != nullptr && input.value_text == input.filled_from && !(shown_last && input.editing)) {
    input.value_text = now;
    input.filled_from = now;
  }
  // Set after the test above, which needs the frame of the previous draw.
  input.shown_frame = frame;
  return input;
}

std::vector<const WriteHistoryEntry*> recent_writes(const WriteCallState& state, const TargetKey& key) {
  std::vector<const WriteHistoryEntry*> out;
  auto it = state.write_history.find(key.connection);
  if (it == state.write_history.end()) return out;
  // append_write_history adds at the back, so walking in reverse gives the newest first. The limit
  // of 4 counts matches, not entries looked at. The pointers go into the history and last only
  // until their entry is dropped.
  for (auto e = it->second.rbegin(); e != it->second.rend() && out.size() < 4; ++e) {
    if (e->node == key.node) out.push_back(&*e);
  }
  return out;
}

bool write_being_sent(const WriteCallState& state) {
  return state.pending_write &&
         (state.pending_write->state == WriteState::Confirmed || state.pending_write->state == WriteState::InFlight);
}

WriteRecord pending_write_of(const LiveConnection& connection, const LiveItem& item, const VariantEdit& edit,
                             std::string_view typed) {
  WriteRecord w;
  w.connection = connection.id;
  w.connection_name = connection.name;
  w.read_back = connection.read_back;
  w.node = item.node;
  w.unit = item.unit;
  w.display_name = item.display_name;
  // The last browse name, when present and not empty, replaces the display name in the report,
  // history and notice.
  if (!item.browse_path.empty() && item.browse_path.back().name && !item.browse_path.back().name->empty())
    w.display_name = *item.browse_path.back().name;
  w.decimals = item.decimals;
  w.value_before = value_cell_text(item).text;
  w.typed_value = std::string(typed);
  w.index_range = edit.index_range;
  w.value = edit.value;
  // Nothing reaches a live plant, or a connection that asks for it, unconfirmed.
  const bool unconfirmed = connection.write_guard != WriteGuard::LivePlant && !connection.confirm_writes;
  // Either condition alone, a live plant or confirm_writes, leaves the record Waiting.
  w.state = unconfirmed ? WriteState::Confirmed : WriteState::Waiting;
  w.close_when_done = unconfirmed;
  return w;
}

bool hand_over_write(WriteCallState& state, const LiveConnection& connection, const LiveItem& item,
                     const VariantEdit& edit, std::string_view typed) {
  if (!edit.value || write_being_sent(state)) return false;
  // Overwrites a record that is waiting or finished, so an edit still unconfirmed gives way to the
  // newer one.
  state.pending_write = pending_write_of(connection, item, edit, typed);
  return true;
}

// An empty path gives "/Objects" alone, and a null name leaves just its prefix, as in "/2:".
std::string browse_path_label(const std::vector<NodeName>& path) {
  std::string out = "/Objects";
  for (const NodeName& n : path) {
    out += '/';
    if (n.namespace_index != 0) out += fmt::format("{}:", n.namespace_index);
    out += n.name.value_or("");
  }
  return out;
}

std::array<std::string, node_notation_count> write_node_notations(const std::vector<std::string>& namespaces, const LiveItem& item) {
  // An empty browse path stays empty here, since browse_path_label would turn it into "/Objects"
  // and name the wrong node.
  const std::string path = item.browse_path.empty() ? std::string() : browse_path_label(item.browse_path);
  return {node_id_notation_text(item.node, NodeNotation::Index, namespaces),
          node_id_notation_text(item.node, NodeNotation::NamespaceUri, namespaces),
          node_id_notation_text(item.node, NodeNotation::BrowsePath, namespaces, path.empty() ? std::nullopt : std::optional<std::string>(path))};
}

std::vector<HistoryPiece> write_history_line(const WriteHistoryEntry& e) {
  using vantry::Role;
  std::vector<HistoryPiece> out;
  out.push_back({views::utc_clock_text(static_cast<std::int64_t>(e.time_ms)) + "  ", Role::text_faint});
  out.push_back({e.display_name + " \u2192 " + e.written + " \u00b7 ", Role::text});
  if (e.status) {
    out.push_back({status_code_text(*e.status), *e.status == 0 ? Role::success : Role::warning});
    // The text is empty when read back was off, and the piece is then left out.
    if (!e.read_back.empty()) out.push_back({" \u00b7 read back " + e.read_back, Role::text});
  } else {
    out.push_back({"not sent", Role::danger});
  }
  return out;
}

}  // namespace opc::ui
