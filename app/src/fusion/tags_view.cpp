/*
 * Draws one frame of the view: tags_view opens a child window, runs the mode bar, then the one
 * mode that app.tags_mode names, and asks for a repaint at the next whole second. The tag and pair
 * modes both refresh a table kept in the App, then paint it through id_grid, building a row's data
 * when its first cell is painted. A secondary click leaves a menu key in app.tags_menu; the mode
 * takes it out in the next frame, where either the row's chip or loose_row_menu answers it.
 * Actions picked while painting gather in a local list and are queued once the grid and menu are
 * done. The banner, count and empty-state functions at the top only compute values and draw
 * nothing.
 */
#include "fusion/tags_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <set>

#include <fmt/format.h>

#include "app.hpp"
#include "frame/tags_parts.hpp"
#include "frame/views.hpp"
#include "korv/text/durations.hpp"
#include "project/field_rules.hpp"
#include "project/writer.hpp"
#include "vantry/banner_layout.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/repaint.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace korvel {

// Counts the verdicts and leaves the wording to the other overload. The counts hold pointers into
// `checks`, which is fine because they are used up before this call returns.
std::optional<TagsBanner> tags_banner(std::span<const fusion::PairCheck> checks) {
  fusion::PairCounts counts;
  counts.total = checks.size();
  for (const auto& c : checks) {
    if (c.outcome.verdict.kind == fusion::verdict_disagree) {
      // The old count is 0 only for the first disagreeing pair, so the pointer stays on that one
      // while the count goes on rising.
      if (counts.disagree++ == 0) counts.first_disagree = &c.outcome.verdict;
    } else if (c.outcome.verdict.kind == fusion::verdict_nothing_published) {
      if (counts.stale++ == 0) counts.first_stale = &c.outcome.verdict;
    }
  }
  return tags_banner(counts);
}

// Words the banner from the counts alone, so the kept pair table can supply them without a list of
// checks. The detail quotes just the first verdict of each kind, however many there are.
std::optional<TagsBanner> tags_banner(const fusion::PairCounts& counts) {
  const std::size_t d = counts.disagree, s = counts.stale;
  // Pairs with other verdicts don't bring up a banner; an empty project ends here too.
  if (d == 0 && s == 0) return std::nullopt;
  TagsBanner banner;
  if (counts.first_disagree) banner.detail = fusion::pair_verdict(*counts.first_disagree).value_or("") + ".";
  // The leading space is added only after a disagreement text. With s = 1 this reads "1 published
  // tag has not been updated: ...", with s = 2 "2 published tags have not been updated: ...".
  if (counts.first_stale)
    banner.detail += fmt::format("{}{} published tag{} not been updated: {}.", banner.detail.empty() ? "" : " ", s,
                                 s == 1 ? " has" : "s have", fusion::pair_verdict(*counts.first_stale).value_or(""));
  banner.danger = d > 0;
  // Disagreement outranks staleness: with d = 1, s = 2 and 5 pairs the summary is "1 of 5 pairs
  // disagree." in the danger colour, and the two stale pairs appear in the detail alone.
  banner.summary = d > 0 ? fmt::format("{} of {} pairs disagree.", d, counts.total)
                         : fmt::format("{} of {} pairs are stale.", s, counts.total);
  return banner;
}

std::string tags_protocols_text(std::span<const fusion::TagRow> rows) {
  // The set removes duplicates and borrows the rows' strings, so it must not outlive `rows`. Three
  // rows over two protocols count as 2.
  std::set<std::string_view> protocols;
  for (const auto& r : rows) protocols.insert(r.protocol);
  return tags_protocols_text(protocols.size());
}

std::string tags_protocols_text(std::size_t protocols) {
  // The bytes C2 B7 are the UTF-8 middle dot. It ends the text because the header puts the
  // project's name right after it.
  return fmt::format("tags across {} protocol{} \xC2\xB7", protocols, protocols == 1 ? "" : "s");
}

