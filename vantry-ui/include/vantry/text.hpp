#pragma once
// Styled text layout: sections of font, colour and style, wrapping, a row limit and an
// overflow mark. Measures first; painting is separate (also into a reserved paint slot).
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "vantry/kit_fonts.hpp"
#include "vantry/theme.hpp"

namespace vantry {

class Painter;

struct TextSection {
  std::string text;
  FontId font;
  Color color;
  float leading_space = 0;   // space before the section
  float line_height = 0;     // 0: the font's row height
  bool underline = false;
  Color background{};        // transparent: none
  float letter_spacing = 0;
  Color underline_color{};   // transparent: the section's own colour
};

struct TextJob {
  std::vector<TextSection> sections;
  float wrap_width = std::numeric_limits<float>::infinity();
  int max_rows = 0;               // 0: unlimited
  bool break_anywhere = false;
  std::string overflow = "\xE2\x80\xA6";  // "…"
  bool newlines_start_rows = true;
  float halign = 0;               // 0 left, 0.5 centre each row, 1 right (within the widest row)

  TextJob& add(std::string_view text, FontId font, Color color, float leading_space = 0) {
    sections.push_back({std::string(text), font, color, leading_space});
    return *this;
  }
};

struct GalleyPiece {
  int section = 0;
  std::string text;
  ImVec2 pos;      // top-left relative to the galley
  float width = 0;
};

struct GalleyRow {
  float top = 0, height = 0, width = 0;
  std::vector<GalleyPiece> pieces;
};

// A laid-out text.
struct Galley {
  std::vector<TextSection> sections;
  std::vector<GalleyRow> rows;
  ImVec2 size{0, 0};
  bool elided = false;
  std::string text() const;  // the shown characters of all rows
  bool empty() const { return rows.empty() || size.x <= 0; }
};

// A layout with a row limit stops splitting and measuring its text once the last row it keeps
// is full, so a one-line text costs what its row shows, whatever its length.
Galley kit_layout(TextJob job);
// The characters the text layouts of this thread have measured: a test's count of their work.
std::uint64_t kit_text_glyph_lookups();

// One row of a wrapped text: its bytes [begin, end), without the line break that ends it.
struct TextRowSpan {
  std::uint32_t begin = 0, end = 0;
  bool operator==(const TextRowSpan&) const = default;
};
// The rows of a text in one font wrapped at `width`: a line break starts a row, a row breaks
// after its last blank, and a word wider than the row breaks at the character that does not
// fit. Measures only; a text of any length costs one pass.
std::vector<TextRowSpan> kit_wrap_rows(std::string_view text, FontId font, float width);
// The job as one row at most `width` wide (a negative width counts as 0), cut anywhere and
// ended with its overflow mark; line breaks in the text do not start rows.
TextJob kit_one_line(TextJob job, float width);
Galley kit_layout_plain(std::string_view text, FontId font, Color color);
Galley kit_layout_text(std::string_view text, FontId font, Color color, float width);
Galley kit_layout_wrapped(std::string_view text, FontId font, Color color, float width);

struct CenteredGalley {
  Galley galley;
  float top_offset = 0;
};
CenteredGalley kit_layout_in_line_height(TextJob job, float line_height);

struct SmallText {
  Galley galley;
  float top_offset = 0;
  float height = 0;
};
SmallText kit_small_text_job(bool dark, std::string_view text, float width);

// The text laid out in text muted, in the font and wrap width given.
Galley kit_text_galley(std::string_view text, FontId font, float wrap_width);

// Paints a galley with its top-left at `pos`; `tint` replaces every section colour.
void paint_galley(const Painter& painter, ImVec2 pos, const Galley& galley, std::optional<Color> tint = std::nullopt);

// Text of one font on one row, measured without a layout: what kit_layout(kit_one_line(job,
// width)) gives for a job of that one section, when it holds no line break and fits `width`
// uncut; none otherwise, and the caller lays it out. Tables measure thousands of cells a frame.
struct PlainLine {
  ImFont* font = nullptr;
  float width = 0, height = 0;
};
std::optional<PlainLine> kit_plain_line(std::string_view text, FontId font, float width);
// Paints and records it with its top-left at `pos`, as paint_galley paints that galley.
void paint_plain_line(const Painter& painter, ImVec2 pos, const PlainLine& line, std::string_view text, FontId font,
                      Color color);

// Widgets of text.
bool kit_paragraph(std::string_view text, FontId font, Color color);
bool kit_caption_line(std::string_view text);
void kit_paint_glyph(const Painter& painter, ImVec2 centre, std::string_view glyph, float size, Color color);
// The glyph turned about its centre by `radians` (clockwise on screen).
void kit_paint_glyph_turned(const Painter& painter, ImVec2 centre, std::string_view glyph, float size, Color color,
                            float radians);
// The angle of a glyph that turns once per second at `seconds` of the UI clock, 0 to 2π.
float kit_turn_angle(double seconds);

}  // namespace vantry
