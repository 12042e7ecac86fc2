/*
 * Builds two pieces of a form: a small note with inline emphasis beside a glyph, and a dropdown
 * row whose list opens over the row itself. choice_row paints the closed field, opens or closes
 * its popup, and while that is open hands the choices to choice_list, directly or inside a
 * scrolling child. The pick comes back as an index, set only in the frame of the click; nothing
 * here stores it. Placement, scrolling and height all count 28 a row with 300 as the limit, so
 * those numbers must change together.
 */
#include "vantry/form_fields.hpp"

#include <algorithm>
#include <cmath>

#include "vantry/memory.hpp"
#include "vantry/paint.hpp"
#include "vantry/placement.hpp"
#include "vantry/choices.hpp"
#include "vantry/inputs.hpp"
#include "widgets/list_popup.hpp"

namespace vantry {

// Each marker ends the run before it and flips a flag, so a run takes the style in force before
// the flip. "a **b** c" gives "a " plain, "b" medium and " c" plain; an unclosed marker styles the
// rest of the text.
TextJob note_text_job(std::string_view text, float size, Color text_colour, Color emphasis, float wrap_width) {
  TextJob job;
  job.wrap_width = wrap_width;
  bool code = false;
  bool strong = false;
  std::size_t start = 0;
  auto flush = [&](std::size_t end) {
    if (end <= start) return;
    const std::string_view piece = text.substr(start, end - start);
    // Code wins over strong, whose flag survives a code span and applies again after it.
    if (code) job.add(piece, monospace(size + 0.5f), emphasis);
    else if (strong) job.add(piece, kit_font_medium(size), emphasis);
    else job.add(piece, proportional(size), text_colour);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`') {
      flush(i);
      code = !code;
      start = i + 1;
    } else if (!code && text[i] == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      flush(i);
      strong = !strong;
      start = i + 2;
      // Steps over the second asterisk, which would otherwise pair with a third one.
      ++i;
    }
  }
  flush(text.size());
  return job;
}

Response field_note(std::string_view glyph, std::string_view text, std::optional<Color> colour) {
  const Palette pal = kit_theme();
  const Color c = colour.value_or(pal[Role::text_faint]);
  const float width = ImGui::GetContentRegionAvail().x;
  // The glyph takes the first 17 of the width; the floor of 1 keeps the wrap width positive in a
  // narrow panel.
  CenteredGalley laid = kit_layout_in_line_height(note_text_job(text, 11, c, pal[Role::text_muted], std::max(width - 17, 1.0f)), 15.95f);
  const float height = std::max(laid.galley.size.y, 15.95f);
  Response r = kit_allocate({width, height}, ImGui::GetID("##field-note"), Sense::hover);
  Painter p = Painter::window();
  // Centred on the whole block, so a wrapped note carries its glyph beside its middle line.
  kit_paint_glyph(p, {r.rect.Min.x + 6, r.rect.Min.y + height / 2}, glyph, 12, c);
  paint_galley(p, {r.rect.Min.x + 17, r.rect.Min.y + laid.top_offset}, laid.galley);
  return r;
}

// With duplicates the first match wins.
std::optional<std::size_t> find_choice(const std::vector<std::string>& choices, std::string_view current) {
  for (std::size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == current) return i;
  return std::nullopt;
}

void choice_list(const std::vector<std::string>& choices, std::optional<std::size_t> current,
                 std::optional<std::size_t>& chosen) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // Ids come from the index, so two equal choices stay separate items.
    ImGui::PushID(static_cast<int>(i));
    if (kit_select_option(choices[i], current && *current == i).clicked) chosen = i;
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

void choice_list_scrolled(const std::vector<std::string>& choices, std::optional<std::size_t> current,
                          std::optional<std::size_t>& chosen) {
  const float height = std::min(300.0f, 28.0f * static_cast<float>(choices.size()));
  if (ImGui::BeginChild("##choices", {0, height}, false)) choice_list(choices, current, chosen);
  ImGui::EndChild();
}

// How far the list moves up to put the current choice over the row: index 2 gives 56. A list that
// scrolls, or a value not in it, gives no shift.
float choice_list_shift(std::size_t count, std::optional<std::size_t> current) {
  if (28.0f * static_cast<float>(count) > 300.0f || !current) return 0;
  return 28.0f * static_cast<float>(*current);
}

std::optional<std::size_t> choice_row(std::string_view id_text, std::string_view current, bool mono,
                                      const std::vector<std::string>& choices) {
  const Palette pal = kit_theme();
  const ImGuiID id = ImGui::GetID(id_text.data(), id_text.data() + id_text.size());
  const ImGuiID popup = ImHashStr("vantry-ui-choice-list", 0, id);
  const float width = ImGui::GetContentRegionAvail().x;
  Response r = kit_allocate({width, 32}, id, Sense::click);
  Painter p = Painter::window();
  bool open = ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None);
  kit_paint_field_frame({}, r.rect, pal, open || r.focused, false);
  kit_paint_field_outline(r.rect, pal, open || r.focused, false);
  const float cy = r.rect.GetCenter().y;
  Galley text = kit_layout_text(current, mono ? monospace(12.5f) : proportional(13), pal[Role::text], std::max(width - 48, 1.0f));
  paint_galley(p, {r.rect.Min.x + 11, std::floor(cy - text.size.y / 2)}, text);
  kit_paint_glyph(p, {r.rect.Max.x - 19, cy}, icon_glyph("chevron-down"), 16, kit_color_mix(pal[Role::text_muted], 0.5f, pal[Role::input]));
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  const bool keyed = r.focused && (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter)) ||
                                   ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Space)));
  if ((r.clicked || keyed) && !open) {
    ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
    kit_memory_set<bool>(kit_global_id("vantry-ui-select-focus-chosen"), true);
    open = true;
  } else if ((r.clicked || keyed) && open) {
    // This runs outside the popup's own Begin and End, so CloseCurrentPopup would not reach it;
    // closing to the current level drops what is open above the row's window.
    ImGui::ClosePopupToLevel(ImGui::GetCurrentContext()->BeginPopupStack.Size, true);
    open = false;
  }
  std::optional<std::size_t> chosen;
  if (!open) return chosen;
  const auto at = find_choice(choices, current);
  // With the row's centre at 100 and the third of five choices current, the popup's top is 100 -
  // 14 - 56 - 4 - 1 = 25.
  kit_place_next_popup_at(popup, {r.rect.Min.x - 1, cy - 14 - choice_list_shift(choices.size(), at) - 4 - 1});
  ImGui::SetNextWindowSize({width - 9 + 10, 0});
  if (detail::begin_list_popup(popup, pal)) {
    if (28.0f * static_cast<float>(choices.size()) > 300.0f) choice_list_scrolled(choices, at, chosen);
    else choice_list(choices, at, chosen);
    const bool in_list = detail::list_popup_hovered();
    const bool outside = ImGui::IsMouseClicked(0) && !in_list;
    if (chosen || outside || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  detail::pop_list_popup_style();
  return chosen;
}

}  // namespace vantry
