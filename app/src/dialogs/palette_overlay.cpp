/*
 * Shows the palette over the App's action items and turns the chosen index into a queued request,
 * using the tag list that was also given to the palette. An index that yields no request just
 * closes it.
 */
#include "dialogs/palette_overlay.hpp"

#include "app.hpp"
#include "frame/actions/actions_list.hpp"
#include "vantry/palette.hpp"

namespace korvel {

void palette_choose(App& app, std::size_t index) {
  app.palette.open = false;
  std::optional<AppAction> request = action_request(app, app.action_requests, app.action_tags, index);
  if (!request) return;
  AppAction chosen = std::move(*request);
  // `p` and `tab` point into `chosen`, so the connection is read and its reveal queued before
  // `chosen` is moved away.
  if (const auto* p = std::get_if<action::Pick>(&chosen)) {
    if (const auto* tab = std::get_if<pick::Tab>(&p->target); tab != nullptr && tab->tab.connection)
      app.queue(action::RevealConnection{*tab->tab.connection});
  }
  app.queue(std::move(chosen));
}

void palette_overlay(App& app) {
  if (!app.palette.open) return;
  const vantry::PaletteSource tags = action_tags_source(app, app.action_tags);
  if (auto chosen = vantry::kit_palette_show(app.palette, app.action_items, &tags)) palette_choose(app, *chosen);
}

}  // namespace korvel
