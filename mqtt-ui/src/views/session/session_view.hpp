#pragma once
// The session page of a connection: the six metric tiles, then in one scroll area the
// session notes, the 60-second timeline, the CONNECT → CONNACK table and the four panes.
#include "views/common/view_context.hpp"

namespace mqtt::ui {

// Draws the disconnected notice instead while there is no session or no CONNACK yet. Changes
// nothing but through the context's request list.
void session_status_panel(MqttViewContext& ctx);

}  // namespace mqtt::ui
