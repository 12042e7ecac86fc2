#include "views/map/map_view.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <chrono>
#include <cstdint>
#include <ctime>

#include <fmt/format.h>

#include "korv/log.hpp"

#include "store/maps_folder.hpp"
#include "store/maps_read.hpp"
#include "views/common/empty_state.hpp"
#include "views/common/glyph.hpp"
#include "mb/map_json.hpp"
#include "views/device/banners.hpp"
#include "views/map/actions.hpp"
#include "views/map/csv_file.hpp"
#include "views/map/git_show_head.hpp"
#include "views/map/map_tab.hpp"
#include "views/map/table_tab.hpp"
#include "views/map/json_spans.hpp"
#include "vantry/buttons.hpp"
#include "vantry/choices.hpp"
#include "vantry/document_view.hpp"
#include "vantry/draw_layer.hpp"
#include "vantry/layer_key.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/record.hpp"
#include "vantry/placement.hpp"
#include "vantry/popups.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "vantry/events.hpp"
#include "vantry/heap_warmth.hpp"
#include "vantry/repaint.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

namespace {

void post(ModbusViewContext& ctx, NoticeSlot& notice) {
  if (!notice) return;
  post_notice(ctx, std::move(notice->title), std::move(notice->detail), std::move(notice->glyph));
  notice.reset();
}

// The band of an error: the danger colour mixed at 9 % into the window colour, the glyph, the
// title in the medium face and the detail in muted text, and a rule along its bottom.
void parse_banner(ModbusViewContext& ctx, std::string_view title, std::string_view detail) {
  const vantry::Palette& pal = ctx.palette;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  vantry::TextJob job;
  if (!title.empty()) job.add(title, vantry::kit_font_medium(12), pal[vantry::Role::text]);
  job.add(detail, vantry::proportional(12), pal[vantry::Role::text_muted], title.empty() ? 0.0f : 4.0f);
  job.wrap_width = std::max(width - 12 - 8 - 14 - 8, 40.0f);
  const vantry::Galley text = vantry::kit_layout(std::move(job));
  const float height = std::max(text.size.y, 14.0f) + 8;
  ImGui::Dummy({width, height});
  const vantry::Painter painter = vantry::Painter::window();
  painter.fill_rect(at, {at.x + width, at.y + height}, 0,
                    vantry::kit_color_mix(pal[vantry::Role::danger], 0.09f, pal[vantry::Role::window]));
  painter.hline(at.x, at.x + width, std::floor(at.y + height) - 0.5f, pal[vantry::Role::separator]);
  vantry::kit_paint_glyph(painter, {at.x + 12 + 7, at.y + 4 + 7}, MB_GLYPH("circle-x"), 14, pal[vantry::Role::danger]);
  vantry::paint_galley(painter, {at.x + 12 + 14 + 8, at.y + 4}, text);
}

// What makes the JSON view's drawing the same: the text, the rectangle, the scroll, the pixels a
// point, the palette and the baked glyphs.
std::uint64_t json_view_key(std::uint64_t counter, const JsonLines* lines, ImVec2 min, ImVec2 max, ImVec2 scroll,
                            const vantry::Palette& palette) {
  vantry::LayerKey key;
  key.mix(counter).mix(reinterpret_cast<std::uintptr_t>(lines));
  const ImVec2 pixels = ImGui::GetIO().DisplayFramebufferScale;
  for (float f : {min.x, min.y, max.x, max.y, scroll.x, scroll.y, pixels.x, pixels.y}) key.mix_float(f);
  key.mix(reinterpret_cast<std::uintptr_t>(palette.words)).mix(vantry::kit_fonts_generation());
  return key.value;
}

// The parts a text's first drawing into the JSON view's layer is made in, a part a frame.
constexpr std::size_t json_first_parts = 4;

// Reserves `list`'s buffers once for a quad a character of `characters`, not grown step by step.
void reserve_glyphs(ImDrawList* list, std::size_t characters) {
  if (list == nullptr) return;
  const int quads = static_cast<int>(std::min<std::size_t>(characters, 1u << 20));
  list->VtxBuffer.reserve(list->VtxBuffer.Size + quads * 4);
  list->IdxBuffer.reserve(list->IdxBuffer.Size + quads * 6);
}

// The lines in view of the JSON tab's child and what they are shown over.
struct JsonView {
  ImVec2 clip_min, clip_max;  // the child's inner clip: whole pixels, and its lines show within it
  ImVec2 scroll;
  std::size_t first = 0, last = 0;
};

// Shows the view from the tab's layer, drawing the layer again first when the view changed:
// a frame of an unchanged view draws two triangles, not a quad a glyph. A text's first drawing is
// spread over json_first_parts frames, the view filling from the top; a scroll or a resize
// draws the whole view again at once. False when no layer can be drawn (the caller paints the
// lines into the child). `lines(painter, from, to)` paints lines [from, to), or only records
// them without a painter; `characters(from, to)` counts their bytes.
template <class Lines, class Characters>
bool json_layer_view(ModbusViewContext& ctx, MapTabModel& model, const JsonView& view, const Lines& lines,
                     const Characters& characters) {
  if (!vantry::DrawLayer::warm() || !model.json) return false;
  if (!model.json_layer) model.json_layer = std::make_unique<MapTabModel::JsonLayer>();
  auto& layer = *model.json_layer;
  ImDrawList* window_list = ImGui::GetWindowDrawList();
  const std::uint64_t counter = model.json->counter;
  const std::uint64_t key =
      json_view_key(counter, model.json->lines.get(), view.clip_min, view.clip_max, view.scroll, ctx.palette);
  if (layer.layer.holds(key)) {
    lines(nullptr, view.first, view.last);
    layer.layer.show(window_list);
    return true;
  }
  const std::size_t rows = view.last - view.first;
  const bool spread = layer.shown != counter;
  const std::size_t from = spread && layer.key == key ? std::min(layer.rows, rows) : 0;
  const std::size_t to = spread ? std::min(rows, from + (rows + json_first_parts - 1) / json_first_parts) : rows;
  // The view's ground: the window's colour, which the child (without a background) shows.
  ImDrawList* into = layer.layer.begin(view.clip_min, view.clip_max, ctx.palette[vantry::Role::window], from == 0);
  if (into == nullptr) return false;
  reserve_glyphs(into, characters(view.first + from, view.first + to));
  lines(nullptr, view.first, view.first + from);
  const vantry::Painter painter(into);
  lines(&painter, view.first + from, view.first + to);
  const bool done = to >= rows;
  layer.layer.end(key, done);
  layer.key = key;
  layer.rows = to;
  if (done) layer.shown = counter;
  else vantry::kit_request_repaint_after(0);
  layer.layer.show(window_list);
  return true;
}

// Only the lines in view are drawn, each with its highlight, a run of one colour at a time; the
// child's content is as tall as every line and as wide as the longest (the face has one advance
// for every character).
//
// With a renderer, once its layers are warm (the window's first frame warms them), the lines are
// drawn into the tab's layer and the view shows its image (json_layer_view). Headless, the lines
// are drawn into the child.
//
// While a large map's JSON is written, its frames warm the heap for the driver's data of a view
// full of text, a step a frame, so the first frame that draws it takes no page faults for it.
void json_tab(ModbusViewContext& ctx, MapTabModel& model) {
  const JsonLines* json = map_tab_json(model, ctx.repaint);
  const vantry::FontId font = vantry::monospace(12.5f);
  const vantry::Galley cell = vantry::kit_layout_plain("0", font, ctx.palette[vantry::Role::text]);
  const float line_height = std::max(cell.size.y, 1.0f);
  if (!json) {
    if (model.json_job) {
      const ImVec2 view = ImGui::GetContentRegionAvail();
      const auto cells = static_cast<std::size_t>(std::max(view.y / line_height + 2, 0.0f)) *
                         static_cast<std::size_t>(std::max(view.x / std::max(cell.size.x, 1.0f), 0.0f));
      if (!model.json_warmth.warm_toward(cells * vantry::kHeapBytesPerGlyph)) vantry::kit_request_repaint_after(0);
    }
    empty_state_text(MB_GLYPH("file-braces"), "Writing the JSON\u2026", model.editor.file_name);
    return;
  }
  const std::string id = "map-json" + model.editor.file_name;
  ImGui::BeginChild(id.c_str(), {0, 0}, false, ImGuiWindowFlags_HorizontalScrollbar);
  ImDrawList* window_list = ImGui::GetWindowDrawList();
  const ImVec2 clip_min = window_list->GetClipRectMin(), clip_max = window_list->GetClipRectMax();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 scroll{ImGui::GetScrollX(), ImGui::GetScrollY()};
  const float shown = ImGui::GetWindowHeight();
  const std::size_t count = json->count();
  ImGui::Dummy({static_cast<float>(json->widest()) * cell.size.x + 24, static_cast<float>(count) * line_height + 16});
  const auto first = static_cast<std::size_t>(std::max((scroll.y - 8) / line_height, 0.0f));
  const std::size_t last = std::min(count, first + static_cast<std::size_t>(shown / line_height) + 2);
  std::vector<vantry::DocSpan> spans;
  // Lines [from, to) drawn by `painter`, or, without one, only recorded (a layer shows them).
  const auto lines = [&](const vantry::Painter* painter, std::size_t from, std::size_t to) {
    if (painter == nullptr && !vantry::kit_recording()) return;
    for (std::size_t i = from; i < to; ++i) {
      const std::string_view line = json->line(i);
      if (line.empty()) continue;
      json_highlight_spans(line, spans);
      const ImVec2 pos{at.x + 12, at.y + 8 + static_cast<float>(i) * line_height};
      if (painter != nullptr) vantry::docview_paint_line(*painter, pos, line, spans, font, true, ctx.palette);
      else vantry::docview_record_line(pos, line, spans, font, true, ctx.palette);
    }
  };
  const auto characters = [&](std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t i = from; i < to; ++i) n += json->line(i).size();
    return n;
  };
  if (json_layer_view(ctx, model, {clip_min, clip_max, scroll, first, last}, lines, characters)) {
    ImGui::EndChild();
    return;
  }
  // The child's draw list starts empty: its buffers are sized once for a quad a character in
  // view, not grown step by step through the tab's first frame.
  reserve_glyphs(window_list, characters(first, last));
  const vantry::Painter painter = vantry::Painter::window();
  lines(&painter, first, last);
  ImGui::EndChild();
}

