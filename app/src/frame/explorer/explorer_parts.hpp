#pragma once
// What the explorer's tabs share: the 36-point header with its right-to-left button strip,
// the front ends' header buttons, the scroll area of a body, and each tab's drawing.
#include <optional>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "frame/explorer/explorer_panel.hpp"
#include "actions/app_action.hpp"
#include "vantry/response.hpp"

namespace korvel {

class App;

// The header's buttons are placed from the right end leftwards. A slot is taken first and the
// button drawn into it afterwards, so that buttons can be drawn, and so reached by Tab, from
// left to right.
struct HeaderStrip {
  float right = 0;  // the strip's next right edge
  float centre_y = 0;
  // Takes the next 28-point slot at the strip's right end; answers its left edge.
  float take() {
    const float left = right - 28;
    right = left - 2;
    return left;
  }
};

// Draws the header row with its title; the strip starts at the content's right edge. Call
// tab_header_end once the buttons are added.
HeaderStrip tab_header_begin(std::string_view title, float width);
void tab_header_end();
// A 28-point icon button in the slot whose left edge `left` is.
vantry::Response header_button(const HeaderStrip& strip, float left, std::string_view glyph, std::string_view label);
// The front ends' buttons in slots taken now, reading left to right in their order and drawn
// in that order; a click queues RunProtocolAction.
void show_panel_buttons(HeaderStrip& strip, const std::vector<PanelButtonEntry>& entries,
                        std::vector<AppAction>& requests);

// A vertical scroll area filling the rest of the panel; always call tab_body_end.
void tab_body_begin(const char* salt);
void tab_body_end();

// Whether the tab is the App's own view `view`: no connection and no protocol kind.
bool is_app_view(const std::optional<korv::TabRef>& tab, std::string_view view);

// Hands a tab's request list to the App, after whatever it queued directly.
void hand_requests(App& app, std::vector<AppAction>& requests);

void explorer_tab(App& app, float width);
void browse_tab(App& app, float width);
void project_tab(App& app, float width);
void certificates_tab(App& app, float width);
void recordings_tab(App& app, float width);
void problems_tab(App& app, float width);

}  // namespace korvel
