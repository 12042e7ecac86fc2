/*
 * Draws the protocol picker and turns what was pressed into at most one outcome per frame. The
 * rows are built afresh from the registry, the drawing code fills a NewConnFrame, and
 * newconn_apply alone changes the App or queues an action once the dialog is drawn. Registry
 * indices tie a drawn row, or a discovery entry, to its front end. The Discover menu is drawn
 * inside the dialog and its pick travels out through the same frame record.
 */
#include "dialogs/newconn_dialog.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <fmt/format.h>

#include "app.hpp"
#include "dialogs/discover_menu.hpp"
#include "frame/views.hpp"
#include "korv/protocol_name.hpp"
#include "vantry/buttons.hpp"
#include "vantry/dialog.hpp"
#include "vantry/paint.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace korvel {
namespace {

constexpr float row_height = 52.0f;

// One protocol row; true when it was clicked (pointer or keyboard).
bool picker_row(const PickerRow& row, vantry::Palette pal) {
  const float width = ImGui::GetContentRegionAvail().x;
  // The rows share one widget name, so the registry index is pushed to make each id distinct.
  // GetID has to run between PushID and PopID.
  ImGui::PushID(static_cast<int>(row.index));
  vantry::Response r = vantry::kit_allocate({width, row_height}, ImGui::GetID("##protocol-row"), vantry::Sense::click);
  ImGui::PopID();
  // Called after the row is allocated, as it needs the row's id and has to see whether the press
  // has made it the active item.
  keep_press_through_escape(r);
  vantry::Painter p = vantry::Painter::window();
  const ImRect rect = r.rect;
  if (r.hovered) {
    p.fill_rect(rect.Min, rect.Max, 6, pal[vantry::Role::hover]);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  const float cy = rect.GetCenter().y;
  vantry::kit_paint_glyph(p, {rect.Min.x + 12, cy}, row.glyph, 14, pal[vantry::Role::link]);
  vantry::Galley name = vantry::kit_layout_plain(row.name, vantry::kit_font_medium(13), pal[vantry::Role::text]);
  // 120 points are kept free for the left inset and the count: a row 400 wide wraps its summary at
  // 280. Below 120 the wrap width is held at 0 instead of going negative.
  vantry::Galley summary = vantry::kit_layout_wrapped(row.summary, vantry::proportional(12),
                                                      pal[vantry::Role::text_muted], std::max(width - 120, 0.0f));
  // Name and summary are centred as one block with 1 point between them. With heights 16 and 14
  // the block is 31, so it starts 15.5 above the row's centre.
  const float block = name.size.y + 1 + summary.size.y;
  const float top = cy - block / 2;
  vantry::paint_galley(p, {rect.Min.x + 30, top}, name);
  vantry::paint_galley(p, {rect.Min.x + 30, top + name.size.y + 1}, summary);
  vantry::Galley count = vantry::kit_layout_plain(row.count_text, vantry::monospace(11), pal[vantry::Role::text_faint]);
  // Right-aligned from the measured width, so counts of different lengths end on the same edge, 12
  // points in.
  vantry::paint_galley(p, {rect.Max.x - 12 - count.size.x, cy - count.size.y / 2}, count);
  return r.clicked;
}

// A plain text item of the Discover row.
vantry::Response text_item(std::string_view id, std::string_view text, vantry::Color colour, vantry::Sense sense,
                           float row_h) {
  vantry::Galley g = vantry::kit_layout_plain(text, vantry::proportional(12), colour);
  // The id is hashed from a begin and end pointer because a string_view need not end in a null
  // character. The measured text width is also the clickable width.
  vantry::Response r = vantry::kit_allocate({g.size.x, row_h}, ImGui::GetID(id.data(), id.data() + id.size()), sense);
  vantry::paint_galley(vantry::Painter::window(), {r.rect.Min.x, r.rect.GetCenter().y - g.size.y / 2}, g);
  return r;
}

// "Not sure? Discover …" with its menu; fills the pick slot when an entry is picked.
void discover_row(const Registry& registry, vantry::Palette pal, std::optional<DiscoverPick>& slot) {
  const float row_h = ImGui::GetFrameHeight();
  // The five pieces of the sentence sit 4 points apart on one line. The style is popped before the
  // menu opens, so the menu's own items are not squeezed by it.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 0));
  vantry::Response box = vantry::kit_allocate({12, row_h}, ImGui::GetID("##discover-glyph"), vantry::Sense::hover);
  vantry::kit_paint_glyph(vantry::Painter::window(), box.rect.GetCenter(), vantry::icon_glyph("radar").view(), 12,
                          pal[vantry::Role::text_faint]);
  ImGui::SameLine();
  text_item("##not-sure", "Not sure?", pal[vantry::Role::text_faint], vantry::Sense::hover, row_h);
  ImGui::SameLine();
  vantry::Response discover = text_item("##discover", "Discover", pal[vantry::Role::link], vantry::Sense::click, row_h);
  if (discover.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImGui::SameLine();
  text_item("##discover-hint", "serial ports, OPC UA servers and MQTT brokers on this network.",
            pal[vantry::Role::text_faint], vantry::Sense::hover, row_h);
  ImGui::PopStyleVar();
  // The front ends are asked for their offers only inside this branch, that is, while the menu is
  // open. popup_menu_end belongs to a begin that returned true and is told whether something was
  // picked.
  if (popup_menu_begin(discover, "korv-discover-menu")) {
    vantry::kit_menu_heading("Discover");
    const std::vector<DiscoverRow> rows = discover_rows(registry.front_ends);
    const std::optional<std::size_t> picked = discover_menu_items(rows);
    // The slot is written only on a pick and otherwise left alone. The position is turned back
    // into a registry index here, while `rows` still exists.
    if (picked) slot = DiscoverPick{rows[*picked].front_end, rows[*picked].target};
    popup_menu_end(picked.has_value());
  }
}

}  // namespace

std::vector<PickerRow> picker_rows(const Registry& registry) {
  std::vector<PickerRow> rows;
  rows.reserve(registry.front_ends.size());
  for (std::size_t i = 0; i < registry.front_ends.size(); ++i) {
    const korv::FrontEnd& fe = *registry.front_ends[i];
    const korv::ProtocolKind kind = fe.kind();
    // Counts by protocol kind, not by front end: three saved connections of this kind give "3
    // saved", and none gives "0 saved".
    std::size_t n = 0;
    for (const auto& e : registry.entries)
      if (e.kind == kind) ++n;
    rows.push_back(PickerRow{fmt::format("{} saved", n), fe.icon(), std::string(korv::protocol_name(kind)), fe.summary(), i});
  }
  return rows;
}

void newconn_apply(App& app, NewConnFrame frame) {
  // The branches are exclusive, so a row or menu entry clicked in the same frame as a close still
  // counts. Only giving up without a choice drops the waiting site.
  if (frame.pick) {
    app.new_connection_open = false;
    app.queue(action::Pick{frame.pick->front_end, std::move(frame.pick->target)});
  } else if (frame.chosen) {
    app.queue(action::NewConnection{*frame.chosen});
  } else if (frame.close || frame.cancel_clicked) {
    app.new_connection_open = false;
    app.waiting_site.reset();
  }
}

void newconn_dialog(App& app) {
  if (!app.new_connection_open) return;
  const vantry::Palette pal = vantry::kit_theme();
  const std::vector<PickerRow> rows = picker_rows(app.registry);
  NewConnFrame frame;
  bool close_clicked = false;
  vantry::DialogSettings settings;
  settings.id = "korv-newconn";
  settings.title = "New connection";
  settings.glyph = vantry::DialogGlyph{std::string(vantry::icon_glyph("plus").view()), pal[vantry::Role::link]};
  settings.width = 460;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        vantry::kit_paragraph("What does it speak? You can switch later in the dialog.", vantry::proportional(13),
                              pal[vantry::Role::text_muted]);
        // Vertical item spacing is 0, so the protocol rows touch and the gaps around the dividing
        // line come only from the two 12-point Dummy items.
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
        // Every row is drawn even after one was clicked, since stopping early would leave rows out
        // of that frame; a later click would replace an earlier one.
        for (const auto& row : rows)
          if (picker_row(row, pal)) frame.chosen = row.index;
        ImGui::Dummy({0, 12});
        const float width = ImGui::GetContentRegionAvail().x;
        vantry::Response line = vantry::kit_allocate({width, 1}, ImGui::GetID("##newconn-band"), vantry::Sense::hover);
        vantry::Painter::window().fill_rect(line.rect.Min, line.rect.Max, 0, pal[vantry::Role::band]);
        ImGui::Dummy({0, 12});
        discover_row(app.registry, pal, frame.pick);
        ImGui::PopStyleVar();
      },
      [&] {
        vantry::KitButton cancel;
        cancel.label = "Cancel";
        cancel.kind = vantry::ButtonKind::quiet;
        if (vantry::kit_button(cancel).clicked) frame.cancel_clicked = true;
      });
  // The closing rule needs the dialog's response, so it is known only after both callbacks have
  // run. The outcome is applied last, when `rows` is no longer needed.
  frame.close = close_clicked || vantry::dialog_should_close(response);
  newconn_apply(app, std::move(frame));
}

}  // namespace korvel
