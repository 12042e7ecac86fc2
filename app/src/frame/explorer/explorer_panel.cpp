/*
 * Draws the side panel's frame, passes the inner width to the tab that app.side_view selects, and
 * supplies the pieces the tabs are built from. A tab draws its title with tab_header_begin, takes
 * button slots from the returned strip and closes with tab_header_end. Clicks on front-end buttons
 * gather in a request list, which hand_requests moves into the App's queue. The browse functions
 * reduce the registry to candidates and then to one target, which also decides whose header
 * buttons are collected.
 */
#include "frame/explorer/explorer_panel.hpp"

#include <algorithm>
#include <cmath>

#include "app.hpp"
#include "frame/explorer/explorer_parts.hpp"
#include "vantry/buttons.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace korvel {

std::vector<PanelButtonEntry> collect_panel_buttons(const App& app, korv::SideView section,
                                                    const std::optional<BrowseCandidate>& target) {
  std::vector<PanelButtonEntry> out;
  const auto& fes = app.registry.front_ends;
  if (target) {
    // A target whose index is out of range gives an empty list; it does not fall back to the
    // buttons of every front end.
    if (target->front_end < fes.size())
      for (auto& b : fes[target->front_end]->panel_buttons(section, true)) out.push_back({target->front_end, std::move(b)});
    return out;
  }
  for (std::size_t i = 0; i < fes.size(); ++i)
    for (auto& b : fes[i]->panel_buttons(section, false)) out.push_back({i, std::move(b)});
  return out;
}

std::vector<BrowseCandidate> browse_candidates(const App& app) {
  std::vector<BrowseCandidate> out;
  for (const auto& c : app.registry.entries) {
    if (!korv::is_connected(c.status)) continue;
    // A connection without an owner in range is left out, so every candidate's index is valid for
    // front_ends at the time the list is made.
    auto index = app.registry.owner_index(c.id);
    if (!index || *index >= app.registry.front_ends.size()) continue;
    if (app.registry.front_ends[*index]->can_browse(c)) out.push_back({*index, c.id});
  }
  return out;
}

std::optional<BrowseCandidate> browse_target_of(const App& app, const std::vector<BrowseCandidate>& candidates) {
  // A remembered connection that is not a candidate is passed over but not forgotten. Once it can
  // be browsed again, it becomes the target again.
  if (app.browse_connection) {
    for (const auto& c : candidates)
      if (c.connection == *app.browse_connection) return c;
  }
  if (candidates.empty()) return std::nullopt;
  return candidates.front();
}

float panel_border_x(float right, float pixels_per_point) {
  // A scale of zero, a negative one, NaN or infinity counts as 1, which keeps the division below
  // defined.
  const float p = pixels_per_point > 0 && std::isfinite(pixels_per_point) ? pixels_per_point : 1.0f;
  // The position is rounded in physical pixels, then moved to the pixel's centre. For right = 240,
  // scale 1 gives 239.5; scale 2 gives round(478.5) = 479, then 479.5 / 2 = 239.75.
  return (std::round((right - 0.5f) * p - 0.5f) + 0.5f) / p;
}

HeaderStrip tab_header_begin(std::string_view title, float width) {
  const vantry::Palette pal = vantry::kit_theme();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImRect row(at, {at.x + width, at.y + 36});
  const ImRect content({row.Min.x + 12, row.Min.y}, {row.Max.x - 6, row.Max.y - 1});
  const float cy = (content.Min.y + content.Max.y) / 2;
  vantry::Painter p = vantry::Painter::window();
  vantry::Galley g = vantry::kit_layout_plain(title, vantry::kit_font(13), pal[vantry::Role::text]);
  vantry::paint_galley(p, {content.Min.x, cy - g.size.y / 2}, g);
  // This id scope stays open until tab_header_end, so a return between the two calls would leave
  // ImGui's id stack unbalanced.
  ImGui::PushID("panel-header");
  return HeaderStrip{content.Max.x, cy};
}

void tab_header_end() {
  ImGui::PopID();
  // The row itself only takes its place, so that the buttons on it keep the pointer.
  ImGui::Dummy(ImVec2(1, 36));
}

