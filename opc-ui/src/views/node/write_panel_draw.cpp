// The write panel's draw: the "Write" section bar, the state's notice or the editor with its
// value row, Variant line, error and warning rows and "Write…", then "Writes this session".
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "korv/text/unicode.hpp"
#include "model/text/login_text.hpp"
#include "model/text/value_status.hpp"
#include "views/items/items_model.hpp"
#include "views/node/call_preview.hpp"
#include "views/node/write_panel.hpp"
#include "views/common/variant_block.hpp"
#include "vantry/buttons.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/rows.hpp"

namespace opc::ui {
namespace {

using vantry::Role;

// The panel's fields are 28 points high, their text 8 points in from either edge.
constexpr vantry::TextFieldSize kWriteFieldSize{28, 8};

// A field of the panel under its own id: whether it lost the focus to Enter this frame, and
// whether it has the focus.
struct FieldResult {
  bool entered = false;
  bool focused = false;
};
// `cursor_to_end`, while set, is cleared once the field has the focus, its cursor then after the
// last character and nothing selected, so what is typed goes after the value.
FieldResult field(const std::string& id, std::string& text, float width, bool invalid, bool focus_now,
                  bool* cursor_to_end = nullptr) {
  // The pushed id scopes the ids made inside the kit field, so that the several fields of one
  // panel keep separate focus and edit state.
  ImGui::PushID(id.c_str());
  // This has to come before the field, because ImGui gives the focus to the next item submitted.
  if (focus_now) ImGui::SetKeyboardFocusHere();
  // Key repeat is off, so holding Enter counts once. The key alone proves nothing about this
  // field, which is why the result below also asks that the field lost the focus: leaving it with
  // Tab or a click gives entered = false.
  const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
  const vantry::Response r = vantry::kit_text_field(text, "", true, width, false, invalid, kWriteFieldSize);
  // A focus request can take until a later frame to arrive, so the flag stays set until the field
  // reports the focus. It is then cleared, or the cursor would be forced to the end on each frame
  // of typing.
  if (cursor_to_end != nullptr && *cursor_to_end && r.focused) {
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(r.id)) {
      // Setting both ends of the selection to the cursor leaves it empty. CurLenW counts
      // characters and not UTF-8 bytes, which is the unit the cursor is kept in.
      state->Stb.cursor = state->Stb.select_start = state->Stb.select_end = state->CurLenW;
      state->CursorFollow = true;
    }
    *cursor_to_end = false;
  }
  ImGui::PopID();
  return {r.lost_focus && enter, r.focused};
}

// The text is laid out first, since its wrapped height decides the row's height. The wrap width
// takes off the left indent of 12, the 17 from the icon's left edge to the text, and a right
// margin of 12: with 300 points available the text wraps at 259.
void icon_row(std::string_view icon, std::string_view text, vantry::Color colour, float box_height) {
  const vantry::Galley g = vantry::kit_layout_wrapped(text, vantry::proportional(12), colour,
                                                      std::max(1.0f, ImGui::GetContentRegionAvail().x - 12 - 17 - 12));
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  const vantry::Response r = vantry::kit_allocate({12 + 5 + g.size.x, std::max(box_height, g.size.y)},
                                                  ImGui::GetID(text.data(), text.data() + text.size()), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  // The icon is centred in box_height and not in the whole row, so it stays beside the first line
  // when the text wraps.
  vantry::kit_paint_glyph(painter, {r.rect.Min.x + 6, r.rect.Min.y + box_height / 2}, node_glyph(icon), 12, colour);
  vantry::paint_galley(painter, {r.rect.Min.x + 17, r.rect.Min.y}, g);
}

// Shows the current value in a greyed field beside a greyed button. The field works on a local
// copy and its result is dropped, so nothing here can change the item or start a write; an item
// without a value shows an empty field.
void disabled_row(const WriteDecision&, const LiveItem& item) {
  std::string shown = item.value ? value_text(*item.value) : std::string();
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  ImGui::BeginDisabled();
  // The 70 keeps room on the right for the gap and the button, the 12 is the margin. With 400
  // points left the field is 318 wide, and it does not go below 60.
  field("write-box-off", shown, std::max(ImGui::GetContentRegionAvail().x - 70 - 12, 60.0f), false, false);
  ImGui::SameLine(0, 8);
  vantry::KitButton b;
  b.glyph = node_glyph("send");
  b.label = "Write\u2026";
  b.small = true;
  b.enabled = false;
  vantry::kit_button(b);
  ImGui::EndDisabled();
}

// Lists the writes that recent_writes finds for this connection and node. Without any, not even
// the section bar is drawn.
void history_list(const WriteCallState& flow, const TargetKey& key, vantry::Palette theme) {
  const auto writes = recent_writes(flow, key);
  if (writes.empty()) return;
  vantry::kit_section_bar("Writes this session", std::nullopt, false);
  ImGui::Dummy({0, 4});
  for (const WriteHistoryEntry* e : writes) {
    vantry::TextJob job;
    // All pieces of an entry go into one job, so they wrap together as one line of text while each
    // keeps its own colour.
    for (const HistoryPiece& p : write_history_line(*e)) job.add(p.text, vantry::monospace(12), theme[p.role]);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
    job_label(std::move(job), std::max(1.0f, ImGui::GetContentRegionAvail().x - 12));
  }
  ImGui::Dummy({0, 4});
}

}  // namespace

// Both texts are laid out before the row is allocated, as the taller one sets its height. The
// right text ends 25 points before the right edge: with a width of 400, a left text of 100 and a
// right one of 80, the gap is 195 and the right text runs from 295 to 375. In a narrow panel the
// gap stops at 0.
void read_max_age_note(vantry::Palette theme, std::string_view text) {
  const vantry::Galley left = vantry::kit_layout_plain("Read with MaxAge 0", vantry::proportional(11), theme[Role::text_faint]);
  const vantry::Galley right = vantry::kit_layout_plain(text, vantry::proportional(11), theme[Role::text_faint]);
  const float width = ImGui::GetContentRegionAvail().x;
  const vantry::Response r = vantry::kit_allocate({width, std::max(left.size.y, right.size.y)},
                                                  ImGui::GetID("max-age-note"), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  vantry::paint_galley(painter, r.rect.Min, left);
  const float gap = std::max(0.0f, width - left.size.x - right.size.x - 25);
  vantry::paint_galley(painter, {r.rect.Min.x + left.size.x + gap, r.rect.Min.y}, right);
}

// Draws one frame of the panel and works out its state anew each time. What must last between
// frames, such as the typed text, the index range and the cursor flag, lives in ctx.store under
// the connection and node.
void write_panel(WritePanelCtx& ctx, const LiveConnection& connection, const LiveItem& item) {
  const vantry::Palette theme = vantry::kit_theme();
  const TargetKey key{connection.id, item.node};
  // Asked for before the lookup below, whose answer feeds the decision.
  request_write_attributes(ctx.flow, key);
  // Points into the item, so it holds only while the item does; null stands for no value yet.
  const VariantValue* current = item.value ? &*item.value : nullptr;
  const std::string login = login_text(connection.login_kind, connection.login_text);
  const WriteDecision d =
      write_panel_decision({connection.write_guard, connection.name, login, write_attributes_lookup(ctx.flow, key), current});
  ImGui::PushID("write-panel");
  vantry::kit_section_bar("Write", d.note ? std::optional<std::string_view>(*d.note) : std::nullopt, false);
  if (d.state != WritePanelState::Editable) {
    // A prefill for this node is dropped while the panel can't be edited, so that it does not turn
    // up in the field later. One meant for another node is left alone.
    if (ctx.store.prefill && ctx.store.prefill->first == key) ctx.store.prefill.reset();
    view_notice(d.notice);
    if (d.state == WritePanelState::NotWritable || d.state == WritePanelState::NotForUser) disabled_row(d, item);
    history_list(ctx.flow, key, theme);
    ImGui::PopID();
    return;
  }
  bool focus_now = false;
  // The focus request is used up by the panel it names, so it acts once; a request for another
  // node stays for that node's panel.
  if (ctx.focus != nullptr && *ctx.focus && (*ctx.focus)->conn == key.connection && (*ctx.focus)->node == key.node) {
    ctx.focus->reset();
    focus_now = true;
  }
  WriteInput& input = write_input_entry(ctx.store, key, current, ImGui::GetFrameCount());
  // This comes after the entry is fetched, so the prefill replaces whatever text the entry holds,
  // and before the first evaluation, so the checks already see it.
  if (ctx.store.prefill && ctx.store.prefill->first == key) {
    input.value_text = std::move(ctx.store.prefill->second);
    ctx.store.prefill.reset();
  }
  // get_if gives null both for a null lookup and for attributes that are not ready, so either case
  // leaves the range empty and the dereference is reached only with a ready target.
  const std::optional<std::pair<double, double>> range =
      std::get_if<WriteTargetReady>(write_attributes_lookup(ctx.flow, key)) != nullptr
          ? std::get<WriteTargetReady>(*write_attributes_lookup(ctx.flow, key)).info.eu_range
          : std::nullopt;
  // Captures by reference, so each call reads the texts as they are at that moment.
  auto evaluate = [&] {
    return variant_editor_eval({range, input.value_text, input.index_range_text, item.unit, d.array, d.type});
  };
  // This first evaluation serves the fields' invalid marks, which are needed before the fields are
  // drawn. The second one, after them, takes in what was typed this frame.
  VariantEdit edit = evaluate();
  // The start of the error text decides which field is marked: a message beginning with
  // "IndexRange" marks the range field, any other the value field. Rewording those messages would
  // move the mark.
  const bool range_error = edit.error && edit.error->starts_with("IndexRange");
  // Part of the field ids, so that going to another node does not carry over the focus or the edit
  // state of the last one.
  const std::string node_key = connection.id + node_id_index_text(item.node);
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  ImGui::BeginGroup();
  if (d.array) {
    job_label(text_job("IndexRange", vantry::proportional(12), theme[Role::text_faint]));
    ImGui::SameLine(0, 8);
    field("write-range" + node_key, input.index_range_text, 64, range_error, false);  // Enter writes from the value only
    ImGui::SameLine(0, 8);
  }
  const std::string trailing = item.unit.empty() ? std::string(scalar_type_name(d.type)) : item.unit.str();
  const float trailing_width =
      vantry::kit_layout_plain(trailing, vantry::proportional(12), theme[Role::text_faint]).size.x;
  // Leaves room for the unit or type name, the gaps and the right margin: with 400 points left and
  // a trailing text of 30, the field is 342 wide.
  const float value_width = std::max(ImGui::GetContentRegionAvail().x - trailing_width - 16 - 12, 60.0f);
  if (focus_now) input.cursor_to_end = true;
  const FieldResult value_field = field("write-box" + node_key, input.value_text, value_width,
                                        edit.error && !range_error, focus_now, &input.cursor_to_end);
  input.editing = value_field.focused;
  const bool entered = value_field.entered;
  ImGui::SameLine(0, 8);
  job_label(text_job(trailing, vantry::proportional(12), theme[Role::text_faint]));
  ImGui::EndGroup();

  // The block, the messages and the button below, as well as Enter, must go by this result; the
  // earlier one may be a keystroke behind.
  edit = evaluate();
  if (!edit.error) {
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
    // The bytes and the type wrap at the section's right edge.
    job_label(variant_text_block(edit.bytes, edit.type_text, theme, variant_line_bytes),
              std::max(1.0f, ImGui::GetContentRegionAvail().x - 12));
    // A range of white space alone counts as none, so no note about a partial write is shown for
    // it.
    const std::string_view range_text = korv::text::trim_white_space(input.index_range_text);
    if (d.array && !range_text.empty()) {
      ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
      job_label(text_job("Writes IndexRange \"" + std::string(range_text) + "\" only", vantry::proportional(12),
                    theme[Role::text_muted]));
    }
  } else {
    icon_row("alert-circle", *edit.error, theme[Role::danger], 12);
  }
  // A warning is independent of the error: it can stand beside one, and it does not disable the
  // button.
  if (edit.warning) icon_row("alert-triangle", *edit.warning, theme[Role::warning], 16);

  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  job_label(text_job("Value only: no StatusCode, no timestamps", vantry::proportional(11), theme[Role::text_faint]));
  ImGui::SameLine(0, 8);
  vantry::KitButton b;
  b.glyph = node_glyph("send");
  b.label = "Write\u2026";
  b.small = true;
  b.kind = connection.write_guard == WriteGuard::LivePlant ? vantry::ButtonKind::danger : vantry::ButtonKind::primary;
  // The button needs a value that could be built from the text, and no write of this flow still
  // being sent.
  b.enabled = edit.value.has_value() && !write_being_sent(ctx.flow);
  const bool pressed = vantry::kit_button(b).clicked && b.enabled;
  // The button and Enter lead to the same hand-over, and neither does anything without a value.
  if ((pressed || entered) && edit.value) hand_over_write(ctx.flow, connection, item, edit, input.value_text);
  history_list(ctx.flow, key, theme);
  ImGui::PopID();
}

}  // namespace opc::ui
