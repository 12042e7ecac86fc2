/*
 * Reserves a row of fixed height, then paints it in layers: the item's background, the hover fill,
 * the glyph, the title and the second line. The click is left to the caller, which reads it from
 * the returned response.
 */
#include "frame/explorer/explorer_item_row.hpp"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/record.hpp"
#include "vantry/text.hpp"

namespace korvel {

vantry::Response explorer_item_row(const ListRowItem& item) {
  const vantry::Palette pal = vantry::kit_theme();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
  // The label is the same for every row, so a caller that draws several must push an id of its own
  // around each, or their ids collide.
  const ImGuiID id = ImGui::GetID("##explorer-item-row");
  vantry::Response r = vantry::kit_allocate({width, explorer_item_row_height}, id, vantry::Sense::click);
  // The toolkit floors the cursor after each item, which would make every row a whole 48 points
  // and let a list drift from its pitch; the next row starts where this one truly ends.
  ImGui::SetCursorScreenPos({r.rect.Min.x, r.rect.Max.y + ImGui::GetStyle().ItemSpacing.y});
  // A row out of view skips its painting, but the cursor has moved on already, so the list keeps
  // its full length.
  if (!r.visible) return r;
  const float L = r.rect.Min.x, T = r.rect.Min.y, R = r.rect.Max.x;
  vantry::Painter p = vantry::Painter::window();
  vantry::kit_record_widget(id);
  vantry::kit_record_role("list-row");
  if (item.background) p.fill_rect(r.rect.Min, r.rect.Max, 0, *item.background);
  if (r.hovered) {
    p.fill_rect(r.rect.Min, r.rect.Max, 0, pal.dark() ? vantry::rgb(0x26282C) : vantry::rgb(0xF4F6FA));
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  vantry::kit_paint_glyph(p, {L + 20, T + 15.425f}, item.icon, 14, item.icon_colour);

  // The text runs from 36 points after the left edge to 12 before the right: 252 points in a row
  // 300 wide. The clamp stops a narrow panel from giving a negative width.
  const float limit = std::max(R - 12 - (L + 36), 0.0f);
  const vantry::FontId title_font = item.title_mono ? vantry::monospace(12.5f) : vantry::proportional(13);
  vantry::Galley title = vantry::kit_layout_text(item.title, title_font, pal[vantry::Role::text], limit);
  vantry::paint_galley(p, {L + 36, T + 15.425f - title.size.y / 2}, title);

  float x = L + 36;
  const float line = T + 34.85f;
  if (item.dot) {
    // The 8-point square spans 30.85 to 38.85, so its centre is the second line's 34.85. The text
    // then starts at 50 instead of 36.
    p.fill_rect({L + 36, T + 30.85f}, {L + 44, T + 38.85f}, 2, *item.dot);
    x = L + 50;
  }
  vantry::TextJob job;
  job.add(item.detail, vantry::proportional(11), pal[vantry::Role::text_faint]);
  if (!item.extra.empty()) {
    // The dot separator is added only between two texts, so an extra without a detail does not
    // start with it.
    if (!item.detail.empty()) job.add(" \xC2\xB7 ", vantry::proportional(11), pal[vantry::Role::text_faint]);
    job.add(item.extra, vantry::monospace(11), pal[vantry::Role::text_muted]);
  }
  job.wrap_width = std::max(R - 12 - x, 0.0f);
  job.max_rows = 1;
  job.break_anywhere = true;
  job.newlines_start_rows = false;
  vantry::Galley second = vantry::kit_layout(std::move(job));
  vantry::paint_galley(p, {x, line - second.size.y / 2}, second);
  return r;
}

}  // namespace korvel
