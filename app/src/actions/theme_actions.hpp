#pragma once
// The action that switches between the dark and the light theme.
#include "actions/app_action.hpp"

namespace korvel {

class App;

// Switches the kit's theme and keeps the choice in the settings.
void run(App& app, action::ToggleTheme& a);

}  // namespace korvel