void diff_tab(ModbusViewContext& ctx, MapTabModel& model, const std::filesystem::path& folder) {
  const auto& file = model.editor.file_name;
  const DiffResult* read = map_tab_diff(
      model, ctx.notation, [folder, file] { return git_show_head(folder, file); }, ctx.repaint);
  if (!read) {
    // Once the committed text is in, a large map is being compared on a worker: its repaint
    // brings the lines.
    if (!model.committed) empty_state_text(MB_GLYPH("git-commit-horizontal"), "Reading the committed map\u2026", file);
    return;
  }
  const DiffResult& result = *read;
  if (const auto* error = std::get_if<std::string>(&result)) {
    parse_banner(ctx, "HEAD version does not parse:", *error);
    return;
  }
  const auto& lines = std::get<std::vector<DiffLine>>(result);
  const DiffMode mode = diff_mode(model);
  if (lines.empty()) {
    if (mode == DiffMode::Committed) {
      empty_state_text(MB_GLYPH("git-commit-horizontal"), "No changes since HEAD",
                            fmt::format("{} is the same as its last commit.", file));
    } else {
      empty_state_text(MB_GLYPH("git-commit-horizontal"), "No changes",
                            fmt::format("{} has no unsaved edits and no committed version to compare with.", file));
    }
    return;
  }
  // The header row: what is compared at the left, the removal and addition counts at the right.
  const vantry::Palette& pal = ctx.palette;
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy({width, 34});
  const vantry::Painter painter = vantry::Painter::window();
  const float mid = at.y + 17;
  std::size_t added = 0;
  for (const auto& line : lines) added += line.sign == '+' ? 1 : 0;
  const vantry::Galley plus = vantry::kit_layout_plain(fmt::format("+{}", added), vantry::monospace(12), pal[vantry::Role::success]);
  const vantry::Galley minus = vantry::kit_layout_plain(fmt::format("\u2212{}", lines.size() - added), vantry::monospace(12),
                                                        pal[vantry::Role::danger]);
  const float right = at.x + width - 10;
  vantry::paint_galley(painter, {right - plus.size.x, mid - plus.size.y / 2}, plus);
  vantry::paint_galley(painter, {right - plus.size.x - 6 - minus.size.x, mid - minus.size.y / 2}, minus);
  const std::string title = mode == DiffMode::Committed ? fmt::format("git diff HEAD -- {}", file)
                                                        : fmt::format("unsaved edits -- {}", file);
  const vantry::Galley head = vantry::kit_layout(vantry::kit_one_line(
      vantry::TextJob{}.add(title, vantry::monospace(12), pal[vantry::Role::text_muted]), width - 80));
  vantry::paint_galley(painter, {at.x + 12, mid - head.size.y / 2}, head);
  painter.hline(at.x, at.x + width, std::floor(at.y + 34) - 0.5f, pal[vantry::Role::separator]);

  const std::string id = "map-diff" + file;
  ImGui::BeginChild(id.c_str());
  const vantry::Painter rows = vantry::Painter::window();
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(lines.size()));
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      const auto& line = lines[static_cast<std::size_t>(i)];
      const bool added_line = line.sign == '+';
      const ImVec2 p = ImGui::GetCursorScreenPos();
      ImGui::Dummy({width, 20});
      const vantry::Role role = added_line ? vantry::Role::success : vantry::Role::danger;
      rows.fill_rect(p, {p.x + width, p.y + 20}, 0, vantry::kit_color_scale(pal[role], 0.12f));
      const vantry::Galley sign =
          vantry::kit_layout_plain(std::string(1, added_line ? '+' : '-'), vantry::monospace(12.5f), pal[role]);
      const vantry::Galley text = vantry::kit_layout_plain(line.text, vantry::monospace(12.5f), pal[vantry::Role::text]);
      vantry::paint_galley(rows, {p.x + 14, p.y + 10 - sign.size.y / 2}, sign);
      vantry::paint_galley(rows, {p.x + 34, p.y + 10 - text.size.y / 2}, text);
    }
  }
  ImGui::EndChild();
}

