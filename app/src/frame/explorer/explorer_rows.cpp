/*
 * Turns the App's state into plain row data for the explorer and draws nothing. The branch,
 * connection and tag walks are resumable: each call moves the caller's `next` past what it has
 * examined and answers one row, or a null result once the list is used up. The branch walk starts
 * a new connection walk for each key and first settles whether the site's own name matches, since
 * that decides which connections stay. Site groups and note chips point into the caller's data, so
 * that data must stay in place while they are used.
 */
#include "frame/explorer/explorer_rows.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app.hpp"
#include "app/crash.hpp"
#include "korv/protocol_name.hpp"
#include "korv/text/fold_case.hpp"
#include "korv/text/unicode.hpp"
#include "project/field_rules.hpp"

namespace korvel {

std::string explorer_query(std::string_view search_text) {
  return korv::fold_case(korv::text::trim_white_space(search_text));
}

bool explorer_text_matches(std::string_view text, std::string_view query) {
  return korv::folded_contains(text, query);
}

std::vector<std::string> explorer_site_keys(const std::vector<korv::Site>& sites,
                                            std::span<const korv::ConnectionEntry> connections) {
  std::vector<std::string> keys;
  // The search over the keys so far keeps first-seen order without a second container. Sites "b",
  // "a" and connections in "a", "", "c" give "b", "a", "", "c".
  auto add = [&](const std::string& key) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
  };
  for (const auto& s : sites) add(s.id);
  for (const auto& c : connections) add(c.site);
  return keys;
}

bool connection_children_match(const App& app, const korv::ConnectionEntry& entry, std::string_view query) {
  // Unlike `explorer_text_matches`, an empty query matches nothing here. The tree opens a
  // connection whose children match, so a true answer would force every such node open when nobody
  // is searching.
  if (query.empty()) return false;
  korv::FrontEnd* fe = app.registry.owner(entry.id);
  if (fe == nullptr) return false;
  // The front end is asked only when the tree could show the children, the same condition
  // `connection_row` uses to give a row its expander.
  if (korv::is_connected(entry.status) || fe->shows_children_offline(entry.id)) return fe->children_match(entry, query);
  return false;
}

const korv::ConnectionEntry* explorer_connection_rows_next(ExplorerConnectionRows& it) {
  while (it.next < it.connections.size()) {
    // `next` moves on before the tests, so neither a skipped nor a returned entry is seen again.
    // The returned pointer is into `connections`.
    const korv::ConnectionEntry& c = it.connections[it.next++];
    if (c.site != it.key) continue;
    // A match on the site's name keeps all of its connections, whatever their own texts say.
    if (it.query.empty() || it.site_matches) return &c;
    if (explorer_text_matches(c.name, it.query)) return &c;
    if (explorer_text_matches(korv::protocol_name(c.kind), it.query)) return &c;
    // The children come last because this test goes through the front end, while the ones above
    // compare texts at hand. Without an App the children are not considered.
    if (it.app != nullptr && connection_children_match(*it.app, c, it.query)) return &c;
  }
  return nullptr;
}

std::optional<SiteGroup> explorer_tree_rows(ExplorerTreeRows& it) {
  const std::vector<korv::Site>& sites = it.app->project.project.sites;
  while (it.next < it.keys.size()) {
    const std::string& key = it.keys[it.next++];
    const bool project_site =
        std::any_of(sites.begin(), sites.end(), [&](const korv::Site& s) { return s.id == key; });
    SiteGroup group{key, site_display_name(sites, key), {}};
    const bool site_matches = !it.query.empty() && explorer_text_matches(group.name, it.query);
    // A new walk for each key starts at the first connection again, as connections of different
    // sites may be mixed in the list.
    ExplorerConnectionRows rows{it.app, key, it.query, site_matches, it.connections};
    while (const korv::ConnectionEntry* c = explorer_connection_rows_next(rows)) group.connections.push_back(c);
    // During a search a site without kept connections is left out even if its own name matches.
    // Without a query, a project site with no connections still gets its branch.
    if (!group.connections.empty() || (it.query.empty() && project_site)) return group;
  }
  return std::nullopt;
}

std::optional<ExplorerTagRow> explorer_tag_rows(ExplorerTagRows& it) {
  while (it.next < it.tags.size()) {
    const fusion::ListedTag& listed = it.tags[it.next++];
    // The index is checked here because the next lines use it to reach the front end.
    if (listed.tag == nullptr || listed.front_end >= it.app->registry.front_ends.size()) continue;
    const korv::Tag& tag = *listed.tag;
    const std::string address = it.app->registry.front_ends[listed.front_end]->address_label(tag);
    const bool passes = it.query.empty() || explorer_text_matches(tag.label, it.query) ||
                        explorer_text_matches(tag.id, it.query) || explorer_text_matches(address, it.query);
    if (!passes) continue;
    // The connection is looked up only for tags that passed the query. A tag whose connection the
    // registry does not know gives no row, and the walk goes on.
    const korv::ConnectionEntry* entry = it.app->registry.entry(tag.connection);
    if (entry == nullptr) continue;
    ExplorerTagRow row{tag.id, tag.label, entry->name};
    if (!address.empty()) row.detail += " \xC2\xB7 " + address;
    return row;
  }
  return std::nullopt;
}

