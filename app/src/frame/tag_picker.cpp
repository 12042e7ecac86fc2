// The tag dialog's choice list: the filter over a connection's address choices and the rows.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "frame/tags_parts.hpp"
#include "korv/text/fold_case.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"

namespace korvel {

// Finds the first match at or after from, with choices.size() meaning none is left. If choices 1
// and 4 of five match, from 0 gives 1, from 2 gives 4 and from 5 gives 5. Without a filter or a
// query, each index matches itself.
std::size_t tag_choice_filter_next(std::span<const korv::TagDraft> choices, std::size_t from, bool filter,
                                   std::string_view query) {
  for (std::size_t i = from; i < choices.size(); ++i) {
    if (!filter || query.empty()) return i;
    if (korv::folded_contains(choices[i].name, query)) return i;
    if (korv::folded_contains(choices[i].detail, query)) return i;
  }
  return choices.size();
}

// The pointers in choices must not be null. The slot is written only on a click and otherwise
// keeps its value; the result tells whether that happened in this frame.
bool tag_picker_list(std::span<const korv::TagDraft* const> choices, const korv::TagAddress* current, bool scroll,
                     std::optional<korv::TagDraft>& slot) {
  const vantry::Palette pal = vantry::kit_theme();
  if (choices.empty()) {
    vantry::kit_paragraph("Nothing on this connection matches", vantry::proportional(12), pal[vantry::Role::text_faint]);
    return false;
  }
  bool clicked = false;
  const vantry::Painter p = vantry::Painter::window();
  for (std::size_t i = 0; i < choices.size(); ++i) {
    const korv::TagDraft& choice = *choices[i];
    const float width = ImGui::GetContentRegionAvail().x;
    const vantry::Response row =
        vantry::kit_allocate({width, 26}, vantry::kit_id("tag-choice", static_cast<int>(i)), vantry::Sense::click);
    const bool chosen = current != nullptr && korv::TagAddress::eq(*current, choice.address);
    if (chosen) p.fill_rect(row.rect.Min, row.rect.Max, 0, pal[vantry::Role::selection]);
    else if (row.hovered) p.fill_rect(row.rect.Min, row.rect.Max, 0, pal[vantry::Role::hover]);
    const float cy = (row.rect.Min.y + row.rect.Max.y) / 2;
    vantry::TextJob label;
    label.add(choice.name, vantry::monospace(12.5f), pal[vantry::Role::text]);
    // The name gets at most 55 percent of the row and the detail 40: at a width of 400 that is 220
    // and 160, leaving 20 for the two insets of 10.
    const vantry::Galley lg = vantry::kit_layout(vantry::kit_one_line(std::move(label), width * 0.55f));
    vantry::paint_galley(p, {row.rect.Min.x + 10, std::round(cy - lg.size.y / 2)}, lg);
    vantry::TextJob detail;
    detail.add(choice.detail, vantry::proportional(11), pal[vantry::Role::text_faint]);
    const vantry::Galley dg = vantry::kit_layout(vantry::kit_one_line(std::move(detail), width * 0.40f));
    vantry::paint_galley(p, {row.rect.Max.x - 10 - dg.size.x, std::round(cy - dg.size.y / 2)}, dg);
    // Works on the item just allocated, so it has to stay inside the loop; 0.5 centres the chosen
    // row.
    if (chosen && scroll) ImGui::SetScrollHereY(0.5f);
    if (row.clicked) {
      // Copies the draft, so the slot does not depend on the list afterwards.
      slot = choice;
      clicked = true;
    }
  }
  return clicked;
}

}  // namespace korvel
