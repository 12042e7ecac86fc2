/*
 * Draws the topic-map page afresh on each frame. topic_map_view finds the map, follows its file,
 * judges the entries against the session and draws the toolbar, the chip strip and then either the
 * table with its inspector or the YAML text. The toolbar only reports clicks; topic_map_view acts
 * on them afterwards, changes the map in place and hands notices and page requests to the caller's
 * lists. The chosen tab lives in the kit's memory under the map's name, and the selected row in
 * the page state.
 */
#include "views/map/map_view.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <fmt/format.h>

#include "mqtt/engine/queries.hpp"
#include "topicmap/map_writer.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/document_view.hpp"
#include "vantry/events.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/memory.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/repaint.hpp"
#include "vantry/response.hpp"
#include "vantry/rich_grid.hpp"
#include "views/common/draw.hpp"
#include "views/common/fitted_columns.hpp"
#include "views/common/payload_cell.hpp"
#include "views/common/topic_request.hpp"

namespace mqtt::ui {

using vantry::Role;

namespace {

struct StateGlyph {
  std::string_view glyph;
  Role role;
};
// The glyphs are static because the result holds views into them, which must outlive the call.
StateGlyph state_glyph(MapStatus s) {
  static constexpr auto ok = vantry::icon_glyph("check-circle-2");
  static constexpr auto info = vantry::icon_glyph("info");
  static constexpr auto warn = vantry::icon_glyph("alert-triangle");
  static constexpr auto bad = vantry::icon_glyph("circle-x");
  switch (s) {
    case MapStatus::ok: return {ok.view(), Role::success};
    case MapStatus::note: return {info.view(), Role::link};
    case MapStatus::warning: return {warn.view(), Role::warning};
    // Leaves the switch for the last return, which also catches a value outside the enum.
    case MapStatus::problem: break;
  }
  return {bad.view(), Role::danger};
}

// An ok or note state takes the caller's colour: faint in the grid, normal text in the inspector.
Role check_role(MapStatus s, Role otherwise) {
  if (s == MapStatus::warning) return Role::warning;
  if (s == MapStatus::problem) return Role::danger;
  return otherwise;
}

// What "topic" keeps when the grid beside the inspector is narrower than the columns.
constexpr float least_topic_width = 120;

// The position of a column is its number in entry_grid_cells, so a column moved or added here
// needs the same change in that switch. The widths add up to 950 before fitting.
const std::array<vantry::GridColumn, 7>& entry_columns() {
  static const std::array<vantry::GridColumn, 7> columns{{
      {std::nullopt, "", 30, false, false},
      {std::nullopt, "topic", 260, false, true},
      {std::nullopt, "metric \u00b7 path", 130, false, false},
      {std::nullopt, "tag", 170, false, false},
      {std::nullopt, "value", 90, true, false},
      {std::nullopt, "unit", 50, false, false},
      {std::nullopt, "check", 220, false, false},
  }};
  return columns;
}

void entry_grid_cells(const vantry::GridCellCtx& cell, const Entry& e, const EntryCheck& row, const vantry::Palette& pal) {
  switch (cell.column) {
    case 0: {
      const StateGlyph g = state_glyph(row.state);
      vantry::kit_paint_glyph(cell.painter, cell.rect.GetCenter(), g.glyph, 12, pal[g.role]);
      break;
    }
    case 1: vantry::grid_cell_text_job(cell, topic_path_job(vantry::TextJob{}, e.topic, pal[Role::text], pal[Role::text_faint])); break;
    case 2:
      // The metric wins over the path, as in the evaluation; an entry with neither leaves the cell
      // blank.
      vantry::grid_cell_text(cell, e.metric ? *e.metric : e.path ? *e.path : std::string(), vantry::monospace(12.5f), pal[Role::text]);
      break;
    case 3: vantry::grid_cell_text(cell, e.tag, vantry::monospace(12.5f), pal[Role::text]); break;
    case 4:
      // The dash marks a missing value, so it cannot be confused with a value that is an empty
      // string, which is shown in quotes.
      if (!row.value) vantry::grid_cell_text(cell, "\u2014", vantry::monospace(12.5f), pal[Role::text_faint]);
      else
        vantry::grid_cell_text(cell, *row.value, vantry::monospace(12.5f),
                               pal[row.state == MapStatus::warning ? Role::warning : value_cell_role(row.value_kind)]);
      break;
    case 5: vantry::grid_cell_text(cell, e.unit, vantry::proportional(12), pal[Role::text_faint]); break;
    case 6: vantry::grid_cell_text(cell, row.check, vantry::proportional(12), pal[check_role(row.state, Role::text_faint)]); break;
    default: break;
  }
}

struct ToolbarClicks {
  bool import = false;
  bool revert = false;
  bool save = false;
};

// The page's two views of the map, in the toolbar's order.
enum class MapTab : std::uint8_t { table, yaml };
// Paired by index with the segments in toolbar, so both must keep the same order.
constexpr std::array<MapTab, 2> map_tabs = {MapTab::table, MapTab::yaml};

vantry::KitButton tool_button(std::string_view glyph, std::string label, vantry::ButtonKind kind, bool enabled, bool icon_only) {
  vantry::KitButton b;
  b.glyph = std::string(glyph);
  b.label = std::move(label);
  b.kind = kind;
  b.small = true;
  b.enabled = enabled;
  b.icon_only = icon_only;
  return b;
}

// Measures first, picks a fit, then places the segments from the left and the buttons from the
// right, and gives the file's path what is left between them. The tab is changed in place.
ToolbarClicks toolbar(MapTab& tab, const MqttTopicMap& map, const vantry::Palette& pal) {
  static constexpr auto table = vantry::icon_glyph("table");
  static constexpr auto file_text = vantry::icon_glyph("file-text");
  static constexpr auto file_input = vantry::icon_glyph("file-input");
  static constexpr auto undo = vantry::icon_glyph("undo-2");
  static constexpr auto save = vantry::icon_glyph("save");
  const ImVec2 at = strip_row(36);
  // Kept because the controls below are placed by moving the cursor; it is put back at the end so
  // that the page goes on under the strip.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  const float mid = at.y + 35 / 2.0f;

  const std::array<MapSegment, 2> segments{{{std::string(table.view()), std::nullopt, std::nullopt, "Table"},
                                            {std::string(file_text.view()), std::nullopt, std::nullopt, "YAML"}}};
  std::array<vantry::KitButton, 3> buttons{
      tool_button(file_input.view(), "Import from births", vantry::ButtonKind::quiet, true, false),
      tool_button(undo.view(), "Revert", vantry::ButtonKind::quiet, map.dirty, false),
      tool_button(save.view(), "Save", vantry::ButtonKind::secondary, map.dirty, false)};
  std::vector<float> seg_widths, button_widths;
  for (const auto& s : segments) seg_widths.push_back(map_segment_measure(s, false, pal).width);
  // Measured while the buttons still have their labels, since the fit has to know whether the
  // labelled form has room.
  for (const auto& b : buttons) button_widths.push_back(vantry::kit_button_width(b));
  const MapToolbarFit fit = map_toolbar_fit(seg_widths, button_widths, width);
  // Both narrower fits use icon buttons; they differ in the segments, which shrink only in the
  // compact one.
  for (auto& b : buttons) b.icon_only = fit != MapToolbarFit::labelled;

  std::array<vantry::SegItem<MapTab>, 2> items{};
  for (std::size_t i = 0; i < items.size(); ++i) {
    items[i].glyph = segments[i].glyph;
    items[i].label = segments[i].label;
    items[i].value = map_tabs[i];
  }
  ImGui::SetCursorScreenPos({at.x + 8, mid - 14});
  ImGui::PushID("mq-map");
  vantry::SegControl<MapTab>::show(tab, items, fit == MapToolbarFit::compact);
  ImGui::PopID();
  // Read right after the segments are drawn, while they are still the last item; a later item
  // would give the wrong edge.
  const float seg_right = ImGui::GetItemRectMax().x;

  ToolbarClicks clicks;
  float right = at.x + width - 8;
  // Places one button with its right edge at the running position, then steps 4 further left. From
  // 800, a button 60 wide starts at 740 and the next one ends at 736. The 4 is the same gap that
  // map_toolbar_fit counts.
  const auto place = [&](const vantry::KitButton& b) {
    right -= vantry::kit_button_width(b);
    ImGui::SetCursorScreenPos({right, mid - vantry::kit_button_layout(b).height / 2});
    right -= 4;
    return vantry::kit_button(b).clicked;
  };
  // Drawn from right to left, so Save ends at the edge and the row reads Import, Revert, Save.
  clicks.save = place(buttons[2]);
  clicks.revert = place(buttons[1]);
  clicks.import = place(buttons[0]);

  const float left = seg_right + 8;
  const float space = right - 30 - left;
  // With under 40 left the path is dropped, and the mark for unsaved edits goes with it.
  if (space >= 40) {
    vantry::TextJob job;
    job.add(map.shown_path, vantry::monospace(11), pal[Role::text_faint]);
    // The 18 holds the unsaved mark: a gap of 8 and a dot area of 10.
    job.wrap_width = space - (map.dirty ? 18 : 0);
    job.max_rows = 1;
    const vantry::Galley g = vantry::kit_layout(std::move(job));
    ImGui::SetCursorScreenPos({left, mid - g.size.y / 2});
    const vantry::Response r = vantry::kit_allocate(g.size, ImGui::GetID("mq-map-path"), vantry::Sense::hover);
    vantry::paint_galley(vantry::Painter::window(), r.rect.Min, g);
    // The path is limited to one row and may be cut, so the tooltip carries it in full.
    vantry::kit_hover_tooltip(r, map.shown_path);
    if (map.dirty) {
      ImGui::SetCursorScreenPos({r.rect.Max.x + 8, mid - 5});
      const vantry::Response dot = vantry::kit_allocate({10, 10}, ImGui::GetID("mq-map-dot"), vantry::Sense::hover);
      ImGui::GetWindowDrawList()->AddCircleFilled(dot.rect.GetCenter(), 3.5f, vantry::to_straight(pal[Role::warning]));
      vantry::kit_hover_tooltip(dot, "Unsaved edits");
    }
  }
  ImGui::SetCursorScreenPos(after);
  return clicks;
}

// A chip's mark in the strip: none for a chip that says all is well.
std::optional<korv::Severity> chip_severity(MapStatus status) {
  switch (status) {
    case MapStatus::ok: return std::nullopt;
    case MapStatus::note: return korv::Severity::info;
    case MapStatus::warning: return korv::Severity::warning;
    case MapStatus::problem: return korv::Severity::error;
  }
  return std::nullopt;
}

void chip_strip(const std::vector<MapChip>& chips) {
  std::vector<vantry::StatusNote> notes;
  for (const auto& c : chips) notes.push_back({c.text, chip_severity(c.kind)});
  vantry::kit_chip_strip(notes);
}

// Draws the inspector before the grid, and the grid's columns are then fitted to the visible
// width.
void table_tab(MqttTopicMap& map, MapPageState& state, const std::vector<Entry>& entries,
               const std::vector<EntryCheck>& rows, const vantry::Palette& pal, std::vector<MqttUiRequest>& list) {
  static constexpr auto braces = vantry::icon_glyph("file-braces");
  // Settled on each frame, because a revert or a reload can leave fewer entries than the stored
  // selection expects. This also makes the indexing of entries and rows below valid.
  const auto selected = settle_map_selection(state, entries.size());
  if (!selected) {
    vantry::kit_empty_state(braces.view(), "No entries", "Import them from the births, or edit the YAML.");
    return;
  }
  const Entry& e = entries[*selected];
  vantry::InspectorHeader header;
  header.title = e.tag;
  header.second = e.metric ? "Sparkplug metric" : "JSON path";
  header.copy_text = e.topic;
  const std::string snippet = entry_snippet(e);
  vantry::InspectorPanel::show(
      "mq-map-insp", header, [&] { entry_check_pane(pal, snippet, rows[*selected], e); },
      [&] { entry_inspector_footer(pal); });
  vantry::RichGrid grid;
  grid.id = ImGui::GetID("mq-map-grid");
  const std::vector<vantry::GridColumn> columns =
      fitted_columns(entry_columns(), grid_visible_width(entries.size()), least_topic_width);
  grid.columns = columns;
  grid.row_count = entries.size();
  grid.theme = pal;
  grid.selected_row = *selected;
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    // Guards both lists, as rows has one element per entry.
    if (cell.row < entries.size()) entry_grid_cells(cell, entries[cell.row], rows[cell.row], pal);
  };
  const vantry::RichGridResponse r = grid.show();
  // The inspector is already drawn by now, so it shows the newly clicked row on the next frame.
  if (r.clicked && *r.clicked < entries.size()) state.selected = *r.clicked;
  // A double click asks for the topics page on the entry's topic at the map's broker.
  if (r.double_clicked && r.double_clicked->first < entries.size())
    list.emplace_back(topics_page_request(map.current.broker, entries[r.double_clicked->first].topic));
}

void yaml_tab(const MqttTopicMap& map, std::string_view connection_name, const vantry::Palette& pal) {
  // Written from the edited content by the same writer that Save uses, so the tab shows what a
  // save would put in the file, unsaved edits included.
  const std::string text = write_topic_map(map.current, fmt::format("{}{}", map.name, topic_map_suffix), connection_name);
  const auto spans = vantry::docview_parse(text);
  const vantry::Galley g = vantry::kit_layout(vantry::docview_layout(text, text.size(), spans, vantry::monospace(12.5f), false, pal));
  ImGui::BeginChild("mq-map-yaml", {0, 0}, false);
  padded_text_block(g, pal);
  ImGui::EndChild();
}

}  // namespace

