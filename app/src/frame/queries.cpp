/*
 * Answers the frame's questions by reading the App and its Registry, changing neither. For the
 * active connection, the tab index is checked against the open tabs, the tab's connection id is
 * looked up in the registry, and a missing step gives an empty or default result instead of an
 * error. Tab labels ask the owning front end first and fall back to fixed glyphs and the view's
 * own name. The interned texts are the one state kept between calls, and a mutex guards them.
 */
#include "frame/queries.hpp"

#include <algorithm>
#include <functional>
#include <mutex>
#include <unordered_set>

#include "app.hpp"
#include "korv/text/hex_colour.hpp"
#include "project/field_rules.hpp"
#include "registry/keyed_hash.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/theme.hpp"

namespace korvel {

vantry::Color parse_hex_color(std::string_view text) {
  const auto c = korv::text::read_hex_colour(text, korv::text::HexColourForm::hashes_then_number);
  return c ? vantry::Color{c->r, c->g, c->b, c->a} : unknown_connection_colour;
}

// Returns a copy, so the result does not follow later registry changes. A tab index past the end,
// a tab without a connection and an id the registry lacks all give nullopt.
std::optional<korv::ConnectionEntry> active_connection(const App& app) {
  if (!app.active_tab || *app.active_tab >= app.tabs.size()) return std::nullopt;
  const korv::TabRef& tab = app.tabs[*app.active_tab].tab;
  if (!tab.connection) return std::nullopt;
  if (!app.registry.index.contains(*tab.connection)) return std::nullopt;
  if (const korv::ConnectionEntry* entry = app.registry.entry(*tab.connection)) return *entry;
  return std::nullopt;
}

std::string active_connection_name(const App& app) {
  auto entry = active_connection(app);
  return entry ? entry->name : std::string("Workspace");
}

std::size_t count_open_problems(const Registry& registry) {
  std::size_t n = 0;
  for (const auto& fe : registry.front_ends)
    for (const auto& p : fe->problems())
      if (p.severity != korv::Severity::info) ++n;
  return n;
}

std::size_t count_open_problems(const App& app) {
  return count_open_problems(app.registry) +
         static_cast<std::size_t>(std::count_if(app.shell_problems.begin(), app.shell_problems.end(),
                                                [](const korv::Problem& p) { return p.severity != korv::Severity::info; }));
}

// A connection id decides alone: the tab's kind is not consulted even when the registry returns no
// owner for that id.
korv::FrontEnd* tab_owner(const Registry& registry, const korv::TabRef& tab) {
  if (tab.connection) return registry.owner(*tab.connection);
  if (tab.kind != korv::no_kind) return registry.by_kind(tab.kind);
  return nullptr;
}

TabLabel tab_label(const App& app, const korv::TabRef& tab) {
  if (korv::FrontEnd* fe = tab_owner(app.registry, tab)) {
    if (auto title = fe->tab_title(tab)) return {title->glyph, title->title};
    return {std::string(vantry::icon_glyph("circle").view()), tab.view};
  }
  if (tab.view == "tags") return {std::string(vantry::icon_glyph("tag").view()), project_display_name(app.project)};
  if (tab.view == "decoder") return {std::string(vantry::icon_glyph("binary").view()), "Decoder"};
  return {std::string(vantry::icon_glyph("circle").view()), tab.view};
}

std::string connection_site_text(const std::vector<korv::Site>& sites, std::string_view site) {
  for (const auto& s : sites)
    if (s.id == site) return s.name;
  return std::string(site);
}

std::string_view intern_text(std::string_view text) {
  static std::mutex mutex;
  // Never deleted, so the views stay valid while statics are destroyed at exit. The set's elements
  // do not move on a rehash, which keeps earlier views valid as texts are added.
  static auto* texts = new std::unordered_set<std::string, KeyedHash, std::equal_to<>>();
  std::lock_guard lock(mutex);
  auto it = texts->find(text);
  if (it == texts->end()) it = texts->emplace(text).first;
  return *it;
}

std::vector<std::pair<std::size_t, korv::Action>> goto_actions(const Registry& registry) {
  std::vector<std::pair<std::size_t, korv::Action>> out;
  // With three front ends of which the second has no goto entry, the result carries the indices 0
  // and 2, so an entry's position in the list is not its front end's index.
  for (std::size_t i = 0; i < registry.front_ends.size(); ++i)
    if (auto a = registry.front_ends[i]->goto_action()) out.emplace_back(i, std::move(*a));
  return out;
}

}  // namespace korvel
