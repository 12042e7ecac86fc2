// The Browse tab: the connection chooser over the browsable connected connections, and the
// target's own browse panel, or the hint when nothing can be browsed.
#include <algorithm>

#include "app.hpp"
#include "frame/explorer/explorer_parts.hpp"
#include "frame/queries.hpp"
#include "frame/views.hpp"
#include "korv/protocol_name.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace korvel {
namespace {

// The chooser menu; the clicked connection goes into `chosen`.
void browse_target_menu(const App& app, const std::vector<BrowseCandidate>& candidates,
                        std::optional<std::string>& chosen) {
  vantry::kit_menu_heading("Browse");
  for (const auto& c : candidates) {
    // The candidates hold ids, not pointers, so each is looked up again and one without an entry
    // is passed over.
    const korv::ConnectionEntry* e = app.registry.entry(c.connection);
    if (e == nullptr) continue;
    ImGui::PushID(c.connection.c_str());
    // The final argument is the connected flag that connection_switcher works out from the status.
    // Here it is plainly true, because browse_candidates admits connected entries only.
    if (vantry::kit_choice_row(parse_hex_color(e->color), e->initials, e->name, korv::protocol_short_name(e->kind), true).clicked)
      chosen = c.connection;
    ImGui::PopID();
  }
}

}  // namespace

void browse_tab(App& app, float width) {
  std::vector<AppAction> requests;
  const std::vector<BrowseCandidate> candidates = browse_candidates(app);
  const std::optional<BrowseCandidate> target = browse_target_of(app, candidates);

  // The header comes before the check for a target, so its buttons are drawn and their clicks
  // queued even when there is nothing to browse. Without a target the strip holds every front
  // end's Browse buttons.
  HeaderStrip strip = tab_header_begin("Browse", width);
  show_panel_buttons(strip, collect_panel_buttons(app, korv::SideView::browse, target), requests);
  tab_header_end();
  hand_requests(app, requests);

  const korv::ConnectionEntry* entry = target ? app.registry.entry(target->connection) : nullptr;
  // Beyond this check entry can be dereferenced and target->front_end can index the registry,
  // which the rest of the function relies on.
  if (!target || entry == nullptr || target->front_end >= app.registry.front_ends.size()) {
    vantry::kit_empty_hint("Connect to an OPC UA server or an MQTT broker to browse it.");
    return;
  }

  // The chooser row.
  const vantry::Palette pal = vantry::kit_theme();
  vantry::Response row = vantry::kit_allocate({width, 28}, ImGui::GetID("##browse-chooser"), vantry::Sense::click);
  // Only the painting depends on visibility; the popup below is handled either way.
  if (row.visible) {
    vantry::Painter p = vantry::Painter::window();
    const ImRect& r = row.rect;
    const float cy = (r.Min.y + r.Max.y) / 2;
    if (row.hovered) p.fill_rect({r.Min.x + 6, r.Min.y + 1}, {r.Max.x - 6, r.Max.y - 1}, 4, pal[vantry::Role::hover]);
    vantry::kit_badge(p, ImRect({r.Min.x + 12, cy - 7}, {r.Min.x + 26, cy + 7}), parse_hex_color(entry->color),
                      entry->initials, 1);
    vantry::Galley name = vantry::kit_layout_plain(entry->name, vantry::kit_font_medium(12), pal[vantry::Role::text]);
    const float name_x = r.Min.x + 32;
    vantry::paint_galley(p, {name_x, cy - name.size.y / 2}, name);
    // The chevron and the protocol name follow the measured width of the name. A name 80 points
    // wide runs from 32 to 112, puts the chevron's centre at 121 and starts the protocol name at
    // 134.
    const float end = name_x + name.size.x;
    vantry::kit_paint_glyph(p, {end + 9, cy}, vantry::icon_glyph("chevron-down").view(), 12,
                            pal[vantry::Role::text_muted]);
    vantry::Galley label = vantry::kit_layout_plain(korv::protocol_name(entry->kind), vantry::proportional(11),
                                                    pal[vantry::Role::text_faint]);
    vantry::paint_galley(p, {end + 22, cy - label.size.y / 2}, label);
  }
  std::optional<std::string> chosen;
  if (popup_menu_begin(row, "browse-target")) {
    browse_target_menu(app, candidates, chosen);
    popup_menu_end(chosen.has_value());
  }
  // The new choice is stored after target was worked out, so the panel below still draws the old
  // connection in this frame. browse_target_of picks up the new one in the next.
  if (chosen) app.browse_connection = *chosen;

  // The front end lays out and scrolls its own body.
  korv::ShellCtx ctx = app.shell_ctx();
  // Position and space are read after the chooser row has taken its place, so the front end gets
  // what is left beneath it.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  app.registry.front_ends[target->front_end]->browse_panel(korv::DrawArea{at.x, at.y, avail.x, avail.y},
                                                           target->connection, ctx);
}

}  // namespace korvel
