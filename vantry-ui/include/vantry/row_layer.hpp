#pragma once
// Rows of a view drawn into a layer and shown as its image: a frame whose rows are all as they
// were gives the driver two triangles, and a row that changed (hovered, selected, edited, its
// text) is painted again over its own band, not the whole view with it.
//
//   if (layer.start(ImGui::GetWindowDrawList(), clip_min, clip_max, ground, key, first, count)) {
//     for each row in view:
//       ImDrawList* into = layer.row(row, row_key, top, bottom);
//       ...paint the row into `into`; nullptr: the layer holds it as it is, so paint it through a
//          painter without a list (only the recording sees it)...
//       ...what goes over the rows (an editor, a hover outline) into the window's list...
//     layer.finish();
//   } else { ...paint into the window as before... }
//
// `key` names what the whole drawing depends on besides the rectangle, the rows in view, the
// pixels a point and the baked glyphs (which the layer adds itself): the scroll, the palette, the
// columns. A row's key names what its band shows. Headless frames, or before layers are warm,
// start gives false. GUI thread only.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <imgui.h>

#include "vantry/draw_layer.hpp"
#include "vantry/theme.hpp"

namespace vantry {

class RowLayer {
 public:
  // Starts the frame's drawing of the view over [min, max) (whole pixels apart from the window's
  // origin) on an opaque `ground`, rows [first, first + count) in view, and adds the image to
  // `window`; what is painted into the window after it is drawn over the rows.
  bool start(ImDrawList* window, ImVec2 min, ImVec2 max, Color ground, std::uint64_t key, std::size_t first,
             std::size_t count);
  // The list to paint `row` into, its band from `top` to `bottom` across the view filled with the
  // ground already; nullptr when the layer holds the row drawn with `row_key`.
  ImDrawList* row(std::size_t row, std::uint64_t row_key, float top, float bottom);
  // Draws what this frame painted into the texture.
  void finish();
  // Forgets the drawing: the next frame draws every row.
  void drop() { layer_.drop(); }

 private:
  DrawLayer layer_;
  std::vector<std::uint64_t> keys_;  // each row's key in the texture, from first_ (0: none drawn)
  std::size_t first_ = 0;
  std::uint64_t key_ = 0;
  ImVec2 min_{}, max_{};
  Color ground_{};
  bool whole_ = false;           // this frame draws every row
  ImDrawList* into_ = nullptr;   // the layer's list, once begun this frame
};

}  // namespace vantry
