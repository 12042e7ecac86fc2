// The registry's connections: the ids the front ends see, opening one, moving one.
#include "actions/connection_actions.hpp"

#include "app.hpp"
#include "project/field_rules.hpp"
#include "project/glyph_text.hpp"

namespace korvel {

// Rebuilds the snapshot's id list only when it differs from the registry's entries, and passes two
// connection actions to the owning front end. Without an owner, both actions do nothing. A
// successful move merges the registry, then reveals the connection, then reports it.
void App::sync_connection_ids() {
  auto& ids = snapshot.connection_ids;
  bool same = ids.size() == registry.entries.size();
  // Order counts: the same ids in another sequence also cause a rebuild.
  for (std::size_t i = 0; same && i < ids.size(); ++i) same = ids[i] == registry.entries[i].id;
  if (same) return;
  ids.clear();
  for (const auto& e : registry.entries) ids.push_back(e.id);
}

void run(App& app, action::OpenConnection& a) {
  if (korv::FrontEnd* fe = app.registry.owner(a.connection))
    if (auto tab = fe->default_view(a.connection)) app.show_tab(std::move(*tab));
}

void run(App& app, action::MoveConnection& a) {
  korv::FrontEnd* fe = app.registry.owner(a.connection);
  if (fe == nullptr) return;
  const korv::ConnectionEntry* entry = app.registry.entry(a.connection);
  // Copied before the move, so the toasts below don't depend on the entry pointer; without an
  // entry the id stands in.
  const std::string name = entry ? entry->name : a.connection;
  const std::string site = site_display_name(app.project.project.sites, a.site);
  korv::ShellCtx ctx = app.shell_ctx();
  if (auto error = fe->move_connection(ctx, a.connection, a.site)) {
    app.toast(name + " was not moved", *error, glyph_text(vantry::icon_glyph("circle-x")), korv::ToastKind::danger);
    return;
  }
  // Comes before the reveal, which reads the connection's site from the registry entry.
  merge_protocol_connections(app.registry);
  app.reveal_connection(a.connection);
  app.toast(name + " moved", "to " + site, glyph_text(vantry::icon_glyph("folder-input")), korv::ToastKind::good);
}

}  // namespace korvel