std::optional<std::size_t> inspected_check(std::span<const fusion::PairCheck> checks,
                                           const std::optional<std::string>& selected) {
  if (checks.empty()) return std::nullopt;
  // A selected id that matches no check, for instance that of a removed pair, falls through to the
  // default choice instead of yielding nothing.
  if (selected)
    for (std::size_t i = 0; i < checks.size(); ++i)
      if (checks[i].pair.id == *selected) return i;
  for (std::size_t i = 0; i < checks.size(); ++i)
    if (checks[i].outcome.verdict.kind == fusion::verdict_disagree) return i;
  // Index 0 is valid here because the empty list has already returned.
  return 0;
}

// Tells two causes of an empty table apart: `project_tags` counts the tags in the project, `rows`
// those that can be listed. 4 tags with 0 rows gives the second message, since adding a first tag
// is not what is lacking.
std::optional<EmptyState> tags_empty_state(std::size_t project_tags, std::size_t rows) {
  if (rows > 0) return std::nullopt;
  if (project_tags == 0)
    return EmptyState{"No tags yet",
                      "A tag names a register, a node or a topic of a connection, and its value updates live here."};
  return EmptyState{"No tags in this build", "The project's tags name connections this build does not have."};
}

double next_whole_second(std::int64_t now_ms) {
  // C++ remainders take the sign of the dividend, so the second modulo brings times before the
  // epoch into 0..999: -250 becomes 750, and the wait 0.25 s.
  const std::int64_t into = ((now_ms % 1000) + 1000) % 1000;
  // The result is above 0 and at most 1: 1250 ms gives 0.75, and an exact second gives 1.0 rather
  // than 0, so a caller that waits by it does not spin.
  return 1.0 - static_cast<double>(into) / 1000.0;
}

void view_header(std::string_view strong, std::string_view muted, std::string_view suffix, std::string_view note) {
  const vantry::Palette pal = vantry::kit_theme();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // Claims the strip's 30 pixels in the layout first; everything after is painted at absolute
  // positions and moves no cursor.
  ImGui::Dummy({width, 30});
  const vantry::Painter p = vantry::Painter::window();
  p.hline(at.x, at.x + width, at.y + 29.5f, pal[vantry::Role::band]);
  const float cy = at.y + 15;
  vantry::TextJob job;
  if (!strong.empty()) job.add(strong, vantry::proportional(12), pal[vantry::Role::text]);
  // The gap is added only when a section stands before this one, so whichever text comes first
  // starts flush at the left inset.
  if (!muted.empty()) job.add(muted, vantry::proportional(12), pal[vantry::Role::text_muted], job.sections.empty() ? 0 : 6);
  if (!suffix.empty())
    job.add(suffix, vantry::proportional(12), pal[vantry::Role::text_muted], job.sections.empty() ? 0 : 4);
  const vantry::Galley note_g = vantry::kit_layout_plain(note, vantry::proportional(12), pal[vantry::Role::text_faint]);
  // The note is measured before the left text is laid out, because its width decides how much room
  // that text gets.
  const float note_x = at.x + width - 12 - note_g.size.x;
  if (!job.sections.empty()) {
    // The 24 is the 12-pixel left inset plus a 12-pixel gap before the note. In a strip 600 wide
    // with a note of 200, the note starts at 388 and the text may fill 364, from 12 to 376. In a
    // very narrow strip the width is held at 0 instead of going negative.
    const vantry::Galley g = vantry::kit_layout(vantry::kit_one_line(std::move(job), std::max(note_x - at.x - 24, 0.0f)));
    vantry::paint_galley(p, {at.x + 12, std::round(cy - g.size.y / 2)}, g);
  }
  vantry::paint_galley(p, {note_x, std::round(cy - note_g.size.y / 2)}, note_g);
}

