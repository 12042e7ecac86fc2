#pragma once
// The actions that start a new connection: in the front end given, in the only one, or through
// the new-connection dialog's protocol picker; in a site or not.
#include "actions/app_action.hpp"

namespace korvel {

class App;

// With a front end: its form opens (in the site waiting, if any). Without: the only front end's
// form, or the picker when there are several.
void run(App& app, action::NewConnection& a);
// A front end's request, by protocol: that protocol's form, or the picker for no_kind or a
// protocol no front end serves.
void run(App& app, korv::request::NewConnectionOf& a);
void run(App& app, action::NewConnectionInSite& a);

}  // namespace korvel
