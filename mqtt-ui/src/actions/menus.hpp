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

class MqttModule;

// The connection menu drawn with the kit; a click is carried out at once.
void draw_connection_menu(MqttModule& mod, korv::ShellCtx& ctx, korv::DrawArea, const korv::ConnectionEntry& connection);
// The MQTT entries of the actions list: each session's commands, discovery and the simulator.
std::vector<korv::Action> palette_actions(const MqttModule& mod);
std::optional<korv::Action> discover_entry();
std::optional<korv::Action> simulator_entry();

}  // namespace mqtt::ui
