#pragma once
// The glyph shapes of a text read back off the window's picture, to tell a text drawn as itself
// from one drawn as "?" or missing-glyph boxes, which have one shape for every character of a
// script. Needs ImageMagick's convert.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "korv_test/gui.hpp"

namespace korv_test {

// One glyph shape: the ink of a run of columns with ink in them, row by row.
struct Shape {
  int width = 0, height = 0;
  std::vector<bool> ink;
  int inked() const { return static_cast<int>(std::count(ink.begin(), ink.end(), true)); }
};

// Alike when their widths differ by a column at most and at most a fifth of their ink differs,
// so that one glyph drawn at two sub-pixel places counts once.
inline bool alike(const Shape& a, const Shape& b) {
  if (std::abs(a.width - b.width) > 1 || a.height != b.height) return false;
  const int w = std::min(a.width, b.width);
  int differ = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < w; ++x)
      differ += a.ink[static_cast<std::size_t>(y * a.width + x)] != b.ink[static_cast<std::size_t>(y * b.width + x)];
  return differ * 5 <= std::max(a.inked(), b.inked());
}

// The glyph shapes in a rectangle of the picture: the pixels that stand out from its most
// common grey are ink; columns without ink part the shapes.
inline std::vector<Shape> shapes_in(const GuiSession& gui, const std::filesystem::path& png, const TraceText& t) {
  const int x = static_cast<int>(t.x), y = static_cast<int>(t.y);
  const int w = static_cast<int>(std::ceil(t.x + t.w)) - x, h = static_cast<int>(std::ceil(t.y + t.h)) - y;
  if (w <= 0 || h <= 0) return {};
  const auto r = gui.run({"convert", png.string(), "-crop", fmt::format("{}x{}+{}+{}", w, h, x, y), "+repage",
                          "-colorspace", "Gray", "-depth", "8", "gray:-"},
                         std::chrono::seconds(60));
  if (r.out.size() != static_cast<std::size_t>(w) * h) return {};
  int count[256] = {};
  for (unsigned char v : r.out) ++count[v];
  const int background = static_cast<int>(std::max_element(std::begin(count), std::end(count)) - std::begin(count));
  auto inked = [&](int px, int py) {
    return std::abs(static_cast<unsigned char>(r.out[static_cast<std::size_t>(py * w + px)]) - background) > 64;
  };
  std::vector<Shape> out;
  for (int px = 0; px < w;) {
    auto column_inked = [&](int c) {
      for (int py = 0; py < h; ++py)
        if (inked(c, py)) return true;
      return false;
    };
    if (!column_inked(px)) {
      ++px;
      continue;
    }
    int end = px;
    while (end < w && column_inked(end)) ++end;
    Shape s{end - px, h, {}};
    for (int py = 0; py < h; ++py)
      for (int c = px; c < end; ++c) s.ink.push_back(inked(c, py));
    out.push_back(std::move(s));
    px = end;
  }
  return out;
}

inline std::size_t distinct(const std::vector<Shape>& shapes) {
  std::vector<const Shape*> kinds;
  for (const auto& s : shapes)
    if (std::none_of(kinds.begin(), kinds.end(), [&](const Shape* k) { return alike(*k, s); })) kinds.push_back(&s);
  return kinds.size();
}

}  // namespace korv_test
