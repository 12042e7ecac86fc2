#pragma once
// The site prompt: names a new site of the open project or renames one. The change stays in
// memory (the project's changed flag is set) until the project is saved.
#include <string>
#include <string_view>
#include <vector>

#include "actions/app_action.hpp"
#include "project/project.hpp"

namespace korvel {

class App;

// The id of a new site: ASCII letters lower-cased and digits kept, every run of anything else
// one "-" (never leading, never trailing); "site" when nothing is left; "-2", "-3", … appended
// while a site of the project already has that id.
std::string site_slug(std::string_view name, const std::vector<Site>& sites);

// What one frame of the prompt gave.
struct SitePromptFrame {
  bool close = false;  // the header's Close or the closing rule
  bool cancel_clicked = false;
  bool submit_clicked = false;
  bool enter_pressed = false;
};

// Applies a frame's outcome to the App: a submission first (accepted: the project changes and
// the prompt closes; refused: the message is kept unless the prompt also closed), else a close
// or Cancel drops the prompt, else it stays open.
void site_prompt_apply(App& app, SitePromptState state, const SitePromptFrame& frame);

// The prompt's turn in the dialog pass; nothing while it is closed.
void site_prompt_dialog(App& app);

}  // namespace korvel
