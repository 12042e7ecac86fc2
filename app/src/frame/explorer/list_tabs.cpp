// The Project, Certificates, Recordings and Problems tabs: their headers, the lines under
// them and their bodies.
#include <algorithm>

#include "app.hpp"
#include "app/crash.hpp"
#include "frame/explorer/explorer_item_row.hpp"
#include "frame/explorer/explorer_parts.hpp"
#include "frame/explorer/explorer_rows.hpp"
#include "frame/queries.hpp"
#include "korv/config_dir.hpp"
#include "project/field_rules.hpp"
#include "project/glyph_text.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/rows.hpp"
#include "vantry/severity.hpp"
#include "vantry/text.hpp"
#include "vantry/tree_view.hpp"

namespace korvel {
namespace {

// Glyphs that rows point into, so they live as long as the program.
constexpr vantry::IconText glyph_tag = vantry::icon_glyph("tag");
constexpr vantry::IconText glyph_file_braces = vantry::icon_glyph("file-braces");

// The colour of a known connection, or nothing.
std::optional<vantry::Color> connection_colour(const App& app, std::string_view id) {
  // An id without an owner, or an owned id without an entry, has no colour. The recording and
  // problem rows then leave their dot unset, while the project rows fall back to
  // unknown_connection_colour.
  if (!app.registry.owner(id)) return std::nullopt;
  if (const korv::ConnectionEntry* e = app.registry.entry(id)) return parse_hex_color(e->color);
  return std::nullopt;
}

// An unknown connection is shown by its id, so a row never ends up without a name for it.
std::string connection_name(const App& app, const std::string& id) {
  if (app.registry.owner(id))
    if (const korv::ConnectionEntry* e = app.registry.entry(id)) return e->name;
  return id;
}

// The folder line under a header, in the monospace family, muted.
void folder_line(std::string_view text) {
  // The line is 22 high and its text is inset by 12 on both sides: a width of 200 leaves 176 for
  // the text. Both widths are held at zero or more, since a very narrow panel would otherwise give
  // a negative layout width. An empty text still takes up its 22.
  const vantry::Palette pal = vantry::kit_theme();
  ImGui::PushID("folder-line");
  const float w = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
  vantry::Response r = vantry::kit_allocate({w, 22}, ImGui::GetID("##line"), vantry::Sense::hover);
  vantry::Galley g = vantry::kit_layout_text(text, vantry::monospace(11), pal[vantry::Role::text_muted],
                                             std::max(w - 24, 0.0f));
  vantry::paint_galley(vantry::Painter::window(), {r.rect.Min.x + 12, (r.rect.Min.y + r.rect.Max.y - g.size.y) / 2}, g);
  ImGui::PopID();
}

std::optional<std::filesystem::path> home_of(const App& app) { return app.env.home; }

}  // namespace

// Clicks are gathered in requests while the tab is drawn and handed over after tab_body_end, so
// the header, the groups and the selection of one pass all come from the same state of app.
void project_tab(App& app, float width) {
  std::vector<AppAction> requests;
  HeaderStrip strip = tab_header_begin("Project", width);
  // From the right end: New project, Open a project, then the front ends' buttons; drawn from
  // the left.
  const float new_project = strip.take(), open_project = strip.take();
  show_panel_buttons(strip, collect_panel_buttons(app, korv::SideView::project, std::nullopt), requests);
  if (header_button(strip, open_project, vantry::icon_glyph("folder-open").view(), "Open a project\xE2\x80\xA6 (Ctrl O)")
          .clicked)
    requests.push_back(action::OpenProject{});
  if (header_button(strip, new_project, vantry::icon_glyph("plus").view(), "New project").clicked)
    requests.push_back(action::NewProject{});
  tab_header_end();
  folder_line(project_folder_line(app.project, home_of(app)));
  ImGui::Dummy(ImVec2(1, 4));

  // active_tab is an index and is checked against tabs before use. With no active tab, or an index
  // past the end, active stays empty and the lookup never reads outside the vector.
  std::optional<korv::TabRef> active;
  if (app.active_tab && *app.active_tab < app.tabs.size()) active = app.tabs[*app.active_tab].tab;
  const bool tags_active = is_app_view(active, "tags");
  // The rows refer to these strings instead of owning them, so they are named locals that outlive
  // the tree_show calls.
  const std::string name = project_display_name(app.project);
  const std::string count = explorer_tag_count(app);
  const std::vector<ProjectItemGroup> groups = group_project_items(app);
  const vantry::Palette pal = vantry::kit_theme();

  tab_body_begin("explorer-project");
  vantry::kit_section_bar("Tags", "1", true);
  {
    // row.trail is a span over this single chip, so the chip has to stay in scope until tree_show
    // has returned. The same holds for the chip of each project item below.
    const vantry::TreeTrailItem chip{vantry::TrailKind::faint_text, pal[vantry::Role::text_faint], count, {}};
    vantry::TreeRow row;
    row.icon = glyph_tag.view();
    row.label = name;
    row.mono = true;
    row.trail = std::span(&chip, 1);
    row.selected = tags_active;
    if (vantry::tree_show(ImGui::GetID("project-tags"), row).row.clicked)
      requests.push_back(action::OpenTab{korv::TabRef::make("tags")});
  }
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const ProjectItemGroup& group = groups[g];
    // The item index k starts again at 0 in each group. The group index on the id stack keeps item
    // 0 of the first group apart from item 0 of the second, which would otherwise share their
    // hover and click state.
    ImGui::PushID(static_cast<int>(g));
    vantry::kit_section_bar(project_group_heading(group.title), std::to_string(group.items.size()), false);
    for (std::size_t k = 0; k < group.items.size(); ++k) {
      const auto& [front_end, item] = group.items[k];
      const std::string n = std::to_string(item.count);
      vantry::TreeTrailItem chip{vantry::TrailKind::faint_text, pal[vantry::Role::text_faint], n, {}};
      // An item that names a connection swaps the faint count for a swatch in that connection's
      // colour; the count itself stays the same.
      if (item.used_by) chip = {vantry::TrailKind::swatch_text, connection_colour(app, *item.used_by).value_or(unknown_connection_colour), n, {}};
      const PickTarget target = project_item_target(item);
      vantry::TreeRow row;
      row.icon = glyph_file_braces.view();
      // Both branches are views into item, which belongs to groups and therefore outlives the row.
      // An untitled item shows its file name here.
      row.label = item.title.empty() ? std::string_view(item.file_name) : std::string_view(item.title);
      row.mono = true;
      row.trail = std::span(&chip, 1);
      // Only a target that is a tab can be compared with the active one. Rows with another kind of
      // target keep the default selection state.
      if (const auto* tab = std::get_if<pick::Tab>(&target)) row.selected = korv::TabRef::same_tab(active, tab->tab);
      vantry::TreeRowResponse r = vantry::tree_show(vantry::kit_id("item", static_cast<int>(k)), row);
      if (r.row.clicked) requests.push_back(action::Pick{front_end, target});
      if (!item.file_name.empty()) vantry::kit_hover_tooltip(r.row, item.file_name);
    }
    ImGui::PopID();
  }
  tab_body_end();
  hand_requests(app, requests);
}

