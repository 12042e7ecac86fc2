// The workbench until its own views exist: the five panels paint their regions, the top bar
// carries the application mark, the central area shows the active tab's body or an empty
// welcome page, and the dialogs draw the palette and the toast.
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "app.hpp"
#include "app_mark.hpp"
#include "frame/frame_layout.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/palette.hpp"
#include "vantry/theme.hpp"
#include "vantry/toast.hpp"

namespace korvel {
namespace {

constexpr float top_bar_height = 40.0f;
constexpr float status_bar_height = 26.0f;
constexpr float activity_bar_width = 40.0f;

// A fixed, undecorated window over the rectangle; false when it is not drawn.
bool begin_region(const char* id, ImVec2 min, ImVec2 max) {
  ImGui::SetNextWindowPos(min);
  // The size never goes below zero when the window is smaller than the bars. At a display height
  // of 50 the central region would run from 40 to 24, so its height of -16 becomes 0.
  ImGui::SetNextWindowSize(ImVec2(std::max(0.0f, max.x - min.x), std::max(0.0f, max.y - min.y)));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                 ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                 ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse;
  bool open = ImGui::Begin(id, nullptr, flags);
  // Begin has already taken the three styles for this window. Popping them here keeps them away
  // from the contents, and the count must match the pushes above.
  ImGui::PopStyleVar(3);
  return open;
}

// Turns two corners into position and size: (40, 40) and (800, 574) give x 40, y 40, width 760,
// height 534.
korv::DrawArea area_of(ImVec2 min, ImVec2 max) { return {min.x, min.y, max.x - min.x, max.y - min.y}; }

void top_bar(App&, ImVec2 min, ImVec2 max, float) {
  vantry::Palette pal = vantry::kit_theme();
  vantry::Painter p = vantry::Painter::window();
  p.fill_rect(min, max, 0, pal[vantry::Role::panel]);
  p.hline(min.x, max.x, max.y - 0.5f, pal[vantry::Role::separator]);
  const float side = 24.0f;
  // Centres the mark in the bar's height: (40 - 24) / 2 = 8, the same distance as from the left
  // edge.
  const ImVec2 mark(min.x + 8.0f, min.y + (top_bar_height - side) * 0.5f);
  draw_app_mark(ImGui::GetWindowDrawList(), mark, ImVec2(mark.x + side, mark.y + side));
}

void status_bar(App&, ImVec2 min, ImVec2 max) {
  vantry::Palette pal = vantry::kit_theme();
  vantry::Painter p = vantry::Painter::window();
  p.fill_rect(min, max, 0, pal[vantry::Role::panel]);
  p.hline(min.x, max.x, min.y + 0.5f, pal[vantry::Role::separator]);
}

void activity_bar(App&, ImVec2 min, ImVec2 max) {
  vantry::Palette pal = vantry::kit_theme();
  vantry::Painter p = vantry::Painter::window();
  p.fill_rect(min, max, 0, pal[vantry::Role::panel]);
  p.vline(max.x - 0.5f, min.y, max.y, pal[vantry::Role::separator]);
}

void explorer_panel(App&, ImVec2 min, ImVec2 max) {
  vantry::Palette pal = vantry::kit_theme();
  vantry::Painter p = vantry::Painter::window();
  p.fill_rect(min, max, 0, pal[vantry::Role::panel]);
  p.vline(max.x - 0.5f, min.y, max.y, pal[vantry::Role::separator]);
}

void tab_row(App& app, ImVec2 min, ImVec2 max) {
  vantry::Palette pal = vantry::kit_theme();
  vantry::Painter p = vantry::Painter::window();
  p.fill_rect(min, max, 0, pal[vantry::Role::window]);
  if (app.active_tab) {
    const korv::TabRef& tab = app.tabs[*app.active_tab].tab;
    // A tab with a connection goes to the front end that owns it, any other tab to the front end
    // of its kind. If none is found, the plain background stays; the welcome page appears only
    // when no tab is active.
    korv::FrontEnd* fe = tab.connection ? app.registry.owner(*tab.connection) : app.registry.by_kind(tab.kind);
    if (fe != nullptr) {
      korv::ShellCtx ctx = app.shell_ctx();
      fe->tab_body(area_of(min, max), tab, ctx);
    }
    return;
  }
  // The welcome page, empty until the workbench's own one exists: the mark and the name.
  const float side = 96.0f;
  // The centre lies 24 above the middle to leave room for the name below. In a region from y 0 to
  // 800 it is 376, the mark spans 328 to 424 and the name starts at 440.
  const ImVec2 centre((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f - 24.0f);
  draw_app_mark(ImGui::GetWindowDrawList(), ImVec2(centre.x - side * 0.5f, centre.y - side * 0.5f),
                ImVec2(centre.x + side * 0.5f, centre.y + side * 0.5f));
  const vantry::FontId font = vantry::kit_font(20);
  // The huge width limit and the wrap width of 0 measure the name as a single line.
  const ImVec2 size = vantry::kit_im_font(font)->CalcTextSizeA(font.size, 1e9f, 0, "Korvel");
  // Rounding puts the text on a whole x coordinate, which keeps its glyphs from being smeared
  // between pixels.
  p.text(ImVec2(std::round(centre.x - size.x * 0.5f), centre.y + side * 0.5f + 16.0f), font, pal[vantry::Role::text],
         "Korvel");
}

// The shell's modal forms, then the palette over them, then the toast.
void new_connection_dialog(App& app) {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // Each front end gets the whole display as its area, not the central region, so a form can be
  // placed anywhere over the window.
  for (auto& fe : app.registry.front_ends) fe->connection_dialog(korv::DrawArea{0, 0, display.x, display.y}, app);
  static const std::vector<vantry::PaletteItem> no_items;
  (void)vantry::kit_palette_show(app.palette, no_items);
  vantry::kit_toast_show(app.toast);
}

}  // namespace

// Lays out the bars at fixed sizes, gives the rest to the explorer and the active tab, and draws
// the dialogs last. End follows every begin_region(), even one that returned false, because ImGui
// requires it for each Begin.
void App::draw_workbench() {
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float width = content_width();
  const ImVec2 top_max(display.x, top_bar_height);
  if (begin_region("##korvel-top-bar", ImVec2(0, 0), top_max)) top_bar(*this, ImVec2(0, 0), top_max, width);
  ImGui::End();
  const ImVec2 status_min(0, display.y - status_bar_height);
  if (begin_region("##korvel-status-bar", status_min, display)) status_bar(*this, status_min, display);
  ImGui::End();
  const ImVec2 activity_min(0, top_bar_height), activity_max(activity_bar_width, status_min.y);
  if (begin_region("##korvel-activity-bar", activity_min, activity_max)) activity_bar(*this, activity_min, activity_max);
  ImGui::End();

  ImVec2 rest_min(activity_bar_width, top_bar_height);
  const ImVec2 rest_max(display.x, status_min.y);
  const bool narrow = width < 960.0f;
  // Captures by reference, so rest_min is read when the lambda runs and not here. The docked
  // explorer depends on that: it moves the left edge first and draws afterwards.
  auto draw_central = [&] {
    if (begin_region("##korvel-central", rest_min, rest_max)) tab_row(*this, rest_min, rest_max);
    ImGui::End();
  };
  std::optional<float> resized;
  if (side_visible) {
    // A live width reported by the frame layout takes precedence over the stored one; either is
    // then limited to what the content width allows.
    float w = frame_layout_live_width().value_or(settings.side_width);
    w = clamp_side_width(w, width);
    if (narrow) {
      // The explorer floats over the central area on a shadow.
      draw_central();
      const ImVec2 min = rest_min, max(rest_min.x + w, rest_max.y);
      if (begin_region("##korvel-explorer-overlay", min, max)) {
        vantry::Painter shadow(ImGui::GetWindowDrawList());
        // The window's own clipping would cut the shadow off. The wider rectangle leaves 64 to the
        // right and below, enough for the offset of 12 plus 48, while its left and top edges keep
        // the shadow off the bars there.
        ImGui::PushClipRect(ImVec2(min.x, min.y), ImVec2(max.x + 64.0f, max.y + 64.0f), false);
        shadow.shadow(min, max, 0, vantry::kit_theme()[vantry::Role::shadow], ImVec2(0, 12), 48);
        ImGui::PopClipRect();
        explorer_panel(*this, min, max);
        resized = frame_layout(ImRect(min, max), max.x, min.y, max.y, w, settings.side_width, width);
      }
      ImGui::End();
    } else {
      const ImVec2 min = rest_min, max(rest_min.x + w, rest_max.y);
      // The window is 3 wider than the panel painted in it, so it reaches slightly into the
      // central region, which starts at max.x.
      if (begin_region("##korvel-explorer", min, ImVec2(max.x + 3.0f, max.y))) {
        explorer_panel(*this, min, max);
        resized = frame_layout(ImRect(min, max), max.x, min.y, max.y, w, settings.side_width, width);
      }
      ImGui::End();
      // The docked explorer takes its width from the central region: with w at 280 the left edge
      // moves from 40 to 320. The floating one leaves it at 40.
      rest_min.x = max.x;
      draw_central();
    }
  } else {
    draw_central();
  }
  // Settings are touched only when the frame layout returned a new width, so drawing an unchanged
  // panel does not queue a save.
  if (resized) {
    settings.side_width = *resized;
    settings_changed();
  }
  new_connection_dialog(*this);
}

}  // namespace korvel
