// The Explorer tab: its header with New site, Discover and New connection, the Discover menu,
// the search box, and the connection tree by site with the site and connection menus.
#include <algorithm>
#include <climits>

#include <fmt/format.h>

#include "app.hpp"
#include "dialogs/discover_menu.hpp"
#include "frame/explorer/explorer_parts.hpp"
#include "frame/explorer/explorer_rows.hpp"
#include "frame/explorer/explorer_tag_hits.hpp"
#include "frame/queries.hpp"
#include "frame/views.hpp"
#include "fusion/tag_lookup.hpp"
#include "korv/protocol_name.hpp"
#include "korv/text/unicode.hpp"
#include "project/glyph_text.hpp"
#include "vantry/frame_budget.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/memory.hpp"
#include "vantry/popups.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "vantry/tree_view.hpp"

namespace korvel {
namespace {

// Glyphs that rows point into, so they live as long as the program.
constexpr vantry::IconText glyph_tag = vantry::icon_glyph("tag");
constexpr vantry::IconText glyph_binary = vantry::icon_glyph("binary");
constexpr vantry::IconText glyph_folder_open = vantry::icon_glyph("folder-open");
constexpr vantry::IconText glyph_folder = vantry::icon_glyph("folder");
constexpr vantry::IconText glyph_search = vantry::icon_glyph("search");

// The listed tags the search goes over a step, within the kit's part of a frame for such work.
constexpr std::size_t tag_hits_step = 2048;

constexpr const char* not_connected_tooltip = "Not connected: double-click or \xE2\x8B\xAF \xE2\x86\x92 Connect";

// The site menu: a new connection in the site, its rename, and its deletion when it is empty.
// Answers whether a row was chosen.
bool site_menu(const App& app, const std::string& site, const std::string& name, std::vector<AppAction>& requests) {
  // The body may only append to `requests`; the growth of the list is how the end of the function
  // knows that a row was chosen.
  const std::size_t before = requests.size();
  vantry::kit_menu_heading(name);
  if (vantry::kit_menu_item(vantry::icon_glyph("plus").view(), "New connection here\xE2\x80\xA6", std::nullopt, false,
                            true, vantry::MenuItemKind::command)
          .clicked)
    requests.push_back(action::NewConnectionInSite{site});
  if (vantry::kit_menu_item(vantry::icon_glyph("pencil").view(), "Rename site\xE2\x80\xA6", std::nullopt, false, true,
                            vantry::MenuItemKind::command)
          .clicked)
    requests.push_back(action::SitePrompt{site});
  const auto& sites = app.project.project.sites;
  // This looks at all the registry's entries and not at the group on screen, so connections hidden
  // by a search still keep their site from being deleted.
  const bool empty = std::none_of(app.registry.entries.begin(), app.registry.entries.end(),
                                  [&](const korv::ConnectionEntry& e) { return e.site == site; });
  // A branch can also come from a connection naming an id that no project site has; there is then
  // no site in the project to delete.
  const bool listed = std::any_of(sites.begin(), sites.end(), [&](const korv::Site& s) { return s.id == site; });
  const bool deletable = empty && listed;
  vantry::Response del = vantry::kit_menu_item(vantry::icon_glyph("trash-2").view(), "Delete site", std::nullopt,
                                               deletable, deletable, vantry::MenuItemKind::command);
  if (deletable) {
    // The click counts only while deletion is allowed. Otherwise the disabled row explains itself
    // on hover.
    if (del.clicked) requests.push_back(action::DeleteSite{site});
  } else {
    vantry::kit_hover_tooltip(del, "Only an empty site can be deleted: move or delete its connections first");
  }
  return requests.size() != before;
}

// A popup of a tree row, opened by the row's menu button or by a secondary click on the row.
// The body answers whether a row was chosen, which closes the popup.
template <typename Body>
void row_menus(const vantry::TreeRowResponse& row, Body&& body) {
  if (row.more) {
    if (popup_menu_begin(*row.more, "more")) popup_menu_end(body());
  }
  // A copy of the row's response with the secondary click put in place of the primary one, so that
  // it can serve as a menu opener. The original stays as it was for the caller, and the separate
  // names "more" and "context" keep the two popups apart.
  vantry::Response context = row.row;
  context.clicked = row.row.secondary_clicked;
  if (popup_menu_begin(context, "context")) popup_menu_end(body());
}

// What one frame's tree is drawn from, filled by `explorer_tab` beforehand. `tag_hits` views the
// App's kept rows and `groups` points at registry entries, so neither may be changed until the
// tree is drawn.
struct TreeInputs {
  std::string query;
  std::string trimmed;  // the search text trimmed, its case kept
  std::optional<korv::TabRef> active_tab;
  std::string tag_count;
  std::span<const ExplorerTagRow> tag_hits;
  bool tags_walking = false;  // the hits of an earlier state stand while the tags are gone over
  std::vector<SiteGroup> groups;
};

// Draws one connection with its menus and, when it is open, its children. Clicks become requests,
// so `entry` stays valid through the whole call.
void connection_row(App& app, const korv::ConnectionEntry& entry, const TreeInputs& in,
                    std::vector<AppAction>& requests) {
  auto index = app.registry.owner_index(entry.id);
  // Returns before any id is pushed, so the push and pop below stay balanced.
  if (!index || *index >= app.registry.front_ends.size()) return;
  korv::FrontEnd& fe = *app.registry.front_ends[*index];
  const bool children = korv::is_connected(entry.status) || fe.shows_children_offline(entry.id);
  const bool children_match = children && connection_children_match(app, entry, in.query);
  const std::string key = "c:" + entry.id;
  // A match among the children opens the node without touching `app.expanded`, so the user's own
  // state is back once the search is cleared. A node without children stays closed even if its key
  // is in the set.
  const bool open = children && (children_match || app.expanded.contains(key));

  // `chips` views texts in `notes`, and `row.trail` views `chips`. Both locals must outlive the
  // drawing of the row and the reading of the link action further down.
  const std::vector<korv::RowNote> notes = fe.row_notes(entry);
  const NoteChips chips = note_chips(notes, vantry::kit_theme());

  vantry::TreeRow row;
  row.icon_kind = vantry::TreeIcon::badge;
  row.icon_colour = parse_hex_color(entry.color);
  row.icon = entry.initials;
  row.label = entry.name;
  row.secondary = korv::protocol_short_name(entry.kind);
  row.medium = true;
  row.filter = in.query;
  row.depth = 1;
  row.trail = chips.trail;
  row.link = chips.link_label;
  row.more = true;
  row.expander = children ? (open ? vantry::Expander::expanded : vantry::Expander::collapsed) : vantry::Expander::leaf;

  // All rows use the same inner names, such as "connection", so the entry's id is what keeps their
  // widgets, popups and children apart.
  ImGui::PushID(entry.id.c_str());
  const ImGuiID id = ImGui::GetID("connection");
  vantry::TreeRowResponse r = vantry::tree_show(id, row);
  // The second press of a double-click opens the connection; the release that ends it is
  // not a click of its own.
  const ImGuiID swallow = ImHashStr("double-click", 0, id);
  if (r.row.double_clicked) {
    requests.push_back(action::OpenConnection{entry.id});
    vantry::kit_memory_set<bool>(swallow, true);
  } else if (r.row.clicked) {
    if (vantry::kit_memory_get<bool>(swallow).value_or(false)) {
      // The flag is used up by the one click it was set for, so the next click on the row works as
      // usual.
      vantry::kit_memory_remove(swallow);
    } else if (children && children_match) {
      // Open by the search; a click changes nothing.
    } else if (children) {
      // The key is the one that `open` is read from above, "c:" and the connection's id.
      requests.push_back(action::ToggleNode{key});
    } else {
      // With no children to fold out, a single click says how to connect instead.
      requests.push_back(action::ShowToast{entry.name + " is not connected",
                                           "Double-click it, or \xE2\x8B\xAF \xE2\x86\x92 Connect",
                                           glyph_text(vantry::icon_glyph("unplug")), korv::ToastKind::neutral});
    }
  }
  if (!children) vantry::kit_hover_tooltip(r.row, not_connected_tooltip);
  // The action text is copied into the request because the view points into `notes`, which ends
  // with this call, while the request is handed over later. The index tells which front end the
  // action belongs to.
  if (r.link && r.link->clicked && chips.link_action)
    requests.push_back(action::RunProtocolAction{*index, std::string(*chips.link_action)});
  row_menus(r, [&] {
    // The front end's entries queue on the shell's list, the move entries on the App's.
    const std::size_t actions = app.actions.size(), asked = app.requests.size();
    connection_popup_menu(app, entry.id, entry.name);
    return app.actions.size() != actions || app.requests.size() != asked;
  });
  if (open) {
    korv::ShellCtx ctx = app.shell_ctx();
    // Read after the row is drawn, so the children's area begins right below it and takes the room
    // that is left.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const korv::DrawArea area{at.x, at.y, avail.x, avail.y};
    // A node the user opened by hand during a search, whose children do not match, shows them all;
    // filtering would leave it empty.
    if (children_match) fe.explorer_children_filtered(area, entry, in.query, ctx);
    else fe.explorer_children(area, entry, ctx);
  }
  ImGui::PopID();
}

// Draws from top to bottom the fixed rows, the tag hits, the site branches and the palette row.
// The fixed rows appear only without a query, the hits and the palette row only with one.
void connection_tree(App& app, const TreeInputs& in, std::vector<AppAction>& requests) {
  const vantry::Palette pal = vantry::kit_theme();
  if (in.query.empty()) {
    // A fixed row that opens one of the App's own views.
    auto view_row = [&](const char* id, const char* view, std::string_view icon, std::string_view label,
                        vantry::TreeTrailItem trail) {
      vantry::TreeRow row;
      row.icon = icon;
      row.label = label;
      // The span covers the lambda's own by-value parameter, which lives until the row has been
      // drawn.
      row.trail = std::span(&trail, 1);
      row.selected = is_app_view(in.active_tab, view);
      if (vantry::tree_show(ImGui::GetID(id), row).row.clicked)
        requests.push_back(action::OpenTab{korv::TabRef::make(view)});
    };
    const vantry::Color faint = pal[vantry::Role::text_faint];
    view_row("tags-row", "tags", glyph_tag.view(), "Tags", {vantry::TrailKind::mono_text, faint, in.tag_count, {}});
    view_row("decoder-row", "decoder", glyph_binary.view(), "Decoder", {vantry::TrailKind::faint_text, faint, "paste hex", {}});
  }

  // An empty query clears the kept hits, so this section needs no test of the query.
  if (!in.tag_hits.empty()) {
    // The trail item views this text, so it needs a named string that outlives the drawing of the
    // header.
    const std::string n = std::to_string(in.tag_hits.size());
    const vantry::TreeTrailItem count{vantry::TrailKind::faint_text, pal[vantry::Role::text_faint], n, {}};
    vantry::TreeRow header;
    header.icon = glyph_tag.view();
    header.label = "Tags";
    header.trail = std::span(&count, 1);
    // The header looks expanded but its response is ignored, so the hits cannot be folded away.
    header.expander = vantry::Expander::expanded;
    (void)vantry::tree_show(ImGui::GetID("hits-header"), header);
    // Only the rows in view are laid out; the others keep their room.
    ImGuiListClipper clipper;
    // The clipper counts in `int`, hence the cap. It works out the skipped room from the given
    // height, so every hit row has to be exactly that tall or the scroll position would drift.
    clipper.Begin(static_cast<int>(std::min<std::size_t>(in.tag_hits.size(), INT_MAX)), vantry::kTreeRowHeight);
    while (clipper.Step()) {
      for (auto k = static_cast<std::size_t>(clipper.DisplayStart); k < static_cast<std::size_t>(clipper.DisplayEnd); ++k) {
        const ExplorerTagRow& hit = in.tag_hits[k];
        const vantry::TreeTrailItem detail{vantry::TrailKind::faint_text, pal[vantry::Role::text_faint], hit.detail, {}};
        vantry::TreeRow row;
        row.icon = glyph_tag.view();
        row.label = hit.label;
        row.mono = true;
        row.depth = 1;
        row.filter = in.query;
        row.trail = std::span(&detail, 1);
        row.label_first = true;
        // The id comes from the hit's position, so tags with equal labels do not share one.
        if (vantry::tree_show(vantry::kit_id("tag-hit", static_cast<int>(k)), row).row.clicked)
          requests.push_back(action::OpenTags{TagsViewMode::tags, hit.id});
      }
    }
  }

  for (const SiteGroup& group : in.groups) {
    // Sites and connections share `app.expanded`. The prefixes keep a site "a" ("s:a") apart from
    // a connection "a" ("c:a"), and the empty site id still gives the usable key "s:".
    const std::string key = "s:" + group.site;
    // A search opens every branch so that the matches can be seen; the stored state is not
    // changed.
    const bool open = !in.query.empty() || app.expanded.contains(key);
    // Counts the connections the query kept, so the number shrinks during a search.
    const std::string n = std::to_string(group.connections.size());
    const vantry::TreeTrailItem count{vantry::TrailKind::faint_text, pal[vantry::Role::text_faint], n, {}};
    vantry::TreeRow row;
    row.icon = open ? glyph_folder_open.view() : glyph_folder.view();
    row.label = group.name;
    row.filter = in.query;
    row.trail = std::span(&count, 1);
    row.more = true;
    row.expander = open ? vantry::Expander::expanded : vantry::Expander::collapsed;
    ImGui::PushID(key.c_str());
    vantry::TreeRowResponse r = vantry::tree_show(ImGui::GetID("site"), row);
    // During a search a toggle would change nothing on screen but would alter the stored state
    // unseen, so the click is ignored.
    if (r.row.clicked && in.query.empty()) requests.push_back(action::ToggleNode{key});
    row_menus(r, [&] { return site_menu(app, group.site, group.name, requests); });
    // Popped before the connections are drawn, so their ids do not depend on the site and stay the
    // same when a connection moves to another one.
    ImGui::PopID();
    if (!open) continue;
    for (const korv::ConnectionEntry* c : group.connections) connection_row(app, *c, in, requests);
  }

  if (!in.query.empty()) {
    // While tags are still being gone over a hit may yet turn up, so the message waits for the
    // walk to end.
    if (in.tag_hits.empty() && in.groups.empty() && !in.tags_walking)
      vantry::kit_caption_line(fmt::format("Nothing matches \xE2\x80\x9C{}\xE2\x80\x9D.", in.trimmed));
    const vantry::TreeTrailItem keys{vantry::TrailKind::mono_text, pal[vantry::Role::text_faint], "Ctrl K", {}};
    vantry::TreeRow row;
    row.icon = glyph_search.view();
    row.label = "Search registers, nodes and topics in the palette";
    row.trail = std::span(&keys, 1);
    // The palette gets the text as typed, trimmed but not case-folded.
    if (vantry::tree_show(ImGui::GetID("palette-row"), row).row.clicked)
      requests.push_back(action::OpenPalette{in.trimmed});
  }
}

}  // namespace

// Draws the header, then the search box, then the tree. Requests raised on the way are collected
// and handed over at the very end, so the lists that the rows point into are not altered by them
// halfway through.
void explorer_tab(App& app, float width) {
  std::vector<AppAction> requests;
  HeaderStrip strip = tab_header_begin("Explorer", width);
  // From the right end: New connection, Discover, New site; drawn from the left.
  const float new_connection = strip.take(), discover_slot = strip.take(), new_site = strip.take();
  // A prompt without a site id is for a new site; the site menu passes an id to rename one.
  if (header_button(strip, new_site, vantry::icon_glyph("folder-plus").view(), "New site").clicked)
    requests.push_back(action::SitePrompt{});
  vantry::Response discover = header_button(strip, discover_slot, vantry::icon_glyph("radar").view(),
                                            "Discover: serial ports, OPC UA servers, MQTT brokers");
  if (header_button(strip, new_connection, vantry::icon_glyph("plus").view(), "New connection (Ctrl N)").clicked)
    requests.push_back(action::NewConnection{});
  if (popup_menu_begin(discover, "discover")) {
    vantry::kit_menu_heading("Discover");
    const std::vector<DiscoverRow> rows = discover_rows(app.registry.front_ends);
    bool chosen = false;
    // With no rows the menu shows one disabled line, and `chosen` stays false because there is
    // nothing to pick.
    if (rows.empty()) {
      (void)vantry::kit_menu_item(std::nullopt, "Nothing to discover in this build", std::nullopt, false, false,
                                  vantry::MenuItemKind::command);
    } else if (auto picked = discover_menu_items(rows)) {
      // Straight to the App's queue, ahead of the tab's own requests.
      app.queue(action::Pick{rows[*picked].front_end, rows[*picked].target});
      chosen = true;
    }
    popup_menu_end(chosen);
  }
  tab_header_end();

  ImGui::PushID("explorer-search");
  vantry::kit_search_box(app.explorer_search, "Search devices, nodes, topics, tags");
  ImGui::PopID();

  TreeInputs in;
  // Taken after the search box has run, so a key typed in this frame already counts. The folded
  // form is for matching, the trimmed one below for showing and for the palette.
  in.query = explorer_query(app.explorer_search);
  in.trimmed = std::string(korv::text::trim_white_space(app.explorer_search));
  // An index past the open tabs leaves `active_tab` empty, and no fixed row is drawn as selected.
  if (app.active_tab && *app.active_tab < app.tabs.size()) in.active_tab = app.tabs[*app.active_tab].tab;
  in.tag_count = std::to_string(fusion::listed_tag_count(app));
  {
    // A part of the frame at most; a walk left over goes on in the next frames.
    const bool current = vantry::kit_steps_within_frame(
        [&] { return explorer_tag_hits_step(app.explorer_tag_hits, app, in.query, tag_hits_step); });
    // Without a repaint request an unfinished walk would wait for the next input. With 2048 tags a
    // step, 10,000 listed tags take five steps, spread over as many frames as the time allows.
    if (!current) app.request_repaint();
    in.tags_walking = !current;
    // Taken only after the steps, since a finished walk replaces `rows` and a span made earlier
    // would dangle.
    in.tag_hits = app.explorer_tag_hits.rows;
  }
  // `groups` only views these keys, so they need a named vector that lives through the loop below.
  const std::vector<std::string> keys = explorer_site_keys(app.project.project.sites, app.registry.entries);
  ExplorerTreeRows groups{&app, keys, in.query, app.registry.entries};
  while (auto group = explorer_tree_rows(groups)) in.groups.push_back(std::move(*group));

  tab_body_begin("explorer-tree");
  ImGui::Dummy(ImVec2(1, 2));
  connection_tree(app, in, requests);
  ImGui::Dummy(ImVec2(1, 12));
  tab_body_end();
  // Comes last because carrying out requests may change the sites, entries and tabs used above.
  hand_requests(app, requests);
}

}  // namespace korvel
