#pragma once
// The New or Edit connection dialog: the frame around the connection form, its checks and
// buttons, the test beside "Test", and saving (profile list, password, connect, toasts).
#include <optional>
#include <string>

#include "korv/frontend.hpp"
#include "korv/gui.hpp"
#include "dialogs/dialog_states.hpp"

namespace mqtt::ui {

class MqttModule;

// What the buttons asked for in a frame.
enum class SaveAction : std::uint8_t { save = 0, save_and_connect = 1 };

// Saves the form: the profile replaces the saved one of its id or is appended, the list is
// written, a typed password goes to this run's memory and the secret store. True when the
// list was written (the dialog then closes); "Not saved" otherwise. Requests go to the
// module's pending list.
bool save_connection_form(MqttConnectionForm& form, MqttModule& module, SaveAction action);

// One frame of the dialog; false once it closes. A test still running when it closes has its
// session removed.
bool connection_dialog(MqttConnectionForm& form, MqttModule& module, korv::DrawArea area, korv::Gui& gui);

}  // namespace mqtt::ui
