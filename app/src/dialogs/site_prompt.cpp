/*
 * Asks for a site's name and either renames a site or creates one with an id derived from that
 * name. Each frame takes the prompt's state out of the App, draws the dialog and lets
 * site_prompt_apply decide whether the state goes back, which is what keeps the prompt open. A
 * name is checked only on submit, and a refusal returns as error text shown on the next frame. An
 * id never changes once given, so a rename touches the name alone.
 */
#include "dialogs/site_prompt.hpp"

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app.hpp"
#include "korv/text/unicode.hpp"
#include "project/field_rules.hpp"
#include "vantry/buttons.hpp"
#include "vantry/dialog.hpp"
#include "vantry/dialog_footer.hpp"
#include "vantry/inputs.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace korvel {
namespace {

bool id_taken(const std::vector<Site>& sites, std::string_view id) {
  return std::any_of(sites.begin(), sites.end(), [&](const Site& s) { return s.id == id; });
}

// "Name" in its 84 x 20 caption box, 6 points, then the name field over the rest of the row;
// sets enter_pressed when Enter leaves the field, and gives what the field answered.
vantry::Response site_name_row(std::string& name, bool& enter_pressed, vantry::Palette pal) {
  constexpr float caption_w = 84, gap = 6;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  // The field takes what the caption and gap leave: 400 points available give 310. It never gets
  // narrower than 40.
  const float width = std::max(ImGui::GetContentRegionAvail().x - caption_w - gap, 40.0f);
  ImGui::SetCursorScreenPos({start.x + caption_w + gap, start.y});
  vantry::Response field = vantry::kit_text_field(name, "Cold storage plant", false, width);
  // An empty name keeps the focus in the field, but never takes it from a button being pressed.
  const bool pressing = ImGui::IsMouseDown(ImGuiMouseButton_Left) || ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  // The offset -1 means the item just submitted, so this has to come after the text field with no
  // other widget in between.
  if (!field.focused && !ImGui::IsAnyItemActive() && !pressing && name.empty()) ImGui::SetKeyboardFocusHere(-1);
  const bool enter = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
                     ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
  // Enter counts only in the frame in which the field gives up its focus. Leaving it by Tab or a
  // click is no submit, and a held key does not repeat.
  if ((field.lost_focus || ImGui::IsItemDeactivated()) && enter) enter_pressed = true;
  // The caption is centred on the field's row, as in its 20-point box.
  const float cy = field.rect.GetCenter().y;
  vantry::Galley g = vantry::kit_layout_plain("Name", vantry::proportional(12), pal[vantry::Role::text_muted]);
  vantry::paint_galley(vantry::Painter::window(), {start.x, std::round(cy - g.size.y / 2)}, g);
  return field;
}

}  // namespace

// Keeps ASCII letters, in lower case, and digits, and turns each run of anything else into one
// hyphen: "Cold  Plant #2" becomes "cold-plant-2". Hyphens do not start or end the result, and a
// name with nothing usable gives "site". A taken id gets a number from 2 on, as in "site-2".
std::string site_slug(std::string_view name, const std::vector<Site>& sites) {
  std::string base;
  for (std::size_t pos = 0; pos < name.size();) {
    const auto ch = korv::text::decode_utf8_at(name, pos);
    const char32_t c = ch.code;
    if (ch.valid && c >= U'A' && c <= U'Z') {
      base.push_back(static_cast<char>(c - U'A' + U'a'));
    } else if (ch.valid && ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'))) {
      base.push_back(static_cast<char>(c));
    } else if (!base.empty() && base.back() != '-') {
      base.push_back('-');
    }
    // Moves on by at least one byte, so a decoded length of 0 cannot stall the loop.
    pos += ch.length > 0 ? ch.length : 1;
  }
  while (!base.empty() && base.back() == '-') base.pop_back();
  if (base.empty()) base = "site";
  std::string candidate = base;
  for (unsigned counter = 2; id_taken(sites, candidate); ++counter) candidate = base + "-" + std::to_string(counter);
  return candidate;
}

