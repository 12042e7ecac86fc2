#pragma once
// The actions on the project's pairs: the pair dialog for a new or an edited pair, and the
// confirmation before a delete.
#include "actions/app_action.hpp"

namespace korvel {

class App;

// The dialog with the source given (or the first tag) and the first other tag as published.
void run(App& app, action::AddPair& a);
// Nothing for a pair the project does not have.
void run(App& app, action::EditPair& a);
void run(App& app, action::ConfirmDeletePair& a);

}  // namespace korvel
