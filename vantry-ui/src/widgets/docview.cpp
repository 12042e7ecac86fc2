/*
 * Colours text made of `key: value` lines and draws or records it. docview_parse turns a whole
 * text into byte spans, and for_each_section turns spans into an unbroken run of coloured
 * sections, which feed both docview_layout, for text of any length, and walk_line, for one line
 * without a layout. docview_paint_line and docview_record_line use walk_line unless the line holds
 * a line break. Spans handed over with a single line must count from the start of that line, while
 * docview_parse counts from the start of its text.
 */
#include "vantry/document_view.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <optional>
#include <string>

#include <korv/text/unicode.hpp>

#include "backend/font_metrics.hpp"
#include "backend/kit_context.hpp"
#include "vantry/paint.hpp"

namespace vantry {

Role docview_kind_role(DocSpanKind kind) {
  switch (kind) {
    case DocSpanKind::key: return Role::purple;
    case DocSpanKind::string: return Role::value1;
    case DocSpanKind::number: return Role::value2;
    case DocSpanKind::extra: return Role::value3;
    case DocSpanKind::punct: return Role::grey1;
    case DocSpanKind::comment: return Role::grey2;
    case DocSpanKind::plain: return Role::text;
    case DocSpanKind::muted: return Role::text_muted;
  }
  // Reached by a value that the switch does not name.
  return Role::text;
}

namespace {
// Adds the spans of the line [ls, le), as offsets into the whole text. "- port: 8080" gives "- "
// as punct, "port" as key, ":" as punct and " 8080" as number; the indent gets no span.
void parse_line(std::string_view text, std::size_t ls, std::size_t le, std::vector<DocSpan>& out) {
  std::size_t p = ls;
  while (p < le) {
    auto c = korv::text::decode_utf8_at(text.substr(0, le), p);
    // Decoding stops at le, so a character is never read across the line's end, and an invalid
    // byte ends the indent.
    if (!c.valid || !korv::text::is_white_space(c.code)) break;
    p += c.length;
  }
  if (p >= le) return;
  auto add = [&](std::size_t a, std::size_t b, DocSpanKind k) {
    if (b > a) out.push_back({a, b, k});
  };
  if (text[p] == '#') {
    add(p, le, DocSpanKind::comment);
    return;
  }
  if (le - p >= 2 && text[p] == '-' && text[p + 1] == ' ') {
    add(p, p + 2, DocSpanKind::punct);
    p += 2;
  }
  std::string_view rest = text.substr(p, le - p);
  std::size_t k = rest.find(": ");
  if (k != std::string_view::npos) {
    add(p, p + k, DocSpanKind::key);
    add(p + k, p + k + 1, DocSpanKind::punct);
    // Only the first ": " splits, and the value's first character alone picks its kind: "8080x" is
    // a number, "-5" a string. A value that is empty after the space gets no span.
    if (p + k + 2 < le) {
      char first = text[p + k + 2];
      DocSpanKind kind = (first >= '0' && first <= '9') ? DocSpanKind::number
                         : first == '{'                 ? DocSpanKind::punct
                                                        : DocSpanKind::string;
      add(p + k + 1, le, kind);
    }
  } else if (!rest.empty() && rest.back() == ':') {
    add(p, le - 1, DocSpanKind::key);
    add(le - 1, le, DocSpanKind::punct);
  } else {
    add(p, le, DocSpanKind::plain);
  }
}

// False inside a UTF-8 character, where the byte is a continuation byte (10xxxxxx); both ends of
// the string count as boundaries.
bool boundary(std::string_view s, std::size_t i) {
  return i == 0 || i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

// The sections docview_layout makes of the first `len` bytes of `text`, in order: [begin, end)
// in a colour each, the empty ones left out.
template <class Section>
void for_each_section(std::string_view text, std::size_t len, std::span<const DocSpan> spans, const Palette& theme,
                      Section section) {
  len = std::min(len, text.size());
  const auto visit = [&](std::size_t a, std::size_t b, Color c) {
    if (b > a) section(a, b, c);
  };
  std::size_t pos = 0;
  for (const auto& s : spans) {
    std::size_t a = static_cast<std::size_t>(std::min<std::uint64_t>(s.start, len));
    std::size_t b = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(s.end, s.start), len));
    // Spans have to come in order: one that starts before the end of the last one taken is dropped
    // whole. With 8 bytes and a span [2, 5), the sections are [0, 2), [2, 5) and [5, 8).
    if (a < pos) continue;
    visit(pos, a, theme[Role::text]);
    // A span that cuts a character in two keeps its section but loses its colour.
    bool clean = boundary(text, a) && boundary(text, b);
    visit(a, b, theme[clean ? docview_kind_role(s.kind) : Role::text]);
    pos = b;
  }
  visit(pos, len, theme[Role::text]);
}
}  // namespace

std::vector<DocSpan> docview_parse(std::string_view text) {
  std::vector<DocSpan> out;
  std::size_t ls = 0;
  while (ls < text.size()) {
    std::size_t nl = text.find('\n', ls);
    // Taken from the line break itself, not from the trimmed end below, so the loop moves on even
    // over an empty line.
    std::size_t next = nl == std::string_view::npos ? text.size() : nl + 1;
    std::size_t le = nl == std::string_view::npos ? text.size() : nl;
    while (le > ls && (text[le - 1] == '\r' || text[le - 1] == '\n')) --le;
    parse_line(text, ls, le, out);
    ls = next;
  }
  return out;
}

