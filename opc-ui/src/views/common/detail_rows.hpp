#pragma once
// The shared rows of the OPC UA inspectors and result headers: the UTC clock texts (always UTC),
// the length of a stretch of time, the inspector's key row, the note with an icon, the count
// line, the continuation hint and the whole text of a grid cell that cuts it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vantry/rich_grid.hpp"
#include "vantry/text.hpp"
#include "vantry/theme.hpp"

namespace opc::ui::views {

// The calendar fields of a Unix-millisecond time in UTC; none outside 1601-01-01 to 9999-12-31
// (the OPC UA DateTime range).
struct UtcFields {
  std::int64_t year = 1970;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};
bool utc_fields(std::int64_t unix_ms, UtcFields& out);

// "14:30", "14:30:05", "14:30:05.120", "2026-10-13 14:30:05", "2026-10-13 14:30:05.120"; each
// "-" outside the DateTime range. Fractions are cut, never rounded.
std::string utc_hour_minute_text(std::int64_t unix_ms);
std::string utc_clock_text(std::int64_t unix_ms);
std::string utc_clock_ms_text(std::int64_t unix_ms);
std::string utc_date_clock_text(std::int64_t unix_ms);
std::string utc_date_clock_ms_text(std::int64_t unix_ms);

// "45 s", "1.5 min", "15 min", "1 h", "1 h 30 min"; a negative length reads "0 s".
std::string span_text(std::int64_t ms);

// One section of a note: its text and whether it is emphasised (drawn in "mono-medium").
struct NoteSection {
  std::string text;
  bool strong = false;
};

// One 23-pt field row of an inspector: the key at 11 pt muted, the value job on one line from
// 124 pt, cut with "…" at the row's width minus 132.
void inspector_key(std::string_view key, vantry::TextJob value, vantry::Palette theme);
// The note: an icon and its sections as one wrapped 11-pt text; `alert` draws all in danger.
void icon_note(std::string_view glyph, const std::vector<NoteSection>& sections, bool alert, vantry::Palette theme);
// The count (no decimals, grouped) in "inter-semibold" and the word muted, 4 pt apart.
void count_line(std::uint64_t count, std::string_view word, vantry::Palette theme);
// The same with the count's text as given (a count written without grouping).
void count_text_line(std::string_view count, std::string_view word, vantry::Palette theme);
// An inspector's foot: the left text, then the right one ending near the right edge (25 pt of
// room, no space when they do not fit), both 11 pt faint; the right one in `right_font`.
void inspector_footer_pair(std::string_view left, std::string_view right, vantry::FontId right_font,
                           vantry::Palette theme);
// "continuation point: more data" and the info glyph in the warning colour.
void continuation_hint(vantry::Palette theme);

// The kit's tooltip with the whole text while the pointer rests on a grid cell whose text (in
// `font`, 10 pt inside each side) is cut at its edge.
void cut_cell_tooltip(const vantry::GridCellCtx& cell, std::string_view text, vantry::FontId font);

}  // namespace opc::ui::views
