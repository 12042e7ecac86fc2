// The project's sites: prompting for a name, deleting one.
#include "actions/site_actions.hpp"

#include <algorithm>

#include "app.hpp"
#include "project/field_rules.hpp"
#include "project/glyph_text.hpp"

namespace korvel {
namespace {

// A site the project does not hold whose connections are all OPC UA ones lives in the OPC UA
// front end's own connections file: that front end's index, whose own prompt renames it there.
std::optional<std::size_t> opc_ua_site_owner(const App& app, std::string_view site) {
  // A site the project holds is renamed through the app's own prompt, whatever connections are in
  // it.
  const auto& sites = app.project.project.sites;
  if (std::any_of(sites.begin(), sites.end(), [&](const korv::Site& s) { return s.id == site; })) return std::nullopt;
  std::optional<std::size_t> owner;
  for (const korv::ConnectionEntry& e : app.registry.entries) {
    if (e.site != site) continue;
    const auto index = app.registry.owner_index(e.id);
    // One connection without an owner, or two with different owners, is enough to rule the site
    // out.
    if (!index || (owner && *owner != *index)) return std::nullopt;
    owner = index;
  }
  // The owner is still empty here when no connection names the site.
  if (!owner || *owner >= app.registry.front_ends.size() ||
      app.registry.front_ends[*owner]->kind() != korv::kind_opcua)
    return std::nullopt;
  return owner;
}

}  // namespace

// A rename goes to the OPC UA front end when the site is its own; otherwise the app's prompt
// opens, with an empty site meaning a new one.
void run(App& app, action::SitePrompt& a) {
  if (a.site) {
    if (auto owner = opc_ua_site_owner(app, *a.site)) {
      // The site id travels inside the action text: site "s1" becomes "site-rename:s1".
      app.queue(action::RunProtocolAction{*owner, "site-rename:" + *a.site});
      return;
    }
  }
  SitePromptState state;
  // The name has to be looked up before the next line moves the site id into the state.
  if (a.site) state.name = site_display_name(app.project.project.sites, *a.site);
  state.site = std::move(a.site);
  app.site_prompt = std::move(state);
}

void run(App& app, action::DeleteSite& a) {
  auto& sites = app.project.project.sites;
  // Looked up before the site is erased, since the toasts below still need the name.
  const std::string name = site_display_name(sites, a.site);
  const std::string refused = glyph_text(vantry::icon_glyph("circle-x"));
  const auto& entries = app.registry.entries;
  const auto n =
      std::count_if(entries.begin(), entries.end(), [&](const korv::ConnectionEntry& e) { return e.site == a.site; });
  // Connections refer to a site by its id, so deleting it now would leave them pointing at
  // nothing. One connection reads "1 connection is still in it: move or delete it first", three
  // read "3 connections are still in it: move or delete them first".
  if (n > 0) {
    app.toast(name + " was not deleted",
              std::to_string(n) + " connection" + (n == 1 ? " is" : "s are") + " still in it: move or delete " +
                  (n == 1 ? "it" : "them") + " first",
              refused, korv::ToastKind::danger);
    return;
  }
  const auto removed = std::erase_if(sites, [&](const korv::Site& s) { return s.id == a.site; });
  // Nothing was erased, so the project is not marked as edited.
  if (removed == 0) {
    app.toast(name + " was not deleted", "the project has no such site", refused, korv::ToastKind::danger);
    return;
  }
  app.project.mark_edited();
  app.toast("Site deleted", name, glyph_text(vantry::icon_glyph("trash-2")), korv::ToastKind::by_glyph);
}

}  // namespace korvel
