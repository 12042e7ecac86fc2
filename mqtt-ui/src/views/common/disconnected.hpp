#pragma once
// The notice a view of a connection shows in place of its content while the connection has
// no usable session: what it is doing, or how to connect it.
#include <optional>
#include <string>

#include "mqtt/engine/records.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

struct DisconnectedText {
  std::string glyph;
  std::string title;
  std::string body;
  friend bool operator==(const DisconnectedText&, const DisconnectedText&) = default;
};

// The notice's glyph, title and body for the session record, or for none.
DisconnectedText disconnected_text(const MqttProfile& profile, const mqtt::engine::MqttSessionRecord* session);
// Draws it as the empty state of the area.
void disconnected_notice(const MqttProfile& profile, const mqtt::engine::MqttSessionRecord* session);

}  // namespace mqtt::ui