// The requests here come from the header buttons alone, so they are handed over before the body is
// drawn. The front ends' panels do not add to that list: they receive a shell context to work
// with.
void certificates_tab(App& app, float width) {
  std::vector<AppAction> requests;
  HeaderStrip strip = tab_header_begin("Certificates", width);
  show_panel_buttons(strip, collect_panel_buttons(app, korv::SideView::certificates, std::nullopt), requests);
  tab_header_end();
  hand_requests(app, requests);
  // Without a configuration folder the text stays empty, but the line is still laid out, so the
  // body starts at the same height either way.
  std::string line;
  if (const auto& dir = korv::config_dir()) line = tilde_path(dir->config / "pki", home_of(app));
  folder_line(line);

  tab_body_begin("explorer-certificates");
  // The panels report no row count, so the cursor is the measure of whether they drew something:
  // if it has not moved down after the last one, the empty hint appears.
  const float before = ImGui::GetCursorScreenPos().y;
  for (auto& fe : app.registry.front_ends) {
    korv::ShellCtx ctx = app.shell_ctx();
    // Position and free space are read again for each front end. A panel that moved the cursor
    // down by 80 makes the next one start 80 lower with less height left, so the panels stack
    // instead of overlapping.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    fe->certificates_panel(korv::DrawArea{at.x, at.y, avail.x, avail.y}, ctx);
  }
  if (ImGui::GetCursorScreenPos().y <= before) vantry::kit_empty_hint("No certificates.");
  tab_body_end();
}

