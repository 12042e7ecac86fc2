// The dialogs' labelled number fields, the NodeId list editor, the path field and the caption
// cell of the detail rows, with the rules of the numbers.
#include "dialogs/fields.hpp"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "korv/text/unicode.hpp"
#include "korv/text/whole_number.hpp"
#include "dialogs/markup.hpp"
#include "vantry/buttons.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"

namespace opc::ui {

namespace {

// A whole number from 1 to `max`.
std::optional<std::uint32_t> whole_from_one(std::string_view text, std::uint32_t max) {
  // The parser takes the upper bound and the lower one is checked here, so "0" is read as a number
  // and then refused. Callers get either none or a value from 1 to `max`, which fits the 32-bit
  // result.
  const auto v = korv::text::whole_number(text, max);
  if (!v || *v < 1) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

}  // namespace

std::optional<std::uint32_t> parse_publishing_interval(std::string_view text) { return whole_from_one(text, 86400000u); }

std::optional<double> parse_sampling_interval(std::string_view text) {
  std::string_view t = korv::text::trim_white_space(text);
  // One leading "+" is allowed, not followed by another sign.
  if (!t.empty() && t.front() == '+') {
    // std::from_chars does not accept a leading plus, so it is taken off first: " +5 " is read as
    // "5". Without the check after it, "+-1" would pass as -1.
    t.remove_prefix(1);
    if (!t.empty() && (t.front() == '-' || t.front() == '+')) return std::nullopt;
  }
  // Empty text, white space alone and a lone "+" all end here as none.
  if (t.empty()) return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The number must use up the whole text: "10ms" stops at the "m" and is refused. A value too
  // large for a double, such as "1e999", comes back with an error code.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  // from_chars also reads "inf" and "nan", which the finiteness check turns away. -1 itself
  // passes, -1.5 does not.
  if (!std::isfinite(value) || value < -1) return std::nullopt;
  return value;
}

std::optional<std::uint32_t> parse_queue_size(std::string_view text) { return whole_from_one(text, 100000u); }

// With 415 available, 401 / 2 = 200.5 becomes 200. The 14 must stay equal to the gap number_pair
// puts between its columns. Below 14 the width is 0, not negative.
float field_column_width(float available) { return std::floor(std::max(available - 14, 0.0f) / 2); }

void dialog_field_label(std::string_view text, vantry::FontId font, vantry::Color color) {
  const vantry::Galley g = vantry::kit_layout_plain(text, font, color);
  const float height = font.size * 1.45f;
  // The galley is laid out first because its width sets the cell's width. An empty text still
  // takes a cell one point wide.
  const vantry::Response r =
      vantry::kit_allocate({std::max(g.size.x, 1.0f), height}, ImGui::GetID(("##label:" + std::string(text)).c_str()), vantry::Sense::hover);
  // The text is centred in the line: at font size 12 the line is 17.4 high, so a galley 14 high
  // starts 1.7 below the top.
  vantry::paint_galley(vantry::Painter::window(), {r.rect.Min.x, r.rect.Min.y + (height - g.size.y) / 2}, g);
}

namespace {

struct NumberFieldText {
  std::string_view label;
  std::string_view hint;
};

NumberFieldText number_field_text(NumberField field) {
  switch (field) {
    case NumberField::Publishing: return {"Publishing interval (ms)", "500"};
    case NumberField::Sampling: return {"Sampling interval (ms)", "-1"};
    case NumberField::QueueSize: break;
  }
  // QueueSize leaves the switch and is answered here, so the function returns a value for whatever
  // it is passed.
  return {"Queue size", "1"};
}

}  // namespace

vantry::Response number_field(NumberField field, std::string& text, std::optional<std::string>& error, float width) {
  const vantry::Palette pal = vantry::kit_theme();
  const NumberFieldText words = number_field_text(field);
  // The text field gets no name of its own here; the enum's number as ID scope keeps the two
  // fields of a row apart.
  ImGui::PushID(static_cast<int>(field));
  // The group makes label and field one item, which lets number_pair put the second column beside
  // both with SameLine.
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6));
  dialog_field_label(words.label, vantry::kit_font_medium(12), pal[vantry::Role::text]);
  vantry::Response r = vantry::kit_text_field(text, words.hint, true, width);
  // Popped before EndGroup, so the tighter spacing holds between label and field but not below the
  // group.
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::PopID();
  // number_pair hands the same `error` to both of its fields, so an edit in either one clears the
  // message.
  if (r.changed) error.reset();
  return r;
}

