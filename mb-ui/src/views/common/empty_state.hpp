#pragma once
// The empty-state block of the map editor and the simulator view: an icon when there is room,
// a title and a wrapped body, centred in the available area.
#include <string_view>

#include <imgui.h>

namespace mb::ui {

// The whole available area at the cursor, taken by the empty state (an item of that size under
// `id`): its top-left and its size, never negative.
struct EmptyStateArea {
  ImVec2 origin;
  ImVec2 size;
};
EmptyStateArea take_empty_state_area(const char* id);

// Title (13 pt, text colour) and body (12 pt, muted), both wrapped and centred at the area's
// width less 32 pt (80..420 pt), 8 pt apart; when the area is 52 pt taller than the two, the
// icon (28 pt, faint) stands above the title and the block is 36 pt taller. The block is
// centred vertically and starts at least 8 pt below the area's top.
void empty_state_text(std::string_view glyph, std::string_view title, std::string_view body);

}  // namespace mb::ui
