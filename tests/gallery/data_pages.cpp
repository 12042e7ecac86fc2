/*
 * Draws the pages of the gallery that show data widgets: grids, hex views, a tree, a document,
 * charts and timelines. draw_data_page picks a page by name, and the page places captions and
 * framed areas at fixed screen positions and fills a widget description inside each area, anew in
 * every frame. The DataScene constructor prepares the protocol frames, their field lists and the
 * curves once, and the hex and chart pages read them from there. The selected row of the traffic
 * grid is the one scene value that drawing changes. Several heights and selected indexes are
 * counted by hand from the sample data, so the two must be changed together.
 */
#include "data_pages.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "vantry/chart.hpp"
#include "vantry/document_view.hpp"
#include "vantry/field_list.hpp"
#include "vantry/granted.hpp"
#include "vantry/metrics_strip.hpp"
#include "vantry/paint.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/rows.hpp"
#include "vantry/styled_grid.hpp"
#include "vantry/text.hpp"
#include "vantry/timeline.hpp"
#include "vantry/tree_view.hpp"

namespace gallery {
namespace {

using namespace vantry;

// Icons kept for the whole run: rows and tiles hold views of their text.
constexpr IconText kIconArrowDownUp = icon_glyph("arrow-down-up");
constexpr IconText kIconBox = icon_glyph("box");
constexpr IconText kIconCheck = icon_glyph("check");
constexpr IconText kIconCheckCircle2 = icon_glyph("check-circle-2");
constexpr IconText kIconCircleX = icon_glyph("circle-x");
constexpr IconText kIconClock4 = icon_glyph("clock-4");
constexpr IconText kIconCopy = icon_glyph("copy");
constexpr IconText kIconFolder = icon_glyph("folder");
constexpr IconText kIconFolderOpen = icon_glyph("folder-open");
constexpr IconText kIconServer = icon_glyph("server");
constexpr IconText kIconTimer = icon_glyph("timer");
constexpr IconText kIconAlertTriangle = icon_glyph("alert-triangle");

// Ranges are half-open: {0, 2} covers bytes 0 and 1. An empty range stands for a value that has no
// bytes of its own in the data, such as the computed flow.
HexField field(std::optional<ByteRange> range, const char* name, std::uint64_t depth, std::uint8_t colour,
               const char* value, const char* type = "") {
  HexField f;
  f.range = range;
  f.name = name;
  f.depth = depth;
  f.colour = colour;
  f.value = value;
  f.type = type;
  return f;
}

// A heading row without a value or type. Its range spans the fields listed under it, as {0, 7}
// does for the header made of 0 to 2, 2 to 4, 4 to 6 and 6 to 7.
HexField group(ByteRange range, const char* name, std::uint64_t depth) {
  HexField f = field(range, name, depth, 0, "");
  f.group = true;
  return f;
}

// A framed area at a fixed place, without scroll bars of its own.
template <class F>
void area(const char* id, ImVec2 pos, ImVec2 size, F&& body) {
  // An absolute screen position, so the layout of a page doesn't depend on what was drawn before
  // it.
  ImGui::SetCursorScreenPos(pos);
  // The zero padding makes the content start exactly at pos. It is read when the child begins and
  // popped before the body runs, so windows opened by the body get the normal padding back.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  bool open = ImGui::BeginChild(id, size, false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  // BeginChild returns false when nothing of the child is visible, and the body is then skipped.
  // EndChild has to be called in both cases, or ImGui's window stack is left unbalanced.
  if (open) body();
  ImGui::EndChild();
}

// A caption over an area.
void caption(ImVec2 pos, std::string_view text) {
  Palette pal = kit_theme();
  Galley g = kit_layout_plain(text, kit_font_medium(12), pal[Role::text_muted]);
  paint_galley(Painter::window(), pos, g);
}

// ---- grids ----

// A cell text formatted into a caller's buffer (cut at its end).
template <class... A>
std::string_view format_into(std::span<char> buf, fmt::format_string<A...> f, A&&... a) {
  // r.size is the length the full text would have had, not what was stored. A text of 200
  // characters in a buffer of 128 therefore needs the min to give a view of 128. The view is valid
  // just as long as the caller's buffer is left alone.
  auto r = fmt::format_to_n(buf.data(), buf.size(), f, std::forward<A>(a)...);
  return {buf.data(), std::min(r.size, buf.size())};
}

// Shows 10,000 rows without storing any: colours and cell texts are computed from the row number
// when the grid asks for them.
void traffic_grid(DataScene& s) {
  static const GridColumn cols[] = {
      {std::nullopt, "#", 64, true, false},
      {std::nullopt, "time", 116, false, false},
      {std::nullopt, "unit", 56, true, false},
      {std::nullopt, "status", 120, false, false},
      {std::nullopt, "request", 420, false, true},
      {std::string("ms"), "rtt", 90, true, false},
  };
  Palette pal = kit_theme();
  RichGrid g;
  g.id = ImGui::GetID("traffic");
  g.columns = cols;
  g.row_count = 10000;
  g.theme = pal;
  g.selected_row = s.grid_selected;
  // Tints rows 5, 12, 19 and so on. The cell painter repeats the same test for its "exception"
  // status, so the two conditions must stay equal.
  g.row_colour = [pal](std::uint64_t row) -> std::optional<Color> {
    if (row % 7 == 5) return kit_color_scale(pal[Role::danger], 0.10f);
    return std::nullopt;
  };
  g.cell_painter = [pal](const GridCellCtx& c) {
    // One buffer for each call of the painter. A branch may format just one text into it, since a
    // second call of text() would overwrite the first view before it is drawn.
    char buf[128];
    auto text = [&]<class... A>(fmt::format_string<A...> f, A&&... a) { return format_into(buf, f, std::forward<A>(a)...); };
    bool failed = c.row % 7 == 5;
    switch (c.column) {
      case 0: grid_cell_text(c, text("{}", c.row + 1), monospace(12.5f), pal[Role::text_faint]); break;
      case 1:
        // Four rows to a second: row 6 gives 6 / 4 = 1 second and 1500 % 1000 = 500 ms, so
        // "12:04:01.500". After 240 rows the seconds start again at 00.
        grid_cell_text(c, text("12:04:{:02}.{:03}", (c.row / 4) % 60, (c.row * 250) % 1000), monospace(12.5f),
                       pal[Role::text_muted]);
        break;
      case 2: grid_cell_text(c, text("{}", 1 + c.row % 3), monospace(12.5f), pal[Role::text]); break;
      case 3:
        if (failed) grid_cell_status(c, kIconCircleX.view(), pal[Role::danger], "exception", pal[Role::danger]);
        else grid_cell_status(c, kIconCheckCircle2.view(), pal[Role::success], "ok", pal[Role::text]);
        break;
      case 4:
        // Every third row is a write. Row 2 shows address 100 + 2 behind the "40", which makes
        // 40102.
        if (c.row % 3 == 2)
          grid_cell_text_pair(c, "Write multiple registers", pal[Role::text], text("  40{:03} ×4", 100 + c.row % 50),
                              pal[Role::value2], proportional(12));
        else
          grid_cell_text_pair(c, "Read holding registers", pal[Role::text],
                              text("  40001 ×{} — pump station, line A, every quantity the map lists", 10 + c.row % 20),
                              pal[Role::text_faint], proportional(12));
        break;
      default:
        // Row 12 gives 2 + 12 % 9 = 5 and 12 % 10 = 2, so "5.2", in the warning colour because it
        // is also a failed row.
        grid_cell_text(c, text("{}.{}", 2 + c.row % 9, c.row % 10), monospace(12.5f),
                       failed ? pal[Role::warning] : pal[Role::text]);
        break;
    }
  };
  RichGridResponse r = g.show();
  // The grid was given its selection before this call, so a click shows from the next frame on.
  // Without a click the old selection stays.
  if (r.clicked) s.grid_selected = r.clicked;
}

void register_grid() {
  static const GridColumn cols[] = {
      {std::nullopt, "address", 96, false, false}, {std::nullopt, "name", 170, false, false},
      {std::nullopt, "type", 70, false, false},    {std::nullopt, "value", 110, true, false},
      {std::nullopt, "raw", 90, false, false},     {std::nullopt, "description", 320, false, true},
  };
  // Both lists are indexed with row % 8 and must keep eight entries each. The 40 rows run through
  // them five times.
  static const char* names[] = {"pump_speed", "pump_current", "inlet_pressure", "outlet_pressure", "tank_level",
                                "valve_position", "mode", "alarm_word"};
  static const char* types[] = {"u16", "f32", "f32", "f32", "u16", "i16", "u16", "bits"};
  Palette pal = kit_theme();
  StyledGrid g;
  g.id = ImGui::GetID("registers");
  g.columns = cols;
  g.row_count = 40;
  g.theme = pal;
  g.pin_first_column = true;
  // A fixed selection: the result of show() below is not used, so clicks don't move it.
  g.selected_row = 1;
  g.cell_style = [pal](CellStyle& c) {
    std::size_t k = static_cast<std::size_t>(c.row % 8);
    switch (c.column) {
      // Row 0 becomes 40001 and row 39 becomes 40040.
      case 0: c.text = fmt::format("4{:04}", c.row + 1); break;
      case 1:
        c.text = names[k];
        c.face = CellFace::proportional;
        // The glyph text is copied into a std::string here, so the temporary icon may go at the
        // end of the statement.
        if (k == 7) c.lead_glyph = std::pair<std::string, Color>{icon_glyph("alert-triangle").c_str(), pal[Role::warning]};
        break;
      case 2:
        c.text = types[k];
        c.text_colour = pal[Role::text_faint];
        break;
      case 3:
        // The product is reduced before 10 is added, which keeps the whole part between 10 and 99:
        // row 13 gives 91 % 90 = 1, so "11.3".
        c.text = fmt::format("{}.{}", 10 + c.row * 7 % 90, c.row % 10);
        c.suffix = k == 0 ? " rpm" : "";
        c.face = CellFace::mono_medium;
        c.text_colour = pal[Role::value2];
        // Fill and underline follow different cycles, five rows and eight rows, so over the grid
        // they occur both alone and together with other styles.
        if (c.row % 5 == 2) c.fill = CellFill{kit_color_scale(pal[Role::accent], 0.18f)};
        c.underline = k == 5;
        break;
      // The multiplication scatters neighbouring rows, and the mask keeps the low 16 bits for four
      // hex digits: row 1 gives 0x79B1. It is not computed from the value column.
      case 4: c.text = fmt::format("0x{:04X}", (c.row * 2654435761u) & 0xFFFF); break;
      default: c.text = "Read from the device every second; written only by the operator."; break;
    }
  };
  // The row number is ignored: every row gets the same one-item menu, and choosing the item does
  // nothing here.
  g.row_menu = [](std::uint64_t) {
    kit_menu_item(kIconCopy.view(), "Copy value", std::nullopt, false, true, MenuItemKind::command);
  };
  g.show();
}

GrantedTable granted_rows(GrantedForm form) {
  GrantedTable t;
  t.form = form;
  // The page shows both forms at once, so each needs an id of its own.
  t.id = ImGui::GetID(form == GrantedForm::table ? "granted-table" : "granted-list");
  t.headers = {GrantHeader{"parameter", std::nullopt}, GrantHeader{"requested", std::nullopt},
               GrantHeader{"granted", std::nullopt}, GrantHeader{"in effect", std::nullopt},
               GrantHeader{"note", std::nullopt}};
  // Takes the two optional values first. nullopt means there is no such value, which is not the
  // same as an empty text.
  auto row = [](std::optional<std::string> req, std::optional<std::string> granted, const char* name, const char* unit,
                const char* note, GrantVerdict v) {
    GrantRow r;
    r.requested = std::move(req);
    r.granted = std::move(granted);
    r.name = name;
    r.unit = unit;
    r.note = note;
    r.verdict = v;
    return r;
  };
  // One row for each of the six verdicts used here. The table area on the grids page has its
  // height counted for six rows.
  t.rows = {
      row(std::nullopt, std::nullopt, "Authentication method", "", "Not negotiated", GrantVerdict::none),
      row("60", std::nullopt, "Keep alive", " s", "The broker kept the value", GrantVerdict::as_requested),
      row("3600", "600", "Session expiry", " s", "Shortened by the broker", GrantVerdict::revised),
      row("65535", "65535", "Receive maximum", "", "", GrantVerdict::accepted),
      row("10", "16", "Topic alias maximum", "", "Broker default applies", GrantVerdict::absent),
      row("2", std::nullopt, "Maximum QoS", "", "QoS 1 and 2 are refused", GrantVerdict::unsupported),
  };
  t.selected = 2;
  return t;
}

// A caption sits 20 above its area, as 310 and 330 show, so the two positions have to be moved
// together.
void grids(DataScene& s) {
  caption({20, 8}, "Rich grid: 10,000 requests");
  area("##traffic", {20, 28}, {1240, 270}, [&] { traffic_grid(s); });
  caption({20, 310}, "Styled grid: pinned address column");
  area("##registers", {20, 330}, {600, 230}, [] { register_grid(); });
  caption({640, 310}, "Requested and granted: list");
  area("##granted-list", {640, 330}, {620, 230}, [] {
    GrantedTableResult out;
    granted_table(out, granted_rows(GrantedForm::list));
  });
  caption({20, 572}, "Requested and granted: table");
  // 30 plus six rows of 24 is 174. A row added in granted_rows needs another 24 here, because the
  // area has no scroll bar.
  area("##granted-table", {20, 592}, {1240, 30 + 6 * 24}, [] {
    GrantedTableResult out;
    granted_table(out, granted_rows(GrantedForm::table));
  });
}

// ---- hex ----

void hex(DataScene& s) {
  // Computed outside the areas on purpose. ImGui mixes the current window into an id, so the same
  // name asked for inside two child windows would give two ids, and the hex view and the field
  // list, which are linked, would no longer share one.
  ImGuiID frame_id = ImGui::GetID("modbus-frame");
  area("##hex-std", {kHexViewLeft, kHexViewTop}, {620, 60}, [&] {
    HexView v;
    v.id = frame_id;
    v.data = s.frame;
    v.fields = &s.frame_fields;
    v.linked = true;
    // Index 10 of frame_fields is the register 40002, counted from 0 with the group rows included,
    // and its bytes are 11 and 12. This index, the range below and the field list's selected index
    // must agree; a field inserted earlier in the list shifts them.
    v.selected_field = 10;
    v.selection = ByteRange{11, 13};
    v.tint_group = true;
    HexViewResponse out;
    hexview_show(out, v);
  });
  area("##legend", {20, 90}, {620, 40}, [] { kit_field_legend(); });
  // The height allows for the 13 entries of frame_fields at 24 each, plus 30 and 4.
  area("##fields", {kFieldTableLeft, kFieldTableTop}, {kFieldTableWidth, 30 + 13 * 24 + 4}, [&] {
    FieldList l;
    l.id = frame_id;
    l.data = s.frame;
    l.fields = &s.frame_fields;
    l.linked = true;
    l.selected = 10;
    FieldListResponse out;
    hexview_linked_selection(out, l);
  });

  // Taken here for the same reason as frame_id: the compact view and its field list below share
  // it.
  ImGuiID pub_id = ImGui::GetID("mqtt-publish");
  caption({660, 8}, "Compact layout");
  area("##hex-compact", {660, 28}, {600, 120}, [&] {
    HexView v;
    v.id = pub_id;
    v.compact = true;
    v.data = s.publish;
    v.fields = &s.publish_fields;
    v.linked = true;
    HexViewResponse out;
    // The response is dropped, so a selection made in the widget is not written back to the scene.
    hexview_show(out, v);
  });
  caption({660, 160}, "Field list");
  area("##pub-fields", {660, 180}, {600, 360}, [&] {
    FieldList l;
    l.id = pub_id;
    l.data = s.publish;
    l.fields = &s.publish_fields;
    l.linked = true;
    l.list_style = true;
    FieldListResponse out;
    hexview_linked_selection(out, l);
  });
}

// ---- tree and document ----

void tree_page() {
  Palette pal = kit_theme();
  const Color green = pal[Role::success], amber = pal[Role::warning];
  static const TreeTrailItem speed_trail[] = {{TrailKind::mono_text, Color{}, "1450.0", ""}, {TrailKind::faint_text, Color{}, "rpm", ""}};
  static const TreeTrailItem pressure_trail[] = {{TrailKind::danger_glyph_label, Color{}, kIconCircleX.view(), "2"},
                                                 {TrailKind::mono_text, Color{}, "4.21", ""}};
  // The trails that use palette colours are rebuilt in every frame and so follow a change of
  // theme. Made static like the two above, they would keep the colours of the first frame.
  const TreeTrailItem running_trail[] = {{TrailKind::glyph, green, kIconCheck.view(), ""}};
  const TreeTrailItem mode_trail[] = {{TrailKind::warning_text, Color{}, "write pending", ""}, {TrailKind::status_dot, green, "", ""}};
  const TreeTrailItem alarm_trail[] = {{TrailKind::warning_glyph_label, Color{}, kIconAlertTriangle.view(), "1"},
                                       {TrailKind::swatch_text, pal[Role::series3], "trend", ""}};
  area("##tree", {20, 20}, {540, 560}, [&] {
    // Makes a plain row with guides. Judging by the rows below, expander 1 goes with rows whose
    // children follow, 0 with folders and the server that list none, and 2 with single values.
    auto row = [](std::string_view label, std::uint64_t depth, std::uint8_t expander) {
      TreeRow r;
      r.label = label;
      r.depth = depth;
      r.expander = static_cast<Expander>(expander);
      r.guides = true;
      return r;
    };
    std::vector<TreeRow> rows;
    TreeRow r = row("Objects", 0, 1);
    r.icon = kIconFolderOpen.view();
    rows.push_back(r);
    // Assigning a fresh row resets every member, so settings such as medium, pill or selected
    // don't carry over to the next row.
    r = row("Server", 1, 0);
    r.icon = kIconServer.view();
    r.secondary = "i=2253";
    rows.push_back(r);
    r = row("Plant", 1, 1);
    r.icon = kIconFolderOpen.view();
    r.medium = true;
    rows.push_back(r);
    r = row("Pump station", 2, 1);
    r.icon = kIconBox.view();
    // Lower-case text found in the label "Pump station", so that part is emphasised, unlike the
    // filter of "Types" further down.
    r.filter = "station";
    r.pill = "3";
    rows.push_back(r);
    r = row("Speed", 3, 2);
    r.icon_kind = vantry::TreeIcon::status_dot;
    r.icon_colour = green;
    r.secondary = "Double";
    r.trail = speed_trail;
    rows.push_back(r);
    r = row("Pressure", 3, 2);
    r.icon_kind = vantry::TreeIcon::status_dot;
    r.icon_colour = amber;
    r.secondary = "Double";
    r.trail = pressure_trail;
    r.more = true;
    rows.push_back(r);
    r = row("Running", 3, 2);
    r.icon_kind = vantry::TreeIcon::badge;
    r.icon_colour = rgb(0x56A8F5);
    r.icon = "B";
    r.trail = running_trail;
    rows.push_back(r);
    r = row("Mode", 3, 2);
    r.icon_kind = vantry::TreeIcon::badge;
    r.icon_colour = rgb(0xE2B45C);
    r.icon = "E";
    r.trail = mode_trail;
    rows.push_back(r);
    r = row("Alarm", 3, 2);
    r.icon_kind = vantry::TreeIcon::status_dot;
    r.icon_colour = pal[Role::danger];
    r.trail = alarm_trail;
    r.selected = true;
    r.more = true;
    rows.push_back(r);
    r = row("Methods", 2, 0);
    r.icon = kIconFolder.view();
    r.link = "Browse";
    rows.push_back(r);
    r = row("ns=2;s=Line.A.Counters", 2, 0);
    r.icon = kIconFolder.view();
    r.mono = true;
    rows.push_back(r);
    r = row("Types", 0, 0);
    r.icon = kIconFolder.view();
    r.filter = "Ty";  // holds an upper-case letter: no emphasis
    rows.push_back(r);
    r = row("Views", 0, 0);
    r.icon = kIconFolder.view();
    rows.push_back(r);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      // The widget id is made from the same word "row" for every row; the pushed index is what
      // keeps the ids apart.
      ImGui::PushID(static_cast<int>(i));
      tree_show(ImGui::GetID("row"), rows[i]);
      ImGui::PopID();
    }
  });
}

// The literal is split after \xB0 because the next letter, C, is a hex digit and would otherwise
// be read as part of the escape. The sample holds nested lists, an inline map, two-byte characters
// and a line without a key.
constexpr std::string_view kDocument =
    "# Reply of Line A, unit 1\n"
    "device: Line A\n"
    "unit_id: 1\n"
    "function: read holding registers\n"
    "registers:\n"
    "  - address: 40001\n"
    "    value: 1450\n"
    "    quality: good\n"
    "  - address: 40002\n"
    "    value: 4.21\n"
    "limits: {low: 0, high: 6}\n"
    "comment: temperature 21 \xC2\xB0" "C, r\xC3\xA9gl\xC3\xA9 par l'op\xC3\xA9rateur\n"
    "plain text line without a key\n";

void document_page() {
  Palette pal = kit_theme();
  caption({600, 8}, "Document");
  area("##doc", {600, 28}, {660, 300}, [&] {
    Painter p = Painter::window();
    // The area has no padding, so its cursor starts at the corner and serves as the origin for
    // everything painted by hand.
    ImVec2 o = ImGui::GetCursorScreenPos();
    p.fill_rect(o, {o.x + 660, o.y + 300}, 6, pal[Role::panel]);
    // The spans belong to exactly this text, and the layout below has to be given the same text
    // with them.
    auto spans = docview_parse(kDocument);
    Galley g = kit_layout(docview_layout(kDocument, kDocument.size(), spans, monospace(12.5f), true, pal));
    paint_galley(p, {o.x + 12, o.y + 10}, g);
  });
  // Mark 0 is a removed line, 1 an added one and 2 an unchanged one, as the drawing below reads
  // them. These seven lines make the caption "Changes: 2 removed, 3 added".
  static const DiffLine diff[] = {
      {"  value: 1450", 2}, {"  value: 1440", 0}, {"  value: 1450", 1}, {"  quality: good", 2},
      {"limits: {low: 0, high: 5}", 0}, {"limits: {low: 0, high: 6}", 1}, {"comment: checked", 1},
  };
  auto [removed, added] = diff_line_counts(diff);
  caption({600, 340}, fmt::format("Changes: {} removed, {} added", removed, added));
  // Lines are 20 high with a margin of 8 above and below: seven lines give 156. The panel inside
  // repeats the sum and must match.
  area("##diff", {600, 360}, {660, 20.0f * std::size(diff) + 16}, [&] {
    Painter p = Painter::window();
    ImVec2 o = ImGui::GetCursorScreenPos();
    p.fill_rect(o, {o.x + 660, o.y + 20.0f * std::size(diff) + 16}, 6, pal[Role::panel]);
    float y = o.y + 8;
    for (const auto& l : diff) {
      if (l.mark == 0) p.fill_rect({o.x, y}, {o.x + 660, y + 20}, 0, kit_color_scale(pal[Role::danger], 0.16f));
      if (l.mark == 1) p.fill_rect({o.x, y}, {o.x + 660, y + 20}, 0, kit_color_scale(pal[Role::success], 0.16f));
      const char* sign = l.mark == 0 ? "-" : l.mark == 1 ? "+" : " ";
      Galley s = kit_layout_plain(sign, monospace(12.5f), pal[Role::text_faint]);
      // Centres the sign in the 20-high line by its measured height.
      paint_galley(p, {o.x + 12, y + 10 - s.size.y / 2}, s);
      // Every line is parsed on its own, so its colours can't depend on the lines before it.
      auto spans = docview_parse(l.text);
      Galley g = kit_layout(docview_layout(l.text, l.text.size(), spans, monospace(12.5f), true, pal));
      paint_galley(p, {o.x + 30, y}, g);
      y += 20;
    }
  });
}

// ---- charts ----

void charts(DataScene& s) {
  Palette pal = kit_theme();
  // The tiles vary what is optional: some have a colour, an icon or a detail text and some don't,
  // and one has neither icon nor detail.
  std::array<MetricTile, 6> tiles{};
  tiles[0] = {std::nullopt, "Requests", "12,408", "42 per second", kIconArrowDownUp.view(), false};
  tiles[1] = {pal[Role::danger], "Exceptions", "3", "0.02 % of replies", kIconCircleX.view(), true};
  tiles[2] = {std::nullopt, "Round trip", "4.2 ms", "p95 9.8 ms", kIconTimer.view(), false};
  tiles[3] = {std::nullopt, "Messages", "1,204", "", std::nullopt, false};
  tiles[4] = {pal[Role::success], "Subscriptions", "18", "all granted", std::nullopt, false};
  tiles[5] = {std::nullopt, "Session", "02:14:33", "since 09:12", kIconClock4.view(), true};
  area("##metrics", {20, 20}, {1240, 60}, [&] { metrics_strip(ImGui::GetID("metrics"), tiles); });

  // The leading number is a threshold, like the 80 of the tank level below; nullopt gives none.
  // The curve swings up to about 1.8 + 0.9 = 2.7, so it does cross 2.5.
  ChartSeries flow{2.5f, "flow", s.flow, "m³/h", pal[Role::series1]};
  ChartSeries pressure{std::nullopt, "pressure", s.pressure, "bar", pal[Role::series2]};
  const ChartSeries main[] = {flow, pressure};
  caption({20, 92}, "Flow and pressure, last 10 minutes");
  area("##chart-main", {20, 112}, {820, 200}, [&] {
    ChartSpec c;
    c.id = ImGui::GetID("main");
    c.series = main;
    c.fill = true;
    c.legend = true;
    c.decimals = 1;
    chart_show(c);
  });
  // The four curves have very different ranges, from about 4 bar to 1450 rpm, in a chart less than
  // half as wide as the main one.
  const ChartSeries four[] = {
      {std::nullopt, "water temperature", s.temperature, "°C", pal[Role::series1]},
      {std::nullopt, "outlet pressure", s.pressure, "bar", pal[Role::series2]},
      {std::nullopt, "tank level", s.level, "%", pal[Role::series4]},
      {std::nullopt, "pump speed", s.speed, "rpm", pal[Role::series3]},
  };
  caption({860, 92}, "Four series, legend overflow");
  area("##chart-four", {860, 112}, {400, 200}, [&] {
    ChartSpec c;
    c.id = ImGui::GetID("four");
    c.series = four;
    c.legend = true;
    chart_show(c);
  });
  ChartSeries level{80.0f, "level", s.level, "%", pal[Role::series3]};
  caption({20, 330}, "Tank level, threshold 80 %");
  area("##chart-level", {20, 350}, {600, 200}, [&] {
    ChartSpec c;
    c.id = ImGui::GetID("level");
    // Views the one local series instead of copying it. That is enough because area() runs the
    // body before it returns, while the series still exists.
    c.series = std::span(&level, 1);
    c.fill = true;
    c.height = 180;
    c.decimals = 2;
    // 2,400 samples at 0.25 s cover 600 s, which is ten minutes.
    c.seconds_per_sample = 0.25f;
    chart_show(c);
  });
  // With nothing but NAN there is no smallest or largest value to scale the axis by, and the chart
  // has to cope with that.
  static const float nothing[] = {NAN, NAN, NAN};
  ChartSeries empty{std::nullopt, "no reply", nothing, "", pal[Role::series4]};
  caption({640, 330}, "No finite value");
  area("##chart-empty", {640, 350}, {620, 200}, [&] {
    ChartSpec c;
    c.id = ImGui::GetID("empty");
    c.series = std::span(&empty, 1);
    c.legend = true;
    chart_show(c);
  });
}

// ---- timeline ----

TimelineEvent span(std::uint64_t a, std::uint64_t b, std::uint64_t lane, std::uint64_t grp, std::uint8_t tone,
                   std::optional<std::string_view> tip = std::nullopt) {
  // Times are in microseconds, as the given ticks further down show, where "10 s" stands at
  // 10000000. The group ties events together, such as a request and its reply, and is also what a
  // view's selected number refers to.
  TimelineEvent e;
  e.kind = TimelineEventKind::span;
  e.start = a;
  e.end = b;
  e.lane = lane;
  e.group = grp;
  e.tone = tone;
  e.tooltip = tip;
  return e;
}

TimelineEvent point(std::uint64_t t, std::uint64_t lane, std::int32_t shape, std::uint8_t tone, std::uint64_t grp,
                    float size = 0) {
  TimelineEvent e;
  // A point has a start and no end. Nor does it get a tooltip, unlike the spans of a request or a
  // reply.
  e.kind = TimelineEventKind::point;
  e.start = t;
  e.lane = lane;
  e.shape = shape;
  e.tone = tone;
  e.group = grp;
  e.size = size;
  return e;
}

void timelines() {
  static const TimelineLane bus_lanes[] = {
      {std::nullopt, std::nullopt, "unit 1", "Line A pump", false},
      {std::nullopt, std::nullopt, "unit 2", "Line A valves", true},
      {std::nullopt, std::nullopt, "unit 17", "Boiler", false},
      {std::nullopt, std::nullopt, "bus", "idle and noise", false},
  };
  std::vector<TimelineEvent> bus;
  for (std::uint64_t k = 0; k < 10; ++k) {
    // One exchange every 95 ms, on lanes 0 to 2 in turn. The last starts at 895000 and its reply
    // ends at 943000, inside the window of one second.
    std::uint64_t t = 40000 + k * 95000;
    std::uint64_t lane = k % 3;
    bus.push_back(span(t, t + 9000, lane, k, 1, "Request"));
    // The reply begins where the request ends and grows with k, from 21 ms for the first to 39 ms
    // for the last. Exchange 6 gets tone 8, which the legend calls "failed".
    bus.push_back(span(t + 9000, t + 30000 + k * 2000, lane, k, static_cast<std::uint8_t>(k == 6 ? 8 : k % 3 == 2 ? 2 : 0),
                       "Reply after 21 ms"));
  }
  // Puts all ten tones side by side on the fourth lane. Groups from 100 on keep them apart from
  // the exchanges 0 to 9, so selecting exchange 3 doesn't pick one of them as well.
  for (std::uint8_t tone = 0; tone < 10; ++tone)
    bus.push_back(span(60000 + tone * 92000u, 100000 + tone * 92000u, 3, 100 + tone, tone));
  bus.push_back(span(500000, 500300, 3, 200, 5));  // narrower than a point: drawn 0.8 wide
  TimelineView v;
  v.lanes = bus_lanes;
  v.events = bus;
  v.window = {0, 1000000, false, 0};
  // Group 3, which is both the request and the reply of that exchange.
  v.selected = 3;
  v.edge_line = true;
  v.detail_offset = 70;
  v.right_margin = 30;
  caption({20, 8}, "Bus timeline, automatic ticks");
  // Four lanes of 24 and 20 more. The other two timelines use the same sum with 3 and 2 lanes, so
  // a new lane needs a new height.
  area("##tl-bus", {20, 28}, {1240, 4 * 24 + 20}, [&] { timeline_show(ImGui::GetID("bus"), v); });

  static const TimelineLane session_lanes[] = {
      {std::nullopt, rgb(0x5FB865), "connect", "", false},
      {std::nullopt, rgb(0x56A8F5), "publish", "", false},
      {std::nullopt, rgb(0xE2B45C), "subscribe", "", false},
  };
  std::vector<TimelineEvent> session;
  session.push_back(span(4100000, 4180000, 0, 1, 3, "CONNECT → CONNACK"));
  // 18 points, 0.1 s apart, from 4.2 s to 5.9 s. Shapes repeat after five and tones after ten, so
  // the pairings vary along the lane.
  for (std::uint64_t k = 0; k < 18; ++k) {
    std::int32_t shape = static_cast<std::int32_t>(k % 5);
    session.push_back(point(4200000 + k * 100000, 1, shape, static_cast<std::uint8_t>(k % 10), 10 + k, 10));
  }
  // The pending span ends at 4.7 s, exactly where the granted one begins, so the two meet without
  // a gap. They have separate groups, and so just one of them is selected below.
  session.push_back(span(4300000, 4700000, 2, 40, 9, "SUBSCRIBE pending"));
  session.push_back(span(4700000, 5900000, 2, 41, 2, "Granted QoS 1"));
  TimelineView sv;
  sv.lanes = session_lanes;
  sv.events = session;
  sv.window = {4000000, 6000000, true, 0};
  sv.full_width_lanes = true;
  sv.grid_over_lanes = true;
  sv.labels_under_lanes = true;
  sv.label_width = 120;
  // A group number, not an index: the list holds 21 events, and 41 is the group of the granted
  // span.
  sv.selected = 41;
  sv.right_margin = 20;
  caption({20, 160}, "Session timeline, following now");
  area("##tl-session", {20, 180}, {1240, 3 * 24 + 20}, [&] { timeline_show(ImGui::GetID("session"), sv); });

  static const TimelineLane publish_lanes[] = {
      {std::nullopt, std::nullopt, "plant/line/cmd", "QoS 1", false},
      {140.0f, std::nullopt, "plant/line/state", "retained", false},
  };
  static const TimelineTick ticks[] = {{"0 s", 0},          {"10 s", 10000000}, {"20 s", 20000000}, {"30 s", 30000000},
                                       {"40 s", 40000000}, {"50 s", 50000000}, {"60 s", 60000000}};
  std::vector<TimelineEvent> pubs;
  // A point every 2.5 s from 1 s to 58.5 s, on the two lanes in turn. Sizes run from 4 to 12 in
  // steps of 2 and then start again.
  for (std::uint64_t k = 0; k < 24; ++k)
    pubs.push_back(point(1000000 + k * 2500000, k % 2, 1, static_cast<std::uint8_t>(k % 2 == 0 ? 0 : 3), 300 + k,
                         4.0f + static_cast<float>(k % 5) * 2));
  TimelineView pv;
  pv.lanes = publish_lanes;
  pv.events = pubs;
  pv.window = {0, 60000000, false, 0};
  // Replaces the automatic ticks that the other two timelines get. The given ones cover the window
  // from end to end, 0 to 60 s.
  pv.ticks = std::span<const TimelineTick>(ticks);
  pv.label_width = 220;
  pv.detail_offset = 130;
  pv.right_margin = 20;
  caption({20, 294}, "Publish timeline, given ticks");
  area("##tl-publish", {20, 314}, {1240, 2 * 24 + 20}, [&] { timeline_show(ImGui::GetID("publish"), pv); });

  caption({20, 400}, "Legend");
  area("##legend-chips", {20, 420}, {1240, 60}, [&] {
    // The number beside the shape is a tone. 8 and 9 are the ones the timelines above use for the
    // failed reply and the pending subscription.
    const std::pair<LegendMark, const char*> marks[] = {
        {{LegendShape::span, 0}, "span"}, {{LegendShape::span, 8}, "failed"}, {{LegendShape::span, 9}, "pending"},
        {{LegendShape::line, 0}, "line"}, {{LegendShape::bar, 3}, "bar"},     {{LegendShape::ring, 4}, "ring"},
        {{LegendShape::disc, 5}, "disc"}, {{LegendShape::diamond, 1}, "diamond"},
    };
    for (const auto& [mark, text] : marks) {
      kit_tag_chip(mark, text);
      // Keeps the line open for the next chip. After the last one it is still open, which the
      // NewLine below ends.
      ImGui::SameLine(0, 12);
    }
    ImGui::NewLine();
  });
}

}  // namespace

