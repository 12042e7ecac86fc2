/*
 * Draws a welcome page: a header, a list of start entries, a list of connect entries and a row of
 * tips, and returns which entry was clicked. kit_welcome_layout decides the sizes and whether the
 * lists stand side by side or stacked. kit_welcome_actions then walks down the page, each block's
 * position derived from the one above, and hands each entry to kit_welcome_row. Nothing is kept
 * between frames here.
 */
#include "vantry/welcome.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "vantry/buttons.hpp"
#include "vantry/repaint.hpp"
#include "vantry/rows.hpp"

namespace vantry {

void kit_welcome_heading(Color colour, float x, float y, std::string_view text) {
  Galley g = kit_layout_plain(text, kit_font(12), colour);
  // The centre line is rounded before half the text height is taken off, which keeps headings
  // steady at fractional positions.
  paint_galley(Painter::window(), {x, round_point(y + 8.7f) - g.size.y / 2}, g);
}

// Returns true only for a click on an enabled entry. A disabled one still senses hovering but is
// drawn at 45% opacity, without a highlight or hand cursor.
bool kit_welcome_row(Palette pal, ImRect rc, const WelcomeEntry& e) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGuiID id = ImHashStr(e.label.c_str(), e.label.size(), window->GetID("##welcome-row"));
  float top = rc.Min.y;
  // Adding the top coordinate keeps two entries with the same label in one list apart. It also
  // means that a row's ID changes when the row moves vertically.
  id = ImHashData(&top, sizeof top, id);
  Response r = kit_interact(id, rc, e.enabled ? Sense::click : Sense::hover);
  Painter p = Painter::window().with_opacity(e.enabled ? 1.0f : 0.45f);
  float L = rc.Min.x, R = rc.Max.x, c = rc.GetCenter().y;
  if (r.hovered && e.enabled) {
    // The highlight reaches 10 past the row on both sides, but the clickable area remains rc.
    p.fill_rect({L - 10, rc.Min.y}, {R + 10, rc.Max.y}, 6, pal[Role::row_hover]);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  float label_x;
  if (const auto* b = std::get_if<WelcomeBadge>(&e.mark)) {
    kit_badge(p, ImRect({L, c - 7}, {L + 14, c + 7}), b->colour, b->text, 1);
    label_x = L + 24;
  } else {
    // std::get throws if the mark holds another alternative, so a new kind of mark needs its own
    // branch before this one.
    kit_paint_glyph(p, {L + 8, c}, std::get<WelcomeGlyph>(e.mark).glyph, 16, pal[Role::link]);
    label_x = L + 26;
  }
  Galley label = kit_layout_plain(e.label, proportional(13), pal[Role::text]);
  paint_galley(p, {label_x, c - label.size.y / 2}, label);
  float label_end = label_x + label.size.x;
  if (const auto* d = std::get_if<WelcomeDetail>(&e.trailing)) {
    Color col = d->colour.value_or(pal[Role::text_faint]);
    TextJob job;
    job.add(d->text, proportional(11), col);
    if (d->mono) job.add(*d->mono, monospace(12.5f), col);
    // The detail gets at most 55% of the row and stays 16 clear of the label, but never has less
    // than 40. In a row 300 wide whose label ends at 200, that is min(165, 84) = 84.
    job.wrap_width = std::max(std::min(0.55f * rc.GetWidth(), R - label_end - 16), 40.0f);
    job.max_rows = 1;
    job.break_anywhere = true;
    Galley g = kit_layout(std::move(job));
    paint_galley(p, {R - g.size.x, c - g.size.y / 2}, g);
  } else if (const auto* s = std::get_if<WelcomeShortcut>(&e.trailing)) {
    Galley g = kit_layout_plain(s->text, kit_font_medium(10.5f), pal[Role::text_muted]);
    float w = g.size.x + 12;
    kit_paint_keycap(p, ImRect({R - w, c - 9}, {R, c + 9}), g, pal[Role::window], pal[Role::separator],
                     pal[Role::text_muted]);
  } else if (std::holds_alternative<WelcomeSpinner>(e.trailing)) {
    kit_paint_glyph_turned(p, {R - 7, c}, icon_glyph("loader-2"), 14, pal[Role::text_faint], kit_turn_angle(ImGui::GetTime()));
    // The angle depends on the time, so the spinner only turns if frames keep coming. It asks for
    // the next one at once.
    kit_request_repaint_after(0);
  }
  return e.enabled && r.clicked;
}

WelcomeResult kit_welcome_actions(ImRect rc, float window_width, const WelcomePage& page, const WelcomeTips& tips) {
  Palette pal = kit_theme();
  WelcomeResult result;
  WelcomeLayout l = kit_welcome_layout(rc.GetWidth(), window_width, page.start.size(), page.connect.size(), tips.height);
  float x0 = rc.GetCenter().x - l.content_width / 2;
  // Centres the block vertically but starts it at least 40 below the top. With a height of 600 and
  // content of 700 the centred start would be -50, so 40 is used and the rest runs off the bottom.
  float C = std::max(rc.GetCenter().y - l.total_height / 2, rc.Min.y + 40);
  Painter p = Painter::window();
  // Header.
  ImRect logo({x0, round_point(C + 3.625f)}, {x0 + 40, round_point(C + 3.625f) + 40});
  if (page.logo) page.logo(p, logo);
  Galley title = kit_layout_plain(page.title, kit_font(22), pal[Role::text]);
  paint_galley(p, {x0 + 54, round_point(C + 13.2f) - title.size.y / 2}, title);
  Galley sub = kit_layout_plain(page.subtitle, proportional(13), pal[Role::text_muted]);
  paint_galley(p, {x0 + 54, round_point(C + 37.825f) - sub.size.y / 2}, sub);
  // Start column.
  float hy = C + 47.25f + l.gap;
  kit_welcome_heading(pal[Role::text_muted], x0, hy, "Start");
  float rows_top = hy + 25.4f;
  // The ID scope separates this list from the connect list, where the same label may sit at the
  // same height.
  ImGui::PushID("start");
  for (std::size_t i = 0; i < page.start.size(); ++i) {
    float top = rows_top + 34.0f * static_cast<float>(i);
    if (kit_welcome_row(pal, ImRect({x0, top}, {x0 + l.column_width, top + 34}), page.start[i])) result.start = i;
  }
  ImGui::PopID();
  // Connect column.
  float cx = l.two_columns ? x0 + l.column_width + l.gap : x0;
  // When stacked, the second list starts below the first: heading offset, 34 per start entry, then
  // the gap. Three entries put it at hy + 127.4 + gap.
  float cy = l.two_columns ? hy : hy + 25.4f + 34.0f * static_cast<float>(page.start.size()) + l.gap;
  kit_welcome_heading(pal[Role::text_muted], cx, cy, "Connect");
  float crows = cy + 25.4f;
  ImGui::PushID("connect");
  for (std::size_t i = 0; i < page.connect.size(); ++i) {
    float top = crows + 34.0f * static_cast<float>(i);
    if (kit_welcome_row(pal, ImRect({cx, top}, {cx + l.column_width, top + 34}), page.connect[i])) result.connect = i;
  }
  ImGui::PopID();
  if (page.connect.empty()) {
    TextJob job;
    job.add(page.empty_connect, proportional(12), pal[Role::text_faint]);
    job.wrap_width = std::max(l.column_width, 0.0f);
    auto g = kit_layout_in_line_height(std::move(job), 17.4f);
    paint_galley(p, {cx, crows + 8 + g.top_offset}, g.galley);
  }
  // Rule and tips.
  float rule = rows_top + l.lists_height + l.gap;
  p.hline(x0, x0 + l.content_width, rule, pal[Role::band]);
  float ty = rule + 17;
  // At most three tips are drawn, each with the glyph at the same index. A tip's offset is
  // horizontal with two columns and vertical when stacked, so tips must have been measured for the
  // arrangement in use.
  for (std::size_t i = 0; i < std::min<std::size_t>(tips.tips.size(), 3); ++i) {
    const WelcomeTip& t = tips.tips[i];
    float x = l.two_columns ? x0 + t.offset : x0;
    float y = l.two_columns ? ty : ty + t.offset;
    kit_paint_glyph(p, {x + 6, y + t.text.size.y / 2}, page.tip_glyphs[i], 12, pal[Role::text_muted]);
    paint_galley(p, {x + 18, y}, t.text, pal[Role::text_muted]);
  }
  return result;
}

}  // namespace vantry
