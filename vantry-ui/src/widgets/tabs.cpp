#include "vantry/tabs.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "vantry/memory.hpp"
#include "vantry/paint.hpp"
#include "vantry/record.hpp"
#include "vantry/popups.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace vantry {
namespace {

struct TabPayload {
  std::string title;
  std::size_t index = 0;
  ImGuiID strip = 0;
};
ImGuiID payload_id() { return kit_global_id("vantry-ui-tab-payload"); }

ImVec2 vcentre(float x, float cy, const Galley& g) { return {x, cy - g.size.y / 2}; }

}  // namespace

TabGeometry tab_geometry(float second_w, std::optional<float> number_w, bool dot, float title_w, float max_w) {
  TabGeometry g;
  g.pill = number_w ? std::max(*number_w + 8, 16.0f) : 0.0f;
  float pill_part = number_w ? g.pill + 7 : 0.0f;
  g.fixed = second_w + 55 + (dot ? 14.0f : 0.0f) + pill_part + 7 + 20 + 6;
  g.title_room = std::max(max_w - g.fixed, 0.0f);
  g.width = std::min(g.fixed + std::min(title_w, g.title_room), max_w);
  return g;
}

bool kit_tab_drag_in_flight() { return kit_memory_get<TabPayload>(payload_id()).has_value(); }

