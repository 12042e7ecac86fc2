#pragma once
// A layer: what a view paints over a rectangle, drawn once into a texture of its own and then
// shown as one image while it stays the same. A view of thousands of glyphs costs the software
// GL driver a millisecond and more a frame to draw; its image costs two triangles.
//
//   if (layer.holds(key)) { ...record what is shown... } else if (ImDrawList* list = layer.begin(...)) {
//     ...paint into list...; layer.end(key);
//   }
//   layer.show(ImGui::GetWindowDrawList());
//
// The view decides what makes its drawing the same (its text, scroll, size, palette and the
// baked glyphs: kit_fonts_generation). Headless frames have no renderer: begin gives nullptr and the
// view paints into its window as before. GUI thread only.
#include <cstdint>
#include <memory>

#include <imgui.h>

#include "vantry/theme.hpp"

namespace vantry {

class DrawLayer {
 public:
  DrawLayer();
  DrawLayer(const DrawLayer&) = delete;
  DrawLayer& operator=(const DrawLayer&) = delete;
  // Leaves the texture to the next layer (the process keeps two, the window's first frame
  // makes one of the window's size) or frees it, when a GL context is current; none is left
  // once the window is gone.
  ~DrawLayer();
  // A layer that needs a texture when none is kept takes that of a layer not shown in the frame
  // (a tab's view while another tab shows) whose drawing is finished, which then draws again
  // when it next shows: the textures are those of the views in sight and the two kept, not one
  // for every view open.

  // Whether the frames draw through a renderer layers can draw into; false in headless frames.
  static bool available();
  // A software driver prepares its code for a new kind of drawing on the first draw of it, tens of
  // milliseconds: a layer's first drawing and first showing would hold their frame. The first
  // call in the process draws both kinds with nothing to see (a run into a small layer, its image
  // at no opacity into `list`), and leaves a texture of the window's size for the first layer.
  // The kit calls it in the window's first frame, which bakes the fonts and is long anyway;
  // views use layers once warm() holds.
  static void warm_up(ImDrawList* list);
  static bool warm();
  // The vertices every layer of the process has drawn into its texture so far: with the draw
  // data's, what a frame gave the driver to draw.
  static std::uint64_t vertices_drawn();

  // True when the texture holds a drawing made with `key` over the rectangle of the last begin.
  bool holds(std::uint64_t key) const { return drawn_ && key_ == key; }
  // Starts a drawing over [min, max) in screen points, which are whole pixels apart from the
  // window's origin, on an opaque `ground`: with `clear` the whole texture is filled with it first,
  // without it the drawing is added to what the texture holds (a drawing made over several
  // frames, each painting a part). Gives the list to paint into, clipped to the rectangle, or
  // nullptr when the layer cannot draw (no renderer, no framebuffer); then nothing is held.
  ImDrawList* begin(ImVec2 min, ImVec2 max, Color ground, bool clear);
  // Draws what was painted since begin into the texture now. With `done`, the texture holds the
  // drawing of `key` from then on; without it, the drawing goes on in a later begin.
  void end(std::uint64_t key, bool done = true);
  // Adds the texture, pixel for pixel, over the rectangle of the last begin to `list`.
  void show(ImDrawList* list);
  // Forgets the drawing (the texture is kept for the next one).
  void drop() { drawn_ = false; }

  // The texture's size in pixels; 0 before the first begin.
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  unsigned texture_ = 0, framebuffer_ = 0;
  int width_ = 0, height_ = 0;                  // the drawing's
  int texture_width_ = 0, texture_height_ = 0;  // the texture's, never powers of two
  ImVec2 min_{}, max_{};
  std::unique_ptr<ImDrawList> list_;
  Color ground_{};
  bool clear_ = false;
  std::uint64_t key_ = 0;
  bool drawn_ = false;
  int shown_frame_ = -1;  // ImGui's frame count at the last begin or show
  friend struct LayerTextures;
};

}  // namespace vantry
