#pragma once
// The document view: structured "key: value" text scanned line by line into coloured spans,
// and the spans turned into a laid-out text description in one font.
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "vantry/text.hpp"

namespace vantry {

enum class DocSpanKind : std::uint8_t { key = 0, string = 1, number = 2, extra = 3, punct = 4, comment = 5, plain = 6, muted = 7 };

struct DocSpan {
  std::uint64_t start = 0, end = 0;
  DocSpanKind kind = DocSpanKind::plain;
  bool operator==(const DocSpan&) const = default;
};

Role docview_kind_role(DocSpanKind kind);
std::vector<DocSpan> docview_parse(std::string_view text);
// One section per span and per gap, not wrapped. A span that does not start and end on
// character boundaries is drawn in the text role.
TextJob docview_layout(std::string_view text, std::size_t text_length, std::span<const DocSpan> spans, FontId font,
                       bool fixed_line_height, Palette theme);
// Paints `line` at `pos` as paint_galley paints kit_layout(docview_layout(line, line.size(),
// spans, font, fixed_line_height, theme)): the same glyphs in the same colours at the same
// places and the same text record, without the layout. One draw per coloured run, each at the
// sum of the advances before it; runs that show no glyph (spaces) are not drawn. A view of
// many lines calls it for each line in view every frame. A line with a line break in it is laid
// out as a galley.
void docview_paint_line(const Painter& painter, ImVec2 pos, std::string_view line, std::span<const DocSpan> spans,
                        FontId font, bool fixed_line_height, const Palette& theme);
// The text record docview_paint_line makes of `line`, without drawing it: for a view shown from
// a layer (vantry/draw_layer.hpp) that already holds the line's glyphs. Nothing unless recording.
void docview_record_line(ImVec2 pos, std::string_view line, std::span<const DocSpan> spans, FontId font,
                         bool fixed_line_height, const Palette& theme);

struct DiffLine {
  std::string_view text;
  std::uint8_t mark = 0;
};
// (lines marked 0, lines marked 1).
std::pair<std::size_t, std::size_t> diff_line_counts(std::span<const DiffLine> lines);

}  // namespace vantry
