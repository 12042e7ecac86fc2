// The connection form's field widgets.
#include "dialogs/new_conn/widgets.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "dialogs/transfer/transfer_view.hpp"
#include "vantry/buttons.hpp"
#include "vantry/form_fields.hpp"
#include "vantry/inputs.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"

namespace mb::ui::form {

using vantry::Role;

void field_label(std::string_view text) { row_label(text, vantry::kit_font_medium(12), vantry::kit_theme()[Role::text]); }

vantry::Response form_text_field(std::string& text, std::string_view hint, bool monospace, const std::string* message,
                                 bool password) {
  const float width = ImGui::GetContentRegionAvail().x;
  vantry::Response r = vantry::kit_text_field(text, hint, monospace, width, password, message != nullptr);
  if (message) vantry::field_note(vantry::icon_glyph("alert-circle").view(), *message, vantry::kit_theme()[Role::danger]);
  return r;
}

void section_heading_row(std::string_view title, std::optional<std::string_view> note) {
  const vantry::Palette pal = vantry::kit_theme();
  // The note follows the title as wide as the title is, or stands on the next line when the
  // column is too narrow for both: never cut at the edge.
  const float avail = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float line = 1.45f * 12;
  const vantry::Galley heading = vantry::kit_layout_text(title, vantry::kit_font(12), pal[Role::text_muted], avail);
  std::optional<vantry::Galley> aside;
  ImVec2 aside_at{0, 0};
  float height = line;
  if (note) {
    aside = vantry::kit_layout_text(*note, vantry::proportional(12), pal[Role::text_faint], avail);
    if (heading.size.x + 6 + aside->size.x <= avail) {
      aside_at.x = heading.size.x + 6;
    } else {
      aside_at.y = line;
      height = 2 * line;
    }
  }
  const vantry::Response r = vantry::kit_allocate({avail, height}, ImGui::GetID("##heading"), vantry::Sense::hover);
  const vantry::Painter p = vantry::Painter::window();
  vantry::paint_galley(p, {r.rect.Min.x, std::round(r.rect.Min.y + (line - heading.size.y) / 2)}, heading);
  if (aside) {
    vantry::paint_galley(
        p, {r.rect.Min.x + aside_at.x, std::round(r.rect.Min.y + aside_at.y + (line - aside->size.y) / 2)}, *aside);
  }
}

bool callout(std::string_view glyph, std::string_view title, std::string_view body,
             const std::optional<std::string>& command, const std::optional<std::string>& footnote, bool danger) {
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::Color tone = danger ? pal[Role::danger] : pal[Role::accent];
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImDrawListSplitter split;
  split.Split(list, 2);
  split.SetCurrentChannel(list, 1);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  bool copied = false;
  ImGui::BeginGroup();
  ImGui::Dummy({width, 6});
  ImGui::Indent(12);
  vantry::Painter p = vantry::Painter::window();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  vantry::kit_paint_glyph(p, {at.x + 7, at.y + 8}, glyph, 14, tone);
  ImGui::Indent(22);
  ImGui::PushTextWrapPos(top.x + width - 12);
  vantry::kit_paragraph(title, vantry::kit_font_medium(12.5f), pal[Role::text]);
  vantry::kit_paragraph(body, vantry::proportional(12), pal[Role::text_muted]);
  if (command) {
    vantry::kit_paragraph(*command, vantry::monospace(12), pal[Role::text]);
    vantry::KitButton copy;
    copy.label = "Copy";
    copy.glyph = std::string(vantry::icon_glyph("copy").view());
    copy.kind = vantry::ButtonKind::quiet;
    copy.small = true;
    if (vantry::kit_button(copy).clicked) {
      ImGui::SetClipboardText(command->c_str());
      copied = true;
    }
  }
  if (footnote) vantry::field_note(vantry::icon_glyph("info").view(), *footnote);
  ImGui::PopTextWrapPos();
  ImGui::Unindent(34);
  ImGui::Dummy({width, 2});
  ImGui::EndGroup();
  split.SetCurrentChannel(list, 0);
  const ImVec2 bottom = ImGui::GetItemRectMax();
  p.fill_rect(top, {top.x + width, bottom.y}, 6, vantry::kit_color_scale(tone, 0.1f));
  split.Merge(list);
  return copied;
}

}  // namespace mb::ui::form
