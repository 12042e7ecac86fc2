#pragma once
// The actions on the project as a whole: open, save, a new one, and its tags exported to a file.
#include "actions/app_action.hpp"

namespace korvel {

class App;

void run(App& app, action::OpenProject& a);
// Saves over the project's file when it has one; otherwise asks where.
void run(App& app, action::SaveProject& a);
// An empty "Untitled" project; the settings forget the last project.
void run(App& app, action::NewProject& a);
void run(App& app, action::ExportTags& a);

}  // namespace korvel
