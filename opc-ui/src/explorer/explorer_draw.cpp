// Drawing the explorer rows of an OPC UA connection with the kit's tree rows, and a
// subscription row's menu; what a click chooses goes on the action queue.
#include "explorer/explorer_draw.hpp"

#include <imgui.h>

#include "explorer/explorer_rows.hpp"
#include "actions/slots.hpp"
#include "vantry/menu_panel.hpp"
#include "vantry/response.hpp"
#include "vantry/rows.hpp"
#include "vantry/theme.hpp"
#include "vantry/tree_view.hpp"

namespace opc::ui {
namespace {

// Tints for glyph marks at the end of a row, one for dark and one for light themes;
// draw_explorer_rows picks between them by the palette.
constexpr vantry::Color warning_dark = vantry::rgb(0xE2B45C);
constexpr vantry::Color warning_light = vantry::rgb(0xA36B00);

// An item without an action is still drawn, but clicking it appends nothing, so row_menu does not
// take that click as a choice.
void menu_entries(const std::vector<MenuEntry>& entries, std::vector<OpcUiAction>& out) {
  for (const MenuEntry& e : entries) {
    switch (e.kind) {
      case MenuEntry::Heading: vantry::kit_menu_heading(e.label); break;
      case MenuEntry::Separator: vantry::kit_separator(); break;
      case MenuEntry::Item:
        if (vantry::kit_menu_item(e.glyph, e.label, std::nullopt, e.danger, true, vantry::MenuItemKind::command)
                .clicked &&
            e.action) {
          out.push_back(*e.action);
        }
        break;
    }
  }
}

// Called every frame for its row, not just on the click: the click opens the popup, and later
// calls draw it for as long as it stays open. The id is hashed with the anchor's id as seed, so
// each anchor has its own popup, and the two texts keep the button's menu apart from the
// right-click one.
void row_menu(const std::vector<MenuEntry>& entries, const vantry::Response& anchor, bool from_more,
              std::vector<OpcUiAction>& out) {
  const ImGuiID pid = ImHashStr(from_more ? "opc-sub-more" : "opc-sub-menu", 0, anchor.id);
  if (from_more ? anchor.clicked : anchor.secondary_clicked) {
    ImGui::OpenPopupEx(pid, ImGuiPopupFlags_None);
    // The button's menu is placed 4 pixels below the button, aligned with its left edge. No
    // position is set here for the right-click menu.
    if (from_more) ImGui::SetNextWindowPos({anchor.rect.Min.x, anchor.rect.Max.y + 4});
  }
  if (!ImGui::IsPopupOpen(pid, ImGuiPopupFlags_None)) return;
  if (!vantry::kit_menu_panel_begin(pid, 8, 4)) return;
  // out may already hold actions from earlier rows, so a choice in this menu shows as growth, not
  // as a non-empty list.
  const std::size_t before = out.size();
  menu_entries(entries, out);
  // A press on an entry makes it the active item, which blocks the menu's hover: the menu
  // stays open until the release chooses the entry.
  if (out.size() != before || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) ||
      (ImGui::IsMouseClicked(0) &&
       !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)))
    ImGui::CloseCurrentPopup();
  vantry::kit_menu_panel_end();
}

}  // namespace

// Draws into a menu that the caller has already opened; closing it after a choice is left to the
// caller.
void draw_menu_entries(const std::vector<MenuEntry>& entries, std::vector<OpcUiAction>& out) {
  menu_entries(entries, out);
}

void draw_row_menu(const std::vector<MenuEntry>& entries, const vantry::Response& anchor, bool from_more,
                   std::vector<OpcUiAction>& out) {
  row_menu(entries, anchor, from_more, out);
}

// rows must have been built from the same state of c, because a row's subscription index is used
// on c.subscriptions without a range check.
void draw_explorer_rows(const LiveConnection& c, const std::vector<ExplorerRow>& rows, std::vector<OpcUiAction>& chosen) {
  if (ImGui::GetCurrentContext() == nullptr) return;
  const vantry::Palette pal = vantry::kit_theme();
  const bool dark = pal.dark();
  // Row numbers start at 0 for each connection, so the numbers pushed below need the connection's
  // id beneath them to stay unique.
  ImGui::PushID(c.id.c_str());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ExplorerRow& r = rows[i];
    std::vector<vantry::TreeTrailItem> trail;
    for (const RowMark& m : r.marks) {
      vantry::TreeTrailItem t;
      t.kind = m.kind;
      t.text = m.text;
      t.colour =
          m.kind == vantry::TrailKind::glyph ? (dark ? warning_dark : warning_light) : pal[vantry::Role::text_faint];
      trail.push_back(t);
    }
    vantry::TreeRow row;
    row.icon = r.glyph;
    row.label = r.label;
    row.depth = 2;
    row.trail = trail;
    row.filter = r.highlight;
    if (r.pill) row.pill = *r.pill;
    row.selected = r.selected;
    row.more = r.more;
    const vantry::TreeRowResponse response = vantry::tree_show(vantry::kit_id("opc-branch", static_cast<int>(i)), row);
    if (response.row.clicked) chosen.push_back(r.activate);
    if (r.subscription) {
      // The entries are made again each frame, so an open menu follows changes in the
      // subscription, such as losing its live state.
      const auto entries = subscription_menu(c, c.subscriptions[*r.subscription]);
      ImGui::PushID(static_cast<int>(i));
      row_menu(entries, response.row, false, chosen);
      if (response.more) row_menu(entries, *response.more, true, chosen);
      ImGui::PopID();
    }
  }
  ImGui::PopID();
}

}  // namespace opc::ui
