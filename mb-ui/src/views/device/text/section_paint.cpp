// Painting a laid-out text one section at a time, so that each part is a text of its own.
#include "views/device/text/section_paint.hpp"

#include <algorithm>
#include <cfloat>

namespace mb::ui {

void paint_by_section(const vantry::Painter& painter, ImVec2 at, const vantry::Galley& g) {
  for (std::size_t s = 0; s < g.sections.size(); ++s) {
    vantry::Galley part;
    part.sections = {g.sections[s]};
    ImVec2 lo{FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX};
    for (const auto& row : g.rows) {
      vantry::GalleyRow own{row.top, row.height, 0, {}};
      for (const auto& piece : row.pieces) {
        if (piece.section != static_cast<int>(s)) continue;
        own.pieces.push_back(piece);
        own.pieces.back().section = 0;
        lo = {std::min(lo.x, piece.pos.x), std::min(lo.y, row.top)};
        hi = {std::max(hi.x, piece.pos.x + piece.width), std::max(hi.y, row.top + row.height)};
      }
      if (!own.pieces.empty()) part.rows.push_back(std::move(own));
    }
    if (part.rows.empty()) continue;
    for (auto& row : part.rows) {
      row.top -= lo.y;
      for (auto& piece : row.pieces) {
        piece.pos.x -= lo.x;
        piece.pos.y -= lo.y;
        row.width = std::max(row.width, piece.pos.x + piece.width);
      }
    }
    part.size = {hi.x - lo.x, hi.y - lo.y};
    vantry::paint_galley(painter, {at.x + lo.x, at.y + lo.y}, part);
  }
}

}  // namespace mb::ui
