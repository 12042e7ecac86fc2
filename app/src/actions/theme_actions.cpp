// Switching the theme.
#include "actions/theme_actions.hpp"

#include "app.hpp"
#include "vantry/theme.hpp"

namespace korvel {

void run(App& app, action::ToggleTheme&) {
  app.dark = !app.dark;
  vantry::kit_set_theme(app.dark);
  // App::create reads this value to set the theme at the next start.
  app.settings.dark = app.dark;
  app.settings_changed();
}

}  // namespace korvel
