/*
 * Draws the notices and the individually disabled button that pages share. A notice is measured
 * from its wrapped text before it takes its place in the window, and the framed form builds on it
 * by painting the background afterwards, beneath what is already drawn. Both the framed notice and
 * the gated button work directly on the window's draw list, and each has to leave it as the
 * following widgets expect.
 */
#include "views/server/page_widgets.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "vantry/banner_layout.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/severity.hpp"
#include "vantry/text.hpp"

namespace opc::ui::views {

vantry::Color notice_banner_colour(korv::Severity severity, const vantry::Palette& theme) {
  return theme[vantry::severity_role(severity)];
}

ImRect notice_banner(const NoticeBanner& banner, std::optional<float> box) {
  using vantry::Role;
  const vantry::Palette theme = vantry::kit_theme();
  const float available = box.value_or(ImGui::GetContentRegionAvail().x);
  const vantry::BannerLayout layout = vantry::banner_layout(available, banner.right_side, 8);
  const float width = layout.content;
  vantry::TextJob job;
  if (!banner.title.empty()) job.add(banner.title, vantry::kit_font_medium(12), theme[Role::text]);
  job.add(banner.text, vantry::proportional(12), theme[Role::text_muted], banner.title.empty() ? 0.0f : 4.0f);
  job.overflow = "\xE2\x80\xA6";
  // The text wraps within the kit's banner width for the note, after the glyph and its gap.
  const float text_width = layout.note - 14 - 8;
  // The glyph takes 14 pt and its gap 8, so a 300 pt note wraps at 278. The floor of 1 keeps the
  // wrap width positive in a very narrow box.
  job.wrap_width = std::max(1.0f, text_width);
  const vantry::Galley text = vantry::kit_layout(std::move(job));
  const float height = std::max(28.0f, text.size.y);
  const vantry::Response area = vantry::kit_allocate({width, height}, ImGui::GetID("notice-banner"), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  const ImVec2 centre{area.rect.Min.x + 7, area.rect.Min.y + height / 2};
  vantry::kit_paint_glyph(painter, centre, vantry::severity_glyph(banner.severity).view(), 14, banner.icon_colour);
  vantry::paint_galley(painter, {area.rect.Min.x + 14 + 8, area.rect.Min.y + (height - text.size.y) / 2}, text);
  return area.rect;
}

vantry::Response gated_button(bool enabled, const vantry::KitButton& button) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  const bool area_enabled = (g.CurrentItemFlags & ImGuiItemFlags_Disabled) == 0;
  // In an area that is already disabled the plain button is enough, as nothing would have to be
  // put back.
  if (enabled || !area_enabled) return vantry::kit_button(button);
  const ImGuiItemFlags flags = g.CurrentItemFlags;
  const float alpha = g.Style.Alpha;
  ImDrawList* list = ImGui::GetWindowDrawList();
  const int clip_depth = list->_ClipRectStack.Size;
  // Copied by value, because drawing the button may change the stack it is read from.
  const ImVec4 clip = list->_ClipRectStack.Size > 0 ? list->_ClipRectStack.back() : ImVec4{};
  vantry::KitButton off = button;
  off.enabled = false;
  ImGui::BeginDisabled(true);
  vantry::Response response = vantry::kit_button(off);
  ImGui::EndDisabled();
  // Callers act on `clicked` alone, so a disabled button must never report it.
  response.clicked = false;
  // The area is as it was: enabled, fully opaque, the same clip rectangle and layer.
  g.CurrentItemFlags = flags;
  g.Style.Alpha = alpha;
  while (list->_ClipRectStack.Size > clip_depth) list->PopClipRect();
  // Equal depth does not prove an equal rectangle: the top entry may have been popped and
  // replaced. It is compared side by side and swapped for the saved one if it differs.
  if (clip_depth > 0 && list->_ClipRectStack.Size == clip_depth) {
    const ImVec4 now = list->_ClipRectStack.back();
    if (now.x != clip.x || now.y != clip.y || now.z != clip.z || now.w != clip.w) {
      list->PopClipRect();
      list->PushClipRect({clip.x, clip.y}, {clip.z, clip.w});
    }
  }
  return response;
}

// The frame's height is known just after the body and `beside` are drawn, yet its fill must lie
// under them; two draw-list channels solve this. ImGui does not support nested splits, so `beside`
// must not split this draw list itself.
void framed_notice(const NoticeBanner& banner, std::optional<vantry::Color> tint,
                   const std::function<float(const ImRect& body, ImVec2 corner, float width)>& beside) {
  const ImVec2 o = ImGui::GetCursorScreenPos();
  const float w = ImGui::GetContentRegionAvail().x;
  ImDrawList* list = ImGui::GetWindowDrawList();
  // The body is drawn first, on the upper channel, so the frame's fill can go under it.
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);
  // The body is laid out for the frame's width: its content stands 12 pt in and ends 8 pt
  // short of the frame's right edge.
  ImGui::SetCursorScreenPos({o.x + 12, o.y + 4});
  const ImRect body = notice_banner(banner, w);
  float bottom = body.Max.y;
  // The frame grows to the lower of the two: a body ending at 40 beside buttons ending at 52 gives
  // a frame down to 56.
  if (beside) bottom = std::max(bottom, beside(body, o, w));
  const ImRect frame{o, {o.x + w, bottom + 4}};
  list->ChannelsSetCurrent(0);
  if (tint) vantry::Painter::window().fill_rect(frame.Min, frame.Max, 0, *tint);
  // Merging puts channel 0 before channel 1, so the tint lands beneath the text. It must follow
  // the split in the same call, or later widgets would draw into a leftover channel.
  list->ChannelsMerge();
  vantry::Painter::window().hline(frame.Min.x, frame.Max.x, std::floor(frame.Max.y) - 0.5f,
                                  vantry::kit_theme()[vantry::Role::separator]);
  ImGui::SetCursorScreenPos({o.x, frame.Max.y});
  ImGui::Dummy({w, 0});
}

}  // namespace opc::ui::views
