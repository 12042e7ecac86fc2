/*
 * Draws one row of a tree and reports the interaction with the row, its "more" button and its
 * link. Space is used up from both ends: content_x moves right past the indent, icon and pill,
 * while right moves left past the button, link and trail. The label is laid out last, in whatever
 * remains between the two. A row scrolled out of view still takes its space and handles its
 * interaction but returns before painting.
 */
#include "vantry/tree_view.hpp"

#include <algorithm>

#include "vantry/record.hpp"
#include "vantry/rows.hpp"
#include "vantry/text.hpp"

namespace vantry {

namespace {
// In UTF-8, bytes of the form 10xxxxxx continue a character, so cutting in front of one would
// split it. Both ends of the string count as boundaries.
bool char_boundary(std::string_view s, std::size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}
// 16 per level, so depth 3 gives 48. The cap keeps huge depths from producing coordinates too
// large for a float to place precisely.
float depth_points(std::uint64_t depth) { return static_cast<float>(std::min<std::uint64_t>(depth, 100000)) * 16; }
ImVec2 vcentre(float x, float cy, const Galley& g) { return {x, cy - g.size.y / 2}; }
}  // namespace

// Returns the byte range of the first match, for highlighting. The filter must already be in lower
// case, since only the label is lowered. Just A to Z are folded, which keeps the byte count
// unchanged, so offsets found in the copy are valid in the label: "MainTest" with "test" gives 4
// and 8. A match that would split a character is rejected.
std::optional<std::pair<std::size_t, std::size_t>> tree_filter_match(std::string_view label, std::string_view filter) {
  if (filter.empty()) return std::nullopt;
  std::string lower(label);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::size_t at = lower.find(filter);
  if (at == std::string::npos) return std::nullopt;
  std::size_t end = at + filter.size();
  if (!char_boundary(label, at) || !char_boundary(label, end)) return std::nullopt;
  return std::pair{at, end};
}

float tree_indent_x(std::uint64_t depth) { return 6 + depth_points(depth); }
// Where a row's content starts, relative to its left edge. For a status dot at depth 2 that is 6 +
// 32 + 22 + 16 + 6 = 82. tree_show repeats this sum for its own content_x, so the two must stay in
// step.
float tree_content_x(std::uint64_t depth, TreeIcon icon_kind) {
  return tree_indent_x(depth) + 22 + (icon_kind == TreeIcon::status_dot ? 16.0f : 14.0f) + 6;
}

void tree_status_dot(const Painter& p, float cx, float cy, Color c) {
  p.circle({cx, cy}, 5, kit_color_scale(c, 0.25f));
  p.circle({cx, cy}, 3, c);
}

TreeRowResponse tree_show(ImGuiID id, const TreeRow& t) {
  TreeRowResponse out;
  Palette pal = kit_theme();
  float avail = std::max(ImGui::GetContentRegionAvail().x, 0.0f);
  ImVec2 at = ImGui::GetCursorScreenPos();
  const ImRect rr(at, {at.x + avail, at.y + kTreeRowHeight});
  bool visible = ImGui::IsRectVisible(rr.Min, rr.Max);
  float cy = (rr.Min.y + rr.Max.y) / 2;
  float right = rr.Max.x - 8;
  // The "more" button and the link are submitted before the row, so that they, not the
  // row, take the pointer and the click over their rectangles.
  ImRect more_rect;
  if (t.more) {
    // A square of 20, set 8 in from the row's edge. What follows has to end 6 to its left.
    more_rect = ImRect({rr.Max.x - 28, cy - 10}, {rr.Max.x - 8, cy + 10});
    out.more = kit_interact(ImHashStr("more", 0, id), more_rect, Sense::click);
    right = more_rect.Min.x - 6;
  }
  std::optional<Galley> link_text;
  ImRect link_rect;
  // The link's rectangle depends on its measured text, so a row out of view skips that work and
  // leaves out.link empty.
  if (t.link && visible) {
    link_text = kit_layout_plain(*t.link, kit_font_medium(11), kit_theme()[Role::link]);
    link_rect = ImRect({right - (link_text->size.x + 12), cy - 9}, {right, cy + 9});
    out.link = kit_interact(ImHashStr("link", 0, id), link_rect, Sense::click);
  }
  out.row = kit_allocate({avail, kTreeRowHeight}, id, Sense::click);
  // The pointer on either of them is still on the row.
  if ((out.more && out.more->hovered) || (out.link && out.link->hovered)) out.row.hovered = true;
  // Everything above has to run for hidden rows too, so that scrolling height and input stay
  // consistent.
  if (!visible) return out;
  Painter p = Painter::window();
  kit_record_widget(id);
  kit_record_role("tree-row");
  if (t.selected) p.fill_rect(rr.Min, rr.Max, 0, pal[Role::selection]);
  else if (out.row.hovered) p.fill_rect(rr.Min, rr.Max, 0, pal[Role::row_hover]);
  float indent_x = rr.Min.x + tree_indent_x(t.depth);
  // One vertical line per ancestor level, at 13.5, 29.5 and so on from the row's left edge. The
  // cap of 1000 bounds the work for very deep rows.
  if (t.guides && t.depth > 0)
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(t.depth, 1000); ++i)
      p.vline(rr.Min.x + 6 + 16 * static_cast<float>(i) + 7.5f, rr.Min.y, rr.Max.y, pal[Role::separator]);
  if (t.expander == Expander::collapsed) kit_paint_glyph(p, {indent_x + 8, cy}, icon_glyph("chevron-right").c_str(), 12, pal[Role::text_faint]);
  else if (t.expander == Expander::expanded) kit_paint_glyph(p, {indent_x + 8, cy}, icon_glyph("chevron-down").c_str(), 12, pal[Role::text_faint]);
  float w = t.icon_kind == TreeIcon::status_dot ? 16.0f : 14.0f;
  ImRect box({indent_x + 22, cy - 7}, {indent_x + 22 + w, cy + 7});
  ImVec2 bc = box.GetCenter();
  if (t.icon_kind == TreeIcon::glyph) {
    kit_paint_glyph(p, bc, t.icon, 14, pal[Role::text_muted]);
  } else if (t.icon_kind == TreeIcon::badge) {
    kit_badge(p, ImRect({bc.x - 7, bc.y - 7}, {bc.x + 7, bc.y + 7}), t.icon_colour, t.icon, 1);
  } else if (t.icon_kind == TreeIcon::status_dot) {
    // Mixing with the window colour, not scaling down the alpha, gives a tint that hides the
    // selection or hover fill behind it.
    p.circle(bc, 5, kit_color_mix(t.icon_colour, 0.3f, pal[Role::window]));
    Color ring = t.icon_colour;
    // Drawn straight through ImGui, so the colour needs straight alpha. A radius of 4.25 with a
    // thickness of 1.5 covers 3.5 to 5, which ends exactly at the disc's edge.
    if (ring.a != 0) p.list()->AddCircle(bc, 4.25f, to_straight(ring), 0, 1.5f);
  }
  float content_x = indent_x + 22 + w + 6;
  // The button's glyph shows only while the pointer is on the row or the button, though its
  // rectangle takes clicks at other times as well.
  if (t.more && out.more && (out.more->hovered || out.row.hovered)) {
    if (out.more->hovered) p.fill_rect(more_rect.Min, more_rect.Max, 4, pal[Role::hover]);
    kit_paint_glyph(p, more_rect.GetCenter(), icon_glyph("ellipsis").c_str(), 12,
                    out.more->hovered ? pal[Role::text] : pal[Role::text_muted]);
  }
  // link_text is set only together with out.link, so the dereferences below are valid.
  if (link_text) {
    const Galley& g = *link_text;
    const ImRect& lr = link_rect;
    p.fill_rect(lr.Min, lr.Max, 3, out.link->hovered ? premul(0x0A, 0x15, 0x2B, 0x2E) : premul(0x05, 0x0C, 0x18, 0x1A));
    if (out.link->hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    paint_galley(p, {lr.Min.x + 6, cy - g.size.y / 2}, g);
    right = lr.Min.x - 6;
  }
  if (t.pill) {
    Galley g = kit_layout_plain(*t.pill, kit_font_mono_medium(10.5f), t.selected ? pal[Role::text] : pal[Role::text_muted]);
    // The minimum of 20 keeps short counts from making a sliver. A text 9 wide gets a pill of 20
    // and sits 5.5 from its left side.
    float pw = std::max(g.size.x + 8, 20.0f);
    p.fill_rect({content_x, cy - 8}, {content_x + pw, cy + 8}, 3, kit_color_scale(pal[Role::text], t.selected ? 0.12f : 0.07f));
    paint_galley(p, {content_x + (pw - g.size.x) / 2, cy - g.size.y / 2}, g);
    content_x += pw + 6;
  }
  FontId font = t.mono ? monospace(12.5f) : (t.medium ? kit_font_medium(13) : proportional(13));
  TextJob job;
  auto match = tree_filter_match(t.label, t.filter);
  if (match) {
    job.add(t.label.substr(0, match->first), font, pal[Role::text]);
    job.add(t.label.substr(match->first, match->second - match->first), kit_font(13), pal[Role::link]);
    job.add(t.label.substr(match->second), font, pal[Role::text]);
  } else {
    job.add(t.label, font, pal[Role::text]);
  }
  if (t.secondary) {
    job.add(*t.secondary, kit_font_mono_medium(10), t.selected ? pal[Role::text_muted] : pal[Role::text_faint], 6);
    // Applies to the section just added, so it has to follow the add directly.
    job.sections.back().letter_spacing = 0.2f;
  }
  // The leftmost x the trail may reach when the label keeps its room.
  const float trail_floor = t.label_first ? content_x + kit_layout(job).size.x + 4 + 6 : -1e9f;
  // Goes from last to first because placement starts at the right edge; on screen the items then
  // read in their given order.
  for (std::size_t k = t.trail.size(); k-- > 0;) {
    const TreeTrailItem& it = t.trail[k];
    float used = 0;
    switch (it.kind) {
      case TrailKind::faint_text:
      case TrailKind::mono_text: {
        const FontId chip_font = it.kind == TrailKind::faint_text ? proportional(11) : monospace(12);
        Galley g = kit_layout_plain(it.text, chip_font, pal[Role::text_faint]);
        // Only the plain text kinds are shortened at the floor. The other kinds are drawn at their
        // full width.
        if (right - g.size.x < trail_floor) {
          TextJob cut;
          cut.add(it.text, chip_font, pal[Role::text_faint]);
          g = kit_layout(kit_one_line(std::move(cut), right - trail_floor));
        }
        paint_galley(p, vcentre(right - g.size.x, cy, g), g);
        used = g.size.x;
        break;
      }
      case TrailKind::danger_glyph_label:
      case TrailKind::warning_glyph_label: {
        Color c = pal[it.kind == TrailKind::danger_glyph_label ? Role::danger : Role::warning];
        // For these two kinds text holds the glyph and text2 the label, which is placed to the
        // glyph's left.
        kit_paint_glyph(p, {right - 10, cy}, it.text, 12, c);
        Galley g = kit_layout_plain(it.text2, kit_font_medium(11), c);
        paint_galley(p, vcentre(right - 16 - g.size.x, cy, g), g);
        used = g.size.x + 16;
        break;
      }
      case TrailKind::warning_text: {
        Galley g = kit_layout_plain(it.text, kit_font_medium(11), pal[Role::warning]);
        paint_galley(p, vcentre(right - g.size.x, cy, g), g);
        used = g.size.x;
        break;
      }
      case TrailKind::glyph:
        kit_paint_glyph(p, {right - 6, cy}, it.text, 12, it.colour);
        used = 12;
        break;
      case TrailKind::status_dot:
        tree_status_dot(p, right - 4, cy, it.colour);
        used = 8;
        break;
      case TrailKind::swatch_text: {
        // The square sits at the text's left.
        Galley g = kit_layout_plain(it.text, proportional(11), pal[Role::text_faint]);
        paint_galley(p, vcentre(right - g.size.x, cy, g), g);
        p.fill_rect({right - g.size.x - 12, cy - 4}, {right - g.size.x - 4, cy + 4}, 2, it.colour);
        used = g.size.x + 12;
        break;
      }
    }
    // used is the width this item took; 6 separates it from the next one to the left.
    right -= used + 6;
  }
  // The label and its secondary text share one line and are cut together to the space the trail
  // left.
  Galley g = kit_layout(kit_one_line(std::move(job), right - content_x - 4));
  paint_galley(p, {content_x, cy - g.size.y / 2}, g);
  return out;
}

TreeRowResponse tree_chip_row(ImGuiID id, std::string_view glyph, std::string_view label, std::string_view chip,
                              Color chip_colour) {
  TreeTrailItem item;
  item.kind = TrailKind::swatch_text;
  item.colour = chip_colour;
  item.text = chip;
  TreeRow row;
  row.icon = glyph;
  row.label = label;
  // The span points at the local item, which is fine because tree_show is done with it before this
  // function returns.
  row.trail = std::span<const TreeTrailItem>(&item, 1);
  return tree_show(id, row);
}

}  // namespace vantry
