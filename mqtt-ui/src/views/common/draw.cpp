/*
 * Draws the text rows, notes and banners of the views straight into the current ImGui window. The
 * text helpers lay their text out first, reserve room from the size that gives, and paint into the
 * rectangle they get back; the order matters because the height is unknown until the text is
 * wrapped. Colours are read from the theme on each call or passed in. status_banner builds on
 * notice_row and has to paint its background after its content, for the same reason.
 */
#include "views/common/draw.hpp"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "vantry/banner_layout.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/severity.hpp"

namespace mqtt::ui {
namespace {

vantry::Palette theme() { return vantry::kit_theme(); }

// Sections in the placeholder colour (transparent) take `fallback`.
vantry::TextJob with_fallback(vantry::TextJob job, vantry::Color fallback) {
  for (auto& s : job.sections)
    if (s.color == vantry::Color{}) s.color = fallback;
  return job;
}

}  // namespace

// Sets no wrap width and reserves exactly the size of the laid-out text, so the caller can go on
// beside it with SameLine. The item only senses hover.
vantry::Response painted_text(std::string_view text, vantry::FontId font, vantry::Color color) {
  const vantry::Galley galley = vantry::kit_layout_plain(text, font, color);
  const vantry::Response r = vantry::kit_allocate(galley.size, 0, vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), r.rect.Min, galley);
  return r;
}

vantry::Response sized_text_label(std::string text, vantry::FontId font, vantry::Color color) {
  return painted_text(text, font, color);
}

void icon_label(std::string_view glyph, std::string_view text, vantry::Color color) {
  // The group makes glyph and text one item, so a SameLine or an item query by the caller applies
  // to both.
  ImGui::BeginGroup();
  const vantry::Response cell = vantry::kit_allocate({12, 12}, 0, vantry::Sense::hover);
  vantry::kit_paint_glyph(vantry::Painter::window(), cell.rect.GetCenter(), glyph, 12, color);
  ImGui::SameLine(0, 4);
  painted_text(text, vantry::proportional(12), color);
  ImGui::EndGroup();
}

void count_heading(std::string_view count, std::string_view word) {
  const vantry::Palette pal = theme();
  ImGui::BeginGroup();
  painted_text(count, vantry::kit_font(12), pal[vantry::Role::text]);
  ImGui::SameLine(0, 4);
  painted_text(word, vantry::proportional(12), pal[vantry::Role::text_muted]);
  ImGui::EndGroup();
}

vantry::Response field_row(std::string_view label, vantry::TextJob value, float label_width) {
  const vantry::Palette pal = theme();
  const float width = ImGui::GetContentRegionAvail().x;
  // The 24 is an inset of 12 on either side: a row 400 wide with a label column of 150 leaves 226
  // for the value. The floor of 60 keeps a narrow panel from giving a tiny or negative wrap width.
  value.wrap_width = std::max(width - label_width - 24, 60.0f);
  const vantry::Galley value_galley = vantry::kit_layout(with_fallback(std::move(value), pal[vantry::Role::text]));
  const vantry::Galley label_galley =
      vantry::kit_layout_plain(label, vantry::proportional(12), pal[vantry::Role::text_muted]);
  // The wrapped value sets the height: 15 high gives the minimum row of 23, 30 high gives 36. The
  // label is centred in at most the first 24 points, so it stays beside the value's first line in
  // a tall row.
  const float height = field_row_height(value_galley.size.y);
  const vantry::Response r = vantry::kit_allocate({width, height}, 0, vantry::Sense::hover);
  const auto painter = vantry::Painter::window();
  const ImVec2 at = r.rect.Min;
  vantry::paint_galley(painter, {at.x + 12, at.y + field_row_label_top(height, label_galley.size.y)}, label_galley);
  vantry::paint_galley(painter, {at.x + 12 + label_width, at.y + 3}, value_galley);
  painter.hline(r.rect.Min.x, r.rect.Max.x, r.rect.Max.y - 0.5f, pal[vantry::Role::band]);
  return r;
}

