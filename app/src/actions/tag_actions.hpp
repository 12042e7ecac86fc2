#pragma once
// The actions on the project's tags: the Tags view opened, the tag dialog for a new or an
// edited tag, a tag's own view, a write, and the confirmation before a delete.
#include "actions/app_action.hpp"

namespace korvel {

class App;

void run(App& app, action::OpenTags& a);
// The dialog on the first connection, or filled from the draft a front end proposed.
void run(App& app, action::AddTag& a);
// The next four do nothing for a tag the project does not have.
void run(App& app, action::EditTag& a);
void run(App& app, action::ShowTag& a);
// A refused write (or a connection not in this build) is a warning toast.
void run(App& app, action::WriteTag& a);
void run(App& app, action::ConfirmDeleteTag& a);

}  // namespace korvel
