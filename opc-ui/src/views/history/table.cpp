/*
 * Turns one row of a finished history read into the text, tone and font of its grid cells. The
 * painter looks up the row, the cell function resolves it to a gap or a sample, and the tone
 * becomes a palette colour only when drawn. Nothing is stored here: each result follows from the
 * arguments, so the same value functions can serve other views.
 */
#include "views/history/table.hpp"

#include <cmath>

#include <fmt/format.h>

#include "opc/codec/status_codes.hpp"
#include "model/text/value_text.hpp"
#include "views/common/detail_rows.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui::views {
namespace {

// Integer division rounds toward zero, so a time before 1970 needs one day less: -1 ms divides to
// 0 and becomes day -1, apart from day 0.
std::int64_t floor_day(std::int64_t ms) {
  constexpr std::int64_t day = 86'400'000;
  return ms / day - ((ms % day != 0 && ms < 0) ? 1 : 0);
}

}  // namespace

vantry::Color tone_colour(TextRole tone, vantry::Palette theme) {
  using vantry::Role;
  switch (tone) {
    case TextRole::Muted: return theme[Role::text_muted];
    case TextRole::Faint: return theme[Role::text_faint];
    case TextRole::Danger: return theme[Role::danger];
    case TextRole::Warning: return theme[Role::warning];
    case TextRole::Number: return theme[Role::value2];
    case TextRole::TextValue: return theme[Role::value3];
    case TextRole::Success: return theme[Role::success];
    case TextRole::Text: break;
  }
  return theme[Role::text];
}

// The top two bits of a status code are its severity. Testing the highest one alone takes both 10
// and 11 as Bad; Uncertain is exactly 01.
bool status_bad(std::uint32_t code) { return (code & 0x80000000u) != 0; }
bool status_uncertain(std::uint32_t code) { return (code >> 30) == 1; }

std::string sample_value_text(const HistorySample& sample, std::uint8_t decimals, bool whole) {
  // Infinities also read "NaN". This comes first, so no later formatting sees a non-finite number.
  if (sample.number && !std::isfinite(*sample.number)) return "NaN";
  // A 64-bit integer is written from its own digits, never through the double that charts it.
  const WireValue* scalar = sample.value ? sample.value->as_scalar() : nullptr;
  if (sample.number && scalar != nullptr)
    if (auto text = value_number_text(*scalar, whole ? 0 : decimals)) return std::move(*text);
  // Reached when there is no scalar wire value or it yields no number text; the double is then
  // formatted instead.
  if (sample.number) return number_text(*sample.number, whole ? 0 : decimals);
  return sample.text.empty() ? std::string("no data") : sample.text;
}

std::string sample_page_text(const HistorySample& sample, bool whole) {
  const WireValue* scalar = sample.value ? sample.value->as_scalar() : nullptr;
  const bool integer = scalar != nullptr && is_integer_value(*scalar);
  return sample_value_text(sample, whole || integer ? 0 : 2, whole);
}

// The status outranks the content: a Bad sample that still carries a number is shown in danger,
// not in the number tone.
TextRole sample_value_tone(const HistorySample& sample) {
  if (status_bad(sample.status)) return TextRole::Danger;
  if (status_uncertain(sample.status)) return TextRole::Warning;
  if (sample.number) return TextRole::Number;
  return sample.text.empty() ? TextRole::Faint : TextRole::TextValue;
}

// The end counts as part of the range, so midnight to the next midnight (0 and 86,400,000) spans
// days 0 and 1 and the dates are shown.
bool same_utc_day(std::int64_t start_ms, std::int64_t end_ms) { return floor_day(start_ms) == floor_day(end_ms); }

// The row's kind decides which list its index points into, the chart's gaps or the samples. An
// index past that list gives an empty cell.
HistoryCell history_cell(const HistoryResult& result, const HistoryRow& row, std::size_t column, bool same_day,
                         bool whole) {
  if (row.kind == HistoryRow::Kind::Gap) {
    if (row.index >= result.chart.gaps.size()) return {};
    const HistoryGap& g = result.chart.gaps[row.index];
    switch (column) {
      case 0:
        // The gap's later edge is the main text and its start the faint second section; across
        // days only the end is shown, with its date.
        if (same_day) return {utc_clock_text(g.end), TextRole::Muted, " … " + utc_clock_text(g.start)};
        return {utc_date_clock_text(g.end), TextRole::Muted, ""};
      case 1: return {"no data", TextRole::Faint, ""};
      default: return {"gap · nothing stored for " + span_text(g.end - g.start), TextRole::Warning, ""};
    }
  }
  if (row.index >= result.samples.size()) return {};
  const HistorySample& s = result.samples[row.index];
  switch (column) {
    case 0: return {same_day ? utc_clock_ms_text(s.time) : utc_date_clock_ms_text(s.time), TextRole::Muted, ""};
    case 1: return {sample_page_text(s, whole), sample_value_tone(s), ""};
    default: {
      TextRole tone = TextRole::Faint;
      if (status_bad(s.status)) tone = TextRole::Danger;
      else if (status_uncertain(s.status)) tone = TextRole::Warning;
      else if (!status_info_bits(s.status).empty()) tone = TextRole::Muted;
      return {status_code_full_text(s.status), tone, ""};
    }
  }
}

void history_grid_body(const vantry::GridCellCtx& cell, const HistoryResult& result, bool same_day, bool whole,
                       vantry::Palette theme) {
  if (cell.row >= result.rows.size()) return;
  const HistoryCell c = history_cell(result, result.rows[cell.row], cell.column, same_day, whole);
  const vantry::FontId font = cell.column == 2 ? vantry::proportional(12) : vantry::monospace(12.5f);
  if (c.second.empty()) {
    vantry::grid_cell_text(cell, c.text, font, tone_colour(c.tone, theme));
    // A value or status cut at the column's edge (a 64-bit integer in 120 pt) shows whole.
    cut_cell_tooltip(cell, c.text, font);
    return;
  }
  // Only a gap's time cell within one day has a second section and gets here.
  vantry::grid_cell_text_pair(cell, c.text, tone_colour(c.tone, theme), c.second, tone_colour(TextRole::Faint, theme), font);
}

}  // namespace opc::ui::views