struct MapHeaderOut {
  bool add = false, import = false, export_ = false, revert = false, save = false;
};

vantry::KitButton toolbar_button(std::string glyph, const char* label, vantry::ButtonKind kind, bool enabled) {
  vantry::KitButton b;
  b.glyph = std::move(glyph);
  b.label = label;
  b.kind = kind;
  b.enabled = enabled;
  return b;
}

std::array<vantry::SegItem<MapEditorTab>, 3> map_tab_items() {
  std::array<vantry::SegItem<MapEditorTab>, 3> items{};
  items[0].glyph = MB_GLYPH("table");
  items[0].label = "Table";
  items[0].value = MapEditorTab::Table;
  items[1].glyph = MB_GLYPH("file-braces");
  items[1].label = "JSON";
  items[1].value = MapEditorTab::Json;
  items[2].glyph = MB_GLYPH("file-diff");
  items[2].label = "Diff";
  items[2].value = MapEditorTab::Diff;
  return items;
}

// The header row: the tab strip, the path, the unsaved dot and the toolbar in the form the
// width allows, then the chips. Ctrl+S is taken whenever the header is drawn.
MapHeaderOut map_header(ModbusViewContext& ctx, MapTabModel& model, const std::string& shown_path) {
  const vantry::Palette& pal = ctx.palette;
  MapHeaderOut out;
  ImGui::PushID(model.editor.file_name.c_str());
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy({width, 36});
  const ImVec2 after = ImGui::GetCursorScreenPos();
  const vantry::Painter painter = vantry::Painter::window();
  painter.hline(at.x, at.x + width, std::floor(at.y + 36) - 0.5f, pal[vantry::Role::separator]);
  const float mid = at.y + 17.5f;

  const bool idle = !model.dialog;
  std::array<vantry::KitButton, 5> buttons{
      toolbar_button(MB_GLYPH("plus"), "Add register", vantry::ButtonKind::quiet, true),
      toolbar_button(MB_GLYPH("file-input"), "Import CSV", vantry::ButtonKind::quiet, idle),
      toolbar_button(MB_GLYPH("download"), "Export CSV", vantry::ButtonKind::quiet, idle),
      toolbar_button(MB_GLYPH("undo-2"), "Revert", vantry::ButtonKind::quiet, model.editor.dirty),
      toolbar_button(MB_GLYPH("save"), "Save", vantry::ButtonKind::secondary, model.editor.dirty)};
  const auto items = map_tab_items();
  const MapHeaderWidths widths = map_header_widths();
  const ToolbarForm form = choose_toolbar_form(widths.left, widths.full, width - 18);
  model.toolbar_form = form;
  const float bar = toolbar_width(form, widths.full);

  // The tab strip at the left.
  ImGui::SetCursorScreenPos({at.x + 10, mid - 14});
  const std::string strip = "map" + model.editor.file_name;
  ImGui::PushID(strip.c_str());
  vantry::SegControl<MapEditorTab>::show(model.tab, items);
  ImGui::PopID();
  float x = at.x + 10 + widths.strip + 8;

  // The path, when 40 points are left for it, and the unsaved dot.
  const float path_room = width - 18 - widths.strip - 8 - bar - 30;
  if (path_room >= 40) {
    const vantry::Galley g = vantry::kit_layout(vantry::kit_one_line(
        vantry::TextJob{}.add(shown_path, vantry::proportional(11), pal[vantry::Role::text_faint]), path_room));
    const ImVec2 p{x, mid - g.size.y / 2};
    vantry::paint_galley(painter, p, g);
    const vantry::Response r = vantry::kit_interact(ImGui::GetID("##path"), ImRect(p, {p.x + g.size.x, p.y + g.size.y}),
                                                    vantry::Sense::hover);
    vantry::kit_hover_tooltip(r, shown_path);
    x += g.size.x + 8;
  }
  if (model.editor.dirty) {
    const ImRect dot({x, mid - 5}, {x + 10, mid + 5});
    painter.circle(dot.GetCenter(), 3.5f, pal[vantry::Role::warning]);
    vantry::kit_hover_tooltip(vantry::kit_interact(ImGui::GetID("##unsaved"), dot, vantry::Sense::hover), "Unsaved edits");
  }
  // A large map's save runs on a worker: the header says so until it ends.
  if (map_save_under_way(model)) {
    const vantry::Galley g = vantry::kit_layout_plain("Saving\u2026", vantry::proportional(11), pal[vantry::Role::text_muted]);
    vantry::paint_galley(painter, {x + (model.editor.dirty ? 14.0f : 0.0f), mid - g.size.y / 2}, g);
  }

  // The toolbar at the right end.
  std::array<bool*, 5> clicked{&out.add, &out.import, &out.export_, &out.revert, &out.save};
  float bx = at.x + width - 8 - bar;
  const auto place = [&](std::size_t i) {
    vantry::KitButton b = buttons[i];
    b.icon_only = form != ToolbarForm::Full;
    ImGui::SetCursorScreenPos({bx, mid - 14});
    ImGui::PushID(static_cast<int>(i));
    *clicked[i] = vantry::kit_button(b).clicked && b.enabled;
    ImGui::PopID();
    bx += (form == ToolbarForm::Full ? vantry::kit_button_width(b) : 28) + 4;
  };
  if (form == ToolbarForm::Compact) {
    for (const std::size_t i : {0u, 3u, 4u}) place(i);
    ImGui::SetCursorScreenPos({bx, mid - 14});
    const vantry::Response more = vantry::kit_icon_button(MB_GLYPH("ellipsis"), 28, "More");
    if (more.clicked) ImGui::OpenPopup("##map-more");
    // Below the button, its right edge under the button's when the window ends there.
    vantry::kit_place_next_popup(ImGui::GetID("##map-more"), more.rect, 0);
    if (ImGui::BeginPopup("##map-more")) {
      for (const std::size_t i : {1u, 2u}) {
        const auto& b = buttons[i];
        if (vantry::kit_menu_item(std::string_view(*b.glyph), b.label, std::nullopt, false, b.enabled,
                                  vantry::MenuItemKind::command)
                .clicked &&
            b.enabled) {
          *clicked[i] = true;
          ImGui::CloseCurrentPopup();
        }
      }
      ImGui::EndPopup();
    }
  } else {
    for (std::size_t i = 0; i < buttons.size(); ++i) place(i);
  }
  out.save |= vantry::kit_events().consume_key_press(GLFW_KEY_S, vantry::kModCtrl);

  ImGui::SetCursorScreenPos(after);
  std::vector<vantry::StatusNote> notes;
  const std::vector<ReadRange> polled = map_tab_polled_reads(model, ctx.shared);
  for (const auto& chip : map_tab_chips(model, ctx.notation, ctx.repaint, polled)) notes.push_back({chip.text, chip.severity});
  vantry::kit_chip_strip(notes);
  ImGui::PopID();
  return out;
}

}  // namespace