void kit_tab_strip(std::span<const TabItem> items, std::optional<std::size_t> active, bool drag_enabled,
                   float max_width, const TabTooltip& tooltip, bool scroll_to_active, TabStripOutput& out) {
  Palette pal = kit_theme();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGuiID strip = ImGui::GetID("##tab-strip");
  auto payload = kit_memory_get<TabPayload>(payload_id());
  bool in_flight = payload.has_value() && payload->strip == strip;
  ImVec2 mouse = ImGui::GetIO().MousePos;
  bool released = ImGui::IsMouseReleased(ImGuiMouseButton_Left);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::BeginGroup();
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TabItem& t = items[i];
    bool is_active = active && *active == i;
    // Measure.
    Galley second = kit_layout_plain(t.second_label, proportional(12), pal[Role::text_faint]);
    std::optional<Galley> num;
    if (t.number_style != TabPill::none)
      num = kit_layout_plain(std::to_string(t.number + 1), kit_font_mono_medium(10),
                             t.number_style == TabPill::accent ? pal[Role::on_accent] : pal[Role::text_muted]);
    Galley title = kit_layout_plain(t.title, proportional(13), pal[Role::text_muted]);
    TabGeometry geo = tab_geometry(second.size.x, num ? std::optional<float>(num->size.x) : std::nullopt,
                                   t.status != TabDot::none, title.size.x, max_width);
    if (title.size.x > geo.title_room) title = kit_layout_text(t.title, proportional(13), pal[Role::text_muted], geo.title_room);
    if (i > 0) ImGui::SameLine(0, 0);
    ImGui::PushID(static_cast<int>(i));
    Response r = kit_allocate({geo.width, 35}, ImGui::GetID("##tab"), drag_enabled ? Sense::click_drag : Sense::click);
    // The close button is an item over the tab: let it take the pointer.
    ImGui::SetItemAllowOverlap();
    kit_record_role("tab");
    ImGui::PopID();
    const ImRect rc = r.rect;
    float L = rc.Min.x, R = rc.Max.x, T = rc.Min.y, B = rc.Max.y, c = rc.GetCenter().y;
    // Scroll to the active tab, across explicitly: ImGui scrolls a window without a scroll bar
    // (the strip) only on request.
    if (scroll_to_active && is_active)
      ImGui::ScrollToRect(window, rc, ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
    // Drag start.
    if (drag_enabled && r.drag_started) {
      kit_memory_set<TabPayload>(payload_id(), TabPayload{t.title, i, strip});
      payload = kit_memory_get<TabPayload>(payload_id());
      in_flight = true;
    }
    Painter p = Painter::window();
    bool over = rc.Contains(mouse) && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    // Hover fill.
    bool hovered = r.hovered && !in_flight;
    if (hovered && !is_active) p.fill_rect(rc.Min, rc.Max, 0, pal[Role::row_hover]);
    // Drop target.
    if (in_flight && payload && payload->index != i && over) {
      p.fill_rect({L, T}, {L + 2, B}, 0, pal[Role::accent]);
      if (released) out.move = std::pair<std::size_t, std::size_t>{payload->index, i};
    }
    // Active mark.
    if (is_active) p.fill_rect({L + 6, B - 2}, {R - 6, B}, 2, t.colour, ImDrawFlags_RoundCornersTop);
    // Contents.
    p.fill_rect({L + 12, c - 4}, {L + 20, c + 4}, 2, t.colour);
    kit_paint_glyph(p, {L + 27, c}, t.glyph, 14, pal[Role::text_muted]);
    float x = L + 48;
    paint_galley(p, vcentre(x, c, title), title, (is_active || r.hovered) ? pal[Role::text] : pal[Role::text_muted]);
    x += title.size.x + 7;
    paint_galley(p, vcentre(x, c, second), second);
    x += second.size.x + 7;
    if (num) {
      float top = round_point(c - 8);
      ImVec2 a{x, top}, b{x + geo.pill, top + 16};
      if (t.number_style == TabPill::accent) p.fill_rect(a, b, 3, pal[Role::accent]);
      else p.stroke_rect_inside(a, b, 3, 1, pal[Role::border]);
      paint_galley(p, {x + geo.pill / 2 - num->size.x / 2, c - num->size.y / 2}, *num);
      x += geo.pill + 7;
    }
    if (t.status != TabDot::none) {
      p.circle({x + 3.5f, c}, 3.5f, t.status == TabDot::warning ? pal[Role::warning] : pal[Role::text_muted]);
      x += 14;
    }
    // Close button.
    ImRect close_rc({x, c - 10}, {x + 20, c + 10});
    Response cr = kit_interact(kit_id("tab-x", static_cast<int>(i)), close_rc, Sense::click);
    if (cr.hovered) p.fill_rect(close_rc.Min, close_rc.Max, 4, pal[Role::hover]);
    if (is_active || r.hovered || cr.hovered)
      kit_paint_glyph(p, close_rc.GetCenter(), icon_glyph("x"), 12, cr.hovered ? pal[Role::text] : pal[Role::text_faint]);
    kit_hover_tooltip(cr, "Close (middle-click)");
    // Tab tooltip.
    if (!cr.hovered) {
      std::string tip = tooltip ? tooltip(i) : t.title + "\n" + t.second_label;
      kit_hover_tooltip(r, tip);
    }
    // Results.
    if (cr.clicked || r.middle_clicked) out.close = i;
    else if (r.clicked && !r.drag_stopped) out.select = i;
    out.responses.push_back(r);
  }
  ImGui::EndGroup();
  ImGui::PopStyleVar();
  // The payload ends with the drag (a drop or a release elsewhere).
  if (in_flight && (released || !ImGui::IsMouseDown(ImGuiMouseButton_Left))) kit_memory_remove(payload_id());
}

void kit_open_tabs_menu(std::span<const TabItem> items, std::optional<std::size_t> active,
                        std::optional<std::size_t>& selection) {
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
  kit_menu_heading("Open tabs");
  auto check = icon_glyph("check");
  for (std::size_t i = 0; i < items.size(); ++i) {
    const TabItem& t = items[i];
    bool is_active = active && *active == i;
    std::string text = t.title + " \xC2\xB7 " + t.second_label;
    ImGui::PushID(static_cast<int>(i));
    Response r = kit_menu_item(is_active ? std::string_view(check.view()) : std::string_view(t.glyph), text,
                               std::nullopt, false, true, MenuItemKind::command);
    ImGui::PopID();
    if (r.clicked) selection = i;
  }
  ImGui::PopStyleVar();
}

}  // namespace vantry
