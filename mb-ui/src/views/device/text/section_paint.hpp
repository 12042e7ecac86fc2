#pragma once
// Painting a laid-out text of several sections as one drawn text per section.
#include <imgui.h>

#include "vantry/paint.hpp"
#include "vantry/text.hpp"

namespace mb::ui {

// Paints the galley with its top-left at `at`, one section at a time, each section its own drawn
// text in its own face, where it stands in the whole layout.
void paint_by_section(const vantry::Painter& painter, ImVec2 at, const vantry::Galley& g);

}  // namespace mb::ui
