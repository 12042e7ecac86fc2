/*
 * Draws the inspector panel of one traced message and reports the user's clicks. Data comes in
 * through TraceMessageInput and is only read; clicks leave through TraceMessageClicks, whose
 * members are set on a click but never reset here, so the caller should hand in a cleared one for
 * each frame. The field table and the hex view are tied together by the selected field: a click on
 * a row is reported, and the selection passed in is highlighted in the bytes.
 */
#include "trace/message_panel/panel.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "trace/detail_rows.hpp"
#include "vantry/buttons.hpp"
#include "vantry/cursor.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/field_list.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace opc::ui {

using vantry::Role;

// Builds one table row on demand; the index must be below the number of fields. A leaf takes the
// colour of its first byte's class, so a class of 2 gives colour 3, while a group keeps the
// default colour. The bound check covers a field that starts at or beyond the end of the class
// list.
vantry::HexField TraceFieldRows::get(std::size_t index) const {
  const DissectedField& f = view_.fields[index];
  vantry::HexField h;
  h.range = vantry::ByteRange{f.start, f.end};
  h.name = std::string(f.name.view());
  h.type = std::string(f.type_label.view());
  h.value = f.value_text;
  h.depth = f.depth;
  h.group = f.is_group;
  if (!f.is_group && f.start < view_.classes.size()) h.colour = byte_class_colour(view_.classes[f.start]);
  return h;
}

float trace_field_list_height(std::size_t rows) { return vantry::field_table_height(rows, 252.0f); }

float trace_hex_height(std::size_t bytes) { return vantry::hexview_standard_height(bytes, 212.0f); }

