/*
 * Draws a list of decoded fields over a byte buffer, either as a grid with fixed columns or as
 * free-height rows whose columns are sized to their content. The entry point at the end clears the
 * response, reads which row the linked view is hovering, runs one of the two renderers, then
 * publishes the row hovered here if it changed. Both renderers share the label builder and the
 * byte slicing, and report hover and click as row indices. The link record, keyed by the list id,
 * is the only state carried between frames here.
 */
#include <algorithm>
#include <string>

#include "korv/hex.hpp"
#include "vantry/field_list.hpp"
#include "vantry/record.hpp"
#include "vantry/repaint.hpp"
#include "vantry/response.hpp"

namespace vantry {

std::string hex_text(std::span<const std::uint8_t> bytes) { return korv::hex_pairs_text(bytes); }

namespace {
// Clamps a declared range to the data actually present, so a range past the end or a reversed one
// yields a short or empty span instead of an out-of-bounds read. With start 8, end 40, 20 bytes of
// data and limit 10, a is 8 and b is 18, giving ten bytes.
std::span<const std::uint8_t> field_bytes(const ByteRange& r, std::span<const std::uint8_t> data, std::uint64_t limit) {
  std::uint64_t a = std::min<std::uint64_t>(r.start, data.size());
  // Capping the limit at UINT64_MAX - a keeps the sum from wrapping when a caller passes
  // UINT64_MAX to mean no limit.
  std::uint64_t b = std::min<std::uint64_t>({r.end, data.size(), a + std::min(limit, UINT64_MAX - a)});
  if (b < a) b = a;
  return data.subspan(a, b - a);
}
}  // namespace

std::string field_bytes_text(const HexField& f, std::span<const std::uint8_t> data) {
  // The missing range is tested before the group flag, so a group without a range still reads
  // "derived" while a group with one stays blank.
  if (!f.range) return "derived";
  if (f.group) return {};
  std::string s = hex_text(field_bytes(*f.range, data, 10));
  // The ellipsis follows the declared length, not the bytes found: a 16-byte range over 4
  // available bytes still gets it. Checking end > start first keeps the unsigned subtraction from
  // wrapping on a reversed range.
  if (f.range->end > f.range->start && f.range->end - f.range->start > 10) s += " \xE2\x80\xA6";
  return s;
}

float field_table_height(std::size_t rows, std::optional<float> max_height) {
  float natural = static_cast<float>(rows) * kGridRowHeight + kGridHeaderHeight;
  if (!max_height) return natural;
  // The result never exceeds max_height, and short lists are raised to 78 when the maximum allows
  // it. A natural height of 50 gives 78 under a maximum of 200, but 60 under a maximum of 60.
  return std::max(std::min(natural, *max_height), std::min(*max_height, 78.0f));
}

TextJob field_label_text(const HexField& f, FontId base, Palette theme) {
  TextJob job;
  bool prefix = !f.prefix.empty();
  if (prefix) job.add(f.prefix, base, theme[Role::text_faint]);
  float gap = prefix ? 5.0f : 0.0f;
  if (f.group) job.add(f.name, FontId{FontFamily::inter_semibold, base.size}, theme[Role::text], gap);
  else job.add(f.name, base, f.kind == HexFieldKind::meta ? theme[Role::text_faint] : theme[Role::text_muted], gap);
  if (!f.group && !f.type.empty()) job.add(f.type, proportional(10.5f), theme[Role::text_faint], 6);
  return job;
}

ImGuiID field_table_id(ImGuiID id) { return ImHashStr("table", 0, id); }

void field_table_show(FieldListResponse& out, const FieldList& list, std::optional<std::size_t> hovered_in_view,
                      Palette pal) {
  static const GridColumn kColumns[] = {
      {std::nullopt, "off", 42, true, false},
      {std::nullopt, "field", 160, false, true},
      {std::nullopt, "value", 98, false, true},
      {std::nullopt, "bytes", 78, false, false},
  };
  // A null field source becomes zero rows; the cell painter dereferences list.fields unchecked and
  // relies on that.
  std::size_t n = list.fields != nullptr ? list.fields->len() : 0;
  bool bounded = list.max_height.has_value();
  if (bounded) {
    // ImGui reads a zero or negative child size as "fill the remaining space", so both dimensions
    // are kept at 1 or more.
    float avail = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::BeginChild(ImHashStr("field-area", 0, list.id), {avail, std::max(field_table_height(n, list.max_height), 1.0f)},
                      false, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();
  }
  RichGrid grid;
  grid.id = field_table_id(list.id);
  grid.columns = kColumns;
  grid.row_count = n;
  grid.theme = pal;
  grid.selected_row = list.selected;
  grid.scroll_to_row = list.scroll_to;
  if (hovered_in_view) {
    std::size_t h = *hovered_in_view;
    Color c = pal[Role::row_hover];
    grid.row_colour = [h, c](std::uint64_t r) -> std::optional<Color> {
      if (r == h) return c;
      return std::nullopt;
    };
  }
  // Captures by reference, so it is valid only while this call's locals live; grid.show() below
  // runs within that time.
  grid.cell_painter = [&](const GridCellCtx& c) {
    HexField f = list.fields->get(static_cast<std::size_t>(c.row));
    FontId mono = monospace(12.5f);
    switch (c.column) {
      case 0:
        if (f.range) grid_cell_text(c, std::to_string(f.range->start), mono, pal[Role::text_faint]);
        break;
      case 1: {
        // Depth is capped before the conversion, so a huge nesting value cannot push the offset
        // beyond 12000; depth 3 gives 36.
        float indent = static_cast<float>(std::min<std::uint64_t>(f.depth, 1000)) * 12;
        Galley g = kit_layout(kit_one_line(field_label_text(f, proportional(12), pal), c.rect.GetWidth() - 20 - indent));
        float cy = (c.rect.Min.y + c.rect.Max.y) / 2;
        paint_galley(c.painter, {c.rect.Min.x + 10 + indent, cy - g.size.y / 2}, g);
        break;
      }
      case 2: {
        Color col = pal[Role::text];
        if (f.kind == HexFieldKind::normal) col = f.group ? pal[Role::text_faint] : pal[Role::text];
        else if (f.kind == HexFieldKind::meta) col = pal[Role::text_faint];
        else if (f.kind == HexFieldKind::good) col = pal[Role::success];
        else if (f.kind == HexFieldKind::bad) col = pal[Role::danger];
        grid_cell_text(c, f.value, mono, col);
        break;
      }
      default:
        // Only a group that has a range is skipped, and its text would be empty anyway.
        if (!f.group || !f.range) grid_cell_text(c, field_bytes_text(f, list.data), monospace(11), pal[Role::text_faint]);
        break;
    }
  };
  RichGridResponse g = grid.show();
  if (g.clicked) out.clicked = static_cast<std::size_t>(*g.clicked);
  if (g.hovered) out.hovered = static_cast<std::size_t>(*g.hovered);
  // ImGui requires EndChild after every BeginChild, whatever BeginChild returned.
  if (bounded) ImGui::EndChild();
}

void field_list_rows(FieldListResponse& out, const FieldList& list, std::optional<std::size_t> hovered_in_view,
                     Palette pal) {
  if (list.fields == nullptr) return;
  std::size_t n = list.fields->len();
  std::vector<HexField> fields;
  fields.reserve(n);
  // Fields are fetched once because two passes follow: column widths depend on all rows, so
  // everything is measured before the first row is placed.
  for (std::size_t i = 0; i < n; ++i) fields.push_back(list.fields->get(i));
  auto bytes_of = [&](const HexField& f) -> std::string {
    if (!f.range) return "derived";
    if (f.group) return {};
    // Unlike the grid's bytes cell, this shows the whole range, so long values wrap and make the
    // row taller.
    return hex_text(field_bytes(*f.range, list.data, UINT64_MAX));
  };
  auto depth_indent = [](const HexField& f) { return static_cast<float>(std::min<std::uint64_t>(f.depth, 1000)) * 12; };
  float widest_hex = 0, widest_label = 0;
  for (const auto& f : fields) {
    widest_hex = std::max(widest_hex, kit_layout_plain(bytes_of(f), monospace(12), pal[Role::text]).size.x);
    widest_label = std::max(widest_label, kit_layout(field_label_text(f, proportional(12), pal)).size.x + depth_indent(f));
  }
  float hex_width = std::min(widest_hex, 118.0f), label_width = std::min(widest_label, 160.0f);
  // With the widest hex at 200 and the widest label at 90, hex is cut to 118, label_x is 144 and
  // value_x is 248; an available width of 600 then leaves 342 for wrapping values.
  float label_x = 12 + hex_width + 14, value_x = label_x + label_width + 14;
  float avail = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  float wrap = std::max(avail - value_x - 10, 60.0f);
  Painter p = Painter::window();
  for (std::size_t i = 0; i < n; ++i) {
    const HexField& f = fields[i];
    TextJob bj;
    bj.add(bytes_of(f), monospace(12), f.range ? pal[hexview_colour_role(f.colour)] : pal[Role::text_faint]);
    bj.sections.back().underline = false;
    bj.wrap_width = std::max(hex_width, 1.0f);
    bj.break_anywhere = false;
    Galley bytes = kit_layout(std::move(bj));
    float indent = depth_indent(f);
    // The indent eats into the label column; at depth 14 it is 168, more than the 160 cap, and the
    // clamp plus 1 still leaves a positive width.
    Galley label = kit_layout(kit_one_line(field_label_text(f, proportional(12), pal), std::max(label_width - indent, 0.0f) + 1));
    Color vc = pal[Role::value2];
    if (f.kind == HexFieldKind::normal) vc = f.group ? pal[Role::text_faint] : pal[Role::value2];
    else if (f.kind == HexFieldKind::meta) vc = pal[Role::text_muted];
    else if (f.kind == HexFieldKind::good) vc = pal[Role::success];
    else if (f.kind == HexFieldKind::bad) vc = pal[Role::danger];
    TextJob vj;
    vj.add(f.value, monospace(12), vc);
    if (f.mark != HexMark::none)
      vj.add(f.mark == HexMark::check ? icon_glyph("check").c_str() : icon_glyph("x").c_str(), kit_font_icons(11), vc, 5);
    if (!f.extra.empty()) vj.add("  " + f.extra, monospace(12), pal[Role::text_faint]);
    vj.wrap_width = wrap;
    Galley value = kit_layout(std::move(vj));
    float h = std::max({bytes.size.y, label.size.y, value.size.y}) + 6;
    h = std::max(h, 22.0f);
    std::uint64_t idx = i;
    // The id mixes the row index with the list id, so equal fields in one list remain separate
    // widgets. Allocation comes before the visibility test, so a skipped row still goes through
    // layout and loses only its painting.
    Response r = kit_allocate({avail, h}, ImHashData(&idx, sizeof idx, ImHashStr("field-row", 0, list.id)), Sense::click);
    if (r.hovered) out.hovered = i;
    if (r.clicked) out.clicked = i;
    if (!r.visible) continue;
    kit_record_widget(r.id);
    // Selection wins over hover, and the fill precedes the text so that it lies beneath it.
    if (list.selected && *list.selected == i) p.fill_rect(r.rect.Min, r.rect.Max, 0, pal[Role::selection_faint]);
    else if (r.hovered || (hovered_in_view && *hovered_in_view == i))
      p.fill_rect(r.rect.Min, r.rect.Max, 0, pal[Role::row_hover]);
    p.hline(r.rect.Min.x, r.rect.Max.x, r.rect.Min.y + 0.5f, pal[Role::band]);
    ImVec2 bpos{r.rect.Min.x + 12, r.rect.Min.y + 3};
    paint_galley(p, bpos, bytes);
    if (f.range && f.colour == 7)
      for (const auto& row : bytes.rows) {
        float y = snap_pixel_centre(bpos.y + row.top + row.height - 1.0f);
        p.line({bpos.x, y}, {bpos.x + row.width, y}, 1.0f, pal[Role::border]);
      }
    paint_galley(p, {r.rect.Min.x + label_x + indent, r.rect.Min.y + 4}, label);
    paint_galley(p, {r.rect.Min.x + value_x, r.rect.Min.y + 3}, value);
  }
}

void hexview_linked_selection(FieldListResponse& out, const FieldList& list) {
  out = {};
  Palette pal = kit_theme();
  std::optional<std::size_t> in_view;
  if (list.linked)
    if (auto link = hexview_link_read(list.id)) in_view = link->view_hovered;
  if (list.list_style) field_list_rows(out, list, in_view, pal);
  else field_table_show(out, list, in_view, pal);
  if (list.linked) {
    // Read again after drawing so that the write below carries the view's current half of the link
    // instead of erasing it.
    std::optional<HexLink> now = hexview_link_read(list.id);
    std::optional<std::size_t> stored = now ? now->list_hovered : std::nullopt;
    // Writing only on a difference stops the repaint requests once the hover settles; an
    // unconditional request would keep frames coming forever.
    if (stored != out.hovered) {
      hexview_link_write(list.id, HexLink{out.hovered, now ? now->view_hovered : std::nullopt});
      kit_request_repaint_after(0);
    }
  }
}

}  // namespace vantry
