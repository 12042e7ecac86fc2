#pragma once
// The History page's value table: what each cell of a sample or gap row shows, in which tone,
// the value text shared with the inspector, and the grid's cell painter.
#include <cstdint>
#include <string>

#include "views/history/history_state.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/theme.hpp"

namespace opc::ui::views {

// The palette role a text of the history table takes: muted, faint, danger, warning, a number, a
// text value, the text colour, success. Not a korv::Tone: values are coloured by their kind too.
enum class TextRole : std::uint8_t { Muted, Faint, Danger, Warning, Number, TextValue, Text, Success };
vantry::Color tone_colour(TextRole tone, vantry::Palette theme);

bool status_bad(std::uint32_t code);
bool status_uncertain(std::uint32_t code);

// A finite number with `decimals` (none when `whole`), a 64-bit integer from its own digits,
// "NaN" when not finite; a text as it is,
// "no data" when empty.
std::string sample_value_text(const HistorySample& sample, std::uint8_t decimals, bool whole);
// The value as the node page shows it: a number with two decimals (an integer, or a Count
// when `whole`, with none), a nonzero one never as zero but by its shortest digits; otherwise
// as sample_value_text. The table's value cells and the inspector's Value row show it, where
// the chart's axis and hover card keep the range's decimals.
std::string sample_page_text(const HistorySample& sample, bool whole);
// The tone of a value: danger when Bad, warning when Uncertain, else by what the value is.
TextRole sample_value_tone(const HistorySample& sample);

// Start and end in one UTC day: the table shows times without the date.
bool same_utc_day(std::int64_t start_ms, std::int64_t end_ms);

struct HistoryCell {
  std::string text;
  TextRole tone = TextRole::Muted;
  std::string second;  // a second section, faint; may be empty
  friend bool operator==(const HistoryCell&, const HistoryCell&) = default;
};
// Column 0 the time, 1 the value, 2 the status.
HistoryCell history_cell(const HistoryResult& result, const HistoryRow& row, std::size_t column, bool same_day,
                         bool whole);

// Paints one cell of the "history-grid".
void history_grid_body(const vantry::GridCellCtx& cell, const HistoryResult& result, bool same_day, bool whole,
                       vantry::Palette theme);

}  // namespace opc::ui::views
