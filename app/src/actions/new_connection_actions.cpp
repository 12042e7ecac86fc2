// Starting a new connection: the front end's form, or the protocol picker first.
#include "actions/new_connection_actions.hpp"

#include "app.hpp"

namespace korvel {

// Three ways lead on: a named front end opens its form, a lone front end is named by a second
// action, and several leave the choice to the picker.
void run(App& app, action::NewConnection& a) {
  auto& front_ends = app.registry.front_ends;
  if (a.front_end) {
    app.new_connection_open = false;
    // Taking the site also clears it, even when the index is out of range, so a later new
    // connection does not land in a site chosen earlier.
    auto site = std::exchange(app.waiting_site, std::nullopt);
    if (*a.front_end < front_ends.size()) {
      korv::ShellCtx ctx = app.shell_ctx();
      korv::FrontEnd& fe = *front_ends[*a.front_end];
      if (site) fe.new_connection_in_site(ctx, *site);
      else fe.edit_connection(ctx, std::nullopt);
    }
  } else if (front_ends.size() == 1) {
    // The queued action names index 0, so it comes back through the branch above.
    app.queue(action::NewConnection{0});
  } else {
    // A plain new connection drops a site still waiting from an earlier request.
    app.waiting_site.reset();
    app.new_connection_open = true;
  }
}

void run(App& app, korv::request::NewConnectionOf& a) {
  action::NewConnection start;
  if (a.kind != korv::no_kind) {
    const auto& front_ends = app.registry.front_ends;
    // Stops at the first match; with no match the front end stays empty, as for no_kind.
    for (std::size_t i = 0; i < front_ends.size() && !start.front_end; ++i)
      if (front_ends[i]->kind() == a.kind) start.front_end = i;
  }
  run(app, start);
}

void run(App& app, action::NewConnectionInSite& a) {
  auto& front_ends = app.registry.front_ends;
  if (front_ends.size() == 1) {
    korv::ShellCtx ctx = app.shell_ctx();
    front_ends[0]->new_connection_in_site(ctx, a.site);
  } else if (front_ends.size() > 1) {
    // The site waits here until a NewConnection that names a front end takes it.
    app.waiting_site = std::move(a.site);
    app.new_connection_open = true;
  }
}

}  // namespace korvel