// A running recording comes first, then each front end's list in registry order. Either source
// sets the any flag, so the empty hint needs both to have nothing.
void recordings_tab(App& app, float width) {
  std::vector<AppAction> requests;
  (void)tab_header_begin("Recordings", width);
  tab_header_end();
  const vantry::Palette pal = vantry::kit_theme();
  tab_body_begin("explorer-recordings");
  bool any = false;
  if (app.recording) {
    any = true;
    ListRowItem item;
    // Only the running row has a tinted background; finished recordings, failed ones included, are
    // told apart by icon and colour.
    item.background = vantry::kit_color_scale(pal[vantry::Role::danger], 0.09f);
    item.icon = glyph_text(vantry::icon_glyph("circle-dot"));
    item.icon_colour = pal[vantry::Role::danger];
    item.title = "Recording " + connection_name(app, *app.recording);
    item.detail = recording_elapsed_text(app.frame_ms, app.recording_started_ms);
    ImGui::PushID("running");
    // The running row toggles the recording when clicked, whereas the rows below open their
    // target.
    if (explorer_item_row(item).clicked) requests.push_back(action::ToggleRecording{});
    ImGui::PopID();
  }
  for (std::size_t i = 0; i < app.registry.front_ends.size(); ++i) {
    // The list is held by value for the whole inner loop, because rec refers into it.
    std::vector<korv::RecordingEntry> list = app.registry.front_ends[i]->recordings();
    for (std::size_t k = 0; k < list.size(); ++k) {
      const korv::RecordingEntry& rec = list[k];
      any = true;
      ListRowItem item;
      item.dot = connection_colour(app, rec.connection);
      // A failed recording carries the alert and says so first.
      item.icon = rec.failed ? glyph_text(vantry::icon_glyph("alert-triangle")) : glyph_text(vantry::icon_glyph("circle-dot"));
      item.icon_colour = pal[rec.failed ? vantry::Role::danger : vantry::Role::link];
      item.title = rec.name;
      item.title_mono = true;
      // A front end may leave the time or the duration empty: no empty field between dots.
      item.detail = connection_name(app, rec.connection);
      if (rec.failed) item.detail += " \xC2\xB7 failed";
      for (const std::string* part : {&rec.start, &rec.duration, &rec.summary})
        if (!part->empty()) item.detail += " \xC2\xB7 " + *part;
      // Both indices go on the id stack, since k restarts for each front end and would not be
      // unique alone.
      ImGui::PushID(static_cast<int>(i));
      ImGui::PushID(static_cast<int>(k));
      // The pick carries i, the front end's place in the registry, along with the target.
      if (explorer_item_row(item).clicked) requests.push_back(action::Pick{i, recording_target(rec)});
      ImGui::PopID();
      ImGui::PopID();
    }
  }
  if (!any) vantry::kit_empty_hint("No recordings yet. Record a connection from the toolbar.");
  tab_body_end();
  hand_requests(app, requests);
}

void problems_tab(App& app, float width) {
  std::vector<AppAction> requests;
  // Collected once, so the number in the header and the rows below agree. The rows and their
  // handlers refer into this vector, which must not change during the loop.
  const std::vector<ProblemEntry> entries = collect_problems(app);
  const vantry::Palette pal = vantry::kit_theme();
  HeaderStrip strip = tab_header_begin("Problems", width);
  {
    vantry::Galley g = vantry::kit_layout_plain(std::to_string(entries.size()), vantry::proportional(11),
                                                pal[vantry::Role::text_faint]);
    // The count is aligned by its right edge, 4 before the end of the strip: with the end at 300
    // and a text 12 wide it starts at 284. A longer number grows to the left.
    vantry::paint_galley(vantry::Painter::window(), {strip.right - 4 - g.size.x, strip.centre_y - g.size.y / 2}, g);
  }
  tab_header_end();

  tab_body_begin("explorer-problems");
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const korv::Problem& p = entries[k].problem;
    ListRowItem item;
    item.icon = glyph_text(vantry::severity_glyph(p.severity));
    item.icon_colour = pal[vantry::severity_role(p.severity)];
    item.dot = connection_colour(app, p.connection);
    item.title = p.title;
    item.detail = connection_name(app, p.connection);
    // The first further text is the problem's detail line; the rest is its tooltip.
    if (!p.more.empty()) item.extra = p.more.front();
    ImGui::PushID(static_cast<int>(k));
    vantry::Response r = explorer_item_row(item);
    if (r.clicked) requests.push_back(action::Pick{entries[k].front_end, problem_target(p)});
    // The tooltip text is joined only under the pointer; an empty text shows none.
    std::string tip;
    // Starts at 1 because the first text already stands in the row. The texts "a", "b", "c" give a
    // tooltip of "b" and "c" on two lines; with one text or none the loop does not run.
    for (std::size_t n = 1; r.hovered && n < p.more.size(); ++n) {
      if (!tip.empty()) tip += "\n";
      tip += p.more[n];
    }
    vantry::kit_hover_tooltip(r, tip);
    ImGui::PopID();
  }
  if (entries.empty()) vantry::kit_empty_hint("No problems.");
  tab_body_end();
  hand_requests(app, requests);
}

}  // namespace korvel
