#include "dialogs/palette_overlay.hpp"

#include "app.hpp"
#include "vantry/palette.hpp"

namespace korvel {

void palette_choose(App& app, std::size_t index) {
  app.palette.open = false;
  if (index >= app.action_requests.size()) return;
  AppAction chosen = app.action_requests[index];
  if (const auto* p = std::get_if<action::Pick>(&chosen)) {
    if (const auto* tab = std::get_if<pick::Tab>(&p->target); tab != nullptr && tab->tab.connection)
      app.queue(action::RevealConnection{*tab->tab.connection});
  }
  app.queue(std::move(chosen));
}

void palette_overlay(App& app) {
  if (!app.palette.open) return;
  if (auto chosen = vantry::kit_palette_show(app.palette, app.action_items)) palette_choose(app, *chosen);
}

}  // namespace korvel