vantry::Response header_button(const HeaderStrip& strip, float left, std::string_view glyph, std::string_view label) {
  // The cursor is put back after the button, so the buttons take no layout space and
  // tab_header_end can reserve the row from its start.
  const ImVec2 keep = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos({left, strip.centre_y - 14});
  vantry::Response r = vantry::kit_icon_button(glyph, 28, label);
  ImGui::SetCursorScreenPos(keep);
  return r;
}

void show_panel_buttons(HeaderStrip& strip, const std::vector<PanelButtonEntry>& entries,
                        std::vector<AppAction>& requests) {
  const vantry::Palette pal = vantry::kit_theme();
  // The strip grows leftwards: the last entry takes the slot nearest the right end.
  std::vector<float> lefts(entries.size());
  // With the strip's right edge at 294 and two entries, entry 1 takes the slot at 266 and entry 0
  // the one at 236, with 2 points between them.
  for (std::size_t k = entries.size(); k-- > 0;) lefts[k] = strip.take();
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const PanelButtonEntry& e = entries[k];
    ImGui::PushID(static_cast<int>(k));
    vantry::Response r = header_button(strip, lefts[k], e.button.glyph, e.button.label);
    ImGui::PopID();
    // A button that is on gets a bar 12 points wide and 2 high, centred just above its lower edge.
    if (e.button.on) {
      const float cx = (r.rect.Min.x + r.rect.Max.x) / 2;
      vantry::Painter::window().fill_rect({cx - 6, r.rect.Max.y - 3}, {cx + 6, r.rect.Max.y - 1}, 1,
                                          pal[vantry::Role::accent]);
    }
    if (r.clicked) requests.push_back(action::RunProtocolAction{e.front_end, e.button.action});
  }
}

void tab_body_begin(const char* salt) {
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // Both style values stay pushed while the body is drawn, so its rows follow each other without
  // gaps. tab_body_end pops them after EndChild.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::BeginChild(salt, ImVec2(std::max(avail.x, 1.0f), std::max(avail.y, 1.0f)), false,
                    ImGuiWindowFlags_NoBackground);
}

void tab_body_end() {
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
}

bool is_app_view(const std::optional<korv::TabRef>& tab, std::string_view view) {
  return tab && tab->view == view && !tab->connection && tab->kind == korv::no_kind;
}

void hand_requests(App& app, std::vector<AppAction>& requests) {
  for (auto& r : requests) app.queue(std::move(r));
  // The moved-from requests are dropped, so a second call with the same list does not queue them
  // twice.
  requests.clear();
}

void explorer_panel(App& app, ImRect region) {
  const vantry::Palette pal = vantry::kit_theme();
  vantry::Painter p = vantry::Painter::window();
  p.fill_rect(region.Min, region.Max, 0, pal[vantry::Role::panel]);
  const float scale = ImGui::GetIO().DisplayFramebufferScale.x;
  p.vline(panel_border_x(region.Max.x, scale), region.Min.y, region.Max.y, pal[vantry::Role::deep]);

  // One point on the right is kept free for the border line, which the child would otherwise
  // cover.
  const float width = std::max(region.GetWidth() - 1.0f, 0.0f);
  ImGui::SetCursorScreenPos(region.Min);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  // This child does not scroll, so a header stays in place while the tab's body scrolls in an area
  // of its own.
  const bool shown = ImGui::BeginChild("##explorer-panel", ImVec2(width, std::max(region.GetHeight(), 1.0f)), false,
                                       ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar |
                                           ImGuiWindowFlags_NoScrollWithMouse);
  if (shown) {
    switch (app.side_view) {
      case 1: browse_tab(app, width); break;
      case 2: project_tab(app, width); break;
      case 3: certificates_tab(app, width); break;
      case 4: recordings_tab(app, width); break;
      case 5: problems_tab(app, width); break;
      // 0 and any number without a case show the explorer tab.
      default: explorer_tab(app, width); break;
    }
  }
  ImGui::EndChild();
  ImGui::PopStyleVar(2);
}

}  // namespace korvel
