#pragma once
// The simulator page: "Start the simulator" while the bench broker is stopped; while it
// serves, its address and counts with "Stop", the banners, the faults pane, the served
// topics, the connected clients and what waits.
#include "views/common/view_context.hpp"

namespace mqtt::ui {

void broker_simulator_view(MqttViewContext& ctx);

}  // namespace mqtt::ui
