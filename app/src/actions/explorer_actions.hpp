#pragma once
// The actions on the explorer's tree: a node opened or closed, a connection revealed.
#include "actions/app_action.hpp"

namespace korvel {

class App;

void run(App& app, action::ToggleNode& a);
// Opens the connection's site, and the connection itself when it is connected or has offline
// children; nothing for a connection no front end owns.
void run(App& app, action::RevealConnection& a);

}  // namespace korvel