namespace {

void number_pair(NumberField left, std::string& a, NumberField right, std::string& b,
                 std::optional<std::string>& error) {
  // Measured before anything is drawn: after the first field and SameLine, the available width
  // would be just the rest of the row.
  const float column = field_column_width(ImGui::GetContentRegionAvail().x);
  number_field(left, a, error, column);
  ImGui::SameLine(0, 14);
  number_field(right, b, error, column);
}

}  // namespace

void subscription_interval_fields(std::string& publishing, std::string& sampling, std::optional<std::string>& error) {
  number_pair(NumberField::Publishing, publishing, NumberField::Sampling, sampling, error);
}

void item_settings_fields(std::string& sampling, std::string& queue, std::optional<std::string>& error) {
  number_pair(NumberField::Sampling, sampling, NumberField::QueueSize, queue, error);
}

vantry::Response node_id_list_editor(std::string& text, bool focus) {
  // ImGui gives the focus to the next widget, so this must come before the text area. A caller
  // that passed true on every frame would keep pulling the focus back here.
  if (focus) ImGui::SetKeyboardFocusHere();
  return vantry::kit_text_area(text, "ns=2;s=Storage.T301.Level", true, 5);
}

FieldAreas dialog_text_field(float button_width) {
  // This computes areas without drawing or moving the cursor. With 400 available and a button of
  // 100, the field is 292 wide and the button runs from 300 to 400.
  const float avail = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 at = ImGui::GetCursorScreenPos();
  FieldAreas out;
  out.field = ImRect(at, {at.x + std::max(avail - button_width - 8, 1.0f), at.y + 32});
  out.button = ImRect({at.x + avail - button_width, at.y}, {at.x + avail, at.y + 32});
  return out;
}

PathFieldResult path_field(std::string& path, std::string_view hint, const std::optional<std::string>& error) {
  vantry::KitButton browse;
  browse.label = "Browse\xE2\x80\xA6";
  browse.glyph = std::string(vantry::icon_glyph("folder-open").view());
  browse.kind = vantry::ButtonKind::secondary;
  // The button is described before the field is drawn, because its width decides what is left for
  // the field. Just the field's width is used from the areas; SameLine then places the button
  // after the same gap of 8.
  const FieldAreas areas = dialog_text_field(vantry::kit_button_width(browse));
  PathFieldResult out;
  out.field = vantry::kit_text_field(path, hint, true, areas.field.GetWidth(), false, error.has_value());
  ImGui::SameLine(0, 8);
  out.browse = vantry::kit_button(browse).clicked;
  if (error) dialog_error_hint(*error);
  return out;
}

void detail_row_caption(std::string_view caption) {
  const vantry::Palette pal = vantry::kit_theme();
  // The cell's width does not depend on the caption, so the values of successive rows line up.
  const vantry::Response cell =
      vantry::kit_allocate({84, 20}, ImGui::GetID(("##caption:" + std::string(caption)).c_str()), vantry::Sense::hover);
  const vantry::Galley g = vantry::kit_layout_plain(caption, vantry::proportional(12), pal[vantry::Role::text_muted]);
  vantry::paint_galley(vantry::Painter::window(), {cell.rect.Min.x, cell.rect.GetCenter().y - g.size.y / 2}, g);
  ImGui::SameLine(0, 6);
}

}  // namespace opc::ui
