// The site prompt: creates a site, or renames one with every saved connection in it.
#include "vantry/kit_fonts.hpp"
#include "dialogs/site_prompt/site_prompt.hpp"

#include <imgui.h>

#include <algorithm>
#include <optional>

#include "korv/text/unicode.hpp"
#include "dialogs/dialog_context.hpp"
#include "dialogs/dialog_frame.hpp"
#include "dialogs/markup.hpp"
#include "store/connection_store.hpp"
#include "vantry/inputs.hpp"

namespace opc::ui {
namespace {

bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

}  // namespace

// Checks in a fixed order: a store is present, the trimmed name is not empty, no other site has
// it. The first failure sets the error and returns nothing. The trimmed name is the one compared
// and stored, while prompt.name keeps the text as typed.
std::optional<DialogNotice> submit_site_prompt(SitePrompt& prompt, ConnectionStore* store) {
  const std::string name(korv::text::trim_white_space(prompt.name));
  if (store == nullptr) {
    prompt.error = "This run shows the fixture: sites are not saved.";
    return std::nullopt;
  }
  if (name.empty()) {
    prompt.error = "Give the site a name.";
    return std::nullopt;
  }
  // The change is made on a copy, which replaces the store only once it is written.
  ConnectionStore changed = *store;
  if (!prompt.old_name) {
    const bool exists = std::any_of(changed.sites.begin(), changed.sites.end(),
                                    [&](const std::string& s) { return ascii_equal_ignoring_case(s, name); });
    if (exists) {
      prompt.error = "A site with that name exists.";
      return std::nullopt;
    }
    changed.sites.push_back(name);
  } else {
    // Refers to the prompt's own string and not to an element of changed.sites, so the loops below
    // can overwrite site names without changing what they compare against.
    const std::string& old = *prompt.old_name;
    const bool conflict = std::any_of(changed.sites.begin(), changed.sites.end(), [&](const std::string& s) {
      return ascii_equal_ignoring_case(s, name) && !ascii_equal_ignoring_case(s, old);
    });
    if (conflict) {
      prompt.error = "A site with that name exists.";
      return std::nullopt;
    }
    for (std::string& s : changed.sites)
      if (s == old) s = name;
    // Profiles refer to their site by its name, so they must change together with the list;
    // otherwise they would point at a site that is gone.
    for (Profile& p : changed.profiles)
      if (p.site == old) p.site = name;
  }
  const std::uint64_t count = store->save_count;
  if (!save_connection_store(changed)) {
    // A failed save still moves the live store's count on by one, for example from 4 to 5; its
    // sites and profiles are left alone because only the copy was changed.
    store->save_count = count + 1;
    prompt.error = "The workspace could not be saved.";
    return std::nullopt;
  }
  *store = std::move(changed);
  return DialogNotice{prompt.old_name ? "Site renamed" : "Site created", name, std::string(vantry::icon_glyph("check-circle-2").view())};
}

// Draws the dialog first and acts afterwards: the callbacks only note the clicks and Enter, and
// the submission runs once the dialog is drawn.
bool site_prompt_frame(SitePrompt& prompt, DialogContext& context) {
  const vantry::Palette pal = vantry::kit_theme();
  const bool rename = prompt.old_name.has_value();
  const vantry::DialogSettings settings =
      dialog_frame_settings("site-prompt", rename ? "Rename site" : "New site", vantry::icon_glyph("folder-plus").view(),
                        pal[vantry::Role::text_muted], 460);
  bool close_clicked = false;
  std::optional<vantry::Response> entered;  // the name field, when Enter in it asked to submit
  FooterClicks clicks;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        if (prompt.focus_pending) {
          ImGui::SetKeyboardFocusHere();
          prompt.focus_pending = false;
        }
        const vantry::Response field =
            vantry::kit_text_field(prompt.name, "Packaging line 2", false, ImGui::GetContentRegionAvail().x);
        if (field.changed) prompt.error.reset();
        // Enter counts only in the frame in which the name field also loses focus, so an Enter
        // pressed elsewhere does not submit.
        if (field.lost_focus && enter_pressed()) entered = field;
        if (prompt.error)
          dialog_error_hint(*prompt.error);
        else
          dialog_hint(vantry::icon_glyph("info").view(), "A site groups connections in the explorer, like a plant or a line.",
                      std::nullopt);
      },
      [&] { clicks = primary_and_cancel(footer_button(rename ? "Rename" : "Create site", vantry::ButtonKind::primary)); });
  // Closing is tested before submitting, so a cancel in the same frame as Enter changes nothing.
  if (close_clicked || clicks.cancel || vantry::dialog_should_close(response)) return false;
  if (!clicks.primary && !entered) return true;
  auto notice = submit_site_prompt(prompt, context.store);
  if (!notice) {
    // Refused on Enter: the name field keeps the keys, so the name is corrected by typing on.
    if (entered) vantry::kit_keep_editing(*entered);
    return true;
  }
  context.notices.push_back(std::move(*notice));
  return false;
}

}  // namespace opc::ui
