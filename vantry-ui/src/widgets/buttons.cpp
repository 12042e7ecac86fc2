/*
 * Draws the kit's buttons, table-cell chips, a wrapping strip of status notes and key caps. A
 * labelled button is measured first: its label and shortcut are laid out, button_geometry turns
 * the widths into a size, and kit_button takes that space from ImGui and paints inside it.
 * Painting walks x from left to right with the same gaps and paddings the measuring used, so the
 * two must be changed together. Input is resolved before the visibility test, so an unseen button
 * still returns its response.
 */
#include "vantry/buttons.hpp"

#include <algorithm>
#include <cmath>

#include "vantry/popups.hpp"
#include "vantry/rows.hpp"
#include "vantry/severity.hpp"

namespace vantry {
namespace {

// Takes the text's left edge and the vertical middle of its line, and returns the top-left corner
// that paint_galley is given.
ImVec2 centred_text_pos(float x, float cy, const Galley& g) { return {x, cy - g.size.y / 2}; }

}  // namespace

// A missing width means the part is absent and takes neither room nor gap. With small false, a 14
// wide glyph and a 40 wide label give 2 * 10 + 14 + 40 + 6 = 80. The 12 added to a shortcut is the
// padding of its key cap, and kit_button draws the cap with the same 12.
ButtonGeometry button_geometry(bool small, std::optional<float> glyph_width, std::optional<float> label_width,
                               std::optional<float> shortcut_width) {
  ButtonGeometry g;
  g.inset = small ? 8 : 10;
  g.gap = small ? 4 : 6;
  g.height = small ? 24 : 28;
  int parts = (glyph_width ? 1 : 0) + (label_width ? 1 : 0) + (shortcut_width ? 1 : 0);
  // A glyph alone makes a square, 24 or 28 a side, whatever the glyph's width. The inset stays set
  // but plays no part in that width, and kit_button centres the glyph instead of using it.
  if (glyph_width && !label_width && !shortcut_width) {
    g.width = g.height;
    return g;
  }
  g.width = 2 * g.inset + glyph_width.value_or(0) + label_width.value_or(0) +
            (shortcut_width ? *shortcut_width + 12 : 0) + (parts > 1 ? g.gap * (parts - 1) : 0);
  return g;
}

static Color label_color(const KitButton& b, Palette pal) {
  switch (b.kind) {
    case ButtonKind::secondary: return pal[Role::text];
    case ButtonKind::quiet: return pal[Role::text_muted];
    default: return pal[Role::on_accent];
  }
}

ButtonMeasure kit_button_layout(const KitButton& b) {
  Palette pal = kit_theme();
  ButtonMeasure m;
  float size = b.small ? 12 : 13;
  FontId font = (b.kind == ButtonKind::primary || b.kind == ButtonKind::danger) ? kit_font_medium(size) : proportional(size);
  Color col = label_color(b, pal);
  // An icon-only button measures neither label nor shortcut, so it comes out square when it has a
  // glyph. Its label still serves as ID and tooltip in kit_button.
  if (!b.label.empty() && !b.icon_only) m.label = kit_layout_plain(b.label, font, col);
  if (b.shortcut && !b.icon_only) m.shortcut = kit_layout_plain(*b.shortcut, kit_font_medium(10.5f), col);
  auto g = button_geometry(b.small, b.glyph ? std::optional<float>(b.glyph_width) : std::nullopt,
                           m.label ? std::optional<float>(m.label->size.x) : std::nullopt,
                           m.shortcut ? std::optional<float>(m.shortcut->size.x) : std::nullopt);
  m.width = g.width;
  m.height = g.height;
  m.inset = g.inset;
  return m;
}

float kit_button_width(const KitButton& b) { return kit_button_layout(b).width; }

Response kit_button(const KitButton& b) {
  Palette pal = kit_theme();
  ButtonMeasure m = kit_button_layout(b);
  // The ID comes from the label, else the glyph, else a fixed string. Two buttons with the same
  // label in one ImGui ID scope would share an ID, so repeated ones need a PushID around them.
  ImGuiID id = ImGui::GetID(b.label.empty() ? (b.glyph ? b.glyph->c_str() : "##button") : b.label.c_str());
  Response r = kit_allocate({m.width, m.height}, id, b.enabled ? Sense::click : Sense::hover);
  // A disabled button keeps its hover sense for the tooltip, but must not report a click of any
  // button.
  if (!b.enabled) r.clicked = r.middle_clicked = r.secondary_clicked = false;
  if (b.icon_only) kit_hover_tooltip(r, b.label);
  if (!r.visible) return r;
  // Held counts as hovered, so the button keeps its hot look while it is pressed.
  bool hovered = b.enabled && (r.hovered || r.held);
  bool hot = hovered || b.selected;
  std::optional<Color> fill, outline;
  Color text = label_color(b, pal);
  switch (b.kind) {
    case ButtonKind::secondary:
      outline = pal[Role::border];
      if (hot) fill = pal[Role::hover];
      break;
    case ButtonKind::primary:
      fill = outline = hot ? pal[Role::accent_hover] : pal[Role::accent];
      break;
    case ButtonKind::quiet:
      if (hot) {
        fill = pal[Role::hover];
        text = pal[Role::text];
      }
      break;
    case ButtonKind::danger:
      fill = outline = hot ? kit_color_mix(pal[Role::danger], 0.9f, pal[Role::window]) : pal[Role::danger];
      break;
  }
  Painter p = Painter::window().with_opacity(b.enabled ? 1.0f : 0.45f);
  const ImRect& rc = r.rect;
  if (fill) p.fill_rect(rc.Min, rc.Max, 6, *fill);
  if (outline) p.stroke_rect_inside(rc.Min, rc.Max, 6, 1, *outline);
  float cy = (rc.Min.y + rc.Max.y) / 2;
  // The same condition as the square case in button_geometry, seen from the laid-out parts.
  bool square = b.glyph && !m.label && !m.shortcut;
  float x = square ? (rc.Min.x + rc.Max.x) / 2 - b.glyph_width / 2 : rc.Min.x + m.inset;
  // ButtonMeasure does not carry the gap, so it is repeated here. It has to equal the one in
  // button_geometry, or the content drifts from the measured width.
  float gap = b.small ? 4 : 6;
  if (b.glyph) {
    kit_paint_glyph(p, {x + b.glyph_width / 2, cy}, *b.glyph, b.glyph_width, text);
    x += b.glyph_width + gap;
  }
  if (m.label) {
    paint_galley(p, centred_text_pos(x, cy, *m.label), *m.label, text);
    x += m.label->size.x + gap;
  }
  if (m.shortcut) {
    // The top is rounded once and 18 added to it, so the cap stays exactly 18 high. In a button
    // from y 100 to 128, cy is 114 and the cap runs from 105 to 123.
    ImRect cap({x, round_point(cy - 9)}, {x + m.shortcut->size.x + 12, round_point(cy - 9) + 18});
    bool on_accent = b.kind == ButtonKind::primary || b.kind == ButtonKind::danger;
    if (on_accent)
      kit_paint_keycap(p, cap, *m.shortcut, Color{}, premul(0x59, 0x59, 0x59, 0x59), premul(0xD9, 0xD9, 0xD9, 0xD9));
    else
      kit_paint_keycap(p, cap, *m.shortcut, pal[Role::window], pal[Role::separator], pal[Role::text_muted]);
  }
  // The ring uses a fresh painter, so it does not take the opacity set on p.
  if (r.focused && b.enabled) kit_focus_ring(Painter::window(), rc, 6, pal[Role::accent]);
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r;
}

Response kit_icon_button(std::string_view glyph, float size, std::string_view name) {
  Palette pal = kit_theme();
  // The name is tooltip and ID in one. The suffix is part of the hash, which keeps the ID apart
  // from that of a kit_button labelled with the same name.
  std::string key(name);
  key += "##icon";
  Response r = kit_allocate({size, size}, ImGui::GetID(key.c_str()), Sense::click);
  if (r.visible) {
    Painter p = Painter::window();
    bool hot = r.hovered || r.held;
    if (hot) p.fill_rect(r.rect.Min, r.rect.Max, size <= 20 ? 4 : 6, pal[Role::hover]);
    float gs = size <= 20 ? 12 : (size <= 24 ? 14 : 16);
    kit_paint_glyph(p, r.rect.GetCenter(), glyph, gs, hot ? pal[Role::text] : pal[Role::text_muted]);
    if (r.focused) kit_focus_ring(p, r.rect, 6, pal[Role::accent]);
  }
  kit_hover_tooltip(r, name);
  return r;
}

Response kit_chip_button(const CellArea& cell, std::optional<std::string_view> glyph, std::string_view text,
                         bool outlined) {
  Palette pal = kit_theme();
  Galley g = kit_layout_plain(text, proportional(12), pal[Role::text]);
  float cy = (cell.rect.Min.y + cell.rect.Max.y) / 2;
  // 8 of padding on each side, plus 17 for a 12 wide glyph and the 5 after it. A 50 wide text with
  // a glyph asks for 83, but in a cell 60 wide it gets 56 and the clip rectangle below cuts the
  // rest.
  float w = std::min(g.size.x + 16 + (glyph ? 17.0f : 0.0f), cell.rect.GetWidth() - 4);
  ImRect rc({cell.rect.Min.x + 8, cy - 11}, {cell.rect.Min.x + 8 + w, cy + 11});
  // The ID depends on the row alone, so two chips sharing a row ID would also share their
  // interaction.
  ImGuiID id = ImHashStr("btn", 0, cell.row_id);
  Response r = kit_interact(id, rc, Sense::click);
  Painter p = Painter::window();
  ImGui::PushClipRect(rc.Min, rc.Max, true);
  if (r.hovered || r.held) p.fill_rect(rc.Min, rc.Max, 4, pal[Role::hover]);
  if (outlined) p.stroke_rect_inside(rc.Min, rc.Max, 4, 1, pal[Role::border]);
  if (glyph) kit_paint_glyph(p, {rc.Min.x + 14, cy}, *glyph, 12, pal[Role::text]);
  paint_galley(p, {rc.Min.x + (glyph ? 25.0f : 8.0f), cy - g.size.y / 2}, g);
  ImGui::PopClipRect();
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return r;
}

void kit_chip_strip(const std::vector<StatusNote>& notes) {
  if (notes.empty()) return;
  Palette pal = kit_theme();
  ImVec2 start = ImGui::GetCursorScreenPos();
  float avail = ImGui::GetContentRegionAvail().x;
  float inner_w = avail - 24;
  float x = start.x + 12, y = start.y + 7, row_h = 0;
  Painter p = Painter::window();
  for (const auto& n : notes) {
    const bool grave = n.severity && *n.severity != korv::Severity::info;
    Galley g = kit_layout_text(n.text, proportional(12), grave ? pal[Role::text] : pal[Role::text_muted], inner_w - 17);
    float w = g.size.x + 17, h = std::max(g.size.y, 16.0f);
    // The first note of a row never moves down, however wide it is, or it would leave an empty
    // row. With 300 of inner width, a 180 wide note puts the next at 196, and a 150 wide one would
    // end at 346, so it starts a new row.
    if (x > start.x + 12 && x + w > start.x + 12 + inner_w) {
      x = start.x + 12;
      y += row_h + 4;
      row_h = 0;
    }
    ImRect rc({x, y}, {x + w, y + h});
    float cy = y + h / 2;
    static constexpr IconText done = icon_glyph("check-circle-2");
    // A note without a severity stands for something completed and gets the check mark in the
    // success colour.
    const IconText glyph = n.severity ? severity_glyph(*n.severity) : done;
    const Role role = n.severity ? severity_role(*n.severity) : Role::success;
    kit_paint_glyph(p, {x + 6, cy}, glyph.view(), 12, pal[role]);
    paint_galley(p, {x + 17, cy - g.size.y / 2}, g);
    (void)rc;
    x += w + 16;
    row_h = std::max(row_h, h);
  }
  float bottom = y + row_h + 7;
  // The notes are painted at screen positions, and the height is known only after the last one has
  // been placed, so the space is claimed here. One row 16 high takes 7 + 16 + 7 = 30.
  ImGui::ItemSize(ImVec2(avail, bottom - start.y));
  p.hline(start.x, start.x + avail, bottom - 0.5f, pal[Role::separator]);
}

void kit_paint_keycap(const Painter& p, ImRect rc, const Galley& text, Color fill, Color stroke, Color text_color) {
  p.fill_rect(rc.Min, rc.Max, 4, fill);
  p.stroke_rect_inside(rc.Min, rc.Max, 4, 1, stroke);
  // A second line just above the bottom edge makes that side look thicker, like a key.
  p.hline(rc.Min.x + 2, rc.Max.x - 2, rc.Max.y - 1.5f, stroke);
  if (text.empty()) return;
  ImVec2 c = rc.GetCenter();
  Painter copy = p;
  paint_galley(copy, {c.x - text.size.x / 2, c.y - text.size.y / 2 - 0.5f}, text, text_color);
}

}  // namespace vantry
