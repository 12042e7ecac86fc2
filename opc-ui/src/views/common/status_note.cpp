#include "views/common/status_note.hpp"

#include <algorithm>

#include <imgui.h>

#include "trace/detail_rows.hpp"
#include "vantry/banner_layout.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"

namespace opc::ui {

void status_note(float available, korv::Severity severity, vantry::Color tone, std::string_view title,
                 std::string_view body, vantry::Palette theme) {
  using vantry::Role;
  // Wide or narrow, the row starts at the band's inner left edge and wraps within the kit's
  // banner width (no buttons on its right side).
  const float content = vantry::banner_layout(available).note;
  const vantry::Galley text = callout_text(content, title, body, theme);
  const float height = std::max(28.0f, callout_height(text)) + 8;
  const vantry::Response band =
      vantry::kit_allocate({available, height}, ImGui::GetID("status-note"), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  painter.fill_rect(band.rect.Min, band.rect.Max, 0, vantry::kit_color_mix(tone, 0.09f, theme[Role::window]));
  paint_callout({band.rect.Min.x + 12, band.rect.Min.y + 4}, severity, tone, text);
  painter.hline(band.rect.Min.x, band.rect.Max.x, vantry::snap_pixel_centre(band.rect.Max.y - 1), theme[Role::separator]);
}

}  // namespace opc::ui
