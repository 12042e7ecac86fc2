// The side panel: the view shown, its visibility (kept in the settings) and the Browse view's
// connection.
#include "actions/side_panel_actions.hpp"

#include <algorithm>

#include "app.hpp"

namespace korvel {

void App::remember_side_view() {
  // The view is stored by name, which side_view_from turns back into an index at startup; an index
  // past the end is stored as the last name.
  settings.side = std::string(side_view_names[std::min<std::size_t>(side_view, side_view_names.size() - 1)]);
  settings.side_visible = side_visible;
  settings_changed();
}

void run(App& app, action::ShowSideView& a) {
  // Clamped before the comparison below, so a toggle with 9 counts as view 5 and can hide it.
  const std::uint8_t view = std::min<std::uint8_t>(a.view, 5);
  // A toggle hides only the view on screen; for a different view, or a hidden panel, it shows the
  // view asked for.
  if (a.toggle && app.side_visible && app.side_view == view) {
    app.side_visible = false;
  } else {
    app.side_view = view;
    app.side_visible = true;
  }
  app.remember_side_view();
}

void run(App& app, korv::request::ShowSideView& a) {
  action::ShowSideView show{false, static_cast<std::uint8_t>(a.view)};
  run(app, show);
}

void run(App& app, action::HideSidePanel&) {
  app.side_visible = false;
  app.remember_side_view();
}

void run(App& app, action::BrowseConnection& a) {
  app.browse_connection = std::move(a.connection);
  // With toggle false this brings the panel up even when hidden, and ShowSideView then stores the
  // change in the settings.
  app.queue(action::ShowSideView{false, 1});
}

}  // namespace korvel