// Gives the width along with the laid-out label and caption, so the caller need not lay them out
// again.
MapSegmentMeasure map_segment_measure(const MapSegment& segment, bool compact, const vantry::Palette& palette) {
  const float m = compact ? 16 : 20;
  std::string text = segment.label;
  // Compact text is the short label if there is one, nothing if a glyph can stand alone, and
  // otherwise the full label, so a segment without a glyph never ends up blank.
  if (compact) text = segment.short_label ? *segment.short_label : segment.glyph ? std::string() : segment.label;
  MapSegmentMeasure out;
  float w = 0;
  if (!text.empty()) {
    out.label = vantry::kit_layout_plain(text, vantry::proportional(13), palette[Role::text]);
    w = out.label->size.x;
  }
  float c = 0;
  if (segment.caption) {
    out.caption = vantry::kit_layout_plain(*segment.caption, vantry::proportional(13), palette[Role::text_faint]);
    c = out.caption->size.x;
  }
  const float with_caption = segment.caption ? 5 + c : 0;
  // Example for a label 40 wide without a caption, not compact: 20 + 40 = 60 without a glyph and
  // 20 + 20 + 40 = 80 with one. A glyph alone takes 26, or 30 plus the caption's width, in either
  // mode.
  if (!segment.glyph) out.width = m + w + with_caption;
  else if (w > 0) out.width = 20 + m + w + with_caption;
  else out.width = segment.caption ? 30 + c : 26;
  return out;
}