namespace {

// The last column of both tables holds the row's "More actions" chip.
constexpr std::uint64_t tag_actions_column = 8, pair_actions_column = 8;

// The order is a contract: painters identify cells by index, and tag_actions_column must stay the
// index of the last entry. The array is static, so the span the grid gets stays valid.
const std::array<vantry::GridColumn, 9>& tag_columns() {
  static const std::array<vantry::GridColumn, 9> columns{{
      {std::nullopt, "tag", 210, false, false},
      {std::nullopt, "connection", 160, false, false},
      {std::nullopt, "protocol", 80, false, false},
      {std::nullopt, "address", 240, false, true},
      {std::nullopt, "value", 170, true, false},
      {std::nullopt, "unit", 64, false, false},
      {std::nullopt, "st", 40, false, false},
      {std::nullopt, "updated", 90, false, false},
      {std::nullopt, "", 36, false, false},
  }};
  return columns;
}

// Follows the same rule as the tag columns, with pair_actions_column naming the last entry. The
// bytes CE 94 are the Greek capital delta.
const std::array<vantry::GridColumn, 9>& pair_columns() {
  static const std::array<vantry::GridColumn, 9> columns{{
      {std::nullopt, "", 32, false, false},
      {std::nullopt, "pair", 170, false, true},
      {std::nullopt, "source", 120, true, false},
      {std::nullopt, "", 26, false, false},
      {std::nullopt, "published", 120, true, false},
      {std::nullopt, "\xCE\x94", 86, true, false},
      {std::nullopt, "lag", 76, true, false},
      {std::nullopt, "check", 90, false, false},
      {std::nullopt, "", 36, false, false},
  }};
  return columns;
}

vantry::KitButton small_quiet(std::string_view glyph, std::string label) {
  vantry::KitButton b;
  b.glyph = std::string(glyph);
  b.label = std::move(label);
  b.kind = vantry::ButtonKind::quiet;
  b.small = true;
  return b;
}

// Draws the mode switch and its buttons at absolute positions, then claims the bar's height. The
// buttons only queue actions.
void mode_bar(App& app) {
  const vantry::Palette pal = vantry::kit_theme();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  static const std::array<vantry::SegItem<TagsViewMode>, 3> items{{
      {std::string(vantry::icon_glyph("tag").view()), std::nullopt, std::nullopt, std::nullopt, "Tags",
       TagsViewMode::tags},
      {std::string(vantry::icon_glyph("git-fork").view()), std::nullopt, std::nullopt, std::nullopt, "Gateway check",
       TagsViewMode::pairs},
      {std::string(vantry::icon_glyph("file-braces").view()), std::nullopt, std::nullopt, std::nullopt, "File",
       TagsViewMode::file},
  }};
  ImGui::SetCursorScreenPos({at.x + 12, at.y + 6});
  vantry::SegControl<TagsViewMode>::show(app.tags_mode, items);
  // Read after the switch has run, so a mode picked in this frame already decides the button's
  // label and action.
  const bool pairs = app.tags_mode == TagsViewMode::pairs;
  ImGui::SameLine(0, 12);
  const float button_y = at.y + 8;
  ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, button_y});
  if (vantry::kit_button(small_quiet(vantry::icon_glyph("plus").view(), pairs ? "Add pair" : "Add tag")).clicked) {
    // Passes the tag selected in the Tags mode, which may be none, along with the new pair's
    // request.
    if (pairs) app.queue(action::AddPair{app.tags_selected});
    else app.queue(action::AddTag{});
  }
  ImGui::SameLine(0, 6);
  ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x, button_y});
  if (vantry::kit_button(small_quiet(vantry::icon_glyph("download").view(), "Export CSV")).clicked)
    app.queue(action::ExportTags{});
  // The widgets above moved the cursor, so it returns to the bar's corner and the dummy takes
  // exactly 40 pixels; the content below then starts at the same height in each mode.
  ImGui::SetCursorScreenPos({at.x, at.y});
  ImGui::Dummy({width, 40});
  vantry::Painter::window().hline(at.x + 12, at.x + width - 12, at.y + 39.5f, pal[vantry::Role::separator]);
}

