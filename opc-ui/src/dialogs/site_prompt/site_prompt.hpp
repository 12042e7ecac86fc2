#pragma once
// The new-site or rename-site prompt: the name being typed, the site it renames and its error.
#include <optional>
#include <string>

#include "dialogs/dialog_notice.hpp"

namespace opc::ui {

struct SitePrompt {
  std::string name;                     // edited in place by the name field
  std::optional<std::string> old_name;  // none: a new site; else the site to rename
  std::optional<std::string> error;     // none shows the explanatory hint
  bool focus_pending = true;            // the first frame focuses the name field

  // A prompt for a new site, or for renaming `site` (the name field starts with its name).
  static SitePrompt new_site() { return SitePrompt{}; }
  static SitePrompt rename(std::string site) {
    SitePrompt p;
    p.name = site;
    p.old_name = std::move(site);
    return p;
  }
};

struct ConnectionStore;
struct DialogContext;

// A submission: on success the store (sites and the profiles' sites) is changed and saved and
// the notice is given; else `error` holds the first failing check's message and the store is
// as it was. No store means the built-in fixture.
std::optional<DialogNotice> submit_site_prompt(SitePrompt& prompt, ConnectionStore* store);
// One frame; false closes the prompt.
bool site_prompt_frame(SitePrompt& prompt, DialogContext& context);

}  // namespace opc::ui
