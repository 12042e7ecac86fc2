// The connection switcher and a connection's menu, drawn inside a popup the caller opened.
#include "app.hpp"
#include "frame/queries.hpp"
#include "frame/views.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/rows.hpp"

namespace korvel {

void connection_switcher(App& app) {
  vantry::kit_menu_heading("Switch connection");
  for (const auto& e : app.registry.entries) {
    ImGui::PushID(e.id.c_str());
    const std::string detail =
        std::string(kind_tag(e.kind)) + " \xC2\xB7 " + connection_site_text(app.project.project.sites, e.site);
    vantry::Response r = vantry::kit_choice_row(parse_hex_color(e.color), e.initials, e.name, detail, (e.status & 6) == 2);
    if (r.clicked) app.queue(action::OpenConnection{e.id});
    ImGui::PopID();
  }
  vantry::kit_separator();
  if (vantry::kit_menu_item(vantry::icon_glyph("plus").view(), "New connection\xE2\x80\xA6", std::nullopt, false, true,
                            vantry::menu_command)
          .clicked)
    app.queue(action::NewConnection{});
}

void connection_popup_menu(App& app, std::string_view connection, std::string_view heading) {
  vantry::kit_menu_heading(heading);
  korv::FrontEnd* fe = app.registry.owner(connection);
  const korv::ConnectionEntry* entry = app.registry.entry(connection);
  if (fe == nullptr || entry == nullptr) return;
  {
    korv::ShellCtx ctx = app.shell_ctx();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    fe->connection_menu(ctx, korv::DrawArea{at.x, at.y, ImGui::GetContentRegionAvail().x, 0}, *entry);
  }
  bool heading_shown = false;
  for (const auto& site : app.project.project.sites) {
    if (site.id == entry->site) continue;
    if (!heading_shown) {
      vantry::kit_separator();
      vantry::kit_menu_heading("Move to site");
      heading_shown = true;
    }
    ImGui::PushID(site.id.c_str());
    if (vantry::kit_menu_item(vantry::icon_glyph("folder-input").view(), site.name, std::nullopt, false, true,
                              vantry::menu_command)
            .clicked)
      app.queue(action::MoveConnection{entry->id, site.id});
    ImGui::PopID();
  }
}

}  // namespace korvel
