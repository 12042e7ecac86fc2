/*
 * Holds the controls for choosing: checkbox, switch, segmented row and drop-down select. Each
 * takes its space and input first and paints afterwards; checkbox and switch flip the caller's
 * value in between, so the new state shows in the same frame. The segmented row only reports which
 * item was clicked and leaves the change to its caller. The select opens a popup list and passes a
 * one-shot flag through the kit's memory to its option rows, which then focus and scroll to the
 * current option.
 */
#include "vantry/choices.hpp"

#include <algorithm>
#include <cmath>

#include "vantry/events.hpp"
#include "vantry/inputs.hpp"
#include "vantry/memory.hpp"
#include "vantry/placement.hpp"
#include "vantry/rows.hpp"
#include "widgets/list_popup.hpp"

namespace vantry {

void kit_paint_checkbox_box(const Painter& p, ImVec2 c, bool checked, Palette pal) {
  // The box is 14 a side around c. kit_checkbox relies on that for its width, its focus ring and
  // its text offset.
  ImVec2 a{c.x - 7, c.y - 7}, b{c.x + 7, c.y + 7};
  if (checked) {
    p.fill_rect(a, b, 3, pal[Role::accent]);
    kit_paint_glyph(p, c, icon_glyph("check"), 12, pal[Role::on_accent]);
  } else {
    p.fill_rect(a, b, 3, pal[Role::input]);
    p.stroke_rect_inside(a, b, 3, 1, pal[Role::border]);
  }
}

Response kit_checkbox(bool& value, std::string_view label, FontId font, bool muted, float height, bool enabled) {
  Palette pal = kit_theme();
  Galley g = kit_layout_plain(label, font, muted ? pal[Role::text_muted] : pal[Role::text]);
  // The 14 wide box, a gap of 8 and the text, which is why the label is painted at 22. An empty
  // label leaves the box alone.
  float w = label.empty() ? 14 : g.size.x + 8 + 14;
  std::string key(label);
  key += "##checkbox";
  Response r = kit_allocate({w, height}, ImGui::GetID(key.c_str()), enabled ? Sense::click : Sense::hover);
  // Comes before the visibility test, so a click counts even if nothing is painted.
  if (enabled && r.clicked) {
    value = !value;
    r.changed = true;
  }
  if (!r.visible) return r;
  Painter p = Painter::window().with_opacity(enabled ? 1.0f : 0.5f);
  float cy = (r.rect.Min.y + r.rect.Max.y) / 2;
  kit_paint_checkbox_box(p, {r.rect.Min.x + 7, cy}, value, pal);
  if (r.focused && enabled)
    kit_focus_ring(p, ImRect({r.rect.Min.x, cy - 7}, {r.rect.Min.x + 14, cy + 7}), 3, pal[Role::accent]);
  if (!label.empty()) paint_galley(p, {r.rect.Min.x + 22, round_point(cy - g.size.y / 2)}, g);
  return r;
}

Response kit_switch(bool& value, std::string_view label, std::optional<std::string_view> note) {
  Palette pal = kit_theme();
  float avail = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
  // The texts start 40 in: 30 for the track and 10 of gap. The minimum of 60 keeps the wrap width
  // usable in a very narrow space, where the subtraction could go negative.
  float wrap = std::max(avail - 40, 60.0f);
  TextJob lj;
  lj.add(label, kit_font_medium(13), pal[Role::text]);
  lj.wrap_width = wrap;
  auto lg = kit_layout_in_line_height(std::move(lj), 18.85f);
  std::optional<CenteredGalley> ng;
  if (note) {
    TextJob nj;
    nj.add(*note, proportional(12), pal[Role::text_faint]);
    nj.wrap_width = wrap;
    ng = kit_layout_in_line_height(std::move(nj), 17.4f);
  }
  // The track is 18 high and starts 1 below the top, so 19 is the least that holds it beside a
  // short text.
  float h = std::max(lg.galley.size.y + (ng ? ng->galley.size.y : 0.0f), 19.0f);
  std::string key(label);
  key += "##switch";
  // The whole row is the target, so a click on the label or the note flips the switch too.
  Response r = kit_allocate({avail, h}, ImGui::GetID(key.c_str()), Sense::click);
  if (r.clicked) {
    value = !value;
    r.changed = true;
  }
  // Only the look follows t; value has already flipped, and the knob and track colour catch up
  // over the next frames.
  float t = kit_animate_bool(r.id, value, 0.15f, Easing::expo_out);
  Painter p = Painter::window();
  ImVec2 tl{r.rect.Min.x, r.rect.Min.y + 1};
  ImRect track(tl, {tl.x + 30, tl.y + 18});
  p.fill_rect(track.Min, track.Max, 9, kit_color_mix(pal[Role::accent], t, pal[Role::border]));
  float kx = r.rect.Min.x + switch_knob_offset(t);
  p.circle({kx, r.rect.Min.y + 11}, 7.5f, premul(0, 0, 0, 0x28));
  p.circle({kx, r.rect.Min.y + 10}, 7, rgb(0xFFFFFF));
  if (r.focused) kit_focus_ring(p, track, 9, pal[Role::accent]);
  paint_galley(p, {r.rect.Min.x + 40, r.rect.Min.y + lg.top_offset}, lg.galley);
  if (ng) paint_galley(p, {r.rect.Min.x + 40, r.rect.Min.y + lg.galley.size.y + ng->top_offset}, ng->galley);
  return r;
}

float segment_width(bool compact, bool has_glyph, float L, bool label_shown, std::optional<float> S) {
  // L is the label's width and S that of the secondary text, if there is one. Compact with a 30
  // wide label gives 46, and 66 with a glyph; a glyph alone gives 26. Not compact, a 30 wide label
  // with a 10 wide secondary gives 5 + 10 + 20 + 30 = 65. The sums mirror the offsets used in
  // seg_show, so change both together.
  float p = compact ? 16.0f : 20.0f;
  if (!S) {
    if (has_glyph && !label_shown) return 26;
    return p + L + (has_glyph && label_shown ? 20.0f : 0.0f);
  }
  if (has_glyph && !label_shown) return *S + 30;
  return 5 + *S + p + L + (has_glyph ? 20.0f : 0.0f);
}

namespace detail {
SegLayout seg_item_layout(const SegView& it, bool compact, Color label, Color secondary) {
  SegLayout x;
  // A compact item shows its compact label if it has one, else just its glyph. Without a glyph it
  // falls back to the full label, so the segment is not left blank.
  if (compact) x.shown = it.compact_label ? *it.compact_label : (it.glyph ? std::string() : *it.label);
  else x.shown = *it.label;
  const bool label_shown = !x.shown.empty();
  if (label_shown) x.label = kit_layout_plain(x.shown, proportional(13), label);
  if (it.secondary) x.secondary = kit_layout_plain(*it.secondary, proportional(13), secondary);
  x.width = segment_width(compact, it.glyph != nullptr, x.label ? x.label->size.x : 0.0f, label_shown,
                          x.secondary ? std::optional<float>(x.secondary->size.x) : std::nullopt);
  return x;
}

std::optional<std::size_t> seg_show(std::span<const SegView> items, bool compact, float min_width) {
  Palette pal = kit_theme();
  // Returns the index of the item clicked in this frame, or nothing. Which item looks chosen comes
  // from the items' own current flag.
  std::size_t n = items.size();
  struct Measured : SegLayout {
    bool label_shown = false;
    float extra = 0;  // room given past the item's own width, shared on both sides of its content
  };
  std::vector<Measured> m;
  for (const auto& it : items) {
    Measured x{seg_item_layout(it, compact, pal[Role::text], pal[Role::text_faint]), false};
    x.label_shown = !x.shown.empty();
    m.push_back(std::move(x));
  }
  // 2 at each end and 2 between neighbours: three segments of 50 make 4 + 4 + 150 = 158.
  float total = 4 + (n > 0 ? 2.0f * (n - 1) : 0.0f);
  for (auto& x : m) total += x.width;
  if (n > 0 && min_width > total) {
    // Whole points to each segment, the rest to the last, so every edge stays on a pixel.
    const float share = std::floor((min_width - total) / static_cast<float>(n));
    for (auto& x : m) x.extra = share;
    // With 44 to spread over three segments each gets 14, and the last takes the 2 left over, so
    // the row fills min_width exactly.
    m.back().extra += min_width - total - share * static_cast<float>(n);
    for (auto& x : m) x.width += x.extra;
    total = min_width;
  }
  Response area = kit_allocate({total, 28}, ImGui::GetID("##segmented"), Sense::hover);
  Painter p = Painter::window();
  Color tc = pal[Role::text];
  p.fill_rect(area.rect.Min, area.rect.Max, 6,
              premul(static_cast<std::uint8_t>(tc.r * 0.06f), static_cast<std::uint8_t>(tc.g * 0.06f),
                     static_cast<std::uint8_t>(tc.b * 0.06f), 0x0F));
  std::optional<std::size_t> hit;
  float x = area.rect.Min.x + 2;
  for (std::size_t i = 0; i < n; ++i) {
    const auto& it = items[i];
    ImRect seg({x, area.rect.Min.y + 2}, {x + m[i].width, area.rect.Min.y + 26});
    // The segments use the same ID string, so the index is what tells them apart.
    ImGui::PushID(static_cast<int>(i));
    Response r = kit_interact(ImGui::GetID("seg"), seg, it.enabled ? Sense::click : Sense::hover);
    ImGui::PopID();
    if (it.enabled && r.clicked) hit = i;
    if (it.tooltip) kit_hover_tooltip(r, *it.tooltip);
    else if (!m[i].label_shown || m[i].shown != *it.label) kit_hover_tooltip(r, *it.label);
    if (it.current) {
      Color sh = premul(0, 0, 0, pal.dark() ? 0x40 : 0x1E);
      p.shadow(seg.Min, seg.Max, 4, sh, {0, 1}, 2);
      p.fill_rect(seg.Min, seg.Max, 4, pal[Role::input]);
      p.stroke_rect_outside(seg.Min, seg.Max, 4, 1, pal[Role::separator]);
    }
    Color text = (it.current || (it.enabled && r.hovered)) ? pal[Role::text] : pal[Role::text_muted];
    Color sec = pal[Role::text_faint];
    if (!it.enabled) {
      text = kit_color_scale(pal[Role::text_muted], 0.45f);
      sec = kit_color_scale(pal[Role::text_faint], 0.45f);
    }
    float cy = seg.GetCenter().y;
    float cx = (it.glyph && !m[i].label_shown) ? seg.Min.x + 6 : seg.Min.x + (compact ? 8.0f : 10.0f);
    // Half of the extra width goes before the content, in whole points so that text and glyph stay
    // on pixels.
    cx += std::floor(m[i].extra / 2);
    if (it.glyph) {
      kit_paint_glyph(p, {cx + 7, cy}, *it.glyph, 14, text);
      cx += 20;
    }
    float L = m[i].label ? m[i].label->size.x : 0.0f;
    if (m[i].label) paint_galley(p, {cx, cy - m[i].label->size.y / 2}, *m[i].label, text);
    if (m[i].secondary) {
      // Next to a label the secondary text follows after 5. Next to a lone glyph, cx has already
      // moved on by 20, and stepping back 2 leaves 4 after the 14 wide glyph.
      float sx = m[i].label_shown ? cx + L + 5 : cx - 2;
      paint_galley(p, {sx, cy - m[i].secondary->size.y / 2}, *m[i].secondary, sec);
    }
    x += m[i].width + 2;
  }
  return hit;
}
}  // namespace detail

bool kit_select(std::string_view caption, std::span<const std::string> options, std::size_t& current, float width,
                const SelectLook& look) {
  Palette pal = kit_theme();
  std::string key(caption);
  key += "##select";
  ImGuiID id = ImGui::GetID(key.c_str());
  // Derived from the field's own ID, so each select has its own popup.
  ImGuiID popup = ImHashStr("vantry-ui-select-list", 0, id);
  ImGuiID focus_flag = kit_global_id("vantry-ui-select-focus-chosen");
  Response r = kit_allocate({width, look.height}, id, Sense::click);
  ImDrawList* list = ImGui::GetWindowDrawList();
  ImDrawListSplitter split;
  split.Split(list, 2);
  // The content goes on the upper channel first and the frame on the lower one later, once it is
  // known whether the list is open. Merging puts the frame beneath the content.
  split.SetCurrentChannel(list, 1);
  Painter p(list);
  float cy = r.rect.GetCenter().y;
  Galley cap = kit_layout_plain(caption, kit_font_medium(11), pal[Role::text_faint]);
  float cw = caption.empty() ? 0.0f : cap.size.x;
  if (!caption.empty()) paint_galley(p, {r.rect.Min.x + 10, cy - cap.size.y / 2}, cap);
  // An index past the options, as with an empty list, shows an empty field.
  std::string_view cur = current < options.size() ? std::string_view(options[current]) : std::string_view();
  Galley ct = kit_layout_text(cur, look.text_font, pal[Role::text], r.rect.GetWidth() - cw - look.text_reserve);
  paint_galley(p, {r.rect.Min.x + look.text_left + cw, cy - ct.size.y / 2}, ct);
  const Color chevron = look.chevron_fill_mix > 0
                            ? kit_color_mix(pal[Role::input], look.chevron_fill_mix, pal[Role::text_muted])
                            : pal[Role::text_muted];
  kit_paint_glyph(p, {r.rect.Max.x - look.chevron_inset, cy}, icon_glyph("chevron-down"), look.chevron_size, chevron);
  bool open = ImGui::IsPopupOpen(popup, ImGuiPopupFlags_None);
  const bool ringed = open || (r.focused && (!look.focus_ring_when_shown || kit_focus_visible().value_or(false)));
  split.SetCurrentChannel(list, 0);
  kit_paint_field_frame({}, r.rect, pal, ringed, false);
  split.Merge(list);
  kit_paint_field_outline(r.rect, pal, ringed, false);
  // A text field being typed in holds ImGui's active id, and with it every other item's hover;
  // the pointer over the field is a hand all the same while no button is held.
  const bool pointer_over = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                            ImGui::IsMouseHoveringRect(r.rect.Min, r.rect.Max) && !ImGui::IsAnyMouseDown();
  if (r.hovered || pointer_over) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // A click while the list is open must not open it again; the popup code below closes it instead.
  if (r.clicked && !open) {
    ImGui::OpenPopupEx(popup, ImGuiPopupFlags_None);
    // Read and removed by kit_select_option, which must build the same ID from the same string.
    kit_memory_set<bool>(focus_flag, true);
    open = true;
  }
  bool changed = false;
  if (!open) return false;
  // Over the field with the current option on it, moved inside the window where that would
  // leave it; a list taller than the window, or than the look's cap, scrolls. A capped list that
  // scrolls opens with its first row over the field and the current one scrolled into view.
  const float rows_height = 28.0f * static_cast<float>(options.size()) + 8;
  const bool capped = look.list_max_height && rows_height > *look.list_max_height;
  kit_place_next_popup_at(popup, {r.rect.Min.x - 1, select_list_top(cy, capped ? 0 : current)});
  // Rows 9 narrower than the field: the list's 4-pt margins and its outline.
  ImGui::SetNextWindowSize({width - 1, 0});
  if (look.list_max_height) ImGui::SetNextWindowSizeConstraints({width - 1, 0}, {width - 1, *look.list_max_height});
  if (detail::begin_list_popup(popup, pal)) {
    bool clicked_any = false;
    for (std::size_t i = 0; i < options.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      Response row = kit_select_option(options[i], i == current);
      if (row.clicked) {
        // Picking the option that is already current closes the list but does not count as a
        // change.
        clicked_any = true;
        if (i != current) {
          current = i;
          changed = true;
        }
      }
      ImGui::PopID();
    }
    const bool in_list = detail::list_popup_hovered();
    bool outside = ImGui::IsMouseClicked(0) && !in_list && !ImGui::IsMouseHoveringRect(r.rect.Min, r.rect.Max);
    // A click on the field is kept apart from one outside, but either closes the list, so the
    // field works as a toggle.
    bool on_field = ImGui::IsMouseClicked(0) && ImGui::IsMouseHoveringRect(r.rect.Min, r.rect.Max) && !in_list;
    if (clicked_any || outside || on_field || detail::list_popup_click_inside() || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
      ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }
  // Runs whether or not the popup began, whereas EndPopup belongs only to one that did. The early
  // return above skips both.
  detail::pop_list_popup_style();
  return changed;
}

Response kit_select_option(std::string_view text, bool is_current) {
  Response r = kit_menu_item(std::nullopt, text, std::nullopt, false, true, is_current ? MenuItemKind::selected : MenuItemKind::option);
  if (is_current) {
    // ImGui focuses a popup's first row when it appears; the current option is the one to start at.
    ImGui::SetItemDefaultFocus();
    ImGuiID flag = kit_global_id("vantry-ui-select-focus-chosen");
    // The flag is used up by the first current row drawn after opening. Setting focus and scroll
    // in every frame would undo the user's own keyboard movement and scrolling.
    if (kit_memory_get<bool>(flag).value_or(false)) {
      kit_memory_remove(flag);
      ImGui::SetFocusID(r.id, ImGui::GetCurrentWindow());
      // With the list's margin above and below, so the first row of a list that scrolls opens
      // where it would stand unscrolled.
      const float margin = ImGui::GetStyle().WindowPadding.y;
      ImGui::ScrollToRect(ImGui::GetCurrentWindow(),
                          ImRect(r.rect.Min.x, r.rect.Min.y - margin, r.rect.Max.x, r.rect.Max.y + margin));
    }
  }
  return r;
}

}  // namespace vantry