MapHeaderWidths map_header_widths() {
  MapHeaderWidths w;
  const vantry::Palette pal = vantry::kit_theme();
  const auto items = map_tab_items();
  w.strip = 4 + 2.0f * static_cast<float>(items.size() - 1);
  float item_sum = 0;
  for (const auto& it : items)
    item_sum += vantry::SegControl<MapEditorTab>::item_layout(it, false, pal[vantry::Role::text], pal[vantry::Role::text_faint]).width;
  w.strip += item_sum;
  w.left = item_sum + 2.0f * static_cast<float>(items.size() - 1) + 118;
  const std::array<vantry::KitButton, 5> buttons{
      toolbar_button(MB_GLYPH("plus"), "Add register", vantry::ButtonKind::quiet, true),
      toolbar_button(MB_GLYPH("file-input"), "Import CSV", vantry::ButtonKind::quiet, true),
      toolbar_button(MB_GLYPH("download"), "Export CSV", vantry::ButtonKind::quiet, true),
      toolbar_button(MB_GLYPH("undo-2"), "Revert", vantry::ButtonKind::quiet, true),
      toolbar_button(MB_GLYPH("save"), "Save", vantry::ButtonKind::secondary, true)};
  std::size_t with_width = 0;
  for (const auto& b : buttons) {
    const float bw = vantry::kit_button_width(b);
    w.full += bw;
    if (bw > 0) ++with_width;
  }
  if (with_width > 1) w.full += 4.0f * static_cast<float>(with_width - 1);
  return w;
}

