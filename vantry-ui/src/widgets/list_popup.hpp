#pragma once
// The popup the select field and the choice popup open their option lists in.
#include <imgui.h>

#include "vantry/theme.hpp"

namespace vantry::detail {

// Pushes the list popup's style (4 px padding, no border, no spacing between rows) and begins
// the popup `id`; when it is open, paints its card (shadow, surface, separator outline) under
// the rows. True: open, the caller draws the rows and ends it with ImGui::EndPopup. Either way
// pop_list_popup_style follows.
bool begin_list_popup(ImGuiID id, const Palette& pal);
void pop_list_popup_style();

// Whether the pointer is over the current popup, its child windows included, also while one of
// its rows holds the press (ImGui's plain window hover test says no then, which read a click
// on a row as a click outside).
bool list_popup_hovered();
// A primary click that ends inside the current popup (on a row it is that row's click too):
// the lists close on any click, inside or outside.
bool list_popup_click_inside();

}  // namespace vantry::detail
