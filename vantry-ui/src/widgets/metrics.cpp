/*
 * Draws six tiles in a grid across the available width. metrics_layout derives the grid from the
 * width; metrics_strip reserves it as one item, then places each tile by its offset from that
 * item's corner. The space is reserved even when the strip is out of view and nothing is drawn.
 */
#include "vantry/metrics_strip.hpp"

#include <algorithm>
#include <cmath>

#include "vantry/paint.hpp"
#include "vantry/record.hpp"
#include "vantry/response.hpp"
#include "vantry/text.hpp"

namespace vantry {

MetricsLayout metrics_layout(float w) {
  MetricsLayout m;
  // A width of 600 gives floor(4.41) = 4 columns, so 2 rows, a height of 120 and tiles 150 wide. A
  // width that is not finite gives one column.
  double c = std::isfinite(w) ? std::floor(w / 136.0) : 1.0;
  m.columns = static_cast<int>(std::clamp(c, 1.0, 6.0));
  m.rows = (6 + m.columns - 1) / m.columns;
  m.height = static_cast<float>(m.rows) * 60;
  m.tile_width = std::max(w, 0.0f) / static_cast<float>(m.columns);
  return m;
}

namespace {
Galley one_line(std::string_view text, FontId font, Color c, float width) { return kit_layout_text(text, font, c, width); }
}  // namespace

void metrics_strip(ImGuiID id, const std::array<MetricTile, 6>& tiles) {
  Palette pal = kit_theme();
  float w = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
  MetricsLayout m = metrics_layout(w);
  Response strip = kit_allocate({w, m.height}, id, Sense::hover);
  // The interactive tiles are items over the strip: let them take the pointer.
  ImGui::SetItemAllowOverlap();
  Painter p = Painter::window();
  p.hline(strip.rect.Min.x, strip.rect.Max.x, strip.rect.Max.y - 0.5f, pal[Role::separator]);
  if (!ImGui::IsRectVisible(strip.rect.Min, strip.rect.Max)) return;
  float t = m.tile_width;
  for (int k = 0; k < 6; ++k) {
    const MetricTile& tile = tiles[k];
    int c = k % m.columns, r = k / m.columns;
    ImVec2 a{strip.rect.Min.x + static_cast<float>(c) * t, strip.rect.Min.y + static_cast<float>(r) * 60};
    // Tiles are 59 high in steps of 60; the rule between rows lies in the unit left over.
    ImVec2 b{a.x + t, a.y + 59};
    if (tile.interactive) {
      Response tr = kit_interact(ImHashData(&k, sizeof k, id), ImRect(a, b), Sense::click);
      if (tr.hovered) p.fill_rect(a, b, 0, pal[Role::row_hover]);
    }
    kit_record_widget(id);
    // The sixth tile gets no divider even when its row is not full, as with 4 columns, where it
    // stands in the second.
    if (k != 5 && c != m.columns - 1) p.vline(b.x - 0.5f, a.y, a.y + 59, pal[Role::band]);
    if (r != m.rows - 1) p.hline(a.x, b.x, a.y + 59 + 0.5f, pal[Role::band]);
    float x0 = a.x + 12;
    float lx = x0;
    if (tile.icon) {
      kit_paint_glyph(p, {x0 + 6, a.y + 15}, *tile.icon, 12, pal[Role::text_muted]);
      lx = x0 + 17;
    }
    // What the icon takes from the label's start is also taken from its width, so the label still
    // ends 12 before the tile's edge.
    Galley lg = one_line(tile.label, proportional(11), pal[Role::text_muted], std::max((t - 24) - (lx - x0), 0.0f));
    paint_galley(p, {lx, a.y + 15 - lg.size.y / 2}, lg);
    Galley vg = one_line(tile.value, kit_font_mono_medium(13), tile.value_colour.value_or(pal[Role::text]), t - 24);
    paint_galley(p, {x0, a.y + 31 - vg.size.y / 2}, vg);
    if (!tile.sub.empty()) {
      Galley sg = one_line(tile.sub, proportional(11), pal[Role::text_faint], t - 24);
      paint_galley(p, {x0, a.y + 47 - sg.size.y / 2}, sg);
    }
  }
}

}  // namespace vantry
