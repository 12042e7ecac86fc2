/*
 * Collects the front ends' discovery offers into rows, draws those rows as menu items and reports
 * the clicked one by its position. That position counts rows, not registry entries, so a caller
 * reads the front end and target from the same row list it passed in.
 */
#include "dialogs/discover_menu.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include "app.hpp"
#include "vantry/rows.hpp"

namespace korvel {

PickTarget action_pick_target(const korv::Action& action) {
  if (const auto* id = std::get_if<std::string>(&action.target)) return pick::RunAction{*id};
  // The shell's own target names a side view; a name the shell does not know goes back to the
  // front end as an action id.
  const std::string& name = std::get<korv::ShellTarget>(action.target).name;
  if (auto view = side_view_named(name)) return pick::SideView{*view};
  return pick::RunAction{name};
}

std::vector<DiscoverRow> discover_rows(const std::vector<std::unique_ptr<korv::FrontEnd>>& front_ends) {
  std::vector<DiscoverRow> rows;
  for (std::size_t i = 0; i < front_ends.size(); ++i) {
    if (!front_ends[i]) continue;
    std::optional<korv::Action> offer = front_ends[i]->discover_action();
    if (!offer) continue;
    // Front ends without an offer leave gaps, so the registry index travels with the row: offers
    // from front ends 0 and 2 become rows 0 and 1, with front_end 0 and 2.
    rows.push_back(DiscoverRow{i, offer->glyph, offer->title, action_pick_target(*offer)});
  }
  return rows;
}

void keep_press_through_escape(const vantry::Response& row) {
  ImGuiContext& g = *GImGui;
  // ImGui's navigation clears the active item on Escape unless that item has claimed the cancel
  // input. Id 0 is ruled out because ActiveId is also 0 when nothing is active.
  if (row.id != 0 && g.ActiveId == row.id) g.ActiveIdUsingNavInputMask |= 1u << ImGuiNavInput_Cancel;
}

std::optional<std::size_t> discover_menu_items(const std::vector<DiscoverRow>& rows) {
  std::optional<std::size_t> picked;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    ImGui::PushID(static_cast<int>(rows[k].front_end));
    vantry::Response item =
        vantry::kit_menu_item(rows[k].glyph, rows[k].label, std::nullopt, false, true, vantry::MenuItemKind::command);
    ImGui::PopID();
    keep_press_through_escape(item);
    if (item.clicked) picked = k;
  }
  return picked;
}

}  // namespace korvel
