/*
 * Lays out title and text as one wrapped block beside a severity glyph, reserves the space in
 * ImGui, then paints both.
 */
#include "views/history/notice_line.hpp"

#include <algorithm>

#include <imgui.h>

#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/severity.hpp"
#include "vantry/text.hpp"

namespace opc::ui::views {

ImRect history_notice_line(const HistoryNotice& notice) {
  return history_notice_line(notice, ImGui::GetContentRegionAvail().x);
}

ImRect history_notice_line(const HistoryNotice& notice, float width) {
  using vantry::Role;
  vantry::TextJob job;
  if (!notice.title.empty())
    job.add(notice.title, vantry::FontId{vantry::FontFamily::inter_medium, 12}, notice.theme[Role::text]);
  job.add(notice.text, vantry::proportional(12), notice.theme[Role::text_muted], notice.title.empty() ? 0.0f : 4.0f);
  // 14 for the glyph and 8 for the gap: a width of 300 leaves 278 for the text. The floor of 1
  // keeps a narrow window from giving a zero or negative wrap width.
  job.wrap_width = std::max(1.0f, width - 14 - 8);
  const vantry::Galley text = vantry::kit_layout(std::move(job));
  const float height = std::max(14.0f, text.size.y);
  // The ID is the same for each line, so a caller drawing several pushes its own ID around them.
  const vantry::Response area =
      vantry::kit_allocate({width, height}, ImGui::GetID("history-notice-line"), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  // Centres the glyph on the whole block: with text 30 high it starts 8 below the top.
  const ImVec2 cell_min{area.rect.Min.x, area.rect.Min.y + (height - 14) / 2};
  if (ImGui::IsRectVisible(cell_min, {cell_min.x + 14, cell_min.y + 14}))
    vantry::kit_paint_glyph(painter, {cell_min.x + 7, cell_min.y + 7}, vantry::severity_glyph(notice.severity).view(), 14,
                            notice.glyph_colour);
  vantry::paint_galley(painter, {area.rect.Min.x + 14 + 8, area.rect.Min.y}, text);
  return area.rect;
}

}  // namespace opc::ui::views
