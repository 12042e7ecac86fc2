#pragma once
// The entries of an MQTT connection's context menu, as a list the menu draws and the tests read,
// the menu itself and the MQTT entries of the actions list.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korv/gui.hpp"
#include "korv/records.hpp"
#include "actions/ui_request.hpp"
#include "explorer/connections_context.hpp"

namespace mqtt::ui {

// What a click does: a front-end request, an action id for run_action, or the shell's Browse
// panel for the connection.
struct BrowseTopics {
  std::string connection;
};
using MenuClick = std::variant<MqttUiRequest, std::string, BrowseTopics>;

struct MenuEntry {
  std::string glyph;
  std::string label;
  std::optional<MenuClick> click;  // none: a separator
  bool danger = false;
};

// The connection menu's entries drawn with the kit; the click of the frame, if any.
std::optional<MenuClick> draw_connection_menu(std::vector<MenuEntry> entries);
// The MQTT entries of the actions list: each session's commands, discovery and the simulator.
std::vector<korv::Action> palette_actions(const ConnectionsContext& c);
std::optional<korv::Action> discover_entry();
std::optional<korv::Action> simulator_entry();

}  // namespace mqtt::ui
