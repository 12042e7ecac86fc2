// The tab row: one tab per open tab, its close button, context menu, drag to reorder and the
// overflow menu; then the central area below it.
#include <cmath>

#include "app.hpp"
#include "frame/queries.hpp"
#include "frame/views.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/memory.hpp"
#include "vantry/paint.hpp"
#include "vantry/placement.hpp"
#include "vantry/popups.hpp"
#include "vantry/rows.hpp"
#include "vantry/tabs.hpp"

namespace korvel {

// Draws the row from the layout measured in the previous frame, gathers what the strip, the
// overflow menu and the context menus ask for, and queues it at the end. The tab list itself is
// not changed here, so the indices in items, responses and app.tabs agree throughout the call.
void tab_row(App& app, ImRect area) {
  // Without tabs there is no row, and the central area gets the full height.
  if (app.tabs.empty()) {
    central_area(app, area);
    return;
  }
  vantry::Palette pal = vantry::kit_theme();
  vantry::Painter p = vantry::Painter::window();
  const ImRect row(area.Min, ImVec2(area.Max.x, area.Min.y + 36.0f));
  // The half pixel puts the line on a pixel centre: a row ending at 36 draws it at 35.5, inside
  // the row.
  p.hline(row.Min.x, row.Max.x, std::floor(row.Max.y) - 0.5f, pal[vantry::Role::separator]);

  std::vector<vantry::TabItem> items;
  for (const auto& entry : app.tabs) {
    const korv::TabRef& tab = entry.tab;
    TabLabel label = tab_label(app, tab);
    vantry::TabItem item;
    item.glyph = label.glyph;
    item.title = label.title;
    // Kept for tabs without a connection and for those whose connection is no longer in the
    // registry.
    item.second_label = "Workspace";
    item.colour = unknown_connection_colour;
    if (tab.connection && app.registry.index.contains(*tab.connection)) {
      if (const auto* e = app.registry.entry(*tab.connection)) {
        item.second_label = e->name;
        item.colour = parse_hex_color(e->color);
      }
    }
    bool unsaved = false;
    // The owner's title decides, and no title counts as saved. Among tabs without an owner only
    // the tags view can show the dot, following the project's dirty flag.
    if (korv::FrontEnd* fe = tab_owner(app.registry, tab)) {
      auto title = fe->tab_title(tab);
      unsaved = title && title->unsaved;
    } else {
      unsaved = tab.view == "tags" && app.project.dirty;
    }
    item.status = unsaved ? vantry::TabDot::muted : vantry::TabDot::none;
    item.number = entry.serial;
    items.push_back(std::move(item));
  }

  const ImGuiID row_id = vantry::kit_id("##tab-row");
  const ImGuiID overflow_id = ImHashStr("overflow", 0, row_id);
  const ImGuiID active_id = ImHashStr("active", 0, row_id);
  // Last frame's finding, because the content width is known only after the strip is laid out. The
  // first frame finds nothing stored and assumes that everything fits.
  const bool overflow = vantry::kit_memory_get<bool>(overflow_id).value_or(false);
  const float reserved = overflow ? 32.0f : 0.0f;
  const std::uint64_t active_serial = app.active_tab && *app.active_tab < app.tabs.size()
                                          ? app.tabs[*app.active_tab].serial
                                          : 0;
  // A newly active tab is scrolled into view in this frame and the two after it: the overflow
  // button that a new tab may bring narrows the strip a frame later.
  const ImGuiID scroll_frames_id = ImHashStr("scroll-frames", 0, row_id);
  int scroll_frames = vantry::kit_memory_get<int>(scroll_frames_id).value_or(0);
  // Compares serials, not indices, so moving the active tab does not count as a change. Nothing is
  // stored on the first frame, which differs from any serial and starts the scrolling too.
  if (vantry::kit_memory_get<std::uint64_t>(active_id) != active_serial) {
    vantry::kit_memory_set<std::uint64_t>(active_id, active_serial);
    scroll_frames = 3;
  }
  const bool scroll = scroll_frames > 0;
  if (scroll) {
    // Counts down 3, 2, 1 over three scrolling frames, and the repaint request makes sure the
    // following frame comes without any input.
    vantry::kit_memory_set<int>(scroll_frames_id, scroll_frames - 1);
    korv::request_repaint_after_animation(app, 0.0);
  }

  vantry::TabStripOutput out;
  ImGui::SetCursorScreenPos(row.Min);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::BeginChild("##tab-strip", ImVec2(row.GetWidth() - reserved, 36.0f), false,
                    ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
  vantry::kit_tab_strip(items, app.active_tab, true, 300.0f, {}, scroll, out);
  // Must be read before EndChild, while the strip is still the current window.
  const float content = ImGui::GetCurrentWindow()->ContentSize.x;
  const float visible = ImGui::GetWindowWidth();
  ImGui::EndChild();
  ImGui::PopStyleVar();
  // The tolerance is one pixel. The visible width already lacks the button's 32 pixels when it is
  // shown, so for a row of 800 the button appears above a content width of 801 and goes away at
  // 769 or less. That gap keeps it from flickering on and off.
  const bool overflows = content - visible > 1.0f;
  if (overflows != overflow) {
    vantry::kit_memory_set<bool>(overflow_id, overflows);
    korv::request_repaint_after_animation(app, 0.0);
  }

  // A choice in the overflow menu replaces the strip's selection further down.
  std::optional<std::size_t> activate = out.select;
  if (overflow) {
    const ImRect button(ImVec2(row.Max.x - 32.0f, row.Min.y), row.Max);
    vantry::Response r = vantry::kit_interact(ImHashStr("overflow-button", 0, row_id), button, vantry::Sense::click);
    const std::size_t before = app.actions.size();
    std::optional<std::size_t> chosen;
    const bool open = popup_menu_begin(r, "open-tabs");
    if (open) {
      vantry::kit_open_tabs_menu(items, app.active_tab, chosen);
      popup_menu_end(chosen.has_value() || app.actions.size() > before);
    }
    p.vline(std::floor(button.Min.x) + 0.5f, button.Min.y, button.Max.y,
            pal.dark() ? vantry::rgb(0x2F3135) : vantry::rgb(0xEFF0F3));
    const bool lit = r.hovered || open;
    if (lit) p.fill_rect(button.Min, button.Max, 0, pal[vantry::Role::hover]);
    vantry::kit_paint_glyph(p, button.GetCenter(), vantry::icon_glyph("chevron-down").view(), 14,
                            lit ? pal[vantry::Role::text] : pal[vantry::Role::text_muted]);
    vantry::kit_hover_tooltip(r, "All open tabs");
    if (chosen) activate = chosen;
  }

  // Holds a single closing action per frame; a later assignment replaces an earlier one, so a menu
  // entry wins over the close button. It is queued after the loop, behind any selection and move.
  std::optional<AppAction> pending;
  if (out.close) pending = action::CloseTab{*out.close};
  for (std::size_t i = 0; i < out.responses.size() && i < app.tabs.size(); ++i) {
    const vantry::Response& r = out.responses[i];
    if (r.middle_clicked) pending = action::CloseTab{i};
    // Seeded with the tab's response id, so each tab has a popup of its own.
    const ImGuiID menu = ImHashStr("tab-menu", 0, r.id);
    if (r.secondary_clicked) ImGui::OpenPopupEx(menu, ImGuiPopupFlags_None);
    if (ImGui::IsPopupOpen(menu, ImGuiPopupFlags_None)) {
      // Index 1 is the right mouse button, so the menu is placed where that button was last
      // pressed.
      vantry::kit_place_next_popup_at(menu, ImGui::GetIO().MouseClickedPos[1]);
      ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 4));
      ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 0);
      ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 0));
      if (ImGui::BeginPopupEx(menu, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoBackground |
                                        ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings)) {
        // The popup is opened with no background, so the shadow, panel and border are painted
        // here, ahead of the entries that go on top.
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        vantry::Painter mp = vantry::Painter::window();
        const ImVec2 a = w->Pos, b{w->Pos.x + w->Size.x, w->Pos.y + w->Size.y};
        mp.window_shadow(a, b, 8, pal);
        mp.fill_rect(a, b, 8, pal[vantry::Role::surface]);
        mp.stroke_rect_inside(a, b, 8, 1, pal[vantry::Role::separator]);
        bool done = false;
        if (vantry::kit_menu_item(vantry::icon_glyph("x").view(), "Close", "Ctrl W", false, true, vantry::MenuItemKind::command)
                .clicked) {
          pending = action::CloseTab{i};
          done = true;
        }
        if (vantry::kit_menu_item(std::nullopt, "Close others", std::nullopt, false, true, vantry::MenuItemKind::command).clicked) {
          pending = action::CloseOtherTabs{i};
          done = true;
        }
        if (vantry::kit_menu_item(std::nullopt, "Close all", std::nullopt, false, true, vantry::MenuItemKind::command).clicked) {
          pending = action::CloseAllTabs{};
          done = true;
        }
        // Closes after a choice, on Escape, or on a left click outside the menu and its child
        // windows.
        if (done || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) ||
            (ImGui::IsMouseClicked(0) &&
             !ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)))
          ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
      }
      // Matches the three pushes above and runs even when BeginPopupEx returns false; EndPopup
      // belongs only to the true case.
      ImGui::PopStyleVar(3);
    }
  }
  if (activate) app.queue(action::SelectTab{*activate});
  if (out.move) app.queue(action::MoveTab{out.move->first, out.move->second});
  if (pending) app.queue(std::move(*pending));

  central_area(app, ImRect(ImVec2(area.Min.x, row.Max.y), area.Max));
}

}  // namespace korvel