void add_tag_under(App& app, ImVec2 below) {
  // `below` is the point the empty state returned; the shift left places the button around it
  // rather than to its right.
  ImGui::SetCursorScreenPos({below.x - 46, below.y + 14});
  vantry::KitButton add;
  add.glyph = std::string(vantry::icon_glyph("plus").view());
  add.label = "Add tag";
  add.kind = vantry::ButtonKind::primary;
  add.small = true;
  // The toolbar has an "Add tag" button too: this one keeps an id of its own, so that both take
  // the pointer.
  ImGui::PushID("empty-state");
  const bool clicked = vantry::kit_button(add).clicked;
  ImGui::PopID();
  if (clicked) app.queue(action::AddTag{});
}

// Draws a grid of `count` rows known by their ids (`id_at` of a row's place): the row at
// `selected_row` is marked, a click selects a row, and a secondary click selects it and asks
// for its menu (`menu_key` of its id) in the next frame. Only the rows in view are painted, by
// `paint` of the cell and the row's place. The response tells the caller what a double click
// picked.
template <class IdAt, class Paint>
vantry::RichGridResponse id_grid(App& app, const char* grid_id, std::span<const vantry::GridColumn> columns,
                                 std::size_t count, std::optional<std::uint64_t> selected_row,
                                 std::optional<std::string>& selected, IdAt id_at,
                                 std::string (*menu_key)(std::string_view), const vantry::Palette& pal, Paint paint) {
  vantry::RichGrid grid;
  grid.id = ImGui::GetID(grid_id);
  grid.columns = columns;
  grid.row_count = count;
  grid.theme = pal;
  grid.selected_row = selected_row;
  // The lambda captures by reference, which holds because the grid is shown and dropped within
  // this call.
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    if (cell.row < count) paint(cell, static_cast<std::size_t>(cell.row));
  };
  const vantry::RichGridResponse r = grid.show();
  // Copies the id into the App's own string: the view from id_at points into project data, while
  // the selection has to last across frames.
  if (r.clicked && *r.clicked < count) selected = std::string(id_at(*r.clicked));
  if (r.context_clicked && *r.context_clicked < count) {
    selected = std::string(id_at(*r.context_clicked));
    // The mode took the previous key out before drawing the grid, so this one waits for the next
    // frame. The mouse position is kept with it in case no chip is there to open the menu.
    app.tags_menu = menu_key(id_at(*r.context_clicked));
    app.tags_menu_x = ImGui::GetMousePos().x;
    app.tags_menu_y = ImGui::GetMousePos().y;
    // Without this the loop could go to sleep, and the menu would not appear until some other
    // event drew a frame.
    vantry::kit_request_repaint_after(0);
  }
  return r;
}

// The menu a secondary click asked for when the grid painted no chip for it (the actions
// column scrolled out of view) opens where the click was; `row_menu` draws the content of the
// menu whose key it is given, or says the row is gone.
void loose_row_menu(App& app, std::string_view menu_key, bool taken, std::string_view prefix,
                    const std::function<std::optional<bool>(std::string_view id)>& row_menu) {
  // Runs after the grid, because only then is it known whether a chip took the key. The request
  // moves into the App, since the menu stays open over many frames while the key lasts for one.
  if (!menu_key.empty() && !taken)
    app.tags_loose_menu = App::LooseRowMenu{std::string(menu_key), app.tags_menu_x, app.tags_menu_y};
  // Both modes share this one slot; the prefix "t:" or "p:" keeps a mode from drawing the other's
  // menu with its own rows.
  if (!app.tags_loose_menu || !app.tags_loose_menu->key.starts_with(prefix)) return;
  App::LooseRowMenu& loose = *app.tags_loose_menu;
  // The popup expects a widget to hang from, so a one-pixel response at the click position stands
  // in for the chip.
  vantry::Response anchor;
  anchor.id = ImGui::GetID("##loose-row-menu");
  anchor.rect = ImRect({loose.x, loose.y}, {loose.x + 1, loose.y + 1});
  // `opening` is passed on as a click once and then cleared; left set, it would report a new click
  // in each frame.
  anchor.clicked = loose.opening;
  loose.opening = false;
  bool shown = false;
  if (popup_menu_begin(anchor, loose.key)) {
    shown = true;
    // The part after the prefix is the row's id: "t:abc" asks for "abc".
    const std::optional<bool> chosen = row_menu(std::string_view(loose.key).substr(prefix.size()));
    // An empty result means that the row is gone, and it counts as a choice so that the menu
    // closes.
    popup_menu_end(chosen.value_or(true));
  }
  // Once the popup no longer shows, by a choice or a click elsewhere, the request is dropped.
  if (!shown) app.tags_loose_menu.reset();
}

