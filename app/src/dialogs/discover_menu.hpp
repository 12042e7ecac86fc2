#pragma once
// The rows of the Discover menu: the discovery action of every front end that offers one, in
// registry order. The explorer's header menu and the new-connection dialog's Discover row both
// build and draw their entries here; each caller keeps its own empty case and its own way of
// queueing the pick.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korv/frontend.hpp"
#include "actions/app_action.hpp"
#include "vantry/response.hpp"

namespace korvel {

struct DiscoverRow {
  std::size_t front_end = 0;  // index in the registry
  std::string glyph;
  std::string label;
  PickTarget target;
};

// What an action record opens or runs: an action id of its front end, or the shell's own target.
PickTarget action_pick_target(const korv::Action& action);

// Asks every front end for its discovery action; front ends without one are skipped. Call it
// only while the menu is open: the front ends are asked each time.
std::vector<DiscoverRow> discover_rows(const std::vector<std::unique_ptr<korv::FrontEnd>>& front_ends);

// A row held down keeps its press through Escape, so a click and Escape in the same frame is
// still a click (the dialog then closes by the click's outcome).
void keep_press_through_escape(const vantry::Response& row);

// Draws the rows as command items (glyph column) inside an open menu; returns the position in
// `rows` of the row clicked this frame (a later click wins), all rows drawn either way.
std::optional<std::size_t> discover_menu_items(const std::vector<DiscoverRow>& rows);

}  // namespace korvel
