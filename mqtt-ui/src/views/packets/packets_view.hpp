#pragma once
// The packets page: the toolbar of groups and filters, the status strip, the grid of every
// packet the filters let through, newest first, and the inspector of the selected one.
#include "views/common/view_context.hpp"
#include "views/packets/packets_state.hpp"

namespace mqtt::ui {

void mqtt_packets_view(MqttViewContext& ctx, PacketsViewState& state);

}  // namespace mqtt::ui
