#pragma once
// The menu panel: the popup window a menu draws its rows in, painted as a raised surface.
#include <imgui.h>

namespace vantry {

// Begins the open popup `popup` as an undecorated, auto-sized window padded by `padding`,
// painted as a surface with a shadow and a separator-coloured edge, corners `rounding`.
// True when shown; end it with kit_menu_panel_end then.
bool kit_menu_panel_begin(ImGuiID popup, float padding, float rounding);
void kit_menu_panel_end();

}  // namespace vantry
