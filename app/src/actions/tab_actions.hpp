#pragma once
// The actions on the open tabs: open, select, close, move, and the closing of a removed
// connection's tabs.
#include "actions/app_action.hpp"

namespace korvel {

class App;

void run(App& app, action::OpenTab& a);
void run(App& app, action::SelectTab& a);
void run(App& app, action::CloseTab& a);
void run(App& app, action::CloseOtherTabs& a);
void run(App& app, action::CloseAllTabs& a);
void run(App& app, action::MoveTab& a);
// Closes every tab of the connection; the front end is told of each at the end of the queue.
void run(App& app, korv::request::ConnectionRemoved& a);

}  // namespace korvel
