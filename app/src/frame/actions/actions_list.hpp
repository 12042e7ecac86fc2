#pragma once
// The actions list: every command and item the search palette offers, each paired with what
// choosing it queues. Built from the App's state when the palette opens.
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "korv/records.hpp"
#include "actions/app_action.hpp"
#include "fusion/tag_lookup.hpp"
#include "vantry/models.hpp"

namespace korvel {

class App;

// The project's tags as they were when the list was built: those whose connection is listed are
// the palette's "Tags" entries, offered to it as a source (made into entries only for the rows
// shown), standing before the built entry at `at`. The stored list is held, so the tags stay as
// they were; whether a tag's connection is listed is asked as the palette goes over it.
struct ActionTags {
  std::shared_ptr<const std::vector<korv::Tag>> storage;
  std::size_t at = 0;
  std::size_t count() const { return storage ? storage->size() : 0; }
};
// The tag at `i` with its connection and that connection's front end, when the registry lists
// the connection; none past the end.
std::optional<fusion::ListedTag> action_tag(const App& app, const ActionTags& tags, std::size_t i);

struct ActionsList {
  std::vector<vantry::PaletteItem> items;
  std::vector<AppAction> requests;  // one per item, at the same index
  ActionTags tags;
};

// The fixed entries, the recording entry, the front ends' "Actions", their go-to actions, the
// project entries, the notation choices (only while searching), the theme, the problems, the
// connections, the tags (`tags`) and the front ends' other groups, in that order.
ActionsList build_actions_list(const App& app);

// The tags as the palette's source: a tag's entry has its label, "{connection} · {address}" in
// monospace with the connection's colour dot, and is searched by the same texts; a tag whose
// connection is gone by then matches nothing.
vantry::PaletteSource action_tags_source(const App& app, const ActionTags& tags);
vantry::PaletteItem action_tag_item(const App& app, const fusion::ListedTag& listed);
// What the palette's entry `index` (counted as with the tags' source) queues; none past the end.
std::optional<AppAction> action_request(const App& app, const std::vector<AppAction>& requests,
                                        const ActionTags& tags, std::size_t index);

// A front end's action as a palette entry: its group, glyph, title, detail and hint, with a
// colour dot when it names a connection of the merged list. Bit 0 of the flags asks for the
// monospace font.
vantry::PaletteItem action_palette_item(const App& app, const korv::Action& action);

}  // namespace korvel
