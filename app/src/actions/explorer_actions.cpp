// The explorer's open nodes: toggled one by one, or opened down to a connection.
#include "actions/explorer_actions.hpp"

#include "app.hpp"

namespace korvel {

void App::reveal_connection(std::string_view connection) {
  korv::FrontEnd* fe = registry.owner(connection);
  const korv::ConnectionEntry* entry = registry.entry(connection);
  if (fe == nullptr || entry == nullptr) return;
  expanded.insert("s:" + entry->site);
  if (korv::is_connected(entry->status) || fe->shows_children_offline(connection)) expanded.insert("c:" + entry->id);
}

void run(App& app, action::ToggleNode& a) {
  if (!app.expanded.erase(a.key)) app.expanded.insert(a.key);
}

void run(App& app, action::RevealConnection& a) { app.reveal_connection(a.connection); }

}  // namespace korvel
