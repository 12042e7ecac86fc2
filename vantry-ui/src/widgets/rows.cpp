/*
 * Builds the rows, headings, tags and notices of menus, dialogs and panels, each redrawn from its
 * arguments in every frame. Most functions lay out their text first, reserve a rect through
 * kit_allocate under an id made from their text or a fixed name, then paint at offsets from that
 * rect. Menu items and choice rows share kit_row_highlight, which settles whether the pointer or
 * the keyboard marks a row. A few functions only paint into a rect given by the caller.
 * kit_panel_frame_begin and kit_panel_frame_end must be called as a pair.
 */
#include "vantry/rows.hpp"

#include <algorithm>
#include <cmath>

#include <imgui_internal.h>

#include "vantry/banner_layout.hpp"
#include "vantry/events.hpp"
#include "vantry/memory.hpp"
#include "vantry/record.hpp"
#include "vantry/severity.hpp"

namespace vantry {
namespace {

// Zero once the cursor has passed the window's edge, where ImGui reports a negative width.
float avail_width() { return std::max(ImGui::GetContentRegionAvail().x, 0.0f); }
ImVec2 vcentre(float x, float cy, const Galley& g) { return {x, cy - g.size.y / 2}; }

}  // namespace

// The numbers mirror the offsets in kit_menu_item: the label starts at 30 in a command and at 8
// otherwise, and 32 on the right leaves room for the check mark. A command with a label of 100 and
// a hint of 40 needs 100 + 30 + 56 + 8 = 194 and is raised to 210; an option with the same label
// and no hint needs 140.
float menu_item_width(float label_width, std::optional<float> hint_width, MenuItemKind kind, float available) {
  bool command = kind == MenuItemKind::command;
  float w = label_width + (command ? 30 : 8) + (hint_width ? *hint_width + 16 : 0) + (command ? 8 : 32);
  w = std::max(w, command ? 210.0f : 118.0f);
  // Stretched to the room at hand, so that the highlight and the pointer's target reach across the
  // menu.
  return std::max(w, available);
}

// Tells whether to paint the row as chosen. It isn't a pure test: a pointer that moves over the
// row also gives it the keyboard focus.
bool kit_row_highlight(const Response& r) {
  ImGuiContext& g = *GImGui;
  if (r.hovered) {
    ImVec2 d = ImGui::GetIO().MouseDelta;
    // Only a moving pointer takes the focus. One at rest leaves it where the keys have put it.
    if ((d.x != 0 || d.y != 0) && !r.focused) ImGui::SetFocusID(r.id, g.CurrentWindow);
    return true;
  }
  // From here on the row has the focus but not the pointer. It is highlighted only while the
  // pointer is outside the visible part of the window, so that it doesn't compete with a hovered
  // row.
  if (!r.focused) return false;
  ImRect visible = g.CurrentWindow->InnerClipRect;
  bool pointer_in = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
                    visible.Contains(ImGui::GetIO().MousePos);
  return !pointer_in;
}

// Paints one row of a menu and returns its response, with clicked also set by Enter on the
// highlighted row. A row that isn't interactive senses only hover, is painted at half opacity and
// is neither highlighted nor chosen by Enter.
Response kit_menu_item(std::optional<std::string_view> glyph, std::string_view label,
                       std::optional<std::string_view> hint, bool danger, bool interactive, MenuItemKind kind) {
  Palette pal = kit_theme();
  bool command = kind == MenuItemKind::command;
  // A kind beyond the three is an option, checked when its value is odd.
  bool checked = !command && (static_cast<std::uint8_t>(kind) & 1u) != 0;
  Galley lg = kit_layout_plain(label, proportional(13), pal[Role::text]);
  std::optional<Galley> hg;
  if (hint) hg = kit_layout_plain(*hint, proportional(11), pal[Role::text_faint]);
  float w = menu_item_width(lg.size.x, hg ? std::optional<float>(hg->size.x) : std::nullopt, kind, avail_width());
  // The id comes from the label, so two items with the same label under one ImGui id scope would
  // share an id. The suffix keeps it apart from other kinds of row with the same text.
  std::string key(label);
  key += "##menu";
  Response r = kit_allocate({w, 28}, ImGui::GetID(key.c_str()), interactive ? Sense::click : Sense::hover);
  kit_record_role("menu-item");
  // The space is already reserved, so a row out of view still counts towards the menu's size; only
  // the key handling and painting are left out.
  if (!r.visible) return r;
  bool hl = interactive && kit_row_highlight(r);
  // Enter chooses the highlighted row, as Space (ImGui's activation) does the focused one.
  if (hl && !r.clicked &&
      (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false)))
    r.clicked = true;
  Color lc = danger ? pal[Role::danger] : pal[Role::text];
  Color gc = danger ? pal[Role::danger] : pal[Role::text_muted];
  Color hc = pal[Role::text_faint], cc = pal[Role::text_muted];
  Painter p = Painter::window().with_opacity(interactive ? 1.0f : 0.5f);
  if (hl) {
    // One colour for everything on the filled row, as the muted and danger colours are meant for
    // the plain background. A danger row shows its danger in the fill instead.
    lc = gc = hc = cc = pal[Role::on_accent];
    p.fill_rect(r.rect.Min, r.rect.Max, 5, danger ? pal[Role::danger] : pal[Role::accent]);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  float cy = (r.rect.Min.y + r.rect.Max.y) / 2;
  if (glyph) kit_paint_glyph(p, {r.rect.Min.x + 15, cy}, *glyph, 14, gc);
  paint_galley(p, vcentre(r.rect.Min.x + (command ? 30.0f : 8.0f), cy, lg), lg, lc);
  if (hg) paint_galley(p, vcentre(r.rect.Max.x - 8 - hg->size.x, cy, *hg), *hg, hc);
  if (checked) kit_paint_glyph(p, {r.rect.Max.x - 15, cy}, icon_glyph("check"), 16, cc);
  return r;
}

void kit_menu_heading(std::string_view text) {
  Palette pal = kit_theme();
  // 210 is also the least width of a command in menu_item_width.
  float w = std::max(avail_width(), 210.0f);
  std::string key(text);
  key += "##heading";
  Response r = kit_allocate({w, 25.95f}, ImGui::GetID(key.c_str()), Sense::hover);
  Galley g = kit_layout_text(text, proportional(11), pal[Role::text_faint], w - 16);
  // 13.975 is half of 25.95 plus 1, so the text is centred one point below the middle before
  // rounding.
  paint_galley(Painter::window(), {r.rect.Min.x + 8, round_point(r.rect.Min.y + 13.975f - g.size.y / 2)}, g);
}

void kit_separator() {
  Palette pal = kit_theme();
  float w = avail_width();
  Response r = kit_allocate({w, 9}, ImGui::GetID("##separator"), Sense::hover);
  // The line runs 4 points past the reserved rect on both sides.
  Painter::window().hline(r.rect.Min.x - 4, r.rect.Max.x + 4, (r.rect.Min.y + r.rect.Max.y) / 2, pal[Role::separator]);
}

// A bar with a title and an optional note after it. With plain, the gap above and the line along
// the top are left out.
Response kit_section_bar(std::string_view title, std::optional<std::string_view> note, bool plain) {
  Palette pal = kit_theme();
  // ImGui adds the item spacing after the dummy, so that is taken off to make the whole gap 6.
  // With a spacing of 4 the dummy is 2 high.
  if (!plain) ImGui::Dummy({0, 6 - ImGui::GetStyle().ItemSpacing.y});
  float w = avail_width();
  std::string key(title);
  key += "##section";
  Response r = kit_allocate({w, 30}, ImGui::GetID(key.c_str()), Sense::hover);
  Painter p = Painter::window();
  if (!plain) p.hline(r.rect.Min.x, r.rect.Max.x, r.rect.Min.y + 0.5f, pal[Role::band]);
  float cy = (r.rect.Min.y + r.rect.Max.y) / 2;
  Galley t = kit_layout_text(title, kit_font(11), pal[Role::text_muted], w - 24);
  paint_galley(p, vcentre(r.rect.Min.x + 12, cy, t), t);
  if (note) {
    Galley n = kit_layout_plain(*note, proportional(11), pal[Role::text_faint]);
    paint_galley(p, vcentre(r.rect.Min.x + 12 + t.size.x + 6, cy, n), n);
  }
  return r;
}

Response kit_param_row(int depth, std::string_view name, std::string_view value, Color value_color,
                       std::optional<std::string_view> note) {
  Palette pal = kit_theme();
  // Nesting moves the text right by 16 a level: depth 0 starts at 26, depth 2 at 58.
  float indent = 16.0f * depth + 26;
  float avail = avail_width();
  std::optional<Galley> ng;
  float reserved = 0;
  // Laid out before the main text, because its width plus a gap of 8 is taken from the room in
  // which that text wraps.
  if (note) {
    ng = kit_layout_plain(*note, proportional(10.5f), pal[Role::text_faint]);
    reserved = ng->size.x + 8;
  }
  TextJob job;
  job.add(name, monospace(12.5f), pal[Role::purple]);
  job.add(":", monospace(12.5f), pal[Role::grey1]);
  job.add(value, monospace(12.5f), value_color, 6);
  // With 300 available, depth 1 and a note 50 wide, this is 300 - 42 - 10 - 58 = 190. The floor of
  // 40 keeps a deep or narrow row from wrapping at zero or a negative width.
  job.wrap_width = std::max(avail - indent - 10 - reserved, 40.0f);
  Galley g = kit_layout(std::move(job));
  // A value that wraps makes the row taller; a short one keeps it at 24.
  float h = std::max(g.size.y + 4, 24.0f);
  std::string key(name);
  key += "##param";
  Response r = kit_allocate({avail, h}, ImGui::GetID(key.c_str()), Sense::hover);
  Painter p = Painter::window();
  if (r.hovered) p.fill_rect(r.rect.Min, r.rect.Max, 0, pal[Role::row_hover]);
  paint_galley(p, {r.rect.Min.x + indent, r.rect.Min.y + 2}, g);
  // Centred on the first 20 points of text, not on the row, so the note stays beside the name when
  // the value wraps.
  if (ng) paint_galley(p, {r.rect.Max.x - 10 - ng->size.x, r.rect.Min.y + 2 + (20 - ng->size.y) / 2}, *ng);
  return r;
}

Response kit_choice_row(Color badge_color, std::string_view badge_text, std::string_view title, std::string_view detail,
                        bool online) {
  Palette pal = kit_theme();
  Galley t = kit_layout_plain(title, proportional(13), pal[Role::text]);
  Galley d = kit_layout_plain(detail, proportional(11), pal[Role::text_faint]);
  // The 60 is 30 before the title, 6 between the title and the detail, and 24 at the right, where
  // the online dot goes.
  float w = std::max({t.size.x + d.size.x + 60, 278.0f, avail_width()});
  std::string key(title);
  key += "##choice";
  Response r = kit_allocate({w, 28}, ImGui::GetID(key.c_str()), Sense::click);
  if (!r.visible) return r;
  Painter p = Painter::window();
  bool hl = kit_row_highlight(r);
  if (hl) {
    p.fill_rect(r.rect.Min, r.rect.Max, 5, pal[Role::accent]);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  }
  float cy = (r.rect.Min.y + r.rect.Max.y) / 2;
  kit_badge(p, ImRect({r.rect.Min.x + 8, cy - 7}, {r.rect.Min.x + 22, cy + 7}), badge_color, badge_text, 1);
  // Left unset, the texts keep the colours they were laid out with; on the accent fill one colour
  // replaces both.
  std::optional<Color> tint;
  if (hl) tint = pal[Role::on_accent];
  paint_galley(p, vcentre(r.rect.Min.x + 30, cy, t), t, tint);
  paint_galley(p, vcentre(r.rect.Min.x + 30 + t.size.x + 6, cy, d), d, tint);
  if (online) p.circle({r.rect.Max.x - 11, cy}, 3, pal[Role::success]);
  return r;
}

// A single line of small text. The id is built from the primary text alone, so rows that differ
// only in their secondary text share it within one id scope.
Response kit_label_row(const LabelRowItem& item) {
  Palette pal = kit_theme();
  float w = avail_width();
  std::string key = item.primary + "##label";
  Response r = kit_allocate({w, 22}, ImGui::GetID(key.c_str()), Sense::hover);
  TextJob job;
  job.add(item.primary, item.monospace ? monospace(11) : proportional(11),
          item.dimmed ? pal[Role::text_faint] : pal[Role::text_muted]);
  if (item.secondary) job.add(*item.secondary, proportional(11), pal[Role::text_faint], 5);
  job.wrap_width = std::max(w - 24, 0.0f);
  job.max_rows = 1;
  // With one row allowed, this lets a long text be cut inside a word, so a name without spaces
  // still fills the width.
  job.break_anywhere = true;
  Galley g = kit_layout(std::move(job));
  paint_galley(Painter::window(), vcentre(r.rect.Min.x + 12, (r.rect.Min.y + r.rect.Max.y) / 2, g), g);
  return r;
}

Response kit_state_tag(TagState state, std::optional<std::string_view> text) {
  Palette pal = kit_theme();
  std::optional<Galley> g;
  if (text) g = kit_layout_plain(*text, proportional(12), pal[Role::text]);
  // The glyph takes 12 and the text starts 5 after it, hence 17; without a text the tag is just
  // the glyph.
  float w = g ? g->size.x + 17 : 12;
  // The temporary string lives until the end of this whole statement, so the pointer from c_str()
  // is valid while GetID reads it.
  Response r = kit_allocate({w, 16}, ImGui::GetID(text ? std::string(*text).append("##tag").c_str() : "##tag"), Sense::hover);
  static constexpr IconText icons[] = {icon_glyph("check-circle-2"), icon_glyph("alert-triangle"),
                                       icon_glyph("circle-x"), icon_glyph("clock-4")};
  // Both tables are indexed by the value of TagState, so their order must follow the enum.
  Role roles[] = {Role::success, Role::warning, Role::danger, Role::text_faint};
  // A value past the tables takes the last entry instead of reading beyond them.
  int k = std::min<int>(static_cast<int>(state), 3);
  Painter p = Painter::window();
  float cy = (r.rect.Min.y + r.rect.Max.y) / 2;
  kit_paint_glyph(p, {r.rect.Min.x + 6, cy}, icons[k].view(), 12, pal[roles[k]]);
  if (g) paint_galley(p, vcentre(r.rect.Min.x + 17, cy, *g), *g);
  return r;
}

void kit_status_item_paint(const Painter& p, ImRect rc, const std::optional<GlyphColor>& glyph, const Galley& text,
                           Color text_color) {
  float cy = (rc.Min.y + rc.Max.y) / 2;
  if (glyph) kit_paint_glyph(p, {rc.Min.x + 13, cy}, glyph->glyph, 12, glyph->color);
  // Either way the item begins 7 from the left: the 12-point glyph centred at 13 covers 7 to 19,
  // and the text follows at 25.
  paint_galley(p, vcentre(rc.Min.x + (glyph ? 25.0f : 7.0f), cy, text), text, text_color);
}

std::span<const FieldLegendEntry> field_legend_parts() {
  // Static, so the returned span stays valid after the call. The numbers are indices into the
  // table in field_color_role.
  static constexpr FieldLegendEntry entries[] = {
      {"fixed header", 1}, {"packet id \xC2\xB7 alias", 3}, {"topic", 5}, {"properties", 4}, {"reason", 6}};
  return entries;
}

Role field_color_role(int index) {
  static constexpr Role roles[] = {Role::text_muted, Role::value4, Role::value1, Role::purple,
                                   Role::value3,     Role::value2, Role::success, Role::text_faint};
  // Guards the eight entries above; change the bound along with the table. Any other index gets
  // the muted text colour.
  if (index < 0 || index > 7) return Role::text_muted;
  return roles[index];
}

TextJob field_legend_text(std::span<const FieldLegendEntry> parts, const Palette& theme) {
  TextJob job;
  bool first = true;
  for (const auto& e : parts) {
    // The gap of 10 goes before each entry but the first, so the legend starts flush with its
    // inset.
    job.add(e.text, monospace(10.5f), theme[field_color_role(e.color_index)], first ? 0 : 10);
    first = false;
  }
  return job;
}

void kit_field_legend() {
  Galley g = kit_layout(field_legend_text(field_legend_parts(), kit_theme()));
  float w = avail_width();
  Response r = kit_allocate({w, g.size.y + 2}, ImGui::GetID("##legend"), Sense::hover);
  paint_galley(Painter::window(), {r.rect.Min.x + 12, r.rect.Min.y}, g);
}

void kit_focus_ring(const Painter& p, ImRect rc, float radius, Color color) {
  // An unset value counts as not visible, so no ring is drawn.
  if (!kit_focus_visible().value_or(false)) return;
  ImRect grown(rc.Min.x - 1, rc.Min.y - 1, rc.Max.x + 1, rc.Max.y + 1);
  // The rect has grown by 1 on each side and the radius grows with it, which keeps the ring's
  // corners parallel to the widget's. The stroke of 2 then lies from 1 to 3 points outside the
  // widget.
  p.stroke_rect_outside(grown.Min, grown.Max, radius + 1, 2, color);
}

// Code 0 is the large badge, with radius 4 and text of 9; code 1 the smaller, with radius 3 and
// text of 7.5. Other codes get radius 2.
void kit_badge(const Painter& p, ImRect rc, Color fill, std::string_view text, int size_code) {
  float radius = size_code == 0 ? 4.0f : (size_code == 1 ? 3.0f : 2.0f);
  p.fill_rect(rc.Min, rc.Max, radius, fill);
  // The remaining sizes are a coloured patch only, and their text is ignored.
  if (size_code != 0 && size_code != 1) return;
  // The text colour is fixed and doesn't follow the theme, as the fill comes from the caller.
  Galley g = kit_layout_plain(text, kit_font(size_code == 0 ? 9.0f : 7.5f), rgb(0x15161A));
  ImVec2 c = rc.GetCenter();
  paint_galley(p, {c.x - g.size.x / 2, c.y - g.size.y / 2}, g);
}

void kit_dialog_heading(std::string_view text) {
  Palette pal = kit_theme();
  float w = avail_width();
  // Laid out before the space is reserved, because a heading that wraps needs more height.
  Galley g = kit_layout_text(text, kit_font(13), pal[Role::text_muted], w);
  std::string key(text);
  key += "##dheading";
  Response r = kit_allocate({w, g.size.y + 4}, ImGui::GetID(key.c_str()), Sense::hover);
  paint_galley(Painter::window(), {r.rect.Min.x, r.rect.Min.y + 2}, g);
}

void kit_subheader_line(std::string_view text, std::string_view label, bool faint, bool mono) {
  Palette pal = kit_theme();
  float w = avail_width();
  std::string key(text);
  key += "##subheader";
  Response r = kit_allocate({w, 22}, ImGui::GetID(key.c_str()), Sense::hover);
  TextJob job;
  // mono changes the font of the main text only; the label after it stays proportional.
  job.add(text, mono ? monospace(11) : proportional(11), faint ? pal[Role::text_faint] : pal[Role::text_muted]);
  if (!label.empty()) job.add(label, proportional(11), pal[Role::text_faint], 6);
  job.wrap_width = w;
  job.max_rows = 1;
  job.break_anywhere = true;
  Galley g = kit_layout(std::move(job));
  paint_galley(Painter::window(), vcentre(r.rect.Min.x, (r.rect.Min.y + r.rect.Max.y) / 2, g), g);
}

// Shows a severity glyph with an optional title and the message as one run of text. From
// banner_two_sided_from upwards the text is held to one row and cut; in a narrower place it wraps
// and the notice grows in height.
void kit_notice(korv::Severity severity, Color color, std::optional<std::string_view> title, std::string_view message) {
  Palette pal = kit_theme();
  float w = avail_width();
  bool one_row = w >= banner_two_sided_from;  // the banners' width for one row
  TextJob job;
  if (title) job.add(*title, kit_font_medium(13), pal[Role::text]);
  // The gap of 6 separates the message from the title, and is left out when the message comes
  // first.
  job.add(message, proportional(13), pal[Role::text], title ? 6 : 0);
  job.wrap_width = one_row ? INFINITY : std::max(w - 22, 0.0f);
  if (one_row) {
    job.wrap_width = std::max(w - 22, 0.0f);
    job.max_rows = 1;
  }
  Galley g = kit_layout(std::move(job));
  // At least 16, so the 14-point glyph has room beside a low text.
  float h = std::max(g.size.y, 16.0f);
  Response r = kit_allocate({w, h}, ImGui::GetID("##notice"), Sense::hover);
  Painter p = Painter::window();
  // The glyph is centred on the first row, so in a wrapped notice it stays at the top. A layout
  // without rows falls back to the full height.
  float first_row = g.rows.empty() ? h : g.rows.front().height;
  kit_paint_glyph(p, {r.rect.Min.x + 7, r.rect.Min.y + first_row / 2}, severity_glyph(severity).view(), 14, color);
  paint_galley(p, {r.rect.Min.x + 22, r.rect.Min.y}, g);
}

// Opens a bordered, rounded child window. Call kit_panel_frame_end whatever this returns: the
// child must be ended and the styles popped even when it is clipped away. The styles stay pushed
// while the contents are built, so child windows opened inside inherit them unless they set their
// own.
bool kit_panel_frame_begin(const char* id, ImVec2 size, std::optional<Color> stroke) {
  Palette pal = kit_theme();
  ImGui::PushStyleColor(ImGuiCol_ChildBg, to_straight_vec4(pal[Role::panel]));
  // The border takes the caller's colour if there is one, else the theme's separator colour.
  ImGui::PushStyleColor(ImGuiCol_Border, to_straight_vec4(stroke.value_or(pal[Role::separator])));
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 6);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8, 6));
  bool open = ImGui::BeginChild(id, size, true, ImGuiWindowFlags_AlwaysUseWindowPadding);
  return open;
}

void kit_panel_frame_end() {
  ImGui::EndChild();
  // The counts must match the three style variables and two colours pushed in
  // kit_panel_frame_begin; a mismatch would upset ImGui's style stacks for whatever is drawn next.
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

}  // namespace vantry