// Builds the sample data once; drawing reads it again in every frame. No clock or random source is
// used, so each run shows the same pictures.
DataScene::DataScene() {
  // Modbus TCP: read holding registers, ten registers in reply.
  frame = {0x00, 0x2A, 0x00, 0x00, 0x00, 0x17, 0x01, 0x03, 0x14};
  // Ten registers of two bytes, high byte first: the first is 0x05AA = 1450, the value its field
  // shows. With the 9 bytes above, the frame is 29 long. Its length field 0x17 = 23 counts the
  // unit, the function, the byte count and these 20 bytes.
  for (int i = 0; i < 10; ++i) {
    frame.push_back(static_cast<std::uint8_t>(0x05 + i));
    frame.push_back(static_cast<std::uint8_t>(0xAA - 7 * i));
  }
  // Bytes 13 to 28 are 16 bytes, the eight registers left after 40001 and 40002, shown as one
  // field.
  HexField regs3 = field(ByteRange{13, 29}, "40003…40010", 2, 6, "8 registers", "u16");
  regs3.marked = true;
  // No range, because this value is not in the frame itself.
  HexField derived = field(std::nullopt, "flow", 1, 0, "14.5 m³/h", "scaled");
  derived.kind = vantry::HexFieldKind::good;
  derived.mark = vantry::HexMark::check;
  // The order matters twice: a group comes right before the fields it covers, and the hex page
  // picks a field by its index in this list.
  frame_fields = HexFieldList({
      group({0, 7}, "MBAP header", 0),
      field(ByteRange{0, 2}, "transaction", 1, 0, "42", "u16"),
      field(ByteRange{2, 4}, "protocol", 1, 1, "0", "u16"),
      field(ByteRange{4, 6}, "length", 1, 2, "23", "u16"),
      field(ByteRange{6, 7}, "unit", 1, 3, "1", "u8"),
      group({7, 29}, "PDU", 0),
      field(ByteRange{7, 8}, "function", 1, 4, "3 read holding registers", "u8"),
      field(ByteRange{8, 9}, "byte count", 1, 5, "20", "u8"),
      group({9, 29}, "registers", 1),
      field(ByteRange{9, 11}, "40001", 2, 6, "1450", "u16"),
      field(ByteRange{11, 13}, "40002", 2, 7, "421", "u16"),
      regs3,
      derived,
  });

  // MQTT 3.1.1 PUBLISH, QoS 1.
  std::string topic = "plant/line/cmd";
  std::string payload = R"({"cmd":"start","speed":1450,"ramp":"5s","by":"operator"})";
  // The remaining length is written as a single byte. MQTT allows that up to 127, so with this
  // 14-byte topic the payload may have at most 109 bytes before a second length byte is needed.
  publish = {0x32, static_cast<std::uint8_t>(2 + topic.size() + 2 + payload.size()), 0x00,
             static_cast<std::uint8_t>(topic.size())};
  publish.insert(publish.end(), topic.begin(), topic.end());
  publish.push_back(0x00);
  publish.push_back(0x07);
  publish.insert(publish.end(), payload.begin(), payload.end());
  // Offsets follow from the sizes: the topic starts after the two header bytes and its two length
  // bytes, at 4, and ends at 18. The packet id takes two bytes, so the payload starts at 20. A
  // changed topic moves the later ranges by itself.
  std::uint64_t t0 = 4, t1 = t0 + topic.size(), p0 = t1 + 2, p1 = p0 + payload.size();
  HexField bad = field(ByteRange{1, 2}, "remaining length", 1, 1, std::to_string(publish[1]).c_str(), "varint");
  bad.mark = vantry::HexMark::check;
  HexField pay = field(ByteRange{p0, p1}, "payload", 0, 9, "57 bytes of JSON", "");  // colour index past 7
  pay.extra = "application/json";
  // Covers the same byte as the packet type and sits one level below it, since both are parts of
  // the first header byte.
  HexField qos = field(ByteRange{0, 1}, "QoS", 2, 0, "1", "bits");
  qos.kind = vantry::HexFieldKind::meta;
  publish_fields = HexFieldList({
      group({0, 2}, "fixed header", 0),
      field(ByteRange{0, 1}, "packet type", 1, 0, "PUBLISH", "u4"),
      qos,
      bad,
      field(ByteRange{2, 4}, "topic length", 0, 2, std::to_string(topic.size()).c_str(), "u16"),
      field(ByteRange{t0, t1}, "topic", 0, 3, topic.c_str(), "utf8"),
      field(ByteRange{t1, p0}, "packet id", 0, 4, "7", "u16"),
      pay,
  });

  // A slow sine around base with a smaller, faster ripple on top. One full swing takes 2π times
  // the period in samples, about 251 for flow with its 40. The ripple is computed rather than
  // random, which keeps the curves repeatable.
  auto wave = [](std::size_t n, double base, double amp, double period, double noise) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) {
      double x = static_cast<double>(i);
      v[i] = static_cast<float>(base + amp * std::sin(x / period) + noise * std::sin(x * 1.7 + 0.3) * std::cos(x * 0.31));
    }
    return v;
  };
  flow = wave(600, 1.8, 0.9, 40, 0.15);
  pressure = wave(600, 4.1, 0.4, 90, 0.05);
  // Four times as many samples as the others, to match the quarter-second step of the tank level
  // chart.
  level = wave(2400, 62, 22, 300, 1.5);
  temperature = wave(600, 21, 3, 120, 0.2);
  speed = wave(600, 1450, 40, 30, 5);
}

bool is_data_page(std::string_view page) {
  // Compares text, not pointers, because page is a string_view. The names in this list and the
  // ones tested in draw_data_page have to be kept the same.
  for (const char* p : kDataPages)
    if (page == p) return true;
  return false;
}

// A name that matches none of the pages draws nothing and reports nothing, so a caller can ask
// is_data_page first.
void draw_data_page(std::string_view page, DataScene& s) {
  if (page == "grids") grids(s);
  else if (page == "hex") hex(s);
  else if (page == "tree") {
    // Tree and document share one page: the tree ends at x = 560 and the document starts at 600.
    tree_page();
    document_page();
  } else if (page == "charts") charts(s);
  else if (page == "timeline") timelines();
}

}  // namespace gallery
