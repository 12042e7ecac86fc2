// The project's sites: prompting for a name, deleting one.
#include "actions/site_actions.hpp"

#include <algorithm>

#include "app.hpp"
#include "project/field_rules.hpp"
#include "project/glyph_text.hpp"

namespace korvel {

void run(App& app, action::SitePrompt& a) {
  SitePromptState state;
  if (a.site) state.name = site_display_name(app.project.project.sites, *a.site);
  state.site = std::move(a.site);
  app.site_prompt = std::move(state);
}

void run(App& app, action::DeleteSite& a) {
  auto& sites = app.project.project.sites;
  const std::string name = site_display_name(sites, a.site);
  const std::string refused = glyph_text(vantry::icon_glyph("circle-x"));
  const auto& entries = app.registry.entries;
  const auto n =
      std::count_if(entries.begin(), entries.end(), [&](const korv::ConnectionEntry& e) { return e.site == a.site; });
  if (n > 0) {
    app.toast(name + " was not deleted",
              std::to_string(n) + " connection" + (n == 1 ? " is" : "s are") + " still in it: move or delete " +
                  (n == 1 ? "it" : "them") + " first",
              refused, korv::ToastKind::danger);
    return;
  }
  const auto removed = std::erase_if(sites, [&](const korv::Site& s) { return s.id == a.site; });
  if (removed == 0) {
    app.toast(name + " was not deleted", "the project has no such site", refused, korv::ToastKind::danger);
    return;
  }
  app.project.mark_edited();
  app.toast("Site deleted", name, glyph_text(vantry::icon_glyph("trash-2")), korv::ToastKind::by_glyph);
}

}  // namespace korvel
