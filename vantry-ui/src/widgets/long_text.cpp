/*
 * Wraps and measures a long text once, then paints only the rows near the visible part.
 * kit_long_text_layout keeps its result in the memory slot of a widget id, under a digest of the
 * text, font and width. paint_long_text must get the same text the layout was made from, because
 * the rows hold byte offsets into it and no characters.
 */
#include "vantry/long_text.hpp"

#include <algorithm>
#include <any>
#include <bit>
#include <cmath>
#include <functional>

#include "vantry/memory.hpp"
#include "vantry/paint.hpp"

namespace vantry {
namespace {

std::uint64_t digest_of(std::string_view text, FontId font, float width) {
  std::uint64_t h = std::hash<std::string_view>{}(text);
  const auto mix = [&h](std::uint64_t v) { h ^= v + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2); };
  mix(text.size());
  mix(static_cast<std::uint64_t>(font.family));
  mix(std::bit_cast<std::uint32_t>(font.size));
  mix(std::bit_cast<std::uint32_t>(width));
  return h;
}

}  // namespace

const LongTextLayout& kit_long_text_layout(ImGuiID id, std::string_view text, FontId font, float width) {
  const std::uint64_t digest = digest_of(text, font, width);
  // An empty slot, another stored type or another digest all fall through to a new layout, which
  // then replaces the old one.
  if (std::any* slot = detail::memory_slot(id))
    if (auto* kept = std::any_cast<LongTextLayout>(slot); kept != nullptr && kept->digest == digest) return *kept;
  LongTextLayout layout;
  layout.digest = digest;
  layout.rows = kit_wrap_rows(text, font, width);
  layout.row_height = kit_font_row_height(font);
  layout.width = width;
  ImFont* f = kit_im_font(font);
  // Text is measured at the font's own size and scaled to the size asked for: 13 on a font of 26
  // gives 0.5.
  const float scale = f != nullptr && f->FontSize > 0 ? font.size / f->FontSize : 1.0f;
  // A row's width; an empty row is measured as nothing (ImGui reads a null end as "up to the
  // terminating zero").
  const auto row_width = [&](TextRowSpan r) {
    if (f == nullptr || r.end <= r.begin) return 0.0f;
    return f->CalcTextSizeA(f->FontSize, INFINITY, 0, text.data() + r.begin, text.data() + r.end).x * scale;
  };
  float widest = 0;
  // Every row's width would cost a second pass over the text; a wrapped row is at most the
  // wrap width, so only an unwrapped text is measured row by row.
  if (std::isfinite(width)) {
    widest = layout.rows.size() > 1 ? width : row_width(layout.rows.front());
  } else {
    for (const auto& r : layout.rows) widest = std::max(widest, row_width(r));
  }
  layout.size = {widest, layout.row_height * static_cast<float>(layout.rows.size())};
  kit_memory_set(id, std::move(layout));
  return *std::any_cast<LongTextLayout>(detail::memory_slot(id));
}

void paint_long_text(const Painter& painter, ImVec2 pos, const LongTextLayout& layout, std::string_view text,
                     FontId font, Color color) {
  if (layout.rows.empty() || layout.row_height <= 0) return;
  const ImVec2 clip_min = painter.list()->GetClipRectMin();
  const ImVec2 clip_max = painter.list()->GetClipRectMax();
  const auto count = static_cast<std::ptrdiff_t>(layout.rows.size());
  const auto row_at = [&](float y) { return static_cast<std::ptrdiff_t>(y / layout.row_height); };
  // One spare row is kept at each end. With rows of 20, a top at 100 and a clip from 300 to 500,
  // first is 10 - 1 = 9 and last is 20 + 1 = 21, so rows 9 to 20 are painted. A text wholly
  // outside the clip clamps to an empty range.
  const auto first = std::clamp<std::ptrdiff_t>(row_at(std::floor(clip_min.y - pos.y)) - 1, 0, count);
  const auto last = std::clamp<std::ptrdiff_t>(row_at(std::ceil(clip_max.y - pos.y)) + 1, first, count);
  if (first == last) return;
  Galley g;
  g.sections.push_back({std::string(), font, color});
  g.rows.reserve(static_cast<std::size_t>(last - first));
  for (std::ptrdiff_t r = first; r < last; ++r) {
    const auto& span = layout.rows[static_cast<std::size_t>(r)];
    GalleyRow row;
    // Tops count from the first painted row; the final paint_galley call moves the origin down by
    // the skipped rows.
    row.top = static_cast<float>(r - first) * layout.row_height;
    row.height = layout.row_height;
    std::string shown(text.substr(span.begin, span.end - span.begin));
    std::erase(shown, '\r');
    row.pieces.push_back({0, std::move(shown), {0, row.top}, layout.width});
    row.width = layout.width;
    g.rows.push_back(std::move(row));
  }
  g.size = {layout.size.x, static_cast<float>(last - first) * layout.row_height};
  paint_galley(painter, {pos.x, pos.y + static_cast<float>(first) * layout.row_height}, g);
}

}  // namespace vantry
