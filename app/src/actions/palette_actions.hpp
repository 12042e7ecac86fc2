#pragma once
// The actions of the command palette: opening and closing it, and carrying out the entry the
// user picked in it or in the explorer.
#include "actions/app_action.hpp"

namespace korvel {

class App;

// Closes an open palette; otherwise opens it on a fresh actions list.
void run(App& app, action::TogglePalette& a);
void run(App& app, action::OpenPalette& a);
// Carries out the target; in the compact layout the side panel then hides.
void run(App& app, action::Pick& a);

}  // namespace korvel