TextJob docview_layout(std::string_view text, std::size_t len, std::span<const DocSpan> spans, FontId font,
                       bool fixed, Palette theme) {
  TextJob job;
  auto section = [&](std::size_t a, std::size_t b, Color c) {
    job.add(text.substr(a, b - a), font, c);
    if (fixed) job.sections.back().line_height = 20;
  };
  for_each_section(text, len, spans, theme, section);
  if (job.sections.empty()) {
    // A text with nothing to show still gets one empty section, so the layout has a font and, when
    // fixed, the row height of 20.
    job.add("", font, theme[Role::text]);
    if (fixed) job.sections.back().line_height = 20;
  }
  return job;
}

namespace {

// docview_paint_line's walk of a line without a line break: the runs drawn when `painter` is
// given, and the text record made either way.
void walk_line(const Painter* painter, ImVec2 pos, std::string_view line, std::span<const DocSpan> spans, FontId font,
               bool fixed, const Palette& theme, float opacity) {
  // The font's measures as the layout takes them; the row's baseline is at its ascent, or at its
  // top for a font without one.
  const detail::FontMetrics m = detail::font_metrics(font);
  ImFont* f = m.font;
  const float scale = m.scale;
  const float row_height = std::max(0.0f, fixed ? 20.0f : m.row_height);
  const float top = pos.y + (std::max(0.0f, m.ascent) - m.ascent);
  const ImFontGlyph* space = f != nullptr ? f->FindGlyph(' ') : nullptr;
  const bool spaces_hidden = space != nullptr && !space->Visible;
  std::optional<Color> first;
  float x = 0;
  for_each_section(line, line.size(), spans, theme, [&](std::size_t a, std::size_t b, Color c) {
    if (!first) first = c;
    const std::string_view run = line.substr(a, b - a);
    const float start = x;
    // A run of nothing but spaces is not drawn if the font's space has no visible glyph; its
    // advance still moves x, so the next run starts in the right place.
    bool shows = !spaces_hidden;
    // Each character's advance added as the layout's walk adds it, decoded within its run.
    for (const char *p = run.data(), *end = run.data() + run.size(); p < end;) {
      unsigned ch = static_cast<unsigned char>(*p);
      int n = 1;
      if (ch >= 0x80) {
        n = ImTextCharFromUtf8(&ch, p, end);
        // Keeps the walk moving when no character could be decoded.
        if (n <= 0) n = 1;
      }
      shows = shows || ch != ' ';
      if (f != nullptr) x += f->GetCharAdvance(static_cast<ImWchar>(ch)) * scale;
      p += n;
    }
    if (shows && painter != nullptr)
      detail::draw_text(painter->list(), {pos.x + start, top}, font, opacity < 1 ? kit_color_scale(c, opacity) : c, run);
  });
  // The line makes one record however many runs it has, in the colour of its first section and
  // with the full advance as its width.
  if (kit_recording() && first) {
    DrawRecord r;
    r.kind = DrawKind::text;
    r.min = pos;
    r.max = ImVec2{pos.x + std::max(0.0f, x), pos.y + row_height};
    r.color = kit_color_scale(*first, opacity);
    r.text = std::string(line);
    r.font = font;
    detail::record(std::move(r));
  }
}

}  // namespace

void docview_paint_line(const Painter& painter, ImVec2 pos, std::string_view line, std::span<const DocSpan> spans,
                        FontId font, bool fixed, const Palette& theme) {
  if (line.empty()) return;
  // A line break starts a row, and a carriage return is left out of a piece's text: such a line
  // takes the layout.
  if (line.find_first_of("\r\n") != std::string_view::npos) {
    paint_galley(painter, pos, kit_layout(docview_layout(line, line.size(), spans, font, fixed, theme)));
    return;
  }
  walk_line(&painter, pos, line, spans, font, fixed, theme, painter.opacity());
}

void docview_record_line(ImVec2 pos, std::string_view line, std::span<const DocSpan> spans, FontId font, bool fixed,
                         const Palette& theme) {
  if (line.empty() || !kit_recording()) return;
  if (line.find_first_of("\r\n") != std::string_view::npos) {
    // Painted into a list nobody draws, for its record: a rare line, never one of a long text.
    ImDrawList scratch(ImGui::GetDrawListSharedData());
    // A list made outside a window has no clip rectangle or texture of its own, so these are set
    // up before the first paint.
    scratch._ResetForNewFrame();
    scratch.PushClipRectFullScreen();
    scratch.PushTextureID(ImGui::GetIO().Fonts->TexID);
    paint_galley(Painter(&scratch), pos, kit_layout(docview_layout(line, line.size(), spans, font, fixed, theme)));
    return;
  }
  walk_line(nullptr, pos, line, spans, font, fixed, theme, 1.0f);
}

// The first count is of marks 0, the second of marks 1, and other marks are left out: 0, 1, 1, 2
// gives {1, 2}.
std::pair<std::size_t, std::size_t> diff_line_counts(std::span<const DiffLine> lines) {
  std::pair<std::size_t, std::size_t> n{0, 0};
  for (const auto& l : lines) {
    if (l.mark == 0) ++n.first;
    else if (l.mark == 1) ++n.second;
  }
  return n;
}

}  // namespace vantry
