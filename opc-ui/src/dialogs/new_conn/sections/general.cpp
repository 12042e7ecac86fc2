// The General section: the connection's name, its site (free text, with the known sites to pick
// from) and its colour among the eight swatches.
#include <array>
#include <utility>

#include <imgui.h>

#include "dialogs/markup.hpp"
#include "dialogs/new_conn/sections.hpp"
#include "vantry/form_fields.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/rows.hpp"

namespace opc::ui {

std::optional<Rgb> color_swatches(Rgb current) {
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::Painter p = vantry::Painter::window();
  std::optional<Rgb> picked;
  ImGui::PushID("nc-colors");
  for (std::size_t i = 0; i < connection_colors.size(); ++i) {
    if (i > 0) ImGui::SameLine(0, 6);
    const Rgb c = connection_colors[i];
    const vantry::Color fill = vantry::premul(c.r, c.g, c.b, 0xFF);
    const vantry::Response r = vantry::kit_allocate({22, 22}, vantry::kit_id("swatch", static_cast<int>(i)), vantry::Sense::click);
    if (c == current) {
      p.fill_rect({r.rect.Min.x - 4, r.rect.Min.y - 4}, {r.rect.Max.x + 4, r.rect.Max.y + 4}, 9, fill);
      p.fill_rect({r.rect.Min.x - 2, r.rect.Min.y - 2}, {r.rect.Max.x + 2, r.rect.Max.y + 2}, 7, pal[vantry::Role::window]);
    }
    p.fill_rect(r.rect.Min, r.rect.Max, 5, fill);
    if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (r.focused) vantry::kit_focus_ring(p, r.rect, 5, pal[vantry::Role::accent]);
    if (r.clicked) picked = c;
  }
  ImGui::PopID();
  return picked;
}

void general_section(ConnectionEditor& editor, EditorWork& work, const EditorContext& context, float width) {
  ConnectionForm& form = *editor.form;
  const vantry::Palette pal = vantry::kit_theme();
  // A new connection's name takes the keyboard focus once.
  const bool focus = std::exchange(editor.is_new, false);
  editor_text_field(work, "Name", form.name, FormField::Name, width, false, "Line 3 PLC", focus);
  editor_text_field(work, "Site", form.site, std::nullopt, width, false, "Unsorted");
  if (!context.site_names.empty()) {
    if (const auto chosen = vantry::choice_row("nc-site", form.site, false, context.site_names))
      form.site = context.site_names[*chosen];
  }
  dialog_hint(vantry::icon_glyph("info").view(), "Type a new name to start a site; the explorer groups connections by site.",
              std::nullopt);
  editor_label("Color", vantry::kit_font_medium(12), pal[vantry::Role::text], width);
  if (const auto picked = color_swatches(form.color)) form.color = *picked;
  dialog_hint(vantry::icon_glyph("info").view(),
              "Tints the toolbar, the tab underline and the status bar, so a live plant never looks like the bench.",
              std::nullopt);
}

}  // namespace opc::ui