// Shows the snippet in a rounded box, then the check, the value and, for a metric, a note on
// aliases. The heights are spelled out by hand because item spacing is set to zero for the whole
// pane.
void entry_check_pane(const vantry::Palette& pal, std::string_view snippet, const EntryCheck& row, const Entry& entry) {
  static constexpr auto waypoints = vantry::icon_glyph("waypoints");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  ImGui::Dummy({0, 4});
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The box leaves 12 free on both sides and its text another 8 on both sides: a pane of 300
  // leaves 260 for the text. The floor of 40 keeps the wrap width positive in a very narrow pane.
  const float inner = std::max(width - 24 - 16, 40.0f);
  const auto spans = vantry::docview_parse(snippet);
  vantry::TextJob job = vantry::docview_layout(snippet, snippet.size(), spans, vantry::monospace(12.5f), false, pal);
  job.wrap_width = inner;
  const vantry::Galley g = vantry::kit_layout(std::move(job));
  const ImVec2 box_min{top.x + 12, top.y + 8};
  const ImVec2 box_max{box_min.x + width - 24, box_min.y + g.size.y + 12};
  // Goes to the draw list before the text, which would otherwise be covered by the box.
  ImGui::GetWindowDrawList()->AddRectFilled(box_min, box_max, vantry::to_straight(pal[Role::panel]), 6);
  vantry::paint_galley(vantry::Painter::window(), {box_min.x + 8, box_min.y + 6}, g);
  // The box and its text are only painted and take no room in the layout, so this reserves the 8
  // above the box, the box itself and 8 below.
  ImGui::Dummy({width, box_max.y - top.y + 8});
  vantry::TextJob check;
  check.add(row.check, vantry::proportional(12), pal[check_role(row.state, Role::text)]);
  field_row("Check", std::move(check));
  vantry::TextJob value;
  // Coloured by the value's kind even on a warning row, unlike the grid; here the check line above
  // carries the warning.
  if (row.value) value.add(*row.value, vantry::monospace(12), pal[value_cell_role(row.value_kind)]);
  else value.add("\u2014", vantry::monospace(12), pal[Role::text_faint]);
  field_row("Value", std::move(value));
  if (entry.metric) {
    vantry::TextJob note;
    note.add("The file names the metric; at run time Korvel finds its alias in the DBIRTH and reads DDATA by alias. A rebirth "
             "that renumbers aliases needs no change here.",
             vantry::proportional(12), pal[Role::text_muted]);
    mqtt_icon_note(waypoints.view(), std::move(note), false);
  }
  ImGui::Dummy({0, 16});
  ImGui::PopStyleVar();
}

