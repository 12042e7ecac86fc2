#include "views/common/notice.hpp"

#include <algorithm>

#include <imgui.h>

#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/severity.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

void paint_notice_line(korv::Severity severity, vantry::Color glyph_colour, std::string_view title,
                       const vantry::Palette& palette, std::string_view detail) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {8, ImGui::GetStyle().ItemSpacing.y});
  const vantry::Response box = vantry::kit_allocate({14, 14}, ImGui::GetID("##notice-glyph"), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  if (ImGui::IsRectVisible(box.rect.Min, box.rect.Max)) {
    vantry::kit_paint_glyph(painter, {(box.rect.Min.x + box.rect.Max.x) / 2, (box.rect.Min.y + box.rect.Max.y) / 2},
                            vantry::severity_glyph(severity).view(), 14, glyph_colour);
  }
  ImGui::SameLine();
  vantry::TextJob job;
  if (!title.empty()) job.add(title, vantry::kit_font_medium(12), palette[vantry::Role::text]);
  job.add(detail, vantry::proportional(12), palette[vantry::Role::text_muted], title.empty() ? 0.0f : 4.0f);
  job.wrap_width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const vantry::Galley galley = vantry::kit_layout(std::move(job));
  const vantry::Response label =
      vantry::kit_allocate({std::max(galley.size.x, 1.0f), std::max(galley.size.y, 1.0f)}, ImGui::GetID("##notice-text"),
                           vantry::Sense::hover);
  vantry::paint_galley(painter, label.rect.Min, galley);
  ImGui::PopStyleVar();
}

}  // namespace mb::ui
