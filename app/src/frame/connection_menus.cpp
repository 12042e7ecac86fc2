// The connection switcher and a connection's menu, drawn inside a popup the caller opened.
#include <algorithm>

#include "app.hpp"
#include "frame/queries.hpp"
#include "frame/views.hpp"
#include "korv/protocol_name.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/choices.hpp"
#include "vantry/rows.hpp"

namespace korvel {

void connection_switcher(App& app) {
  vantry::kit_menu_heading("Switch connection");
  for (const auto& e : app.registry.entries) {
    // The id scope comes from the connection's id, so two connections that share a name still get
    // separate widget ids.
    ImGui::PushID(e.id.c_str());
    const std::string detail =
        std::string(korv::protocol_short_name(e.kind)) + " \xC2\xB7 " + connection_site_text(app.project.project.sites, e.site);
    vantry::Response r = vantry::kit_choice_row(parse_hex_color(e.color), e.initials, e.name, detail, korv::is_connected(e.status));
    if (r.clicked) app.queue(action::OpenConnection{e.id});
    ImGui::PopID();
  }
  vantry::kit_separator();
  if (vantry::kit_menu_item(vantry::icon_glyph("plus").view(), "New connection\xE2\x80\xA6", "Ctrl N", false, true,
                            vantry::MenuItemKind::command)
          .clicked)
    app.queue(action::NewConnection{});
}

void connection_popup_menu(App& app, std::string_view connection, std::string_view heading) {
  vantry::kit_menu_heading(heading);
  korv::FrontEnd* fe = app.registry.owner(connection);
  const korv::ConnectionEntry* entry = app.registry.entry(connection);
  // The heading is already drawn, so an id without an owner or an entry gives a popup holding the
  // heading alone. Past this line both pointers may be dereferenced.
  if (fe == nullptr || entry == nullptr) return;
  {
    korv::ShellCtx ctx = app.shell_ctx();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    fe->connection_menu(ctx, korv::DrawArea{at.x, at.y, ImGui::GetContentRegionAvail().x, 0}, *entry);
  }
  // Move to site: every project site, the connection's own marked; shown only when there is
  // another site to move to.
  const auto& sites = app.project.project.sites;
  // An empty list and a list with just the connection's own site both end the menu here. With
  // sites a and b and the connection in a, b passes the test and both rows are drawn. A connection
  // whose site is not in the list gets the rows even for a single site.
  if (std::none_of(sites.begin(), sites.end(), [&](const korv::Site& s) { return s.id != entry->site; })) return;
  vantry::kit_separator();
  vantry::kit_menu_heading("Move to site");
  // The pick is held until the loop is over, so every PushID meets its PopID and at most one move
  // is queued.
  std::optional<std::string> destination;
  for (const auto& site : sites) {
    ImGui::PushID(site.id.c_str());
    const bool own = site.id == entry->site;
    // A click on the own row leaves destination empty, so no move to the same site is queued.
    if (vantry::kit_select_option(site.name, own).clicked && !own) destination = site.id;
    ImGui::PopID();
  }
  if (destination) app.queue(action::MoveConnection{entry->id, std::move(*destination)});
}

}  // namespace korvel