void entry_inspector_footer(const vantry::Palette& pal) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {12, 0});
  painted_text("Used by the project's tags", vantry::proportional(11), pal[Role::text_faint]);
  ImGui::PopStyleVar();
}

void padded_text_block(const vantry::Galley& text, const vantry::Palette&) {
  // The text starts 12 in and 8 down, so the 24 added to the size leaves 12 on the right and 16
  // below.
  const vantry::Response r = vantry::kit_allocate({text.size.x + 24, text.size.y + 24}, 0, vantry::Sense::hover);
  // Text without rows still takes its padding but paints nothing.
  if (!text.rows.empty()) vantry::paint_galley(vantry::Painter::window(), {r.rect.Min.x + 12, r.rect.Min.y + 8}, text);
}

namespace {

// The file changed on disk and the change was not taken: nothing is written until the user
// chooses.
void changed_on_disk_banner(MqttTopicMap& map, std::string_view connection_name,
                            std::vector<korv::WorkbenchRequest>& shell, const vantry::Palette& pal) {
  status_banner(korv::Severity::warning, pal[Role::warning], fmt::format("{}{} changed on disk.", map.name, topic_map_suffix),
                "Overwrite puts your edits over the outside change; Reload from disk drops your edits.", true);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {6, 0});
  ImGui::SetCursorScreenPos({ImGui::GetCursorScreenPos().x + 12, ImGui::GetCursorScreenPos().y + 4});
  vantry::KitButton reload;
  reload.label = "Reload from disk";
  reload.glyph = std::string(vantry::icon_glyph("refresh-cw").view());
  reload.small = true;
  // The click is only noted here and acted on once both buttons are drawn and the style is
  // restored, so the banner is complete in the frame of the click.
  const bool reload_clicked = vantry::kit_button(reload).clicked;
  ImGui::SameLine();
  vantry::KitButton overwrite;
  overwrite.label = "Overwrite";
  overwrite.glyph = std::string(vantry::icon_glyph("save").view());
  overwrite.small = true;
  const bool overwrite_clicked = vantry::kit_button(overwrite).clicked;
  ImGui::PopStyleVar();
  ImGui::Dummy({0, 8});
  if (overwrite_clicked) {
    // SaveOver::anything skips the check of the disk. If the write fails, changed_on_disk stays
    // set and the banner comes back on the next frame.
    if (auto saved = save_topic_map(map, connection_name, SaveOver::anything)) shell.push_back(std::move(*saved));
  } else if (reload_clicked) {
    shell.push_back(reload_topic_map(map));
  }
}

}  // namespace

