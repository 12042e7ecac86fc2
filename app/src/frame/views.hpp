#pragma once
// The workbench frame's views; each draws into the current window and queues its actions.
#include <optional>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "vantry/response.hpp"

namespace korvel {

class App;

void top_bar(App& app, ImRect bar, float content_width);
void activity_bar(App& app, ImRect bar);
void status_bar(App& app, ImRect bar);
void tab_row(App& app, ImRect area);
void central_area(App& app, ImRect area);
void toast_overlay(App& app);

// A popup menu under an anchor, in the frame's menu frame; true while open (call
// popup_menu_end then). A click on the anchor opens or closes it.
bool popup_menu_begin(const vantry::Response& anchor, std::string_view key);
void popup_menu_end(bool chosen);

void connection_switcher(App& app);
void connection_popup_menu(App& app, std::string_view connection, std::string_view heading);

}  // namespace korvel
