#pragma once
// Laid-out cell texts a grid's owner keeps from one frame to the next. A styled cell whose
// texts, face, colours, underline and room are what they were when it was last laid out is
// painted from that layout; a cell that changed in any of them is laid out again. Cells not
// drawn for a frame are let go once more than a bound of them are kept.
#include <cstdint>
#include <string>
#include <unordered_map>

#include <imgui.h>

#include "vantry/rich_grid.hpp"
#include "vantry/text.hpp"

namespace vantry {

class GridLayouts {
 public:
  // The one-line layout of the cell's text and suffix in `room` points, cut with an ellipsis
  // as the grid cuts it. The reference holds until the next frame's first call.
  const Galley& layout(const CellStyle& style, float room);
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string text, suffix;
    Color text_colour, suffix_colour;
    CellFace face = CellFace::monospace;
    bool underline = false;
    float room = 0;
    std::uint64_t row = 0, column = 0;
    int used = -1;  // the frame it was last drawn in
    Galley galley;
  };
  bool same(const Entry& e, const CellStyle& style, float room) const;

  std::unordered_map<std::uint64_t, Entry> entries_;
  ImGuiContext* context_ = nullptr;
  std::uint64_t fonts_ = 0;  // kit_fonts_generation() of the kept layouts
  int frame_ = -1;
};

// A styled cell, its text from the owner's kept layouts.
void grid_paint_cell_styled(const Painter& painter, const ImRect& rect, const CellStyle& style, bool right_align,
                            GridLayouts& layouts);

}  // namespace vantry
