#pragma once
// The actions handed to one front end: one of its own actions, and its number notation.
#include "actions/app_action.hpp"

namespace korvel {

class App;

// Both do nothing for a front end the registry does not have.
void run(App& app, action::RunProtocolAction& a);
void run(App& app, action::SetNotation& a);

}  // namespace korvel
