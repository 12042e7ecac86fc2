/*
 * Draws one open map file: a header with tabs, path and toolbar, and below it the table, the JSON
 * text or the diff. Each frame first brings the model in step with the store, and stops at an
 * empty state or an error banner when there is no map to show. Toolbar clicks are kept as flags
 * and carried out once the header is finished, so the tab body already shows their effect. Actions
 * and table write to one notice slot, posted at the end of the frame. The model hangs on the view
 * state, which keeps the chosen tab and the edits between frames.
 */
#include "mb/ui/map/view.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <fmt/format.h>

#include "../../proto/glyph.hpp"
#include "mb/map_json.hpp"
#include "mb/ui/map/actions.hpp"
#include "mb/ui/map/csv_file.hpp"
#include "mb/ui/map/git_show_head.hpp"
#include "mb/ui/map/map_tab.hpp"
#include "mb/ui/map/table_tab.hpp"
#include "vantry/buttons.hpp"
#include "vantry/events.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

namespace {

ImVec4 color(const vantry::Palette& palette, vantry::Role role) { return vantry::to_straight_vec4(palette[role]); }

// Does nothing for an empty slot. The texts are moved out, so the slot is cleared afterwards to
// keep the hollow notice from being posted again.
void post(ModbusViewContext& ctx, NoticeSlot& notice) {
  if (!notice) return;
  post_notice(ctx, std::move(notice->title), std::move(notice->detail), std::move(notice->glyph));
  notice.reset();
}

void parse_banner(ModbusViewContext& ctx, std::string_view title, std::string_view detail) {
  ImGui::TextColored(color(ctx.palette, vantry::Role::danger), "%s", MB_GLYPH("circle-x").c_str());
  ImGui::SameLine();
  // A string_view need not end in a null byte, so the end is passed here and the length goes to
  // "%.*s" below.
  ImGui::TextUnformatted(title.data(), title.data() + title.size());
  ImGui::SameLine();
  ImGui::TextWrapped("%.*s", static_cast<int>(detail.size()), detail.data());
  ImGui::Separator();
}

// Writes the editor's map out afresh on each frame, so unsaved edits show too. The map must be
// present, which map_tab_view checks before it draws a tab.
void json_tab(MapTabModel& model) {
  const std::string text = write_device_map_json(*model.editor.map);
  const std::string id = "map-json" + model.editor.file_name;
  ImGui::BeginChild(id.c_str());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::EndChild();
}

// The HEAD text is passed as a callable, so git is asked only if map_tab_diff calls it. The result
// holds either an error text or the lines of the diff.
void diff_tab(ModbusViewContext& ctx, MapTabModel& model, const std::filesystem::path& folder) {
  const auto& file = model.editor.file_name;
  const auto& result = map_tab_diff(model, ctx.notation, [&] { return git_show_head(folder, file); });
  if (const auto* error = std::get_if<std::string>(&result)) {
    parse_banner(ctx, "HEAD version does not parse:", *error);
    return;
  }
  const auto& lines = std::get<std::vector<DiffLine>>(result);
  const DiffMode mode = diff_mode(model);
  if (lines.empty()) {
    if (mode == DiffMode::None) {
      empty_state_with_icon(MB_GLYPH("file-diff"), "No changes",
                            fmt::format("{} has no unsaved edits and no committed version to compare with.", file));
    } else {
      empty_state_with_icon(MB_GLYPH("file-diff"), mode == DiffMode::Committed ? "No changes since HEAD" : "No changes",
                            fmt::format("{} is the same as its last commit.", file));
    }
    return;
  }
  ImGui::TextColored(color(ctx.palette, vantry::Role::text_faint), "%s",
                     mode == DiffMode::Committed ? fmt::format("git diff HEAD -- {}", file).c_str()
                                                 : fmt::format("unsaved edits of {}", file).c_str());
  const std::string id = "map-diff" + file;
  ImGui::BeginChild(id.c_str());
  // The clipper draws just the lines in view and counts on equal heights, so a diff line must stay
  // on one row and not wrap.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(lines.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const auto& line = lines[static_cast<std::size_t>(i)];
      // A sign other than '+' is drawn as a removal.
      const bool plus = line.sign == '+';
      ImGui::TextColored(color(ctx.palette, plus ? vantry::Role::success : vantry::Role::danger), "%s %s",
                         plus ? "+" : "−", line.text.c_str());
    }
  }
  ImGui::EndChild();
}

}  // namespace

