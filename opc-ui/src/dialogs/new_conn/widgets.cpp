// The editor's field widget: caption, field and the field's finding with its alert mark in the
// danger colour.
#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "dialogs/fields.hpp"
#include "dialogs/markup.hpp"
#include "dialogs/new_conn/sections.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/text.hpp"

namespace opc::ui {

// Draws a wrapped text as an item of its own, so that it takes part in the layout. The item's id
// comes from the text, so the same text twice in one id scope needs a PushID around it. The wrap
// width is kept at 1 or more for columns squeezed to nothing.
void editor_label(std::string_view text, vantry::FontId font, vantry::Color colour, float wrap) {
  const vantry::Galley g = vantry::kit_layout_wrapped(text, font, colour, std::max(wrap, 1.0f));
  const vantry::Response r =
      vantry::kit_allocate(g.size, ImGui::GetID(text.data(), text.data() + text.size()), vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), r.rect.Min, g);
}

// Draws one captioned field and returns whether its text changed in this frame. The caption is the
// id scope, so two fields with the same caption need different scopes outside. Without a FormField
// the field never shows or clears a finding.
bool editor_text_field(EditorWork& work, std::string_view caption, std::string& text, std::optional<FormField> field,
                       float width, bool password, std::string_view hint, bool focus) {
  const vantry::Palette pal = vantry::kit_theme();
  // Looked up before the field is drawn, since the frame's colour depends on it. The iterator
  // stays good only until work.errors changes.
  const auto finding = field ? std::find_if(work.errors.begin(), work.errors.end(),
                                            [&](const FormError& e) { return e.field == *field; })
                             : work.errors.end();
  const bool invalid = finding != work.errors.end();
  ImGui::PushID(caption.data(), caption.data() + caption.size());
  dialog_field_label(caption, vantry::kit_font_medium(12), pal[vantry::Role::text]);
  // ImGui gives the focus to the next widget, so this has to stand directly before the field and
  // after the label.
  if (focus) ImGui::SetKeyboardFocusHere();
  const vantry::Response r = vantry::kit_text_field(text, hint, false, width, password, invalid);
  // Left out in the frame in which the text changed, because the finding speaks of the old text.
  // It must come before the erase below, which invalidates the iterator.
  if (invalid && !r.changed)
    dialog_hint(vantry::icon_glyph("alert-circle").view(), finding->message, pal[vantry::Role::danger], width);
  ImGui::PopID();
  if (r.changed && field) std::erase_if(work.errors, [&](const FormError& e) { return e.field == *field; });
  return r.changed;
}

namespace {

// A row's caption on one line, or wrapped when its column is narrower than the text.
void row_caption(std::string_view caption, float width) {
  const vantry::FontId font = vantry::kit_font_medium(12);
  const vantry::Color colour = vantry::kit_theme()[vantry::Role::text];
  // The caption is first measured unwrapped, and a width that just fits counts as fitting. Only a
  // longer one goes to editor_label and makes the row taller.
  if (vantry::kit_layout_plain(caption, font, colour).size.x <= width) dialog_field_label(caption, font, colour);
  else editor_label(caption, font, colour, width);
}

// A finding takes the place of the help text instead of adding a line. With neither, nothing is
// drawn.
void field_hint_line(std::optional<std::string_view> error, std::string_view help, float width) {
  if (error) dialog_hint(vantry::icon_glyph("alert-circle").view(), *error, vantry::kit_theme()[vantry::Role::danger], width);
  else if (!help.empty()) dialog_hint(vantry::icon_glyph("info").view(), help, std::nullopt, width);
}

}  // namespace

// Unlike editor_text_field, this only adds the field's id to edited and leaves the errors alone:
// f.error is a view of a message there and is still drawn below the field. The caller removes the
// findings once its rows are done.
void form_field_row(std::vector<FormField>& edited, std::string_view caption, const PairField& f, std::string_view help,
                    float width) {
  ImGui::PushID(caption.data(), caption.data() + caption.size());
  // The group makes caption, field and hint a single item, so that the row can be placed beside
  // another as a whole.
  ImGui::BeginGroup();
  // Caption, field and hint sit 6 points apart whatever spacing the page uses; the horizontal
  // spacing is kept.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6));
  row_caption(caption, width);
  if (vantry::kit_text_field(f.text, f.hint, true, width, false, f.error.has_value()).changed) edited.push_back(f.field);
  field_hint_line(f.error, help, width);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::PopID();
}

