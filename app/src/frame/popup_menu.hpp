#pragma once
// The frame's menu panel: the popup window every menu of the workbench draws in.
#include <imgui.h>

namespace korvel {

// Begins the open popup `popup` as an undecorated, auto-sized window padded by `padding`,
// painted as a surface with a shadow and a separator-coloured edge, corners `rounding`.
// True when shown; end it with menu_panel_end then.
bool menu_panel_begin(ImGuiID popup, float padding, float rounding);
void menu_panel_end();

}  // namespace korvel
