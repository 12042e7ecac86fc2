#pragma once
// The actions list: every command and item the search palette offers, each paired with what
// choosing it queues. Built from the App's state when the palette opens.
#include <vector>

#include "korv/records.hpp"
#include "actions/app_action.hpp"
#include "vantry/models.hpp"

namespace korvel {

class App;

struct ActionsList {
  std::vector<vantry::PaletteItem> items;
  std::vector<AppAction> requests;  // one per item, at the same index
};

// The fixed entries, the recording entry, the front ends' "Actions", their go-to actions, the
// project entries, the notation choices (only while searching), the theme, the problems, the
// connections, the tags and the front ends' other groups, in that order.
ActionsList build_actions_list(const App& app);

// A front end's action as a palette entry: its group, glyph, title, detail and hint, with a
// colour dot when it names a connection of the merged list. Bit 0 of the flags asks for the
// monospace font.
vantry::PaletteItem action_palette_item(const App& app, const korv::Action& action);

}  // namespace korvel