// Two fields under one caption, 8 points apart. The right one gets the rounded-down half and the
// left one the rest, so together they fill the column: at 201 the right takes 96 and the left 97,
// and 97 + 8 + 96 is 201. Widths too small to share end at 1 point each.
void form_pair_row(std::vector<FormField>& edited, std::string_view caption, const PairField& left, const PairField& right,
                   std::string_view help, float width) {
  const float right_width = std::floor(std::max(width - 8, 0.0f) / 2);
  const float left_width = std::max(width - 8 - right_width, 1.0f);
  ImGui::PushID(caption.data(), caption.data() + caption.size());
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6));
  row_caption(caption, width);
  // Both fields live under the same caption, so the numbers 0 and 1 keep their ids, and with them
  // focus and editing state, apart.
  ImGui::PushID(0);
  const bool left_changed = vantry::kit_text_field(left.text, left.hint, true, left_width, false, left.error.has_value()).changed;
  ImGui::PopID();
  ImGui::SameLine(0, 8);
  ImGui::PushID(1);
  const bool right_changed =
      vantry::kit_text_field(right.text, right.hint, true, std::max(right_width, 1.0f), false, right.error.has_value()).changed;
  ImGui::PopID();
  if (left_changed) edited.push_back(left.field);
  if (right_changed) edited.push_back(right.field);
  // There is one line for both fields. With two findings the left one is shown and the right one
  // follows when the left is gone; the right field is drawn as invalid all the while.
  field_hint_line(left.error ? left.error : right.error, help, width);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::PopID();
}

namespace {
// The glyph's cell and the gap after it, and the text column below which a notice's own part
// starts under the glyph instead of beside it.
constexpr float glyph_lead = 16 + 9, narrow_notice_column = 160;
}  // namespace

// Draws a tinted frame around a glyph, a text and whatever own_part adds. The height is known only
// after the content is laid out, so the content is drawn first and the frame afterwards into the
// channel beneath. own_part runs while the draw list is split and must not split the same list
// itself, as ImGui doesn't nest channels.
void warning_notice(std::string_view glyph, std::string_view text, const std::function<void(float)>& own_part) {
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::Color warning = pal[vantry::Role::warning];
  const ImVec2 start = ImGui::GetCursorScreenPos();
  const float width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // 24 is the margin of 12 on either side. A notice 300 wide leaves a column of 251, one 180 wide
  // leaves 131.
  const float column = std::max(width - 24 - glyph_lead, 1.0f);
  // The content goes to the upper channel; the frame, sized after it, under it.
  ImDrawList* list = ImGui::GetWindowDrawList();
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);
  ImGui::SetCursorScreenPos({start.x + 12, start.y + 9});
  ImGui::BeginGroup();
  const vantry::Response cell = vantry::kit_allocate({16, 18}, ImGui::GetID("##notice-glyph"), vantry::Sense::hover);
  vantry::kit_paint_glyph(vantry::Painter::window(), cell.rect.GetCenter(), glyph, 16, warning);
  ImGui::SameLine(0, 9);
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8, 6));
  vantry::TextJob job = dialog_text_job(text, 12, pal[vantry::Role::text_muted], pal[vantry::Role::text], column);
  // The job is kept, not moved, because it may be laid out again with breaks allowed anywhere. The
  // half point of tolerance in the test below stops rounding from setting that off.
  vantry::Galley g = vantry::kit_layout(job);
  // A word longer than the column (a thumbprint on a narrow page) breaks where the row ends.
  if (g.size.x > column + 0.5f) {
    job.break_anywhere = true;
    g = vantry::kit_layout(std::move(job));
  }
  const vantry::Response paragraph =
      vantry::kit_allocate({std::max(g.size.x, 1.0f), g.size.y}, ImGui::GetID(text.data(), text.data() + text.size()), vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), paragraph.rect.Min, g);
  {
    // The block's own part takes the column's width as what is available (a switch sizes its
    // row and wraps its note by it), so it stays inside the frame's right margin. A column too
    // narrow for a button or a switch's words gives the part the room under the glyph too.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Both edges belong to the window and not to this notice, so they are put back after own_part;
    // otherwise later items would wrap at the notice's column.
    const float saved_work = window->WorkRect.Max.x, saved_region = window->ContentRegionRect.Max.x;
    const float right = paragraph.rect.Min.x + column;
    // The minimum means that the notice can only narrow what is available, never reach past the
    // page's own right edge.
    window->WorkRect.Max.x = std::min(saved_work, right);
    window->ContentRegionRect.Max.x = std::min(saved_region, right);
    const bool under_glyph = column < narrow_notice_column;
    // Moves the part back to the glyph's left edge. The right edge stays, so the room grows by
    // just that step: at a column of 131 the part gets 156.
    if (under_glyph) ImGui::Unindent(glyph_lead);
    own_part(under_glyph ? column + glyph_lead : column);
    if (under_glyph) ImGui::Indent(glyph_lead);
    window->WorkRect.Max.x = saved_work;
    window->ContentRegionRect.Max.x = saved_region;
  }
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::EndGroup();
  // Reads the rectangle of the item drawn last, which is the outer group only because EndGroup
  // comes right before. The 9 points match the margin above the content.
  const float bottom = ImGui::GetItemRectMax().y + 9;
  list->ChannelsSetCurrent(0);
  const vantry::Painter frame(list);
  frame.fill_rect(start, {start.x + width, bottom}, 6, vantry::kit_color_mix(warning, 0.09f, pal[vantry::Role::window]));
  frame.stroke_rect_inside(start, {start.x + width, bottom}, 6, 1, vantry::kit_color_mix(warning, 0.35f, pal[vantry::Role::separator]));
  list->ChannelsMerge();
  // Leaves the cursor below the frame. The empty item is needed because moving the cursor alone
  // doesn't make the parent's content reach down to the lower margin.
  ImGui::SetCursorScreenPos({start.x, bottom});
  ImGui::Dummy({width, 0});
}

