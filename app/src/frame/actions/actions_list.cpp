/*
 * Gathers the palette's entries from the app's state, and beside each built entry the request that
 * choosing it queues. The project's tags are left out of both lists: they are held as shared
 * storage with a position, and a source makes their entries on demand. App::refresh_actions stores
 * the three parts, action_tags_source offers the tags to the palette, and action_request turns a
 * chosen index back into a request. The position and the tag count must be the same on both ways,
 * or a choice would queue a neighbour's request.
 */
#include "frame/actions/actions_list.hpp"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "app.hpp"
#include "dialogs/discover_menu.hpp"
#include "frame/explorer/explorer_rows.hpp"
#include "frame/queries.hpp"
#include "fusion/tag_lookup.hpp"
#include "korv/protocol_name.hpp"
#include "korv/text/fold_case.hpp"
#include "korv/text/lower_case.hpp"
#include "project/field_rules.hpp"
#include "project/glyph_text.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/severity.hpp"

namespace korvel {
namespace {

// Pushes an entry and its request together, which keeps both vectors equally long and matched by
// index. Pushing to one of them alone would shift the request of every later entry.
struct Builder {
  ActionsList list;
  void add(vantry::PaletteItem item, AppAction request) {
    list.items.push_back(std::move(item));
    list.requests.push_back(std::move(request));
  }
};

}  // namespace

vantry::PaletteItem action_palette_item(const App& app, const korv::Action& action) {
  vantry::PaletteItem item = vantry::palette_item(action.group, action.glyph, action.title, action.detail, action.hint);
  if (action.connection) {
    // An action may name a connection that the registry does not list; the entry then simply gets
    // no colour dot.
    if (const korv::ConnectionEntry* entry = app.registry.entry(*action.connection))
      item.status = parse_hex_color(entry->color);
  }
  item.monospace = action.mono;
  return item;
}

ActionsList build_actions_list(const App& app) {
  Builder b;
  const std::string project_name = project_display_name(app.project);

  // The fixed entries.
  b.add(vantry::palette_item("Actions", glyph_text(vantry::icon_glyph("plus")), "New connection\xE2\x80\xA6", "",
                             "Ctrl N"),
        action::NewConnection{});
  b.add(vantry::palette_item("Actions", glyph_text(vantry::icon_glyph("tag")), "Open the project's tags", project_name),
        action::OpenTags{TagsViewMode::tags, std::nullopt});
  {
    // Found by the name its tab and explorer row show, too.
    const korv::TabRef decoder = korv::TabRef::make("decoder");
    vantry::PaletteItem item =
        vantry::palette_item("Actions", glyph_text(vantry::icon_glyph("binary")), "Decode a frame, chunk or packet", "");
    // The extra search text has to be set before the item is moved into the list on the next line.
    vantry::palette_also_found_by(item, tab_label(app, decoder).title);
    b.add(std::move(item), action::OpenTab{decoder});
  }
  b.add(vantry::palette_item("Actions", glyph_text(vantry::icon_glyph("tag")), "Add tag\xE2\x80\xA6", ""),
        action::AddTag{});
  b.add(vantry::palette_item("Actions", glyph_text(vantry::icon_glyph("git-merge")), "Add pair\xE2\x80\xA6", ""),
        action::AddPair{});
  b.add(vantry::palette_item("Actions", glyph_text(vantry::icon_glyph("folder-plus")), "New site\xE2\x80\xA6", ""),
        action::SitePrompt{});
  b.add(vantry::palette_item("Actions", glyph_text(vantry::icon_glyph("arrow-left-right")),
                             "Import and export connections\xE2\x80\xA6", ""),
        action::Transfer{0});

  // Recording, while a tab of a connection is active.
  if (auto active = active_connection(app)) {
    // The label follows the recording state, while the request is the same toggle in both cases.
    std::string label = app.recording ? std::string("Stop recording") : "Record " + active->name;
    b.add(vantry::palette_item("Actions", glyph_text(vantry::icon_glyph("circle-dot")), std::move(label), ""),
          action::ToggleRecording{});
  }

  // The front ends' actions of the group "Actions"; the others wait for the end.
  std::vector<std::pair<std::size_t, korv::Action>> collected;
  // Each front end is asked for its actions once, and its index is kept beside them because Pick
  // needs it. The collected list serves three passes: the group "Actions", the duplicate check of
  // the go-to actions, and the remaining groups at the end.
  for (std::size_t i = 0; i < app.registry.front_ends.size(); ++i)
    for (auto& a : app.registry.front_ends[i]->actions()) collected.emplace_back(i, std::move(a));
  for (const auto& [i, a] : collected) {
    if (a.group != "Actions") continue;
    b.add(action_palette_item(app, a), action::Pick{i, action_pick_target(a)});
  }

  // Go-to actions a front end does not already list under the same title.
  for (auto& [i, a] : goto_actions(app.registry)) {
    // A duplicate needs the same front end and the same title, so two front ends may each show an
    // entry of one title. The action's group is not compared: a title listed in another group also
    // keeps the go-to action out.
    const bool listed = std::any_of(collected.begin(), collected.end(), [&, i = i, &a = a](const auto& c) {
      return c.first == i && c.second.title == a.title;
    });
    if (listed) continue;
    // The go-to action's own group is replaced, so that the entry stays in the section being built
    // here.
    a.group = "Actions";
    b.add(action_palette_item(app, a), action::Pick{i, action_pick_target(a)});
  }

  // The project.
  b.add(vantry::palette_item("Actions", glyph_text(vantry::icon_glyph("folder-open")), "Open a project\xE2\x80\xA6", "",
                             "Ctrl O"),
        action::OpenProject{});
  b.add(vantry::palette_item("Actions", glyph_text(vantry::icon_glyph("save")), "Save the project", project_name,
                             "Ctrl S"),
        action::SaveProject{});

  // Notation choices, listed only while searching.
  for (std::size_t i = 0; i < app.registry.front_ends.size(); ++i) {
    const korv::FrontEnd& fe = *app.registry.front_ends[i];
    auto choice = fe.notation_choice();
    // A front end that offers no notation choice adds nothing; the others add one entry for each
    // option.
    if (!choice) continue;
    for (const auto& [id, label] : choice->options) {
      vantry::PaletteItem item = vantry::palette_item(
          "Actions", glyph_text(vantry::icon_glyph("hash")),
          fmt::format("{}: show {}", korv::protocol_name(fe.kind()), korv::text::lower_case(label)), "");
      item.search_only = true;
      b.add(std::move(item), action::SetNotation{i, id});
    }
  }

  // The theme.
  b.add(app.dark ? vantry::palette_item("Actions", glyph_text(vantry::icon_glyph("sun")), "Switch to light theme", "",
                                        "Ctrl Shift L")
                 : vantry::palette_item("Actions", glyph_text(vantry::icon_glyph("moon")), "Switch to dark theme", "",
                                        "Ctrl Shift L"),
        action::ToggleTheme{});

  // Problems.
  for (const auto& [i, p] : collect_problems(app)) {
    // The owner is asked for first; a problem whose connection has none shows the raw connection
    // id as its detail and gets no colour dot.
    const korv::ConnectionEntry* entry = app.registry.owner(p.connection) ? app.registry.entry(p.connection) : nullptr;
    // Title "Timeout" with detail "5 s" reads "Timeout: 5 s"; without a detail the title stands
    // alone, with no trailing colon.
    std::string label = p.detail.empty() ? p.title : fmt::format("{}: {}", p.title, p.detail);
    vantry::PaletteItem item = vantry::palette_item("Problems", glyph_text(vantry::severity_glyph(p.severity)),
                                                    std::move(label), entry ? entry->name : p.connection);
    if (entry) item.status = parse_hex_color(entry->color);
    b.add(std::move(item), action::Pick{i, problem_target(p)});
  }

  // Connections.
  for (const auto& c : app.registry.entries) {
    vantry::PaletteItem item =
        vantry::palette_item("Connections", glyph_text(vantry::icon_glyph("server")), c.name,
                             fmt::format("{} \xC2\xB7 {}", korv::protocol_name(c.kind),
                                         connection_site_text(app.project.project.sites, c.site)));
    item.badge = std::pair(parse_hex_color(c.color), c.initials);
    b.add(std::move(item), action::OpenConnection{c.id});
  }

  // Tags whose connection is listed, as they are now; a project none of whose connections is
  // listed (its tags' places tell without going over them) gives the palette none to go over.
  if (!app.project.project.tags.places() || fusion::listed_tag_count(app) > 0)
    b.list.tags.storage = app.project.project.tags.shared();
  // Taken after the connections and before the other groups, since the number of entries built so
  // far is where the tags are spliced in. With 40 entries built and 3 tags, the tags take 40 to
  // 42, and the entry built next at 40 is shown at 43.
  b.list.tags.at = b.list.items.size();

  // The front ends' other groups.
  for (const auto& [i, a] : collected) {
    if (a.group == "Actions") continue;
    b.add(action_palette_item(app, a), action::Pick{i, action_pick_target(a)});
  }
  // The list is a member of the builder, not a local variable of its own, so without the move it
  // would be copied.
  return std::move(b.list);
}

namespace {

// The tag's connection and front end, when both are still there.
std::optional<std::pair<const korv::ConnectionEntry*, const korv::FrontEnd*>> tag_owner(const App& app,
                                                                                     const fusion::ListedTag& listed) {
  // Both pointers lead into the registry and are meant for immediate use: they hold while the
  // entry and the front end stay there.
  const korv::ConnectionEntry* entry = app.registry.entry(listed.tag->connection);
  if (entry == nullptr || listed.front_end >= app.registry.front_ends.size()) return std::nullopt;
  return std::pair(entry, app.registry.front_ends[listed.front_end].get());
}

std::string tag_detail(const korv::ConnectionEntry& entry, const korv::FrontEnd& owner, const korv::Tag& tag) {
  return fmt::format("{} \xC2\xB7 {}", entry.name, owner.address_label(tag));
}

}  // namespace

// The result points into the held storage, so it must not outlive that storage. The count is 0
// without storage, which makes the first check cover the null pointer too.
std::optional<fusion::ListedTag> action_tag(const App& app, const ActionTags& tags, std::size_t i) {
  if (i >= tags.count()) return std::nullopt;
  const korv::Tag& tag = (*tags.storage)[i];
  const auto front_end = app.registry.owner_index(tag.connection);
  if (!front_end) return std::nullopt;
  return fusion::ListedTag{&tag, *front_end};
}

// Without an owner the entry still has its label, but an empty detail and no colour dot.
vantry::PaletteItem action_tag_item(const App& app, const fusion::ListedTag& listed) {
  const korv::Tag& tag = *listed.tag;
  const auto owner = tag_owner(app, listed);
  vantry::PaletteItem item = vantry::palette_item("Tags", glyph_text(vantry::icon_glyph("tag")), tag.label,
                                                  owner ? tag_detail(*owner->first, *owner->second, tag) : "");
  if (owner) item.status = parse_hex_color(owner->first->color);
  item.monospace = true;
  return item;
}

// Both callbacks keep references to the app and the tags, which must therefore outlive the source.
// Count and position, in contrast, are copied here, so a source made before the tags were replaced
// still has the old numbers.
vantry::PaletteSource action_tags_source(const App& app, const ActionTags& tags) {
  vantry::PaletteSource source;
  source.group = "Tags";
  source.count = tags.count();
  source.position = tags.at;
  source.search = [&app, &tags](std::size_t i, std::string& text) -> std::optional<std::size_t> {
    const auto listed = action_tag(app, tags, i);
    if (!listed) return std::nullopt;
    const auto owner = tag_owner(app, *listed);
    if (!owner) return std::nullopt;
    // As palette_item folds an entry's label and detail.
    text.clear();
    korv::append_fold_case(text, listed->tag->label);
    // Measured after folding, because folding can change a text's length in bytes. It tells the
    // caller where the label ends: for "Pump" it is 4, the blank stands at 4 and the detail starts
    // at 5.
    const std::size_t label_len = text.size();
    text += ' ';
    korv::append_fold_case(text, tag_detail(*owner->first, *owner->second, *listed->tag));
    return label_len;
  };
  source.item = [&app, &tags](std::size_t i) {
    const auto listed = action_tag(app, tags, i);
    // An entry has to be returned for whatever index is asked, so a tag without a listed
    // connection gives a blank one.
    return listed ? action_tag_item(app, *listed) : vantry::palette_item("Tags", glyph_text(vantry::icon_glyph("tag")), "", "");
  };
  return source;
}

// Undoes the splice. With the tags at 40, 3 tags and 50 requests, index 41 is tag 1, index 45 is
// request 42, and index 53 gives nothing.
std::optional<AppAction> action_request(const App& app, const std::vector<AppAction>& requests,
                                        const ActionTags& tags, std::size_t index) {
  const std::size_t at = std::min(tags.at, requests.size());
  // The first comparison must come first: the indices are unsigned, and the subtraction would wrap
  // for an entry before the tags.
  if (index >= at && index - at < tags.count()) {
    const auto listed = action_tag(app, tags, index - at);
    // A tag whose connection has left the registry since the list was built queues nothing.
    if (!listed) return std::nullopt;
    return action::OpenTags{TagsViewMode::tags, listed->tag->id};
  }
  const std::size_t built = index < at ? index : index - tags.count();
  if (built >= requests.size()) return std::nullopt;
  return requests[built];
}

// The three parts are replaced together, as the tags' position counts entries of exactly this
// list.
void App::refresh_actions() {
  ActionsList list = build_actions_list(*this);
  action_items = std::move(list.items);
  action_requests = std::move(list.requests);
  action_tags = std::move(list.tags);
}

}  // namespace korvel
