// The connection form's building blocks.
#include "dialogs/newconn/parts.hpp"

#include <algorithm>
#include <cfloat>

#include <imgui.h>

#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "views/common/draw.hpp"

namespace mqtt::ui {

void form_hint_line(std::string_view text, vantry::Color colour) {
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 4);
  vantry::TextJob job;
  job.add(text, vantry::proportional(12), colour);
  // Inside a field pair the item width is the column's (the region runs to the dialog's edge).
  job.wrap_width = std::max(std::min(ImGui::GetContentRegionAvail().x, ImGui::CalcItemWidth()), 40.0f);
  const vantry::Galley galley = vantry::kit_layout(std::move(job));
  const vantry::Response r = vantry::kit_allocate(galley.size, 0, vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), r.rect.Min, galley);
}

bool choice_card(bool chosen, std::string_view title, std::string_view hint, const vantry::Palette& pal) {
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::PushID(title.data(), title.data() + title.size());
  const vantry::Response r = vantry::kit_allocate({width, 46}, vantry::kit_id("card"), vantry::Sense::click);
  ImGui::PopID();
  const auto painter = vantry::Painter::window();
  const ImVec2 at = r.rect.Min;
  const vantry::Color accent = pal[vantry::Role::accent];
  const vantry::Color fill = chosen ? vantry::kit_color_mix(accent, 0.10f, pal[vantry::Role::window]) : pal[vantry::Role::window];
  painter.fill_rect(r.rect.Min, r.rect.Max, 6, fill);
  painter.stroke_rect_inside(r.rect.Min, r.rect.Max, 6, 1, chosen ? accent : pal[vantry::Role::separator]);
  const ImVec2 mark{at.x + 18, at.y + 23};
  painter.stroke_rect_inside({mark.x - 6, mark.y - 6}, {mark.x + 6, mark.y + 6}, 6, 1.5f,
                             chosen ? accent : pal[vantry::Role::text_faint]);
  if (chosen) painter.circle(mark, 3, accent);
  painter.text({at.x + 34, at.y + 7}, vantry::kit_font_medium(12), pal[vantry::Role::text], title);
  painter.text({at.x + 34, at.y + 25}, vantry::proportional(11), pal[vantry::Role::text_faint], hint);
  return r.clicked;
}

float form_column_width() { return std::max((ImGui::GetContentRegionAvail().x - 16) * 0.5f, 40.0f); }

void form_field_pair(float width, const FieldDrawer& left, const FieldDrawer& right) {
  // Screen positions: SameLine's own offset counts from the enclosing group's indent as well,
  // which put the right column past the dialog's edge.
  const ImVec2 start = ImGui::GetCursorScreenPos();
  ImGui::PushItemWidth(width);
  ImGui::PushID("pair-left");
  // A widget as wide as the region (a switch's row) would reach under the right column and take
  // its clicks: the left column clips at the middle of the gap, a focus ring's width past it.
  ImGui::PushClipRect({start.x - 8, -FLT_MAX}, {start.x + width + 8, FLT_MAX}, true);
  ImGui::BeginGroup();
  ImGui::Dummy({width, 0});
  left(width);
  ImGui::EndGroup();
  ImGui::PopClipRect();
  ImGui::PopID();
  ImGui::SameLine();
  ImGui::SetCursorScreenPos({start.x + width + 16, start.y});
  ImGui::PushID("pair-right");
  ImGui::BeginGroup();
  ImGui::Dummy({width, 0});
  right(width);
  ImGui::EndGroup();
  ImGui::PopID();
  ImGui::PopItemWidth();
}

void form_label(std::string_view text) {
  painted_text(text, vantry::kit_font_medium(12), vantry::kit_theme()[vantry::Role::text]);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - 4);
}

vantry::Response form_code_field(std::string& text, std::string_view placeholder, float width) {
  return vantry::kit_text_field(text, placeholder, true, width);
}

vantry::Response form_plain_field(std::string& text, std::string_view placeholder, float width, bool masked) {
  return vantry::kit_text_field(text, placeholder, false, width, masked);
}

void form_note(std::string_view glyph, std::initializer_list<NotePart> parts, bool warning) {
  const vantry::Palette pal = vantry::kit_theme();
  vantry::TextJob job;
  for (const NotePart& p : parts) {
    switch (p.style) {
      case NotePart::Style::lead: job.add(p.text, vantry::kit_font(12), pal[vantry::Role::text]); break;
      case NotePart::Style::plain: job.add(p.text, vantry::proportional(12), pal[vantry::Role::text_muted]); break;
      case NotePart::Style::code: job.add(p.text, vantry::monospace(12), pal[vantry::Role::text]); break;
    }
  }
  mqtt_icon_note(glyph, std::move(job), warning);
}

}  // namespace mqtt::ui
