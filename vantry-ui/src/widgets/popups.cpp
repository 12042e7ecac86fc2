/*
 * Draws hover tooltips, a popup list of choices, and the texts that stand in for missing content.
 * The tooltip and choice functions are meant to run every frame with the anchor's fresh Response.
 * What must last between frames, such as when the pointer came to rest, lies in kit memory under
 * ids hashed from the anchor's id. Tooltips are painted straight onto the foreground, while the
 * choice list is an ImGui popup whose place is set just before it begins.
 */
#include "vantry/popups.hpp"

#include <algorithm>
#include <cmath>

#include "backend/kit_context.hpp"
#include "vantry/memory.hpp"
#include "vantry/repaint.hpp"
#include "vantry/paint.hpp"
#include "vantry/placement.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "widgets/list_popup.hpp"

namespace vantry {
namespace {

float align_at(float min, float max, Align a) {
  switch (a) {
    case Align::start: return min;
    case Align::centre: return (min + max) / 2;
    case Align::end: break;
  }
  return max;
}

// Each alignment picks a point on the anchor and one on the tooltip, and the two points are laid
// on each other. Anchor 100 to 120 at its end, tooltip at its start and gap 4 give y 124; start
// against end with height 30 gives 66.
ImVec2 place(const ImRect& anchor, ImVec2 size, const Placement& p, float gap) {
  float ax = align_at(anchor.Min.x, anchor.Max.x, p.anchor.x);
  float ay = align_at(anchor.Min.y, anchor.Max.y, p.anchor.y);
  float x = ax - align_at(0, size.x, p.tooltip.x);
  float y = ay - align_at(0, size.y, p.tooltip.y);
  // The gap runs away from the anchor along the axis the two alignments face each other.
  if (p.anchor.y == Align::end && p.tooltip.y == Align::start) y += gap;
  if (p.anchor.y == Align::start && p.tooltip.y == Align::end) y -= gap;
  if (p.anchor.x == Align::end && p.tooltip.x == Align::start) x += gap;
  if (p.anchor.x == Align::start && p.tooltip.x == Align::end) x -= gap;
  return {x, y};
}

bool fits_down(float y, float height, const ImRect& bounds) { return y >= bounds.Min.y && y + height <= bounds.Max.y; }

}  // namespace

// The 16 is the text's side padding, which kit_hover_tooltip takes off again for wrapping: a
// screen 400 wide and a limit of 500 give 382, so text wraps at 366.
float tooltip_width(float screen_width, float max_width) { return std::min(screen_width - 16 - 2, max_width); }

ImVec2 tooltip_position(const ImRect& anchor, ImVec2 size, const ImRect& bounds, const TooltipOptions& o) {
  // The side is chosen by the height alone: a tooltip too wide for its centred place is moved
  // across, never onto its anchor.
  ImVec2 pos = place(anchor, size, o.preferred, o.gap);
  if (!fits_down(pos.y, size.y, bounds)) {
    // The alternative wins only if its whole height fits; when neither does, the preferred place
    // is kept and pushed into the bounds.
    const ImVec2 alt = place(anchor, size, o.alternative, o.gap);
    if (fits_down(alt.y, size.y, bounds)) pos = alt;
  }
  return kit_clamp_rect(pos, size, bounds);
}

const Response& kit_hover_tooltip(const Response& anchor, std::string_view text, const TooltipOptions& o,
                                  std::optional<std::string_view> secondary) {
  ImGuiID rest_id = ImHashStr("vantry-ui-tooltip-rest", 0, anchor.id);
  if (!anchor.hovered || anchor.held || text.empty()) {
    kit_memory_remove(rest_id);
    return anchor;
  }
  double now = ImGui::GetTime();
  ImVec2 d = ImGui::GetIO().MouseDelta;
  auto start = kit_memory_get<double>(rest_id);
  // Movement restarts the wait even while the tooltip shows, so it vanishes until the pointer has
  // rested again.
  if (!start || d.x != 0 || d.y != 0) {
    kit_memory_set<double>(rest_id, now);
    start = now;
  }
  double delay = 0.4;
  if (now - *start < delay) {
    // A resting pointer sends no input, so a frame is asked for when the wait ends: after 0.1 s of
    // rest, in 0.3 s.
    kit_request_repaint_after(delay - (now - *start));
    return anchor;
  }
  // Tooltips follow the context's current theme.
  Palette pal = kit_theme();
  const ImRect window = kit_window_rect();
  float width = tooltip_width(window.GetWidth(), o.max_width);
  TextJob job;
  job.add(text, proportional(12), pal[Role::text]);
  if (secondary) job.add(*secondary, proportional(12), pal[Role::text_faint], 8);
  job.wrap_width = std::max(width - 16, 1.0f);
  auto c = kit_layout_in_line_height(std::move(job), 17.4f);
  ImVec2 size{c.galley.size.x + 16, c.galley.size.y + 8};
  ImVec2 pos = tooltip_position(anchor.rect, size, window, o);
  Painter p = Painter::foreground();
  ImVec2 max{pos.x + size.x, pos.y + size.y};
  p.shadow(pos, max, 6, pal[Role::shadow], {0, 6}, 14);
  p.fill_rect(pos, max, 6, pal[Role::surface]);
  p.stroke_rect_inside(pos, max, 6, 1, pal[Role::separator]);
  paint_galley(p, {pos.x + 8, pos.y + 4 + c.top_offset}, c.galley);
  detail::kit().tooltip_anchor = anchor.rect;
  detail::kit().tooltip_frame = ImGui::GetFrameCount();
  return anchor;
}

bool kit_popup_open_for(const Response& anchor) {
  // The string and seed must match those in kit_choice_popup, or this asks about another popup.
  return ImGui::IsPopupOpen(ImHashStr("vantry-ui-choice-popup", 0, anchor.id), ImGuiPopupFlags_None);
}

std::optional<std::size_t> kit_choice_popup(const Response& anchor, std::string_view heading,
                                            std::span<const std::string> options, std::size_t current) {
  ImGuiID pid = ImHashStr("vantry-ui-choice-popup", 0, anchor.id);
  ImGuiID closed_now = ImHashStr("vantry-ui-choice-closed", 0, anchor.id);
  bool open = ImGui::IsPopupOpen(pid, ImGuiPopupFlags_None);
  // A click on the anchor of an open popup closes it (ImGui has closed it already this
  // frame when the press landed outside); it must not reopen.
  bool just_closed = kit_memory_get<bool>(closed_now).value_or(false);
  kit_memory_remove(closed_now);
  // Opened from the keyboard, the popup gives its current option (the first when the current
  // index is out of range) the keyboard focus, so arrows move from it and Enter or Space choose;
  // opened by the pointer, the pointer keeps the highlight.
  ImGuiID focus_pending = ImHashStr("vantry-ui-choice-focus", 0, anchor.id);
  if (anchor.clicked && !open && !just_closed) {
    ImGui::OpenPopupEx(pid, ImGuiPopupFlags_None);
    // kit_interact also reports a click for Enter, so one without a left release in this frame
    // counts as coming from the keyboard.
    if (!ImGui::IsMouseReleased(ImGuiMouseButton_Left)) kit_memory_set<bool>(focus_pending, true);
    open = true;
  }
  if (!open) return std::nullopt;
  Palette pal = kit_theme();
  kit_place_next_popup(pid, anchor.rect, 4);
  std::optional<std::size_t> result;
  if (detail::begin_list_popup(pid, pal)) {
    kit_menu_heading(heading);
    for (std::size_t i = 0; i < options.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      auto check = icon_glyph("check");
      Response r = kit_menu_item(i == current ? std::optional<std::string_view>(check.view()) : std::nullopt, options[i],
                                 std::nullopt, false, true, MenuItemKind::command);
      // With three options and current 7, option 0 takes the focus but none gets the check.
      if (i == (current < options.size() ? current : 0) && kit_memory_get<bool>(focus_pending).value_or(false)) {
        // ImGui's own first focus in a popup opened from the keyboard goes to the default item.
        kit_memory_remove(focus_pending);
        ImGui::SetItemDefaultFocus();
        ImGui::SetFocusID(r.id, ImGui::GetCurrentWindow());
      }
      if (r.clicked) result = i;
      ImGui::PopID();
    }
    bool close = result.has_value() || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)) ||
                 detail::list_popup_click_inside();
    if (!close && ImGui::IsMouseClicked(0) && !detail::list_popup_hovered()) {
      close = true;
      if (ImGui::IsMouseHoveringRect(anchor.rect.Min, anchor.rect.Max)) kit_memory_set<bool>(closed_now, true);
    }
    if (close) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  } else if (ImGui::IsMouseHoveringRect(anchor.rect.Min, anchor.rect.Max)) {
    kit_memory_set<bool>(closed_now, true);
  }
  // Runs whether or not the popup began, whereas EndPopup belongs only to a popup that did.
  detail::pop_list_popup_style();
  return result;
}