std::vector<ProblemEntry> collect_problems(const App& app) {
  std::vector<ProblemEntry> out;
  // The index is stored with each problem because the sort below loses the link between position
  // and front end.
  for (std::size_t i = 0; i < app.registry.front_ends.size(); ++i)
    for (auto& p : app.registry.front_ends[i]->problems()) out.push_back({i, std::move(p)});
  for (const auto& p : app.shell_problems) out.push_back({app.registry.front_ends.size(), p});
  std::stable_sort(out.begin(), out.end(),
                   [](const ProblemEntry& a, const ProblemEntry& b) { return korv::graver(a.problem.severity, b.problem.severity); });
  return out;
}

PickTarget problem_target(const korv::Problem& problem) {
  if (problem.tab) return pick::Tab{*problem.tab};
  if (problem.action) return pick::RunAction{problem.action->action};
  // A problem without a view, or with a view name that `side_view_named` does not resolve, falls
  // through to the default below.
  if (auto view = problem.view ? side_view_named(problem.view->name) : std::nullopt) return pick::SideView{*view};
  return pick::SideView{5};
}

PickTarget recording_target(const korv::RecordingEntry& recording) {
  // An extra value that is present but empty counts as absent, so a recording with id "7" then
  // gives "recording:7".
  if (recording.extra && !recording.extra->empty()) return pick::RunAction{*recording.extra};
  return pick::RunAction{"recording:" + recording.id};
}

PickTarget project_item_target(const korv::ProjectItem& item) {
  korv::TabRef tab;
  // The choice rests on the exact label "Watch list"; any other label opens the map view.
  tab.view = item.kind_label == "Watch list" ? "watch" : "map";
  tab.item = item.file_name;
  tab.kind = item.kind;
  return pick::Tab{std::move(tab)};
}

std::vector<ProjectItemGroup> group_project_items(const App& app) {
  std::vector<ProjectItemGroup> groups;
  for (std::size_t i = 0; i < app.registry.front_ends.size(); ++i) {
    for (auto& item : app.registry.front_ends[i]->project_items()) {
      auto g = std::find_if(groups.begin(), groups.end(),
                            [&](const ProjectItemGroup& x) { return x.title == item.kind_label; });
      if (g == groups.end()) {
        // The label is copied before the item is moved into the group below. `push_back` may
        // reallocate and invalidate `g`, so it is taken again from the end.
        groups.push_back({item.kind_label, {}});
        g = groups.end() - 1;
      }
      g->items.emplace_back(i, std::move(item));
    }
  }
  return groups;
}

std::string project_group_heading(std::string_view title) { return std::string(title) + "s"; }

NoteChips note_chips(const std::vector<korv::RowNote>& notes, vantry::Palette pal) {
  NoteChips out;
  const vantry::Color purple = vantry::rgb(0x7B61D1);
  for (const auto& n : notes) {
    if (n.action) {
      // The first note with an action supplies the link. Later ones are dropped and do not become
      // chips either, because the `continue` below covers both cases.
      if (!out.link_action) {
        out.link_action = *n.action;
        if (n.action_label) out.link_label = *n.action_label;
        else if (n.badge) out.link_label = *n.badge;
        else out.link_label = n.text;
      }
      continue;
    }
    using T = vantry::TrailKind;
    vantry::TreeTrailItem item;
    // A badge changes the chip only for the neutral, warning and danger tones; the others ignore
    // it.
    const bool labelled = n.badge.has_value();
    switch (n.tone) {
      case korv::Tone::neutral:
        // A labelled neutral note shows its badge text alone, without the icon.
        if (labelled) item = {T::faint_text, pal[vantry::Role::text_faint], *n.badge, {}};
        else item = {T::glyph, pal[vantry::Role::text_faint], n.icon, {}};
        break;
      case korv::Tone::good: item = {T::glyph, pal[vantry::Role::success], n.icon, {}}; break;
      case korv::Tone::warning:
        if (labelled) item = {T::warning_glyph_label, pal[vantry::Role::warning], n.icon, *n.badge};
        else item = {T::glyph, pal[vantry::Role::warning], n.icon, {}};
        break;
      case korv::Tone::danger:
        if (labelled) item = {T::danger_glyph_label, pal[vantry::Role::danger], n.icon, *n.badge};
        else item = {T::glyph, pal[vantry::Role::danger], n.icon, {}};
        break;
      case korv::Tone::good_second: item = {T::status_dot, pal[vantry::Role::success], {}, {}}; break;
      case korv::Tone::highlighted: item = {T::status_dot, purple, {}, {}}; break;
      // This `continue` acts on the loop, so a tone not listed above adds no chip.
      default: continue;
    }
    out.trail.push_back(item);
  }
  return out;
}

std::string project_folder_line(const ProjectDoc& doc, const std::optional<std::filesystem::path>& home) {
  // A bare file name has an empty parent path, so it goes on to the tests below.
  if (doc.path && doc.path->has_parent_path() && !doc.path->parent_path().empty())
    return tilde_path(doc.path->parent_path(), home);
  // The demo is offered under its file name "plant-floor.korv.yaml" until it is saved.
  if (project_display_name(doc).starts_with("plant-floor")) return "bundled demo project";
  return "not saved yet";
}

std::string recording_elapsed_text(std::int64_t now_ms, std::int64_t started_ms) {
  const std::int64_t elapsed = std::max<std::int64_t>(0, now_ms - started_ms);
  // Minutes are not wrapped into hours: 3,725,000 ms gives 62 minutes and 3725 % 60 = 5 seconds,
  // shown as "62:05".
  return fmt::format("REC {:02}:{:02} \xC2\xB7 stop to save", elapsed / 60000, (elapsed / 1000) % 60);
}

std::string explorer_tag_count(const App& app) {
  return std::to_string(fusion::listed_tag_count(app));
}

}  // namespace korvel
