#pragma once
// The actions that show the one toast: a notice asked for, and the About line.
#include "actions/app_action.hpp"

namespace korvel {

class App;

void run(App& app, action::ShowToast& a);
// "Korvel" with the version and the protocols of this build.
void run(App& app, action::About& a);

}  // namespace korvel
