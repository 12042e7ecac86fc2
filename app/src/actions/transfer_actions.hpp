#pragma once
// The action that opens the connections' import and export dialog.
#include "actions/app_action.hpp"

namespace korvel {

class App;

// Opens the dialog (kept if open); mode 1 asks for a file to import, mode 2 for one to export to.
void run(App& app, action::Transfer& a);

}  // namespace korvel
