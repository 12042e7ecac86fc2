// The General section: the connection's name beside its site (free text, with the known sites in
// a list under the field's chevron) and its colour among the eight swatches.
#include <array>
#include <utility>

#include <GLFW/glfw3.h>
#include <imgui.h>

#include "dialogs/fields.hpp"
#include "dialogs/markup.hpp"
#include "dialogs/new_conn/sections.hpp"
#include "vantry/events.hpp"
#include "vantry/form_fields.hpp"
#include "vantry/inputs.hpp"
#include "vantry/menu_panel.hpp"
#include "vantry/placement.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/rows.hpp"

namespace opc::ui {

std::optional<Rgb> color_swatches(Rgb current) {
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::Painter p = vantry::Painter::window();
  std::optional<Rgb> picked;
  ImGui::PushID("nc-colors");
  // The swatches run on in further rows where the page is too narrow for eight.
  const float left = ImGui::GetCursorScreenPos().x, right = left + ImGui::GetContentRegionAvail().x;
  for (std::size_t i = 0; i < connection_colors.size(); ++i) {
    if (i > 0) {
      const float after = ImGui::GetItemRectMax().x + 6;
      if (after + 22 <= right) ImGui::SameLine(0, 6);
      else ImGui::SetCursorPosY(ImGui::GetCursorPosY() - ImGui::GetStyle().ItemSpacing.y + 8);
    }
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

namespace {

// The site field with its chevron: a click on the chevron opens the known sites under the field.
void site_field(std::string& site, const std::vector<std::string>& names, float width) {
  const vantry::Palette pal = vantry::kit_theme();
  dialog_field_label("Site", vantry::kit_font_medium(12), pal[vantry::Role::text]);
  // The hot zone runs from 20 points inside the field's right edge to 10 beyond it; it is taken
  // before the field so that the pointer over it belongs to it.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImRect field(at, {at.x + width, at.y + vantry::TextFieldSize{}.height});
  ImGui::SetCursorScreenPos({field.Max.x - 20, field.Min.y});
  const vantry::Response chevron = vantry::kit_allocate({30, field.GetHeight()}, ImGui::GetID("nc-site-chevron"), vantry::Sense::click);
  ImGui::SetCursorScreenPos(at);
  vantry::kit_text_field(site, "Unsorted", false, width);
  vantry::kit_paint_glyph(vantry::Painter::window(), chevron.rect.GetCenter(), vantry::icon_glyph("chevron-down").view(), 12,
                          chevron.hovered ? pal[vantry::Role::text] : pal[vantry::Role::text_muted]);
  const ImGuiID menu = ImGui::GetID("nc-site-list");
  // The press on the chevron closes an open list as a click outside it; its release must not
  // open the list again, so whether the list was open is kept from before the press.
  ImGuiStorage* storage = ImGui::GetStateStorage();
  const ImGuiID was_open = ImGui::GetID("nc-site-list-was-open");
  if (chevron.clicked && !storage->GetBool(was_open)) ImGui::OpenPopupEx(menu, ImGuiPopupFlags_None);
  if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) storage->SetBool(was_open, ImGui::IsPopupOpen(menu, ImGuiPopupFlags_None));
  if (!ImGui::IsPopupOpen(menu, ImGuiPopupFlags_None)) return;
  vantry::kit_place_next_popup(menu, field, 4);
  if (!vantry::kit_menu_panel_begin(menu, 8, 4)) return;
  vantry::kit_menu_heading("Sites");
  for (const std::string& name : names)
    if (vantry::kit_menu_item(vantry::icon_glyph("folder").view(), name, std::nullopt, false, true, vantry::MenuItemKind::command)
            .clicked) {
      site = name;
      ImGui::CloseCurrentPopup();
    }
  if (vantry::kit_events().consume_key_press(GLFW_KEY_ESCAPE)) ImGui::CloseCurrentPopup();
  vantry::kit_menu_panel_end();
}

}  // namespace

void general_section(ConnectionEditor& editor, EditorWork& work, const EditorContext& context, float width) {
  ConnectionForm& form = *editor.form;
  const vantry::Palette pal = vantry::kit_theme();
  const float column = field_column_width(width);
  // Name and site side by side; a new connection's name takes the keyboard focus once.
  const bool focus = std::exchange(editor.is_new, false);
  ImGui::BeginGroup();
  editor_text_field(work, "Name", form.name, FormField::Name, column, false, "Line 3 PLC", focus);
  ImGui::EndGroup();
  ImGui::SameLine(0, 14);
  ImGui::BeginGroup();
  site_field(form.site, context.site_names, column);
  dialog_hint(vantry::icon_glyph("info").view(), "Type a new name to start a site; the explorer groups connections by site.",
              std::nullopt, column);
  ImGui::EndGroup();
  dialog_field_label("Color", vantry::kit_font_medium(12), pal[vantry::Role::text]);
  if (const auto picked = color_swatches(form.color)) form.color = *picked;
  dialog_hint(vantry::icon_glyph("info").view(),
              "Tints the toolbar, the tab underline and the status bar, so a live plant never looks like the bench.",
              std::nullopt, width);
}

}  // namespace opc::ui