namespace {

void map_tab_body(ModbusViewContext& ctx, MapViewState& view, ModbusStore& store);

}  // namespace

void map_tab_view(ModbusViewContext& ctx, MapViewState& view, ModbusStore& store) {
  // At debug level each frame's time of the map tab is logged, so a slow map shows where: the
  // GUI thread's processor time the tab took, which other programs on a busy machine do not add to.
  static constexpr std::string_view target = "mb_ui::map";
  // The tab places its own gaps: no spacing between its items.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
  if (!korv::log_enabled(korv::Level::debug, target)) {
    map_tab_body(ctx, view, store);
    ImGui::PopStyleVar();
    return;
  }
  const auto thread_ms = [] {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
  };
  const double start = thread_ms();
  map_tab_body(ctx, view, store);
  const double ms = thread_ms() - start;
  ImGui::PopStyleVar();
  const std::size_t registers = view.model && view.model->editor.map ? view.model->editor.map->registers.size() : 0;
  korv::log_debug(target, "map tab frame",
                  {{"file", view.file}, {"registers", registers}, {"cpu_ms", fmt::format("{:.2f}", ms)}});
}

namespace {

void map_tab_body(ModbusViewContext& ctx, MapViewState& view, ModbusStore& store) {
  if (!view.model) {
    view.model = std::make_shared<MapTabModel>();
    view.model->editor.file_name = view.file;
  }
  // The model lives through the frame, and its snapshot's worker pauses while the frame may
  // change the map, going on after it.
  const std::shared_ptr<MapTabModel> held = view.model;
  MapTabModel& model = *held;
  pause_map_snapshot(model);
  struct Resume {
    MapTabModel& model;
    const std::function<void()>& repaint;
    ~Resume() { resume_map_snapshot(model, repaint); }
  } const resume{model, ctx.repaint};
  const auto& file = model.editor.file_name;
  if (store.maps_read && store.maps_read->reads(file) && !store.maps.contains(file)) {
    empty_state_text(MB_GLYPH("file-braces"), "Loading the map", maps_read_line(store.maps_read->progress()));
    return;
  }
  std::string error;
  switch (sync_map_tab(model, store.maps, &error, ctx.repaint)) {
    case MapTabShows::NotFound:
      empty_state_text(MB_GLYPH("file-braces"), "Map file not found",
                            fmt::format("{} is not in the maps folder any more.", file));
      return;
    case MapTabShows::ParseBanner:
      parse_banner(ctx, "The file does not parse:", error);
      empty_state_text(MB_GLYPH("file-braces"), "Fix the JSON on disk",
                            "The map opens here once it parses; the folder is re-read when you come back.");
      return;
    case MapTabShows::TooLarge:
      parse_banner(ctx, "The file is too large:", error);
      empty_state_text(MB_GLYPH("file-braces"), "Map file too large",
                       fmt::format("The map opens here once it is {} MiB or less; the folder is re-read when you come back.",
                                   map_file_size_limit >> 20));
      return;
    case MapTabShows::Editor: break;
  }
  if (!model.editor.map) return;
  NoticeSlot notice;
  const std::filesystem::path path = store.maps_dir / file;
  const std::string shown_path = display_path(path);

  // The snapshot the workers read goes on, and a save written on a worker is taken in, before the
  // header says whether one runs.
  step_map_snapshot(model, ctx.repaint);
  take_map_save(notice, model, store, shown_path, ctx.commands, ctx.repaint);
  const MapHeaderOut head = map_header(ctx, model, shown_path);
  const bool add = head.add, import = head.import, export_ = head.export_, revert = head.revert;
  bool save = head.save;

  // The header's actions, in this order.
  if (add) {
    model.tab = MapEditorTab::Table;
    map_register_action(notice, model.editor, AddRegister{});
  }
  if (save && model.editor.dirty) request_map_save(notice, model, store, shown_path, ctx.commands, SaveOver::Unchanged, ctx.repaint);
  // The file changed on disk under unsaved edits: nothing is written until the user chooses.
  if (model.changed_on_disk) {
    const BannerClicks chosen = draw_device_banners(
        {DeviceBanner{vantry::Role::warning, fmt::format("{} changed on disk.", file),
                      "Overwrite puts your edits over the outside change; Reload from disk drops your edits.",
                      BannerActions::ChangedOnDisk}},
        ctx.palette);
    if (chosen.overwrite && model.editor.dirty) {
      request_map_save(notice, model, store, shown_path, ctx.commands, SaveOver::Anything, ctx.repaint);
    } else if (chosen.reload_from_disk) {
      reload_map_tab(notice, model, store, ctx.commands);
    }
  }
  if (revert && model.editor.dirty) revert_map_tab(notice, model);
  if (!model.editor.map) {  // reverted: a large map's copy of the file comes on a worker
    view.unsaved = false;
    post(ctx, notice);
    return;
  }
  const FileFilter csv{"CSV", {"csv"}};
  const auto repaint = [r = ctx.repaint] {
    if (r) r();
  };
  // Without a dialog runner the answer is the failure, so the CSV beside the map is used.
  if (export_) {
    model.dialog.reset();
    model.dialog = MapTabModel::DialogJob{
        korv::FileDialogJob::start(ctx.dialogs, save_file_choice("Export map as CSV", map_csv_name(file), csv), repaint),
        MapTabModel::DialogKind::Export};
  }
  if (import) {
    model.dialog.reset();
    model.dialog = MapTabModel::DialogJob{
        korv::FileDialogJob::start(ctx.dialogs, open_file_choice("Import CSV into the map", csv), repaint),
        MapTabModel::DialogKind::Import};
  }
  take_map_dialog_answer(notice, model, store.maps_dir);

  // The JSON view's and the table's layers hold a texture of the view's size: kept while their
  // tab shows.
  if (model.tab != MapEditorTab::Json) model.json_layer.reset();
  if (model.tab != MapEditorTab::Table) model.table_layer.reset();
  switch (model.tab) {
    case MapEditorTab::Table:
      if (!model.table_layer) model.table_layer = std::make_unique<vantry::RowLayer>();
      map_register_table_tab(ctx, model.editor, notice, map_tab_longest_address(model, ctx.notation, ctx.repaint),
                             model.table_layer.get());
      break;
    case MapEditorTab::Json: json_tab(ctx, model); break;
    case MapEditorTab::Diff: diff_tab(ctx, model, store.maps_dir); break;
  }
  view.unsaved = model.editor.dirty;
  post(ctx, notice);
}

}  // namespace

}  // namespace mb::ui
