#pragma once
// The application mark: Korvel's 128 x 128 picture, painted stretched into a rectangle.
#include <span>
#include <vector>

#include <imgui.h>

namespace korvel {

// Paints the mark into the rectangle (points) of the draw list. The texture is made on the
// first call in a GUI context and reused after that.
void draw_app_mark(ImDrawList* draw_list, ImVec2 min, ImVec2 max);

// Deletes the current GUI context's mark texture; call while its OpenGL context is current,
// before the GUI context is destroyed.
void release_app_mark();

// Straight RGBA to premultiplied: alpha 0 gives all zero, alpha 255 is copied, otherwise each
// colour channel becomes c * alpha / 255 rounded to the nearest integer.
std::vector<unsigned char> premultiplied_rgba(std::span<const unsigned char> straight);

}  // namespace korvel