// Takes all the space left in the region and centres icon, title and body in it as one block.
// Returns the middle of the body's lower edge, from which a caller can place something below.
ImVec2 kit_empty_state(std::string_view glyph, std::string_view title, std::string_view body, EmptyTitle title_rows) {
  Palette pal = kit_theme();
  ImVec2 avail = ImGui::GetContentRegionAvail();
  avail.x = std::max(avail.x, 0.0f);
  avail.y = std::max(avail.y, 0.0f);
  Response r = kit_allocate(avail, ImGui::GetID("##empty"), Sense::hover);
  float tw = avail.x - 32;
  Galley t;
  if (title_rows == EmptyTitle::wrapped) {
    TextJob heading;
    heading.add(title, kit_font(13), pal[Role::text]);
    heading.wrap_width = std::max(tw, 1.0f);
    heading.halign = 0.5f;
    t = kit_layout(std::move(heading));
  } else {
    t = kit_layout_text(title, kit_font(13), pal[Role::text], tw);
  }
  TextJob job;
  job.add(body, proportional(12), pal[Role::text_muted]);
  // The body wraps at no less than 120, even where the area is narrower, and at no more than 290
  // in a wide one.
  job.wrap_width = std::clamp(tw, 120.0f, 290.0f);
  job.halign = 0.5f;
  Galley b = kit_layout(std::move(job));
  // The 56 is the icon tile's 40 plus two gaps of 8. With centre 300, title 16 and body 30 the
  // block is 102 high: top 249, title at 297, body at 321, end at 351.
  float block = t.size.y + b.size.y + 56;
  float top = round_point(r.rect.GetCenter().y - block / 2);
  float cx = r.rect.GetCenter().x;
  Painter p = Painter::window();
  p.fill_rect({cx - 20, top}, {cx + 20, top + 40}, 10, pal[Role::row_hover]);
  kit_paint_glyph(p, {cx, top + 20}, glyph, 20, pal[Role::text_faint]);
  paint_galley(p, {cx - t.size.x / 2, top + 48}, t);
  float by = top + 48 + t.size.y + 8;
  paint_galley(p, {cx - b.size.x / 2, by}, b);
  return {cx, by + b.size.y};
}

Response kit_empty_hint(std::string_view text) {
  Palette pal = kit_theme();
  float w = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
  TextJob job;
  job.add(text, proportional(12), pal[Role::text_faint]);
  job.wrap_width = std::max(w - 24, 0.0f);
  // Laid out before allocating, because the wrapped height decides the size; the 20 added below is
  // 10 above and 10 under the text.
  auto c = kit_layout_in_line_height(std::move(job), 17.4f);
  Response r = kit_allocate({w, c.galley.size.y + 20}, ImGui::GetID("##hint"), Sense::hover);
  paint_galley(Painter::window(), {r.rect.Min.x + 12, r.rect.Min.y + 10 + c.top_offset}, c.galley);
  return r;
}

}  // namespace vantry