void mqtt_icon_note(std::string_view glyph, vantry::TextJob text, bool highlighted) {
  const vantry::Palette pal = theme();
  const float width = ImGui::GetContentRegionAvail().x;
  // The 44 is the text's left offset of 32 plus 12 on the right.
  text.wrap_width = std::max(width - 44, 60.0f);
  const vantry::Galley galley = vantry::kit_layout(with_fallback(std::move(text), pal[vantry::Role::text_muted]));
  const vantry::Response r = vantry::kit_allocate({width, galley.size.y + 12}, 0, vantry::Sense::hover);
  const auto painter = vantry::Painter::window();
  const ImVec2 at = r.rect.Min;
  if (highlighted)
    painter.fill_rect({at.x + 8, at.y + 2}, {r.rect.Max.x - 8, r.rect.Max.y - 2}, 4,
                      vantry::kit_color_mix(pal[vantry::Role::danger], 0.08f, pal[vantry::Role::window]));
  // The glyph's centre is a fixed distance from the top, so it stays at the first line however
  // many lines the note wraps to.
  vantry::kit_paint_glyph(painter, {at.x + 18, at.y + 13}, glyph, 12,
                          highlighted ? pal[vantry::Role::danger] : pal[vantry::Role::text_faint]);
  vantry::paint_galley(painter, {at.x + 32, at.y + 6}, galley);
}

void wrapped_job(vantry::TextJob job) {
  const float width = ImGui::GetContentRegionAvail().x;
  // Unlike field_row and mqtt_icon_note, this fills in no fallback colour, so the caller has to
  // set the colour of each section.
  job.wrap_width = std::max(width - 24, 60.0f);
  const vantry::Galley galley = vantry::kit_layout(std::move(job));
  const vantry::Response r = vantry::kit_allocate({width, galley.size.y + 10}, 0, vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), {r.rect.Min.x + 12, r.rect.Min.y + 5}, galley);
}

vantry::TextJob topic_path_job(vantry::TextJob job, std::string_view topic, vantry::Color last, vantry::Color path) {
  std::size_t start = 0;
  // "a/b/c" adds "a", "/", "b" and "/" in `path`, then "c" in `last`. Empty levels are kept: "/a"
  // starts with an empty section, and "a/" ends with one as its last level.
  for (std::size_t slash = topic.find('/'); slash != std::string_view::npos; slash = topic.find('/', start)) {
    job.add(topic.substr(start, slash - start), vantry::monospace(12), path);
    job.add("/", vantry::monospace(12), path);
    start = slash + 1;
  }
  job.add(topic.substr(start), vantry::kit_font_mono_medium(12), last);
  return job;
}

ImVec2 strip_row(float height) {
  const vantry::Palette pal = theme();
  // The corner has to be read before Dummy moves the cursor below the strip.
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  ImGui::Dummy({width, height});
  vantry::Painter::window().hline(at.x, at.x + width, at.y + height - 0.5f, pal[vantry::Role::separator]);
  return at;
}

namespace {

// The title and body of a notice row, wrapped to `width`.
vantry::TextJob notice_job(std::string_view title, std::string_view body, float width) {
  const vantry::Palette pal = theme();
  vantry::TextJob job;
  if (!title.empty()) job.add(title, vantry::kit_font_medium(12), pal[vantry::Role::text]);
  job.add(body, vantry::proportional(12), pal[vantry::Role::text_muted], title.empty() ? 0 : 4);
  job.wrap_width = std::max(width, 60.0f);
  return job;
}

}  // namespace

