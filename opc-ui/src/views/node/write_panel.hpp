#pragma once
// The write panel: whether a Variable's Value may be written from here, in the fixed order
// safety, AccessLevel, UserAccessLevel, ValueRank and DataType, with the notice that says why
// not; the typed inputs it keeps per node; the pending write it hands to the write flow; the
// writes of this session it lists; and its draw.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/node_notation.hpp"
#include "views/node/write_call_state.hpp"
#include "views/node/arg_editors.hpp"
#include "model/model.hpp"
#include "views/node/notices.hpp"
#include "views/node/summary.hpp"
#include "views/node/variant_editor.hpp"
#include "vantry/theme.hpp"

namespace opc::ui::views {
struct NodeTarget;
}

namespace opc::ui {

enum class WritePanelState : std::uint8_t {
  Hidden = 0, Reading = 1, Unreadable = 2, NotWritable = 3, NotForUser = 4, NotEdited = 5, Editable = 6,
};

struct WriteDecision {
  WritePanelState state = WritePanelState::Reading;
  ScalarKind type = ScalarKind::Double;  // Editable
  bool array = false;                    // Editable
  std::optional<std::string> note;       // the section bar's note
  ViewNotice notice;                     // every state but Editable
};

struct WritePanelInput {
  WriteGuard guard = WriteGuard::None;
  std::string_view connection_name;
  std::string_view login;            // "Anonymous", "User NAME" or "X.509 PATH"
  const WriteTarget* target = nullptr;  // none: not requested yet
  const VariantValue* current = nullptr;
};

WriteDecision write_panel_decision(const WritePanelInput& input);

// What the user typed for one node, kept for the life of the front end.
struct WriteInput {
  std::string value_text;
  std::string index_range_text;
  std::string filled_from;  // the value's text the field was last filled with
  int shown_frame = -2;     // the GUI frame the field was last drawn in
  bool editing = false;     // the field had the keyboard focus when it was last drawn
  bool cursor_to_end = false;  // a focus request waits for the field to take the focus
};
// The panel's own part of the front end's state: the inputs by node and the one-shot request
// that replaces a node's value text.
struct WritePanelStore {
  std::map<TargetKey, WriteInput> inputs;
  std::optional<std::pair<TargetKey, std::string>> prefill;
};

// The key's entry of a target map: the cached one, `queued` when only the request list holds the
// key, else null.
template <class Map>
const typename Map::mapped_type* target_lookup(const Map& targets, const std::vector<TargetKey>& requests,
                                               const TargetKey& key, const typename Map::mapped_type& queued) {
  if (auto it = targets.find(key); it != targets.end()) return &it->second;
  for (const TargetKey& k : requests) {
    if (k == key) return &queued;
  }
  return nullptr;
}

// The key's attribute state: null when neither cached nor queued, a pending state when only
// queued.
const WriteTarget* write_attributes_lookup(const WriteCallState& state, const TargetKey& key);
// Queues the key's attribute read unless it is cached or queued already.
void request_write_attributes(WriteCallState& state, const TargetKey& key);
// The key's input, made from the current value's edit text when missing. A field the user has
// not changed follows the current value's text, except while it has the keyboard focus.
WriteInput& write_input_entry(WritePanelStore& store, const TargetKey& key, const VariantValue* current, int frame);
// Up to four of the connection's writes to the node, the newest first.
std::vector<const WriteHistoryEntry*> recent_writes(const WriteCallState& state, const TargetKey& key);
// Whether a write is being sent (confirmed or in flight), so another may not replace it.
bool write_being_sent(const WriteCallState& state);
// The pending write of an edit that carries a value: confirmed at once (and dropped by the flow
// when done) unless the connection is a live plant or asks to confirm writes.
WriteRecord pending_write_of(const LiveConnection& connection, const LiveItem& item, const VariantEdit& edit,
                             std::string_view typed);
// Hands the edit over as the pending write; false (nothing changes) without a value or while a
// write is being sent.
bool hand_over_write(WriteCallState& state, const LiveConnection& connection, const LiveItem& item,
                     const VariantEdit& edit, std::string_view typed);

// "/Objects/2:Line1/2:P101": the browse names from the Objects folder, each with its namespace
// index unless it is 0.
std::string browse_path_label(const std::vector<NodeName>& path);
// The three texts of the node that go into a pending write: the index form, the portable
// "nsu=" form and the readable browse path of the item (the index form without one).
std::array<std::string, node_notation_count> write_node_notations(const std::vector<std::string>& namespaces, const LiveItem& item);

// One "Writes this session" line as coloured pieces.
struct HistoryPiece {
  std::string text;
  vantry::Role role = vantry::Role::text;
  friend bool operator==(const HistoryPiece&, const HistoryPiece&) = default;
};
std::vector<HistoryPiece> write_history_line(const WriteHistoryEntry& entry);

// What the panel reads and fills of the front end's state.
struct WritePanelCtx {
  WriteCallState& flow;
  WritePanelStore& store;
  std::optional<views::NodeTarget>* focus = nullptr;  // the one-shot focus request, when there is one
};
// Draws the "Write" section of a Variable at the cursor.
void write_panel(WritePanelCtx& ctx, const LiveConnection& connection, const LiveItem& item);
// The foot of the variable pane: "Read with MaxAge 0" at the left, `text` at the right.
void read_max_age_note(vantry::Palette theme, std::string_view text);

}  // namespace opc::ui
