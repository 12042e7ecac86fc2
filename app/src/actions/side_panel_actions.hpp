#pragma once
// The actions on the side panel: which of its six views shows, whether it shows at all, and
// the connection the Browse view lists.
#include "actions/app_action.hpp"

namespace korvel {

class App;

// Shows the view (the last one for a larger number); a toggle of the view shown hides the panel.
void run(App& app, action::ShowSideView& a);
// A front end's request: shows the view, never hides it.
void run(App& app, korv::request::ShowSideView& a);
void run(App& app, action::HideSidePanel& a);
void run(App& app, action::BrowseConnection& a);

}  // namespace korvel