void map_tab_view(ModbusViewContext& ctx, MapViewState& view, ModbusStore& store) {
  // The first drawing creates the model and gives it the file name; later frames reuse it.
  if (!view.model) {
    view.model = std::make_shared<MapTabModel>();
    view.model->editor.file_name = view.file;
  }
  MapTabModel& model = *view.model;
  const auto& file = model.editor.file_name;
  std::string error;
  switch (sync_map_tab(model, store.maps, &error)) {
    case MapTabShows::NotFound:
      empty_state_with_icon(MB_GLYPH("file-braces"), "Map file not found",
                            fmt::format("{} is not in the maps folder any more.", file));
      return;
    case MapTabShows::ParseBanner:
      parse_banner(ctx, "The file does not parse:", error);
      empty_state_with_icon(MB_GLYPH("file-braces"), "Fix the JSON on disk",
                            "The map opens here once it parses; the folder is re-read when you come back.");
      return;
    case MapTabShows::Editor: break;
  }
  // The header and the JSON tab use the map without asking again, so the view ends here when there
  // is none.
  if (!model.editor.map) return;
  NoticeSlot notice;
  const std::filesystem::path path = store.maps_dir / file;
  const std::string shown_path = display_path(path);

  // The header: tabs, path, unsaved dot and toolbar.
  ImGui::PushID(file.c_str());
  const std::array<std::pair<MapEditorTab, const char*>, 3> tabs{
      {{MapEditorTab::Table, "Table"}, {MapEditorTab::Json, "JSON"}, {MapEditorTab::Diff, "Diff"}}};
  for (const auto& [tab, label] : tabs) {
    vantry::KitButton b;
    b.label = label;
    b.kind = vantry::ButtonKind::quiet;
    b.selected = model.tab == tab;
    if (vantry::kit_button(b).clicked) model.tab = tab;
    ImGui::SameLine();
  }
  ImGui::TextColored(color(ctx.palette, vantry::Role::text_faint), "%s", shown_path.c_str());
  if (model.editor.dirty) {
    ImGui::SameLine();
    ImGui::TextColored(color(ctx.palette, vantry::Role::warning), "●");
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Unsaved edits");
  }
  // Calls SameLine before the button, so the toolbar carries on the row of the path and the
  // unsaved dot.
  const auto button = [&](std::string glyph, const char* label, vantry::ButtonKind kind, bool enabled) {
    ImGui::SameLine();
    vantry::KitButton b;
    b.glyph = std::move(glyph);
    b.label = label;
    b.kind = kind;
    b.enabled = enabled;
    return vantry::kit_button(b).clicked;
  };
  const bool add = button(MB_GLYPH("plus"), "Add register", vantry::ButtonKind::quiet, true);
  const bool import = button(MB_GLYPH("file-input"), "Import CSV", vantry::ButtonKind::quiet, true);
  const bool export_ = button(MB_GLYPH("download"), "Export CSV", vantry::ButtonKind::quiet, true);
  const bool revert = button(MB_GLYPH("undo-2"), "Revert", vantry::ButtonKind::quiet, model.editor.dirty);
  bool save = button(MB_GLYPH("save"), "Save", vantry::ButtonKind::secondary, model.editor.dirty);
  // The shortcut is looked for even when the button was clicked, and also works while the button
  // is disabled; that is why `dirty` is tested again before saving.
  save |= vantry::kit_events().consume_key_press(GLFW_KEY_S, vantry::kModCtrl);
  std::vector<vantry::StatusNote> notes;
  // The tone travels as its bare number, so its values must keep in step with those the chip strip
  // expects.
  for (const auto& chip : map_tab_chips(model, ctx.notation)) notes.push_back({chip.text, static_cast<std::uint8_t>(chip.tone)});
  vantry::kit_chip_strip(notes);
  ImGui::Separator();
  // The early returns all come before PushID, so the id stack stays balanced.
  ImGui::PopID();

  // The header's actions, in this order.
  if (add) {
    // Switches to the table so that the new register can be seen.
    model.tab = MapEditorTab::Table;
    map_register_action(notice, model.editor, AddRegister{});
  }
  if (save && model.editor.dirty) save_map_tab(notice, model, store.maps, map_file_saver(store), shown_path, ctx.commands);
  // `dirty` is read again here, so a save in the same frame that cleared it leaves nothing to
  // revert.
  if (revert && model.editor.dirty) revert_map_tab(notice, model);
  // Without a file dialog the fixed exchange path beside the map is used.
  if (export_) export_map_csv_file(notice, model.editor, store.maps_dir / map_csv_name(file));
  if (import) import_map_csv_file(notice, model.editor, store.maps_dir / map_csv_name(file), store.maps_dir);

  switch (model.tab) {
    case MapEditorTab::Table: map_register_table_tab(ctx, model.editor, notice); break;
    case MapEditorTab::Json: json_tab(model); break;
    case MapEditorTab::Diff: diff_tab(ctx, model, store.maps_dir); break;
  }
  // Copied after the tab body, so that edits made in this frame count.
  view.unsaved = model.editor.dirty;
  post(ctx, notice);
}

}  // namespace mb::ui