// Runs once a frame for one open map, looked up by the name its item stands for.
void topic_map_view(const MapViewContext& c, std::vector<korv::WorkbenchRequest>& shell, std::string_view item,
                    MapPageState& state, std::vector<MqttUiRequest>& list) {
  static constexpr auto braces = vantry::icon_glyph("file-braces");
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  const vantry::Palette pal = vantry::kit_theme();
  // An item that yields no name is used as the name itself, which is also what the empty state
  // then shows.
  const std::string name = topic_map_name_of_item(item).value_or(std::string(item));
  MqttTopicMap* map = nullptr;
  for (auto& m : c.maps)
    if (m.name == name) {
      map = &m;
      break;
    }
  if (!map) {
    vantry::kit_empty_state(braces.view(), "No such topic map", name);
    // The early return has to undo the style pushed at the top, or ImGui's style stack is left
    // unbalanced.
    ImGui::PopStyleVar();
    return;
  }
  // Adds the map's broker to the watched ids on each frame the page is drawn, before its session
  // is looked up.
  c.watch_ids.insert(map->current.broker);
  // Another program's edit of the file: taken when the map holds no edits, asked about otherwise.
  follow_topic_map_file(*map, c.now_ms);
  // The file is looked at again a second later even while the window is idle.
  if (map->path && map->disk && !map->changed_on_disk) vantry::request_repaint_after_animation(1.0);
  const std::string connection_name = map_connection_name(c.profiles, map->current.broker);
  // The session pointer leads into the shared model, so the work that needs it stays inside this
  // callback.
  c.model.read([&](const mqtt::engine::MqttSharedModel& model) {
    // Null when the model has no record for the broker; the rows then say that it is not
    // connected.
    const auto* session = mqtt::engine::find_record(model, map->current.broker);
    // The id contains the map's name, so two maps remember their tabs separately.
    const ImGuiID tab_id = ImGui::GetID(fmt::format("mq-map-tab/{}", name).c_str());
    MapTab tab = vantry::kit_memory_get<MapTab>(tab_id).value_or(MapTab::table);

    // A copy, because import, revert, save and reload below can change the map's own list while
    // rows still matches this one by index. The table therefore shows their effect one frame
    // later.
    const std::vector<Entry> entries = map->current.entries;
    const std::vector<EntryCheck> rows = evaluate_topic_map(entries, map->current.broker, session, c.now_ms, c.pair_results);
    const std::vector<MapChip> chips = build_map_chips(entries, rows, connection_name);
    const ToolbarClicks clicks = toolbar(tab, *map, pal);
    // The key press is consumed even when there is nothing to save.
    const bool shortcut = vantry::kit_events().consume_key_press(GLFW_KEY_S, vantry::kModCtrl);
    // Save and revert are decided before the import runs, so entries imported into an unedited map
    // can be saved from the next frame on.
    const bool save = (clicks.save || shortcut) && map->dirty;
    const bool revert = clicks.revert && map->dirty;
    chip_strip(chips);
    // Without a session there are no births to read, so the click does nothing.
    if (clicks.import && session) shell.push_back(import_from_births(*map, *session));
    if (revert) revert_topic_map(*map);
    if (save)
      if (auto saved = save_topic_map(*map, connection_name)) shell.push_back(std::move(*saved));
    // Comes after the save: a save refused because of an outside change gives no notice but sets
    // the flag, and the banner then appears in the same frame.
    if (map->changed_on_disk) changed_on_disk_banner(*map, connection_name, shell, pal);
    if (tab == MapTab::yaml) yaml_tab(*map, connection_name, pal);
    else table_tab(*map, state, entries, rows, pal, list);
    // Stored after the toolbar has had its chance to change the tab.
    vantry::kit_memory_set(tab_id, tab);
  });
  ImGui::PopStyleVar();
}

}  // namespace mqtt::ui
