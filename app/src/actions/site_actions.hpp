#pragma once
// The actions on the project's sites: the name prompt (new or rename) and deleting an empty site.
#include "actions/app_action.hpp"

namespace korvel {

class App;

void run(App& app, action::SitePrompt& a);
// Refused, with a toast saying why, while a connection is still in the site.
void run(App& app, action::DeleteSite& a);

}  // namespace korvel