namespace {

// Requires view.pair to be set. Its first part names the other message, so "Request" means that
// the message shown is the response. The second part is what a click hands back as the jump
// target.
void pair_row(const TraceMessageTexts& view, TraceMessageClicks& outcome, vantry::Palette theme) {
  const bool answers = view.pair->first == "Request";
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const vantry::Painter painter = vantry::Painter::window();
  painter.hline(top.x, top.x + width, vantry::snap_pixel_centre(top.y + 33), theme[Role::band]);
  const vantry::Galley label = vantry::kit_layout_plain(answers ? "answers the request" : "is answered by the response",
                                                        vantry::proportional(12), theme[Role::text_muted]);
  vantry::paint_galley(painter, {top.x + 12, top.y + 16.5f - label.size.y / 2}, label);
  vantry::KitButton b;
  b.glyph = answers ? std::string(vantry::icon_glyph("arrow-left").view())
                    : std::string(vantry::icon_glyph("arrow-right").view());
  b.label = view.pair->first;
  b.kind = vantry::ButtonKind::quiet;
  b.small = true;
  // Measured before drawing, because the button's height is needed to centre it on the row's
  // middle line at 16.5 px.
  const auto m = vantry::kit_button_layout(b);
  ImGui::SetCursorScreenPos({top.x + 12 + label.size.x + 6, top.y + 16.5f - m.height / 2});
  if (vantry::kit_button(b).clicked) outcome.jump = view.pair->second;
  // Painting does not move the cursor and the button leaves it at its own position, so the row's
  // fixed height of 34 px is set by hand.
  ImGui::SetCursorScreenPos({top.x, top.y + 34});
}

void bytes_bar(std::size_t length, TraceMessageClicks& outcome, vantry::Palette theme) {
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const vantry::Painter painter = vantry::Painter::window();
  painter.hline(top.x, top.x + width, vantry::snap_pixel_centre(top.y), theme[Role::band]);
  const vantry::Galley word = vantry::kit_layout_plain("Bytes", vantry::kit_font(11), theme[Role::text_muted]);
  const vantry::Galley count =
      vantry::kit_layout_plain(fmt::format("{}", length), vantry::proportional(11), theme[Role::text_faint]);
  vantry::paint_galley(painter, {top.x + 12, top.y + 15 - word.size.y / 2}, word);
  vantry::paint_galley(painter, {top.x + 12 + word.size.x + 6, top.y + 15 - count.size.y / 2}, count);
  vantry::KitButton copy;
  copy.glyph = std::string(vantry::icon_glyph("copy").view());
  copy.label = "Copy hex";
  copy.kind = vantry::ButtonKind::quiet;
  copy.small = true;
  const auto m = vantry::kit_button_layout(copy);
  // Placed from the right edge using the measured width, leaving a 10 px margin.
  ImGui::SetCursorScreenPos({top.x + width - 10 - m.width, top.y + 15 - m.height / 2});
  if (vantry::kit_button(copy).clicked) outcome.copy_hex = true;
  ImGui::SetCursorScreenPos({top.x, top.y + 30});
}

// Lays the panel out from top to bottom: linked message, facts, hints, field table, then the
// bytes. Each part starts where the previous one left the cursor, so their order in the code is
// their order on screen.
void body(const TraceMessageInput& in, TraceMessageClicks& outcome, vantry::Palette theme) {
  static constexpr auto lock = vantry::icon_glyph("lock");
  static constexpr auto warn = vantry::icon_glyph("alert-triangle");
  const TraceMessageTexts& v = in.view;
  ImGui::Dummy({0, 4});
  if (v.pair) pair_row(v, outcome, theme);
  detail_row("Time", v.time_suffix ? fmt::format("{} · {}", v.time, *v.time_suffix) : v.time, true, theme);
  detail_row("Channel", v.channel, true, theme);
  detail_row("Size", v.size, true, theme);
  if (v.keep_alive) detail_row("Keep-alive", *v.keep_alive, false, theme);
  if (v.security_note) hint_line(lock.view(), *v.security_note, false, theme);
  if (in.dissection.password_masked) {
    hint_line(lock.view(),
              "Password redacted. The server asked for it unencrypted inside the channel, so the engine replaced its "
              "bytes with * before they were stored; offsets and sizes are the real ones, and the session was sent the "
              "real password.",
              false, theme);
  }
  if (in.record.aborted) {
    hint_line(warn.view(), "The sender aborted this message: its last chunk is an abort, and the body is an Error.", true,
              theme);
  }
  if (in.dissection.error) hint_line(warn.view(), "Decoding stopped: " + *in.dissection.error, true, theme);
  vantry::kit_section_bar("Fields", "click a row to find its bytes", true);
  const TraceFieldRows rows(in.dissection.fields);
  // The key and record number go into the ids, so each message has its own child window and hex
  // view state; with a fixed id the scroll position of one message would carry over to the next.
  const std::string tail = fmt::format("{}{}", in.key, in.record.number);
  const float list_height = trace_field_list_height(rows.len());
  ImGui::BeginChild(ImGui::GetID(("trace-fields" + tail).c_str()), {ImGui::GetContentRegionAvail().x, list_height},
                    false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
  vantry::FieldList list;
  list.selected = in.selected_field;
  list.max_height = list_height;
  list.id = ImGui::GetID("trace-fields");
  list.data = in.record.message;
  // Passes a pointer to the local row source, which has to outlive the field_table_show call.
  list.fields = &rows;
  vantry::FieldListResponse picked;
  vantry::field_table_show(picked, list, std::nullopt, theme);
  ImGui::EndChild();
  if (picked.clicked) outcome.picked_field = picked.clicked;
  ImGui::Dummy({0, 6});
  bytes_bar(in.record.message.size(), outcome, theme);
  byte_class_legend(theme);
  // Translates byte classes to colour indices, one per byte. The hex view gets only a span over
  // this vector, so it must stay alive until hexview_show returns.
  std::vector<std::uint8_t> colours(in.dissection.fields.classes.size());
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = byte_class_colour(in.dissection.fields.classes[i]);
  vantry::HexView hex;
  hex.id = ImGui::GetID(("trace-hex" + tail).c_str());
  hex.data = in.record.message;
  hex.colour_map = std::span<const std::uint8_t>(colours);
  hex.max_height = 212;
  hex.scroll_to_selection = in.field_scroll;
  // The selected index comes from the caller and is checked against this message's rows before it
  // is used to index the fields.
  if (in.selected_field && *in.selected_field < rows.len()) {
    const DissectedField& f = in.dissection.fields.fields[*in.selected_field];
    const std::uint64_t n = in.record.message.size();
    // Clamps the range to the stored bytes: with 16 bytes, a field from 10 to 20 selects 10 to 16,
    // and one lying wholly past the end selects an empty range.
    hex.selection = vantry::ByteRange{std::min(f.start, n), std::min(f.end, n)};
  }
  vantry::HexViewResponse hex_out;
  vantry::hexview_show(hex_out, hex);
  ImGui::Dummy({0, 16});
}

void footer(TraceMessageClicks& outcome, vantry::Palette theme) {
  const vantry::Galley left = vantry::kit_layout_plain("OPC UA Binary · Part 6", vantry::proportional(11), theme[Role::text_faint]);
  const vantry::Galley link = vantry::kit_layout_plain("Open in Decoder ›", vantry::proportional(11), theme[Role::text_muted]);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  vantry::paint_galley(vantry::Painter::window(), top, left);
  ImGui::SetCursorScreenPos({top.x + left.size.x + 12, top.y});
  // The clickable area is exactly the size of the laid-out text, which is then painted at the
  // area's corner, so what is seen and what reacts to the mouse coincide.
  const vantry::Response r = vantry::kit_allocate(link.size, ImGui::GetID("open-in-decoder"), vantry::Sense::click);
  vantry::paint_galley(vantry::Painter::window(), r.rect.Min, link);
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (r.clicked) outcome.open_decoder = true;
}

}  // namespace

// The two callbacks capture input, outcome and theme by reference and are valid only during this
// call. The key is part of the panel's id, so inspectors with different keys do not share an id.
void trace_message_panel(const TraceMessageInput& input, TraceMessageClicks& outcome) {
  const vantry::Palette theme = vantry::kit_theme();
  vantry::InspectorHeader header;
  header.title = input.view.title;
  header.second = input.view.subtitle;
  const std::string id = "trace-inspector" + input.key;
  vantry::InspectorPanel::show(
      id.c_str(), header, [&] { body(input, outcome, theme); }, [&] { footer(outcome, theme); });
}

}  // namespace opc::ui
