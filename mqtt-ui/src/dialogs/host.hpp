#pragma once
// The dialog host: once a frame it takes the front end's open dialog out, lends it the
// connection's profile (and, for publish and rebirth, its session record under the shared
// state's read lock), sends the commands it produced at the end of the frame in order, and
// keeps, replaces or drops it.
#include "korv/frontend.hpp"
#include "korv/gui.hpp"
#include "dialogs/dialog_states.hpp"

namespace mqtt::ui {

class MqttModule;

// The front end's connection_dialog. Requests go to the module's pending list, which the
// next update hands to the shell.
void mqtt_dialogs_show(MqttModule& module, korv::DrawArea area, korv::Gui& gui);

}  // namespace mqtt::ui
