// The page top (the save error, the opener's note, the trust and hint callouts) and the
// selected section under it.
#include <algorithm>
#include <array>
#include <cstdint>

#include <imgui.h>
#include <imgui_internal.h>

#include "dialogs/fields.hpp"
#include "dialogs/markup.hpp"
#include "dialogs/new_conn/sections.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/form_fields.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {

bool protocol_picker_row(std::uint8_t& protocol, bool saved) {
  const vantry::Palette pal = vantry::kit_theme();
  const std::array<vantry::SegItem<std::uint8_t>, 3> items{{
      {std::string(vantry::icon_glyph("activity").view()), std::nullopt, std::nullopt, "Modbus", "Modbus", 0, !saved},
      {std::string(vantry::icon_glyph("share-2").view()), std::nullopt, std::nullopt, "OPC UA", "OPC UA", 1, true},
      {std::string(vantry::icon_glyph("radio-tower").view()), std::nullopt, std::nullopt, "MQTT", "MQTT", 2, !saved},
  }};
  // A page too narrow for the labelled segments shows their glyphs (the names in their tooltips),
  // and the segments and the note go under the caption when they do not fit beside it.
  const float avail = ImGui::GetContentRegionAvail().x;
  const auto width = [&](bool compact) {
    float w = 0;
    for (const auto& it : items)
      w += vantry::SegControl<std::uint8_t>::item_layout(it, compact, pal[vantry::Role::text], pal[vantry::Role::text_faint]).width;
    return w + 6;
  };
  const bool compact = 84 + width(false) > avail;
  editor_label("Protocol", vantry::proportional(12), pal[vantry::Role::text_muted], 84);
  if (84 + width(compact) <= avail) ImGui::SameLine(84);
  const std::uint8_t before = protocol;
  ImGui::PushID("nc-protocol");
  vantry::SegControl<std::uint8_t>::show(protocol, items, compact);
  ImGui::PopID();
  // A disabled segment never changes the choice, whatever the control reported.
  if (saved) protocol = 1;
  if (saved) {
    constexpr std::string_view note = "fixed once saved";
    const float note_width = vantry::kit_layout_plain(note, vantry::proportional(11), pal[vantry::Role::text_faint]).size.x;
    if (ImGui::GetItemRectMax().x + 10 + note_width <= ImGui::GetCursorScreenPos().x + avail) ImGui::SameLine(0, 10);
    editor_label(note, vantry::proportional(11), pal[vantry::Role::text_faint], std::max(avail, 1.0f));
  }
  return protocol != before;
}

namespace {

// Draws `content` with the available width ending `width` points after the cursor, so widgets
// that fill the available width (a path field with its button) stay inside a column.
void in_column(float width, const std::function<void(float)>& content) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  const float saved_work = window->WorkRect.Max.x, saved_region = window->ContentRegionRect.Max.x;
  const float right = ImGui::GetCursorScreenPos().x + width;
  window->WorkRect.Max.x = std::min(saved_work, right);
  window->ContentRegionRect.Max.x = std::min(saved_region, right);
  ImGui::BeginGroup();
  content(width);
  ImGui::EndGroup();
  window->WorkRect.Max.x = saved_work;
  window->ContentRegionRect.Max.x = saved_region;
}

}  // namespace

void two_column_row(float width, const std::function<void(float)>& left, const std::function<void(float)>& right) {
  const float column = field_column_width(width);
  const ImVec2 start = ImGui::GetCursorScreenPos();
  in_column(column, left);
  const float left_bottom = ImGui::GetItemRectMax().y;
  ImGui::SameLine();
  ImGui::SetCursorScreenPos({start.x + column + 14, start.y});
  in_column(column, right);
  // An empty item at the taller column's bottom: the next one follows one item spacing under it.
  ImGui::SetCursorScreenPos({start.x, std::max(left_bottom, ImGui::GetItemRectMax().y)});
  ImGui::Dummy({0, 0});
}

void section_pages(ConnectionEditor& editor, EditorWork& work, const EditorContext& context, float width, bool& close) {
  const vantry::Palette pal = vantry::kit_theme();
  // The protocol row: a new connection may go over to another protocol's form.
  std::uint8_t protocol = 1;
  if (protocol_picker_row(protocol, editor.form->opened_from.has_value()) && protocol != 1) {
    editor.protocol_switch = static_cast<korv::ProtocolKind>(protocol);
    close = true;
  }
  if (work.save_error)
    dialog_callout(*work.save_error, pal[vantry::Role::danger], vantry::icon_glyph("alert-circle").view(), 0.1f);
  if (work.server_distrusts_us) {
    std::string text = "**The server does not trust Korvel yet.** Add our certificate";
    if (context.our_thumbprint) text += " (SHA-1 `" + *context.our_thumbprint + "`)";
    text += " to the server's list of trusted clients, then test again.";
    warning_notice(vantry::icon_glyph("alert-triangle").view(), text, [&](float column) {
      vantry::KitButton copy, export_cert;
      copy.label = "Copy our thumbprint";
      copy.glyph = std::string(vantry::icon_glyph("copy").view());
      copy.small = true;
      copy.kind = vantry::ButtonKind::secondary;
      copy.enabled = context.our_thumbprint.has_value();
      export_cert.label = "Export our certificate\xE2\x80\xA6";
      export_cert.glyph = std::string(vantry::icon_glyph("upload").view());
      export_cert.small = true;
      export_cert.kind = vantry::ButtonKind::secondary;
      export_cert.enabled = context.our_thumbprint.has_value();
      // The two stand in one row, 8 points apart, where the column holds them, else one above the
      // other; a column narrower than either shows both as their glyphs, the names in tooltips.
      if (vantry::kit_button_width(copy) > column || vantry::kit_button_width(export_cert) > column)
        copy.icon_only = export_cert.icon_only = true;
      const bool one_row = vantry::kit_button_width(copy) + 8 + vantry::kit_button_width(export_cert) <= column;
      if (vantry::kit_button(copy).clicked && copy.enabled) work.action = EditorAction::CopyThumbprint;
      if (one_row) ImGui::SameLine(0, 8);
      if (vantry::kit_button(export_cert).clicked && export_cert.enabled) work.action = EditorAction::ExportCertificate;
    });
  }
  if (work.hint) {
    warning_notice(vantry::icon_glyph("alert-triangle").view(), "**" + work.hint->message + "**", [&](float) {
      vantry::KitButton use;
      use.label = work.hint->label;
      use.small = true;
      use.kind = vantry::ButtonKind::secondary;
      if (vantry::kit_button(use).clicked) work.action = EditorAction::UseServerOffer;
    });
  }
  switch (editor.section) {
    case EditorSection::General: general_section(editor, work, context, width); break;
    case EditorSection::Endpoint: endpoint_section(editor, work, width); break;
    case EditorSection::Identity: identity_section(editor, work, context, width); break;
    case EditorSection::Safety: safety_section(editor); break;
    case EditorSection::Advanced: advanced_section(editor, work, width); break;
  }
}

}  // namespace opc::ui