void tags_mode(App& app) {
  // The listed tags are kept between frames; a frame builds only the rows it paints.
  const std::vector<korv::Tag>& tags = app.project.project.tags;
  fusion::TagTable& table = app.tags_table;
  // Must come before `listed` is used: its entries are indices into `tags`, so a list from before
  // an edit could name the wrong tag or one past the end.
  fusion::refresh_tag_table(table, tags, app.tags_revision, app.registry);
  const std::vector<std::size_t>& listed = table.listed;
  if (auto empty = tags_empty_state(tags.size(), listed.size())) {
    const ImVec2 below = vantry::kit_empty_state(vantry::icon_glyph("tag").view(), empty->title, empty->text);
    add_tag_under(app, below);
    return;
  }
  view_header(std::to_string(listed.size()), tags_protocols_text(table.protocols), project_display_name(app.project),
              "values update live from each connection");
  // Copied and cleared before the grid runs, so a secondary click in this frame can store a new
  // key without it being wiped.
  const std::string menu_key = app.tags_menu.value_or("");
  app.tags_menu.reset();
  // Collects what the cells, the menu and the double click ask for; it is queued in that order at
  // the end.
  std::vector<AppAction> chosen;
  const vantry::Palette pal = vantry::kit_theme();
  const std::int64_t now = app.frame_ms;
  const korv::ShellCtx ctx = app.shell_ctx();
  // The row whose cells are being painted: the grid paints a row's cells one after another.
  std::optional<std::size_t> built_at;
  std::optional<fusion::TagRow> built;
  bool taken = false;  // the chip of the row that menu_key names was painted and took it
  // Maps a row's place in the grid to its tag: with listed = {0, 3}, row 1 is tags[3].
  const auto tag_at = [&](std::size_t row) -> const korv::Tag& { return tags[listed[row]]; };
  const vantry::RichGridResponse r = id_grid(
      app, "##tags-grid", tag_columns(), listed.size(), fusion::tag_table_row_of(table, tags, app.tags_selected),
      app.tags_selected, [&](std::size_t row) -> std::string_view { return tag_at(row).id; }, tag_menu_key, pal,
      [&](const vantry::GridCellCtx& cell, std::size_t row) {
        // Builds the row once for all its cells. `built_at` is set even when no row could be made,
        // so the remaining cells skip it without trying again.
        if (built_at != row) {
          built = fusion::make_tag_row(tag_at(row), app.registry, ctx);
          built_at = row;
        }
        if (!built) return;
        // Set only when the actions cell itself is painted; a visible row whose last column is
        // scrolled away leaves the menu to loose_row_menu.
        if (cell.column == tag_actions_column && tag_menu_key(built->id) == menu_key) taken = true;
        paint_tag_cell(cell, *built, pal, now, menu_key, chosen);
      });
  // Looks the row up by id in each frame, because its place may change or vanish while the menu is
  // open.
  loose_row_menu(app, menu_key, taken, "t:", [&](std::string_view id) -> std::optional<bool> {
    for (std::size_t row = 0; row < listed.size(); ++row)
      if (tag_at(row).id == id)
        if (auto made = fusion::make_tag_row(tag_at(row), app.registry, ctx)) return tag_row_menu(*made, chosen);
    return std::nullopt;
  });
  if (r.double_clicked && r.double_clicked->first < listed.size()) {
    const korv::Tag& tag = tag_at(static_cast<std::size_t>(r.double_clicked->first));
    // A double click opens a tag only if its row has a view to show; otherwise it does nothing
    // beyond the grid's own selection.
    if (auto row = fusion::make_tag_row(tag, app.registry, ctx); row && row->has_view)
      chosen.push_back(action::ShowTag{row->id});
  }
  for (auto& a : chosen) app.queue(std::move(a));
}

