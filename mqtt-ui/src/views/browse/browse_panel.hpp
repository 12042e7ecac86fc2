#pragma once
// The Browse panel of an MQTT connection: the topic filter, the topic tree and its caption.
#include <optional>
#include <string>
#include <vector>

#include "actions/ui_request.hpp"
#include "views/browse/browse.hpp"
#include "store/profile.hpp"
#include "model/model_reader.hpp"

namespace mqtt::ui {

// What the Browse panel of a saved connection reads and changes, lent for one frame.
struct BrowsePanelContext {
  const MqttProfile& profile;
  ModelReader model;
  std::string& filter;  // the "Topic level" text, kept across connections
  BrowseState& state;   // the branches the user opened and closed
  // The topic the connection's topics page shows while that page is the active tab.
  std::optional<std::string> selected;
};

// Draws the panel; nothing while the engine holds no session for the connection. What a click
// asks for goes to `list`.
void draw_browse_panel(const BrowsePanelContext& c, std::vector<MqttUiRequest>& list);

}  // namespace mqtt::ui