void notice_row(korv::Severity severity, vantry::Color glyph_color, std::string_view title, std::string_view body) {
  ImGui::BeginGroup();
  const vantry::Response cell = vantry::kit_allocate({14, 14}, 0, vantry::Sense::hover);
  vantry::kit_paint_glyph(vantry::Painter::window(), cell.rect.GetCenter(), vantry::severity_glyph(severity).view(), 14, glyph_color);
  ImGui::SameLine(0, 8);
  // The width is read after SameLine, so it is what remains to the right of the glyph.
  // status_banner relies on this when it narrows the content region to make the notice wrap
  // earlier.
  vantry::TextJob job = notice_job(title, body, ImGui::GetContentRegionAvail().x);
  const vantry::Galley galley = vantry::kit_layout(std::move(job));
  const vantry::Response r = vantry::kit_allocate(galley.size, 0, vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), r.rect.Min, galley);
  ImGui::EndGroup();
}

bool status_banner(korv::Severity severity, vantry::Color color, std::string_view title, std::string_view body, bool tinted,
                   const std::optional<vantry::KitButton>& button) {
  const vantry::Palette pal = theme();
  const float available = ImGui::GetContentRegionAvail().x;
  ImDrawList* list = ImGui::GetWindowDrawList();
  // The background's height is known only once the content is laid out. The content therefore goes
  // to channel 1 first and the fill to channel 0 later; the merge puts the fill underneath.
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);
  const ImVec2 top = ImGui::GetCursorScreenPos();
  // The kit's banner rule: from 480 pt on the button is laid out first, 6 pt from the notice.
  const vantry::BannerLayout layout = vantry::banner_layout(available, button ? vantry::kit_button_width(*button) : 0, 6);
  const float content = layout.content;
  bool clicked = false;
  ImGui::SetCursorScreenPos({top.x + 12, top.y + 4});
  ImGui::BeginGroup();
  if (layout.two_sided) {
    // The notice wraps short of the button; a group as high as its text, so that banners
    // stack (a child area would take all the height left).
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float region_right = window->ContentRegionRect.Max.x;
    // notice_row takes its wrap width from the content region, so its right edge is moved in for
    // the notice alone. It has to be put back below, or whatever follows in the window would be
    // laid out too narrow.
    window->ContentRegionRect.Max.x = top.x + 12 + layout.note;
    ImGui::BeginGroup();
    notice_row(severity, color, title, body);
    ImGui::EndGroup();
    window->ContentRegionRect.Max.x = region_right;
    if (button) {
      ImGui::SameLine(0, 6);
      clicked = vantry::kit_button(*button).clicked;
    }
  } else {
    ImGui::PushTextWrapPos(top.x + 12 + content);
    ImGui::BeginGroup();
    ImGui::Dummy({content, 0});
    notice_row(severity, color, title, body);
    ImGui::EndGroup();
    ImGui::PopTextWrapPos();
    if (button) {
      ImGui::SetCursorScreenPos({top.x + 22, ImGui::GetCursorScreenPos().y});
      clicked = vantry::kit_button(*button).clicked;
    }
  }
  ImGui::EndGroup();
  // The item rectangle is that of the group just ended, so no other item may come in between.
  // Content ending 24 below the top gives the minimum height of 36; ending at 54 it gives 58.
  const float bottom = std::max(ImGui::GetItemRectMax().y + 4, top.y + 36);
  // Going back to the top and reserving the whole banner as one item makes the layout advance by
  // exactly its height, whichever arrangement was drawn.
  ImGui::SetCursorScreenPos(top);
  ImGui::Dummy({available, bottom - top.y});
  list->ChannelsSetCurrent(0);
  if (tinted)
    list->AddRectFilled(top, {top.x + available, bottom},
                        vantry::to_straight(vantry::kit_color_mix(color, 0.09f, pal[vantry::Role::window])));
  // The split has to be merged before returning, so that later drawing goes to the ordinary list;
  // the separator is painted after it, over the fill.
  list->ChannelsMerge();
  vantry::Painter::window().hline(top.x, top.x + available, bottom - 0.5f, pal[vantry::Role::separator]);
  return clicked;
}

}  // namespace mqtt::ui