void banner_strip(const TagsBanner& banner) {
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::Color colour = pal[banner.danger ? vantry::Role::danger : vantry::Role::warning];
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The text goes to channel 1 and the background, painted later, to channel 0; the merge puts
  // channel 0 underneath, so the fill does not cover the text.
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);
  // The kit's banner rule: the right side is empty, so the note takes the content width.
  const vantry::BannerLayout layout = vantry::banner_layout(width);
  const bool row = layout.two_sided;
  vantry::TextJob job;
  job.add(banner.summary, vantry::proportional(12), pal[vantry::Role::text]);
  job.add(banner.detail, vantry::proportional(12), pal[vantry::Role::text_muted], 4);
  // The 22 pixels are the room kept for the icon, matching the text's start at 12 + 22 below.
  job.wrap_width = std::max(layout.note - 22, 0.0f);
  // In the narrow layout the detail, being the last section, moves to a line of its own; its
  // leading space goes, or that line would be indented.
  if (!row) job.sections.back().text = "\n" + job.sections.back().text, job.sections.back().leading_space = 0;
  const vantry::Galley g = vantry::kit_layout(std::move(job));
  // A text 14 high would need 26 and gets the minimum of 28; one 30 high gets 42.
  const float height = std::max(g.size.y + 12, 28.0f);
  const vantry::Painter p = vantry::Painter::window();
  vantry::kit_paint_glyph(p, {start.x + 12 + 7, start.y + height / 2},
                          banner.danger ? vantry::icon_glyph("circle-x").view() : vantry::icon_glyph("alert-triangle").view(),
                          14, colour);
  vantry::paint_galley(p, {start.x + 12 + 22, std::round(start.y + (height - g.size.y) / 2)}, g);
  list->ChannelsSetCurrent(0);
  p.fill_rect(start, {start.x + width, start.y + height}, 0,
              vantry::kit_color_mix(colour, 0.09f, pal[vantry::Role::window]));
  list->ChannelsMerge();
  ImGui::Dummy({width, height});
}

void pairs_mode(App& app) {
  // The verdicts are kept between frames; a frame checks in full the inspected pair and the
  // rows it paints, and a share of the others again.
  const korv::ShellCtx ctx = app.shell_ctx();
  const std::vector<Pair>& pairs = app.project.project.pairs;
  const TagList& tags = app.project.project.tags;
  const fusion::PairInputs in{tags, pairs, tags.revision(), app.registry, app.source_history, ctx, app.frame_ms};
  fusion::PairTable& table = app.pairs_table;
  // The ends come first because refresh_pair_table receives the whole table, ends included.
  fusion::refresh_pair_ends(table.ends, tags, app.registry);
  fusion::refresh_pair_table(table, in);
  const std::size_t count = table.rows.size();
  if (count == 0) {
    vantry::kit_empty_state(vantry::icon_glyph("git-fork").view(), "No pairs to check",
                            "The project's pairs need both of their connections in this build.");
    return;
  }
  // The strip is laid out above the header, so the grid moves down when a banner appears.
  if (auto banner = tags_banner(fusion::pair_table_counts(table))) banner_strip(*banner);
  view_header(std::to_string(count), "source \xE2\x86\x92 published pairs", "",
              "tolerance per pair \xC2\xB7 lag = published timestamp \xE2\x88\x92 source read");
  const std::int64_t now = app.frame_ms;
  // Gives the inspector a full check of its pair even if that pair's row is scrolled out of view.
  // No panel is drawn when there is no pair to inspect or no check for it.
  if (auto shown = fusion::pair_table_inspected(table, pairs, app.tags_selected_pair))
    if (auto check = fusion::pair_table_check(table, in, *shown)) pair_inspector_panel(*check, now);
  // Same hand-over as in the Tags mode: take the key, then clear it before the grid can store
  // another.
  const std::string menu_key = app.tags_menu.value_or("");
  app.tags_menu.reset();
  std::vector<AppAction> chosen;
  const vantry::Palette pal = vantry::kit_theme();
  // The row whose cells are being painted: the grid paints a row's cells one after another.
  std::optional<std::size_t> built_at;
  std::optional<fusion::PairCheck> built;
  bool taken = false;  // the chip of the row that menu_key names was painted and took it
  const auto pair_at = [&](std::size_t row) -> const Pair& { return pairs[table.rows[row]]; };
  const vantry::RichGridResponse r = id_grid(
      app, "##pairs-grid", pair_columns(), count, fusion::pair_table_row_of(table, pairs, app.tags_selected_pair),
      app.tags_selected_pair, [&](std::size_t row) -> std::string_view { return pair_at(row).id; }, pair_menu_key,
      pal, [&](const vantry::GridCellCtx& cell, std::size_t row) {
        // One full check serves all cells of a row, so they show the same reading; an empty result
        // is remembered as well.
        if (built_at != row) {
          built = fusion::pair_table_check(table, in, row);
          built_at = row;
        }
        if (!built) return;
        if (cell.column == pair_actions_column && pair_menu_key(built->pair.id) == menu_key) taken = true;
        paint_pair_cell(cell, *built, pal, menu_key, chosen);
      });
  // The "p:" prefix keeps this to pair menus; the pair is found again by id and checked anew for
  // the menu's content.
  loose_row_menu(app, menu_key, taken, "p:", [&](std::string_view id) -> std::optional<bool> {
    for (std::size_t row = 0; row < count; ++row)
      if (pair_at(row).id == id)
        if (auto check = fusion::pair_table_check(table, in, row)) return pair_row_menu(*check, chosen);
    return std::nullopt;
  });
  if (r.double_clicked && r.double_clicked->first < count)
    chosen.push_back(action::EditPair{pair_at(static_cast<std::size_t>(r.double_clicked->first)).id});
  for (auto& a : chosen) app.queue(std::move(a));
}

