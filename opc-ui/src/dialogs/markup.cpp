// The marked-up paragraph, the hint line and the callout box of the dialogs.
#include "dialogs/markup.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"

namespace opc::ui {

// Reads the text once, toggling a style at each mark and leaving the marks out. "a `b` **c**"
// gives "a " plain, "b" as code, " " plain and "c" as emphasis. A mark that is not closed styles
// everything up to the end of the text.
std::vector<MarkupSection> markup_sections(std::string_view text) {
  std::vector<MarkupSection> out;
  bool code = false, emphasis = false;
  std::size_t start = 0;
  auto flush = [&](std::size_t end) {
    // Empty stretches are dropped, so marks side by side add no section. The styles are read at
    // the moment of the call, so flush must run before a style is toggled.
    if (end > start) out.push_back({std::string(text.substr(start, end - start)), code, emphasis});
  };
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '`') {
      flush(i);
      code = !code;
      // The next stretch starts after the back quote. Inside code the test for asterisks is
      // skipped, so "**" stays as text there.
      start = ++i;
    } else if (!code && text[i] == '*' && i + 1 < text.size() && text[i + 1] == '*') {
      flush(i);
      emphasis = !emphasis;
      // Both asterisks are stepped over at once; a single one is ordinary text.
      i += 2;
      start = i;
    } else {
      ++i;
    }
  }
  // The last stretch has no mark after it and is added here.
  flush(text.size());
  return out;
}

vantry::TextJob dialog_text_job(std::string_view text, float size, vantry::Color plain, vantry::Color emphasis,
                                float wrap_width) {
  return sections_text_job(markup_sections(text), size, plain, emphasis, wrap_width);
}

vantry::TextJob sections_text_job(const std::vector<MarkupSection>& sections, float size, vantry::Color plain,
                                  vantry::Color emphasis, float wrap_width) {
  vantry::TextJob job;
  for (const MarkupSection& s : sections) {
    // Code is tested first because a section can be both, as with back quotes inside "**"; it then
    // takes the monospace font. Code and emphasis share one colour.
    if (s.code) job.add(s.text, vantry::monospace(size + 0.5f), emphasis);
    else if (s.emphasis) job.add(s.text, vantry::kit_font_medium(size), emphasis);
    else job.add(s.text, vantry::proportional(size), plain);
  }
  job.wrap_width = std::max(wrap_width, 1.0f);
  return job;
}

namespace {

// The hint line of a text already made into a job, `avail` wide.
vantry::Response hint_line(std::string_view glyph, vantry::TextJob job, vantry::Color c, float avail) {
  vantry::CenteredGalley laid = vantry::kit_layout_in_line_height(std::move(job), 15.95f);
  // The line grows with wrapped text and is at least one line high. The glyph is placed from the
  // top, so it stays beside the first line when there are several.
  vantry::Response r = vantry::kit_allocate({avail, std::max(laid.galley.size.y, 15.95f)}, ImGui::GetID("##dialog-hint"),
                                            vantry::Sense::hover);
  const vantry::Painter p = vantry::Painter::window();
  vantry::kit_paint_glyph(p, {r.rect.Min.x + 6, r.rect.Min.y + 7.5f}, glyph, 12, c);
  // The text starts 17 points in, past the glyph. Both callers take the same 17 off the wrap
  // width; a change here has to be made there too.
  vantry::paint_galley(p, {r.rect.Min.x + 17, r.rect.Min.y + laid.top_offset}, laid.galley);
  return r;
}

}  // namespace

vantry::Response dialog_hint(std::string_view glyph, std::string_view text, std::optional<vantry::Color> color,
                             std::optional<float> width) {
  return dialog_hint(glyph, markup_sections(text), color, width);
}

vantry::Response dialog_hint(std::string_view glyph, const std::vector<MarkupSection>& sections,
                             std::optional<vantry::Color> color, std::optional<float> width) {
  const vantry::Palette pal = vantry::kit_theme();
  const vantry::Color c = color.value_or(pal[vantry::Role::text_faint]);
  const float avail = std::max(width.value_or(ImGui::GetContentRegionAvail().x), 1.0f);
  // `c` colours the glyph and the plain text, while marked sections use the muted role. With 300
  // available the text wraps at 283.
  return hint_line(glyph, sections_text_job(sections, 11, c, pal[vantry::Role::text_muted], avail - 17), c, avail);
}

vantry::Response dialog_error_hint(std::string_view text, std::optional<float> width) {
  const vantry::Color danger = vantry::kit_theme()[vantry::Role::danger];
  const float avail = std::max(width.value_or(ImGui::GetContentRegionAvail().x), 1.0f);
  vantry::TextJob job;
  // The message is added as one section without markup_sections, so back quotes and asterisks in
  // an error are shown as they are.
  job.add(text, vantry::proportional(11), danger);
  job.wrap_width = std::max(avail - 17, 1.0f);
  return hint_line(vantry::icon_glyph("alert-circle").view(), std::move(job), danger, avail);
}

vantry::Color callout_fill(vantry::Color color, float tint) {
  auto scale = [&](std::uint8_t v) {
    // Adding 0.5 before the cut rounds to the nearest: at a tint of 0.5, 255 becomes 128. The
    // clamp keeps a tint above 1 from wrapping round. The alpha is scaled like the colours.
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(static_cast<float>(v) * tint + 0.5f), 0, 255));
  };
  return {scale(color.r), scale(color.g), scale(color.b), scale(color.a)};
}

void dialog_callout(std::string_view text, vantry::Color color, std::string_view glyph, float tint) {
  const float avail = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // One plain section: a callout often carries an error from outside, whose back quotes and
  // asterisks are its own, not markup.
  vantry::TextJob job;
  job.add(text, vantry::proportional(12), color);
  // 24 is the margin of 12 on both sides and 22 the room for the glyph before the text: 400
  // available leaves 354. The 16 added to the height is likewise 8 above and 8 below.
  job.wrap_width = std::max(avail - 24 - 22, 1.0f);
  vantry::CenteredGalley laid = vantry::kit_layout_in_line_height(std::move(job), 17.4f);
  const float height = std::max(laid.galley.size.y, 17.4f) + 16;
  // The text is part of the ID, so callouts with different texts in one window stay distinct
  // items.
  vantry::Response r =
      vantry::kit_allocate({avail, height}, ImGui::GetID(("##callout:" + std::string(text)).c_str()), vantry::Sense::hover);
  const vantry::Painter p = vantry::Painter::window();
  // The fill is drawn first so that the glyph and the text lie on top of it.
  p.fill_rect(r.rect.Min, r.rect.Max, 6, callout_fill(color, tint));
  const ImVec2 inner{r.rect.Min.x + 12, r.rect.Min.y + 8};
  vantry::kit_paint_glyph(p, {inner.x + 7, inner.y + 8}, glyph, 14, color);
  vantry::paint_galley(p, {inner.x + 22, inner.y + laid.top_offset}, laid.galley);
}

}  // namespace opc::ui
