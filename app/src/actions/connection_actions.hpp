#pragma once
// The actions on one connection of the registry: opening its default view and moving it to
// another site.
#include "actions/app_action.hpp"

namespace korvel {

class App;

void run(App& app, action::OpenConnection& a);
// The owning front end moves it; a refusal is a toast with the front end's reason.
void run(App& app, action::MoveConnection& a);

}  // namespace korvel