void file_mode(App& app) {
  view_header("", "", project_location_text(app.project, app.env.home),
              "NodeIds by namespace URI \xC2\xB7 secrets never in this file");
  // The shared pointer keeps this text alive until it is drawn, even if a newer one replaces it
  // meanwhile. Null means that the text is not ready yet.
  const std::shared_ptr<const TextLines> text = app.tags_file.text(app.project, app.env.repaint);
  if (!text) {
    const std::size_t tags = app.project.project.tags.size();
    vantry::kit_empty_state(vantry::icon_glyph("loader-2").view(), "Writing the project's text",
                            fmt::format("{} tag{}", korv::group_digits(tags), tags == 1 ? "" : "s"));
    return;
  }
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  if (ImGui::BeginChild("##tags-file", ImGui::GetContentRegionAvail(), false,
                        ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoBackground))
    yaml_view(*text);
  // ImGui wants EndChild after BeginChild whatever that returned, so it stands outside the
  // condition; the style pop then balances the push.
  ImGui::EndChild();
  ImGui::PopStyleVar();
}

}  // namespace

// Expects to be called inside an ImGui frame with a current window. The child window clips the
// content to `area` and does not scroll itself; the grids and the file text handle that within it.
void tags_view(App& app, ImRect area) {
  ImGui::SetCursorScreenPos(area.Min);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  if (ImGui::BeginChild("##tags-view", area.GetSize(), false,
                        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse |
                            ImGuiWindowFlags_NoBackground)) {
    // Runs before the switch, so a mode chosen in this frame is also the one drawn in it.
    mode_bar(app);
    switch (app.tags_mode) {
      case TagsViewMode::tags: tags_mode(app); break;
      case TagsViewMode::pairs: pairs_mode(app); break;
      case TagsViewMode::file: file_mode(app); break;
    }
  }
  ImGui::EndChild();
  // Pops both variables pushed above; the count must change with the pushes.
  ImGui::PopStyleVar(2);
  // Keeps displays that depend on the clock moving without input: at 12400 ms the next frame is
  // asked for in 0.6 s, when the second turns.
  vantry::request_repaint_after_animation(next_whole_second(app.frame_ms));
}

}  // namespace korvel
