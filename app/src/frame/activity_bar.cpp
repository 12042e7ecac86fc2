// The activity bar: six side-tab buttons and the import and export menu at the bottom.
#include <cmath>
#include <string>

#include "app.hpp"
#include "frame/queries.hpp"
#include "frame/views.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/rows.hpp"
#include "vantry/stripe.hpp"

namespace korvel {

// Draws the bar and turns clicks into queued actions; the shown side view is read here but not
// changed directly.
void activity_bar(App& app, ImRect bar) {
  vantry::Palette pal = vantry::kit_theme();
  vantry::Painter p = vantry::Painter::window();
  p.fill_rect(bar.Min, bar.Max, 0, pal[vantry::Role::panel]);
  // The half pixel puts the line in the middle of the bar's last column: a right edge at 48 gives
  // 47.5.
  p.vline(std::floor(bar.Max.x) - 0.5f, bar.Min.y, bar.Max.y, pal[vantry::Role::deep]);
  const std::size_t problems = count_open_problems(app);
  struct Entry {
    vantry::IconText glyph;
    std::string label;
    std::optional<std::string> shortcut;
  };
  const Entry entries[6] = {
      {vantry::icon_glyph("network"), "Explorer", std::string("Ctrl B")},
      {vantry::icon_glyph("list-tree"), "Browse: address space and topics", std::nullopt},
      {vantry::icon_glyph("folder-tree"), "Project: maps, watch lists, topic maps, tags", std::nullopt},
      {vantry::icon_glyph("shield-check"), "Certificates: OPC UA and TLS", std::nullopt},
      {vantry::icon_glyph("circle-dot"), "Recordings", std::nullopt},
      {vantry::icon_glyph("bell"), "Problems (" + std::to_string(problems) + ")", std::nullopt},
  };
  // Centres a button 30 wide on a whole pixel: a bar from 0 to 48 gives 9, so the buttons span 9
  // to 39.
  const float left = std::round((bar.Min.x + bar.Max.x) * 0.5f - 15.0f);
  for (int i = 0; i < 6; ++i) {
    // A step of 34 leaves a gap of 4 between buttons 30 high; the tops lie at 6, 40, 74 and so on.
    const float top = bar.Min.y + 6.0f + 34.0f * static_cast<float>(i);
    vantry::StripeButton b;
    b.secondary = entries[i].shortcut;
    b.glyph = std::string(entries[i].glyph.view());
    b.name = entries[i].label;
    // An entry's place in the array is also its side view number, and the badge below relies on
    // the problems being entry 5, so reordering the entries changes what they open.
    b.active = app.side_visible && app.side_view == i;
    b.badge = i == 5 && problems > 0;
    vantry::Response r = vantry::kit_stripe_button(ImRect(ImVec2(left, top), ImVec2(left + 30, top + 30)),
                                                   vantry::kit_id("stripe", i), b, true);
    if (r.clicked) app.queue(action::ShowSideView{true, static_cast<std::uint8_t>(i)});
  }
  vantry::StripeButton io;
  io.glyph = std::string(vantry::icon_glyph("arrow-left-right").view());
  io.name = "Import / export connections";
  // Anchored to the bottom edge, with the same margin of 6 as at the top.
  const ImRect io_rect(ImVec2(left, bar.Max.y - 36.0f), ImVec2(left + 30, bar.Max.y - 6.0f));
  vantry::Response r = vantry::kit_stripe_button(io_rect, vantry::kit_id("stripe-io"), io, false);
  if (popup_menu_begin(r, "stripe-io-menu")) {
    // Remembers a choice until the menu is ended, which happens just when it was begun.
    bool chosen = false;
    vantry::kit_menu_heading("Connections");
    if (vantry::kit_menu_item(vantry::icon_glyph("upload").view(), "Import connections\xE2\x80\xA6", std::nullopt,
                              false, true, vantry::MenuItemKind::command)
            .clicked) {
      app.queue(action::Transfer{1});
      chosen = true;
    }
    if (vantry::kit_menu_item(vantry::icon_glyph("download").view(), "Export connections\xE2\x80\xA6", std::nullopt,
                              false, true, vantry::MenuItemKind::command)
            .clicked) {
      app.queue(action::Transfer{2});
      chosen = true;
    }
    popup_menu_end(chosen);
  }
}

}  // namespace korvel
