// The node views' notices, their paragraph, their icons and the laid-out label.
#include "views/node/notices.hpp"

#include <algorithm>
#include <utility>

#include <imgui.h>

#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"

namespace opc::ui {

using vantry::Role;

// Turns notices, which are lists of styled text segments, into laid-out text and paints them.
// view_notice draws a whole notice, either as a plain faint line through job_label or as a panel
// with an icon, whose text comes from notice_text_job. notice_text joins the segments without
// their styles and also supplies the ImGui IDs. node_glyph maps icon names to glyphs for the node
// views.
std::string notice_text(const ViewNotice& notice) {
  std::string out;
  for (const NoticeSegment& s : notice.segments) out += s.text;
  return out;
}

// The caller sets the wrap width. The switch has no default, so a new SegmentKind needs its own
// case here, or its text is missing from the paragraph while notice_text still includes it.
vantry::TextJob notice_text_job(const std::vector<NoticeSegment>& segments, vantry::Palette theme) {
  vantry::TextJob job;
  for (const NoticeSegment& s : segments) {
    switch (s.kind) {
      case SegmentKind::Plain: job.add(s.text, vantry::proportional(12), theme[Role::text_muted]); break;
      case SegmentKind::Strong: job.add(s.text, vantry::kit_font_medium(12), theme[Role::text]); break;
      case SegmentKind::Code: job.add(s.text, vantry::monospace(11.5f), theme[Role::text]); break;
      case SegmentKind::FaintCode: job.add(s.text, vantry::monospace(11.5f), theme[Role::text_faint]); break;
    }
  }
  return job;
}

vantry::TextJob text_job(std::string_view text, vantry::FontId font, vantry::Color colour) {
  vantry::TextJob job;
  job.add(text, font, colour);
  return job;
}

void job_label(vantry::TextJob job, float wrap) {
  // A wrap of zero or less keeps the width the job already has.
  if (wrap > 0) job.wrap_width = wrap;
  const vantry::Galley g = vantry::kit_layout(std::move(job));
  // The text is held in a local so that both pointers of the ID call lie in one string. Labels
  // with equal text get equal IDs within the same ID scope.
  const std::string text = g.text();
  const vantry::Response r =
      vantry::kit_allocate(g.size, ImGui::GetID(text.data(), text.data() + text.size()), vantry::Sense::hover);
  vantry::paint_galley(vantry::Painter::window(), r.rect.Min, g);
}

void view_notice(const ViewNotice& notice) {
  const vantry::Palette theme = vantry::kit_theme();
  // Without an icon the segment styles are dropped, and the whole text becomes one small faint
  // line.
  if (notice.icon.empty()) {
    vantry::TextJob job;
    job.add(notice_text(notice), vantry::proportional(11), theme[Role::text_faint]);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
    job_label(std::move(job));
    return;
  }
  // Outer margins 12, 12, 4, 10; inner 10, 10, 8, 8; the icon box 14 x 18, 8 pt before the text.
  const float outer = std::max(40.0f, ImGui::GetContentRegionAvail().x - 24);
  // With 400 available, outer is 376 and the text gets 376 - 20 - 14 - 8 = 334. At the minimum
  // outer of 40 the sum would be -2, so the floor of 1 applies.
  const float text_width = std::max(1.0f, outer - 20 - 14 - 8);
  vantry::TextJob job = notice_text_job(notice.segments, theme);
  job.wrap_width = text_width;
  const vantry::Galley g = vantry::kit_layout(std::move(job));
  // The box is at least as high as the icon's 18, plus 8 above and below: a text 30 high gives 46,
  // one 15 high gives 34.
  const float height = std::max(18.0f, g.size.y) + 16;
  ImGui::Dummy({0, 4});
  ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
  // The prefix keeps this ID apart from that of a plain label with the same text.
  const std::string id = "notice" + notice_text(notice);
  // The space is taken only after the text is laid out, since its height sets the box. The panel
  // is then filled before the glyph and the text go on top.
  const vantry::Response box = vantry::kit_allocate({outer, height}, ImGui::GetID(id.c_str()), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  painter.fill_rect(box.rect.Min, box.rect.Max, 6, theme[Role::panel]);
  const std::string glyph = node_glyph(notice.icon);
  // An icon name missing from the table leaves its box blank, and the text keeps its indent.
  if (!glyph.empty())
    vantry::kit_paint_glyph(painter, {box.rect.Min.x + 10 + 7, box.rect.Min.y + 8 + 9}, glyph, 14, theme[Role::text_faint]);
  vantry::paint_galley(painter, {box.rect.Min.x + 10 + 14 + 8, box.rect.Min.y + 8}, g);
  ImGui::Dummy({0, 10});
}

// Icon names arrive here at run time, while the table of glyphs is built at compile time. A name
// can be used only if it has a row below; another one gives an empty string.
std::string node_glyph(std::string_view name) {
  static constexpr std::pair<std::string_view, vantry::IconText> glyphs[] = {
      {"alert-circle", vantry::icon_glyph("alert-circle")},
      {"alert-triangle", vantry::icon_glyph("alert-triangle")},
      {"arrow-up-right", vantry::icon_glyph("arrow-up-right")},
      {"box", vantry::icon_glyph("box")},
      {"braces", vantry::icon_glyph("braces")},
      {"check", vantry::icon_glyph("check")},
      {"check-circle-2", vantry::icon_glyph("check-circle-2")},
      {"circle-x", vantry::icon_glyph("circle-x")},
      {"clock-4", vantry::icon_glyph("clock-4")},
      {"copy", vantry::icon_glyph("copy")},
      {"eye", vantry::icon_glyph("eye")},
      {"function-square", vantry::icon_glyph("function-square")},
      {"history", vantry::icon_glyph("history")},
      {"info", vantry::icon_glyph("info")},
      {"layers-3", vantry::icon_glyph("layers-3")},
      {"play", vantry::icon_glyph("play")},
      {"plug-zap-2", vantry::icon_glyph("plug-zap-2")},
      {"plus", vantry::icon_glyph("plus")},
      {"refresh-cw", vantry::icon_glyph("refresh-cw")},
      {"send", vantry::icon_glyph("send")},
      {"tag", vantry::icon_glyph("tag")},
      {"user-2", vantry::icon_glyph("user-2")},
  };
  for (const auto& [glyph_name, glyph] : glyphs) {
    if (glyph_name == name) return std::string(glyph.view());
  }
  return {};
}

}  // namespace opc::ui