void site_prompt_apply(App& app, SitePromptState state, const SitePromptFrame& frame) {
  // A submit is handled before this is used to end the prompt, so a valid name is saved even if
  // the dialog closes in the same frame. A refused one is put back only when the prompt is not
  // closing.
  const bool closing = frame.close || frame.cancel_clicked;
  if ((frame.enter_pressed || frame.submit_clicked) && app.refuse_while_opening()) {
    if (!closing) app.site_prompt = std::move(state);
    return;
  }
  if (frame.enter_pressed || frame.submit_clicked) {
    std::vector<Site>& sites = app.project.project.sites;
    // The view points into `state`, so it must not be used after `state` has been moved back into
    // the App.
    std::optional<std::string_view> renaming;
    if (state.site) renaming = *state.site;
    auto accepted = validate_site_name(sites, state.name, renaming);
    if (!accepted) {
      state.error = std::move(accepted.error());
      if (!closing) app.site_prompt = std::move(state);
      return;
    }
    if (state.site) {
      // A rename finds the site by its id. If the site has gone since the prompt opened, it is
      // added again under the same id.
      auto it = std::find_if(sites.begin(), sites.end(), [&](const Site& s) { return s.id == *state.site; });
      if (it != sites.end()) it->name = std::move(*accepted);
      else sites.push_back(Site{*state.site, std::move(*accepted)});
    } else {
      std::string id = site_slug(*accepted, sites);
      // The new site's key goes into the expanded set first, because the id is moved into the site
      // on the next line.
      app.expanded.insert("s:" + id);
      sites.push_back(Site{std::move(id), std::move(*accepted)});
    }
    app.project.mark_edited();
    return;
  }
  if (closing) return;
  app.site_prompt = std::move(state);
}

void site_prompt_dialog(App& app) {
  if (!app.site_prompt) return;
  SitePromptState state = std::move(*app.site_prompt);
  app.site_prompt.reset();
  const vantry::Palette pal = vantry::kit_theme();
  const bool rename = state.site.has_value();
  // Taken from the name as it stood before this frame's typing, so the submit button follows the
  // first character one frame later. Spaces alone do not enable it.
  const bool name_given = !korv::text::trim_white_space(state.name).empty();
  SitePromptFrame frame;
  vantry::Response field;
  bool close_clicked = false;
  vantry::DialogSettings settings;
  settings.id = "korv-site";
  settings.title = rename ? "Rename site" : "New site";
  settings.glyph = vantry::DialogGlyph{std::string(vantry::icon_glyph("folder-plus").view()), pal[vantry::Role::link]};
  settings.width = 420;
  const vantry::ModalResponse response = vantry::kit_dialog(
      settings, close_clicked,
      [&] {
        field = site_name_row(state.name, frame.enter_pressed, pal);
        if (!state.error.empty()) {
          vantry::kit_paragraph(state.error, vantry::proportional(12), pal[vantry::Role::danger]);
        } else {
          vantry::kit_paragraph(rename ? "The site keeps its id: its connections stay in it."
                                       : "Saved in the project file; connections of any protocol can be in it.",
                                vantry::proportional(12), pal[vantry::Role::text_faint]);
        }
      },
      [&] {
        const vantry::CancelSubmitPress b = vantry::kit_cancel_submit({rename ? "Rename" : "Create site", vantry::ButtonKind::primary, name_given});
        if (b.cancel) frame.cancel_clicked = true;
        if (b.submit) frame.submit_clicked = true;
      });
  frame.close = close_clicked || vantry::dialog_should_close(response);
  site_prompt_apply(app, std::move(state), frame);
  // A name refused on Enter leaves the prompt open: the field keeps the keys, those typed right
  // after Enter included, so the name is corrected by typing on.
  if (frame.enter_pressed && app.site_prompt) vantry::kit_keep_editing(field);
}

}  // namespace korvel