void caption_with_note(std::string_view caption, std::optional<std::string_view> note) {
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::Galley g = vantry::kit_layout_plain(caption, vantry::kit_font(12), pal[vantry::Role::text_muted]);
  const vantry::Response r =
      vantry::kit_allocate(g.size, ImGui::GetID(caption.data(), caption.data() + caption.size()), vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), r.rect.Min, g);
  // The note is an item of its own on the same line, in a fainter colour. Its id comes from its
  // text, so it should differ from the caption's.
  if (!note) return;
  ImGui::SameLine(0, 6);
  const vantry::Galley n = vantry::kit_layout_plain(*note, vantry::proportional(12), pal[vantry::Role::text_faint]);
  const vantry::Response nr = vantry::kit_allocate(n.size, ImGui::GetID(note->data(), note->data() + note->size()), vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), nr.rect.Min, n);
}

}  // namespace opc::ui

// The framed radio list of the Endpoint and Identity sections.
#include "vantry/rows.hpp"

namespace opc::ui {

// Draws the rows and returns the index of a newly picked one, or nothing. The selection itself
// belongs to the caller, who passes it in again. Rows differ in height, so y carries the running
// top edge, and each part is placed by coordinates instead of by ImGui's spacing.
std::optional<std::size_t> radio_choice_list(std::string_view id, const std::vector<ChoiceRow>& rows,
                                             std::optional<std::size_t> selected, float width) {
  const vantry::Palette pal = vantry::kit_theme();
  // The frame's grey isn't in the palette, so the window colour is compared with the dark
  // palette's to choose between the two shades.
  const bool dark = pal[vantry::Role::window] == vantry::palette_dark()[vantry::Role::window];
  const vantry::Color frame = vantry::rgb(dark ? 0x393B40u : 0xE4E6EBu);
  const vantry::Color white = vantry::rgb(0xFFFFFFu);
  const vantry::Painter p = vantry::Painter::window();
  const float content = std::max(width - 2, 1.0f);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  std::optional<std::size_t> picked;
  ImGui::PushID(id.data(), id.data() + id.size());
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  float y = origin.y + 1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const ChoiceRow& row = rows[i];
    // A row that can't be selected has its mark and texts at half opacity. Fills and dividing
    // lines go through p at full strength.
    const vantry::Painter rp = row.selectable ? p : p.with_opacity(0.5f);
    const vantry::FontId title_font = row.monospace ? vantry::monospace(12) : vantry::proportional(13);
    std::optional<vantry::Galley> badge;
    if (row.badge)
      badge = vantry::kit_layout_plain(row.badge->first, vantry::kit_font_medium(11),
                                       row.badge->second ? pal[vantry::Role::danger] : pal[vantry::Role::text_muted]);
    // The title keeps clear of the badge. With a content width of 400 and a badge text of 50 it
    // may take 400 - 43 - 70 = 287. It starts at 33 and so ends by 320, 8 points before the
    // badge's box at 328.
    const float title_wrap = content - 43 - (badge ? badge->size.x + 12 + 8 : 0);
    const vantry::Galley title = vantry::kit_layout_wrapped(row.title, title_font, pal[vantry::Role::text], std::max(title_wrap, 1.0f));
    const vantry::Galley description =
        vantry::kit_layout_wrapped(row.description, vantry::proportional(11), pal[vantry::Role::text_faint], std::max(content - 45, 1.0f));
    // The title counts as at least 16 high, which puts the middle of a one-line title at 17, level
    // with the radio mark. With a description 13 high the row is 9 + 16 + 3 + 13 + 9 = 50.
    const float height = 9 + std::max(title.size.y, 16.0f) + 3 + description.size.y + 9;
    const ImVec2 a{origin.x + 1, y}, b{origin.x + 1 + content, y + height};
    ImGui::SetCursorScreenPos(a);
    // The id comes from the index within the list's own scope, so equal titles don't clash. A row
    // that can't be selected senses hover only.
    const vantry::Response r = vantry::kit_allocate({content, height}, vantry::kit_id("row", static_cast<int>(i)),
                                                    row.selectable ? vantry::Sense::click : vantry::Sense::hover);
    // An empty selection compares unequal to each index, so no row is marked.
    const bool is_selected = selected == i;
    if (is_selected) p.fill_rect(a, b, 0, pal[vantry::Role::selection_faint]);
    else if (row.selectable && r.hovered) p.fill_rect(a, b, 0, pal[vantry::Role::row_hover]);
    if (i > 0) p.hline(a.x, b.x, y + 0.5f, pal[vantry::Role::band]);
    const ImVec2 mark{a.x + 17, a.y + 17};
    if (is_selected) {
      rp.circle(mark, 7, pal[vantry::Role::accent]);
      rp.circle(mark, 3, white);
    } else {
      rp.circle(mark, 7, pal[vantry::Role::input]);
      // Goes straight to the draw list, past the painter's opacity, so the colour is scaled by
      // hand to fade along with the rest.
      rp.list()->AddCircle(mark, 6.5f, vantry::to_straight(kit_color_scale(pal[vantry::Role::border], rp.opacity())), 0, 1);
    }
    if (badge) {
      const ImVec2 bmax{b.x - 10, a.y + 8 + 18}, bmin{bmax.x - badge->size.x - 12, a.y + 8};
      const vantry::Color fill = row.badge->second ? kit_color_scale(pal[vantry::Role::danger], 0.12f)
                                                   : kit_color_scale(pal[vantry::Role::text], 0.07f);
      p.fill_rect(bmin, bmax, 4, fill);
      vantry::paint_galley(rp, {bmin.x + 6, bmin.y + (18 - badge->size.y) / 2}, *badge);
    }
    vantry::paint_galley(rp, {a.x + 33, a.y + 9}, title);
    vantry::paint_galley(rp, {a.x + 33, a.y + 9 + std::max(title.size.y, 16.0f) + 3}, description);
    if (row.selectable && r.focused) vantry::kit_focus_ring(p, r.rect, 0, pal[vantry::Role::accent]);
    // A click on the row already selected reports nothing, so the caller sees a result only for a
    // real change.
    if (row.selectable && r.clicked && !is_selected) picked = i;
    y += height;
  }
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::PopID();
  // Drawn last because the list's height is the sum of the rows. With no rows a frame 2 points
  // high remains.
  p.stroke_rect_inside(origin, {origin.x + content + 2, y + 1}, 6, 1, frame);
  ImGui::SetCursorScreenPos({origin.x, y + 1});
  ImGui::Dummy({content + 2, 0});
  return picked;
}

}  // namespace opc::ui
