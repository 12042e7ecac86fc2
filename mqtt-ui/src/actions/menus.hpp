#pragma once
// The entries of an MQTT connection's context menu, as a list the menu draws and the tests read.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "proto/ui_request.hpp"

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

}  // namespace mqtt::ui
