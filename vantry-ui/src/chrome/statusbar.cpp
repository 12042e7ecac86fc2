/*
 * Lays out and paints a status bar in the space left in the current window and reports the
 * interaction with each placed item. Items are first filtered by window width, then measured, then
 * fitted together by status_fit, and finally placed from left to right, made interactive and
 * painted. The measured galleys are indexed like the input, whereas the fitted widths are indexed
 * like the filtered list. The result lines up with the input; spacers, hidden items and items past
 * the right edge stay empty.
 */
#include "vantry/statusbar.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "backend/modal.hpp"
#include "vantry/models.hpp"
#include "vantry/paint.hpp"
#include "vantry/record.hpp"
#include "vantry/popups.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"
#include "vantry/toast.hpp"

namespace vantry {
namespace {

FontId item_font(const StatusItem& it) { return it.monospace ? monospace(12) : proportional(11); }

ImVec2 vcentre(float x, float cy, const Galley& g) { return {x, cy - g.size.y / 2}; }

}  // namespace

std::vector<std::optional<Response>> kit_status_bar(std::span<const StatusItem> items) {
  Palette pal = kit_theme();
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  std::vector<std::optional<Response>> out(items.size());
  ImVec2 start = window->DC.CursorPos;
  ImVec2 avail = ImGui::GetContentRegionAvail();
  // The bar takes all the remaining content space, so the caller sets its height through the
  // window or region around it.
  ImRect bar(start, {start.x + std::max(avail.x, 0.0f), start.y + std::max(avail.y, 0.0f)});
  float L = bar.Min.x, R = bar.Max.x, T = bar.Min.y, B = bar.Max.y;
  ImGui::ItemSize(bar.GetSize());
  kit_toast_keep_clear(bar);
  ImGuiID bar_id = ImGui::GetID("##status-bar");

  // Ground.
  Painter p = Painter::window();
  p.fill_rect(bar.Min, bar.Max, 0, pal[Role::panel]);
  p.hline(L, R, T + 0.5f, pal[Role::deep]);
  // The clip starts one unit below the top so that items can't paint over the separator line.
  ImGui::PushClipRect({L, T + 1}, {R, B}, true);

  // Visibility.
  float W = detail::content_rect().GetWidth();
  std::vector<std::size_t> shown;
  // An item without a minimum width always qualifies. Original indices are kept so that results
  // and galleys can be found again.
  for (std::size_t i = 0; i < items.size(); ++i)
    if (!items[i].min_window_width || *items[i].min_window_width <= W) shown.push_back(i);

  // Natural widths.
  std::vector<Galley> texts(items.size()), details(items.size());
  std::vector<FitItem> fit;
  for (std::size_t i : shown) {
    const StatusItem& it = items[i];
    FitItem f;
    f.shrink = it.shrink;
    switch (it.kind) {
      case StatusKind::text:
      case StatusKind::action:
        texts[i] = kit_layout_plain(it.text, item_font(it), pal[Role::text_muted]);
        // 14 is the horizontal padding and 18 the room for a glyph, so a text 40 wide with a glyph
        // asks for 72. The painting step subtracts the same numbers when it shortens the text, so
        // both places must change together.
        f.natural = texts[i].size.x + 14 + (it.glyph ? 18.0f : 0.0f);
        break;
      case StatusKind::connection:
        texts[i] = kit_layout_plain(it.text, item_font(it), pal[Role::text_muted]);
        // The text starts 19 from the left, after the dot, and keeps 7 free on the right.
        f.natural = texts[i].size.x + 26;
        break;
      case StatusKind::workspace:
        texts[i] = kit_layout_plain(it.text, kit_font_medium(11), pal[Role::text]);
        if (it.detail) details[i] = kit_layout_plain(*it.detail, proportional(11), pal[Role::text_muted]);
        // 7 of padding on each side, 14 for the mark (a square of 8 and a gap of 6), and a gap of
        // 6 before the detail.
        f.natural = texts[i].size.x + 14 + (it.mark ? 14.0f : 0.0f) + (it.detail ? details[i].size.x + 6 : 0.0f);
        break;
      case StatusKind::spacer:
        f.spacer = true;
        break;
    }
    f.natural += it.extra_width;
    fit.push_back(f);
  }

  // Fitting.
  std::vector<float> widths = status_fit(fit, L, R);

  // 5-6. Placement and painting.
  float x = L + 8;
  // Centres rows 22 high in the area below the one-unit top line, hence the extra half. With T = 0
  // and B = 28, Y is 3.5 and the middle M is 14.5.
  float Y = (T + B) / 2 + 0.5f - 11, M = Y + 11;
  for (std::size_t k = 0; k < shown.size(); ++k) {
    if (x > R) break;
    std::size_t i = shown[k];
    const StatusItem& it = items[i];
    float w = widths[k];
    ImRect rc({x, Y}, {x + w, Y + 22});
    // Advances before the spacer check, because a spacer has to use up its width even though
    // nothing is painted for it.
    x += w + 2;
    if (it.kind == StatusKind::spacer) continue;
    if (it.fill) p.fill_rect(rc.Min, rc.Max, 4, *it.fill);
    // A key gives the item an ID that survives reordering. Without one the ID comes from the index
    // in the full list, so it doesn't change when a neighbour is hidden by the width filter.
    ImGuiID id = it.key ? ImHashStr(it.key->c_str(), it.key->size(), bar_id)
                        : ImHashStr("status", 0, ImHashData(&i, sizeof i, bar_id));
    // The title takes clicks too (its owner may open a menu from it) but shows no hover fill.
    bool clickable = it.kind == StatusKind::action || it.kind == StatusKind::connection;
    bool takes_clicks = clickable || it.kind == StatusKind::workspace;
    // Only the visible part takes the pointer, but the caller gets the full rectangle back in
    // r.rect.
    ImRect clipped = rc;
    clipped.ClipWithFull(window->ClipRect);
    Response r = kit_interact(id, clipped, takes_clicks ? Sense::click : Sense::hover);
    kit_record_role("status");
    r.rect = rc;
    Color tc = it.text_color.value_or(pal[Role::text_muted]);
    // The item stays highlighted while its popup is open, even after the pointer has moved away.
    if (clickable && (r.hovered || kit_popup_open_for(r))) {
      p.fill_rect(rc.Min, rc.Max, 4, pal[Role::hover]);
      tc = pal[Role::text];
    }
    switch (it.kind) {
      case StatusKind::text:
      case StatusKind::action: {
        Galley g = texts[i];
        // Lays the text out again only if fitting made the item narrower; the 0.01 absorbs float
        // rounding. An item with a glyph cut from 72 to 60 leaves 60 - 14 - 18 = 28 for its text.
        if (w < fit[k].natural - 0.01f)
          g = kit_layout_text(it.text, item_font(it), tc, w - 14 - (it.glyph ? 18.0f : 0.0f) - it.extra_width);
        std::optional<GlyphColor> gc;
        if (it.glyph) gc = GlyphColor{*it.glyph, it.glyph_color.value_or(tc)};
        kit_status_item_paint(p, rc, gc, g, tc);
        break;
      }
      case StatusKind::connection: {
        ImVec2 c{rc.Min.x + 10, M};
        if (it.pulse) p.circle(c, 5.5f, kit_color_scale(pal[Role::success], 0.35f));
        p.circle(c, 3, it.online ? pal[Role::success] : kit_color_scale(pal[Role::text_faint], 0.6f));
        paint_galley(p, {rc.Min.x + 19, M - texts[i].size.y / 2}, texts[i], tc);
        break;
      }
      case StatusKind::workspace: {
        ImGui::PushClipRect(rc.Min, rc.Max, true);
        Painter wp(window->DrawList);
        float name_x = rc.Min.x + 7;
        if (it.mark) {
          wp.fill_rect({rc.Min.x + 7, M - 4}, {rc.Min.x + 15, M + 4}, 2, *it.mark);
          name_x = rc.Min.x + 21;
        }
        float mark_part = it.mark ? 14.0f : 0.0f;
        // Here the name gets the room first and the detail takes what is left, or is dropped at 24
        // or less. With w = 120, no mark and a name 80 wide, the detail would start at 93 and have
        // 20 left, so it isn't drawn.
        if (it.name_first) {
          float room = std::max(w - 14 - mark_part, 0.0f);
          Galley name = texts[i].size.x > room ? kit_layout_text(it.text, kit_font_medium(11), pal[Role::text], room)
                                               : texts[i];
          paint_galley(wp, vcentre(name_x, M, name), name);
          float dx = name_x + name.size.x + 6;
          float droom = rc.Min.x + w - 7 - dx;
          if (it.detail && droom > 24) {
            Galley d = details[i].size.x > droom
                           ? kit_layout_text(*it.detail, proportional(11), pal[Role::text_muted], droom)
                           : details[i];
            paint_galley(wp, vcentre(dx, M, d), d);
          }
        } else {
          // In the other order the detail keeps its full width and the name is shortened to make
          // room.
          float room = std::max(w - 14 - (it.detail ? details[i].size.x + 6 : 0.0f) - mark_part, 0.0f);
          Galley name = texts[i].size.x > room ? kit_layout_text(it.text, kit_font_medium(11), pal[Role::text], room)
                                               : texts[i];
          paint_galley(wp, vcentre(name_x, M, name), name);
          if (it.detail)
            paint_galley(wp, vcentre(name_x + std::min(name.size.x, room) + 6, M, details[i]), details[i]);
        }
        ImGui::PopClipRect();
        break;
      }
      case StatusKind::spacer: break;
    }
    out[i] = r;
  }
  ImGui::PopClipRect();
  return out;
}

}  // namespace vantry
