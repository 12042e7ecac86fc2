#pragma once
// The write and method-call confirmations: who is written to, the rows of what goes out, the
// typed name a live plant asks for, and what the buttons of each do to the write and call flow.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dialogs/markup.hpp"
#include "views/node/write_call_state.hpp"
#include "model/model.hpp"
#include "views/common/variant_block.hpp"
#include "vantry/theme.hpp"

namespace opc::ui {

// The connection a confirmation names.
struct ConfirmParty {
  std::string name;
  std::string initials;
  vantry::Color color;
  std::string endpoint;
  bool live_plant = false;
};

// The write confirmation's own state beside the flow's write record.
struct WriteConfirmView {
  ConfirmParty party;
  std::string typed;  // the live-plant box's text
  std::optional<std::string> warning;
  // The Variant row's encoding and the value it was made from, kept across frames.
  std::optional<VariantValue> variant_of;
  VariantBlock variant;
  // The node's portable "nsu=" form, under its index form in the NodeId row.
  std::string node_uri_text;
};
// The Variant row of `value`, made again only when the value changed.
const VariantBlock& confirm_variant(WriteConfirmView& view, const VariantValue& value);

struct CallInput {
  std::string name;
  std::string value;
  std::string type;
};

// A method call waiting for its confirmation.
struct CallConfirm {
  ConfirmParty party;
  std::string connection;  // the connection id
  std::string object_name;
  NodeId object;
  std::string method_name;
  NodeId method;
  std::vector<VariantValue> inputs;
  std::vector<CallInput> shown_inputs;
  std::string typed;
};

// The write's phase as the confirmation shows it: waiting, confirmed, sent (in flight), finished.
WriteState write_phase(const WriteRecord& record);
// The "Write {}" button is active.
bool write_confirmable(const WriteRecord& record, const WriteConfirmView& view);

struct ConfirmClicks {
  bool send = false;    // "Write {}" / "Call {}"
  bool cancel = false;
  bool done = false;
  bool close = false;   // the header's Close button or the frame's closing rule
};
// Applies one frame's clicks: confirms the write (phase 0 to 1) when allowed; answers whether
// the confirmation stays open. While the write is busy, Close and Escape do nothing.
bool step_write_confirm(WriteRecord& record, const WriteConfirmView& view, const ConfirmClicks& clicks);

// The confirmation of the call view's pending call: the method and object names from the
// connection's node index, the inputs parsed again from the call form's texts; nothing while
// the object is not known, the method is not described or an input does not parse.
std::optional<CallConfirm> call_confirm_of(const WriteCallState& state, const PendingCallConfirmation& pending,
                                           const LiveConnection& connection, ConfirmParty party);

// The "Call {}" button is active: the call view is not running it and the name is typed.
bool call_confirmable(const CallConfirm& call, const CallForm* form);
// Hands the call to the call view: its object, inputs and a run request.
void queue_method_call(WriteCallState& state, const CallConfirm& call);
// Applies one frame's clicks; answers whether the confirmation stays open.
bool step_call_confirm(WriteCallState& state, const CallConfirm& call, const ConfirmClicks& clicks);

// The rows' texts.
std::string write_value_text(const std::optional<std::string>& index_range);
std::string call_input_text(const CallInput& input);
// What a note of a write's report tells: the write is in progress, done, warned of, or failed.
enum class ConfirmNoteKind : std::uint8_t { InProgress, Done, Warning, Failed };
// The glyph's icon name and the palette role of a note kind.
struct NoteStyle {
  std::string_view glyph;
  vantry::Role role;
};
NoteStyle note_style(ConfirmNoteKind kind);
// The notes of a write's report. Its runs keep a report's inline code apart (a run's `code`
// flag); without runs the text is one plain run.
struct ConfirmNote {
  std::string text;
  ConfirmNoteKind kind = ConfirmNoteKind::Done;
  std::vector<MarkupSection> runs = {};
};
std::vector<ConfirmNote> write_notes(const WriteRecord& record, const std::optional<std::string>& warning);

// The windows, drawn by the dialog host each frame.
bool write_confirm_window(WriteRecord& record, WriteConfirmView& view);
bool call_confirm_window(WriteCallState& state, CallConfirm& call);

}  // namespace opc::ui
