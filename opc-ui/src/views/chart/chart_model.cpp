// The live chart's selection, points, legend figures, notice and picker rows.
#include "views/chart/chart_model.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "opc/codec/value_csv.hpp"
#include "model/text/value_text.hpp"
#include "views/items/items_model.hpp"
#include "vantry/chart.hpp"

namespace opc::ui::views {

// A sample in the history is enough, so an item stays chartable while its current value is missing
// or of another type. Otherwise the scalar's tag must lie between SByte and Double, which relies
// on the numeric types standing together in the tag order.
bool is_numeric_item(const SubscriptionRow& row) {
  if (row.history && !row.history->empty()) return true;
  if (!row.value) return false;
  const WireValue* s = row.value->as_scalar();
  return s != nullptr && s->tag() >= WireValue::SByte && s->tag() <= WireValue::Double;
}

std::vector<std::size_t> numeric_items(std::span<const SubscriptionRow> rows) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (is_numeric_item(rows[i])) out.push_back(i);
  return out;
}

// Runs its choice once: a `chosen` that is set, even to an empty list, is left alone, so clearing
// every series does not bring the defaults back.
void seed_chosen(std::span<const SubscriptionRow> rows, ChartSelection& selection) {
  if (selection.chosen) return;
  const std::vector<std::size_t> numeric = numeric_items(rows);
  std::vector<std::uint32_t> chosen;
  for (const std::string& key : selection.series_keys) {
    if (chosen.size() == chart_series_limit) break;
    for (std::size_t i : numeric) {
      // Only the first numeric item of that name counts. A key given twice finds the same handle
      // again and adds nothing, even if a second item shares the name.
      if (rows[i].display_name != key) continue;
      if (std::find(chosen.begin(), chosen.end(), rows[i].handle) == chosen.end()) chosen.push_back(rows[i].handle);
      break;
    }
  }
  // Fallback when no key matched. With units bar, °C, bar the first and third items are chosen;
  // with no second item in bar, the first stands alone.
  if (chosen.empty() && !numeric.empty()) {
    const SubscriptionRow& first = rows[numeric.front()];
    chosen.push_back(first.handle);
    for (std::size_t k = 1; k < numeric.size(); ++k) {
      if (rows[numeric[k]].unit == first.unit) {
        chosen.push_back(rows[numeric[k]].handle);
        break;
      }
    }
  }
  selection.chosen = std::move(chosen);
}

// The place of a row in the result is its series position, from which picker_rows takes the
// colour. A skipped handle therefore moves the later series up by one colour.
std::vector<std::size_t> chosen_rows(std::span<const SubscriptionRow> rows, const ChartSelection& selection) {
  std::vector<std::size_t> out;
  if (!selection.chosen) return out;
  for (std::uint32_t h : *selection.chosen) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].handle == h && is_numeric_item(rows[i])) {
        out.push_back(i);
        break;
      }
    }
  }
  return out;
}

void apply_series_click(ChartSelection& selection, std::uint32_t handle) {
  // A click before seeding starts from an empty list, and from then on seed_chosen leaves the
  // selection alone.
  if (!selection.chosen) selection.chosen.emplace();
  auto& chosen = *selection.chosen;
  auto it = std::find(chosen.begin(), chosen.end(), handle);
  if (it != chosen.end()) {
    chosen.erase(it);
  } else if (chosen.size() < chart_series_limit) {
    chosen.push_back(handle);
  }
}

// Relies on the four series roles being consecutive in vantry::Role. Position 3 gives the fourth
// colour and position 4 starts over at series1.
vantry::Role series_colour(std::size_t position) {
  return static_cast<vantry::Role>(static_cast<int>(vantry::Role::series1) + static_cast<int>(position % 4));
}

std::optional<std::int64_t> window_end(std::span<const SubscriptionRow> rows, std::span<const std::size_t> chosen) {
  std::optional<std::int64_t> end;
  for (std::size_t i : chosen) {
    const auto& h = rows[i].history;
    if (!h || h->empty()) continue;
    // Looks at the last sample alone, so each history must be in ascending time order. The latest
    // series sets the end for all, and slower ones are held up to it.
    if (!end || h->back().time_ms > *end) end = h->back().time_ms;
  }
  return end;
}

// Walks points and samples together in one pass, which needs samples in time order. With end
// 10000, four points and step 1000, the point times are 7000 to 10000; samples 1 at 7500 and 2 at
// 9000 give {1, 2, 2}, the point at 7000 being left out.
std::vector<float> series_points(const SubscriptionRow& row, std::int64_t end, std::uint64_t points,
                                 std::uint64_t step_ms) {
  std::vector<float> out;
  if (!row.history || row.history->empty() || points == 0) return out;
  const std::vector<Sample>& s = *row.history;
  std::size_t next = 0;  // samples before `next` are at or before the point time
  for (std::uint64_t k = 0; k < points; ++k) {
    // The unsigned product is cast before the subtraction; otherwise `end` would be converted to
    // unsigned. k stays below points, so points - 1 - k cannot wrap.
    const std::int64_t t = end - static_cast<std::int64_t>((points - 1 - k) * step_ms);
    while (next < s.size() && s[next].time_ms <= t) ++next;
    if (next == 0) continue;  // before the first sample
    out.push_back(static_cast<float>(s[next - 1].value));
  }
  return out;
}

LegendFigures legend_figures(const SubscriptionRow& row, std::int64_t end, std::uint64_t points, std::uint64_t step_ms) {
  LegendFigures f;
  if (row.value)
    if (const WireValue* s = row.value->as_scalar())
      if (s->tag() >= WireValue::SByte && s->tag() <= WireValue::Double)
        f.now = std::visit(
            [](const auto& x) -> double {
              using T = std::decay_t<decltype(x)>;
              // The tag test above already limits this to numbers; the other branch exists because
              // the visitor must compile for every alternative of the variant.
              if constexpr (std::is_arithmetic_v<T>) {
                return static_cast<double>(x);
              } else {
                return 0.0;
              }
            },
            s->v);
  if (!row.history || row.history->empty()) return f;
  // The window is open at its start and closed at its end. With end 100000, 60 points and step
  // 1000, a sample at 40000 is outside and one at 40001 is inside.
  const std::int64_t start = end - static_cast<std::int64_t>(points * step_ms);
  std::vector<double> values;
  for (const Sample& s : *row.history)
    if (s.time_ms > start && s.time_ms <= end) values.push_back(s.value);
  // A signal with no sample in the window still holds its last value, so that value becomes min,
  // avg and max. It also keeps the division below from being by zero.
  if (values.empty()) values.push_back(row.history->back().value);
  double sum = 0;
  for (double v : values) {
    // NaN is added before it is skipped: it turns the average into NaN, while min and max come
    // from the remaining samples.
    sum += v;
    if (std::isnan(v)) continue;
    if (!f.min || v < *f.min) f.min = v;
    if (!f.max || v > *f.max) f.max = v;
  }
  f.avg = sum / static_cast<double>(values.size());
  return f;
}

std::string figure_text(const std::optional<double>& value, std::uint8_t decimals) {
  if (!value) return "\xE2\x80\x94";
  // A figure reads as the value cells do; the chart's dash stands for one that is not finite.
  if (!std::isfinite(*value)) return vantry::chart_value_string(*value, decimals);
  // A nonzero figure finer than the axis (the mean of a signal around zero) shows its own
  // digits, or two significant ones where those would not keep to the column.
  std::string text = number_text(*value, decimals);
  // Short texts such as "0.0042" fit the column and return at once; only longer ones go on to the
  // rounding test.
  if (text.size() <= 8) return text;
  const std::string fixed = vantry::chart_value_string(*value, decimals);
  // Rounding is only for figures whose fixed form has no digit but zero. A long text of a larger
  // number is returned as it is.
  if (*value == 0 || fixed.find_first_of("123456789") != std::string::npos) return text;
  // Rounded to two significant digits, then written as every value text writes a double.
  char digits[32];
  // Precision 1 in scientific form means one digit before the point and one after. 0.00001234
  // becomes 1.2e-05, is read back as a double and shows as "0.000012".
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, *value, std::chars_format::scientific, 1);
  double rounded = 0;
  if (ec != std::errc() || std::from_chars(digits, end, rounded).ec != std::errc()) return text;
  return ua_double_text(rounded);
}

std::uint8_t axis_decimals(std::uint8_t decimals, std::span<const vantry::ChartSeries> series) {
  const vantry::ChartScale scale = vantry::chart_scale(series, std::nullopt);
  // Written as a negated comparison so that a NaN step is caught too. Steps of 1 or more need no
  // extra decimals.
  if (!(scale.step > 0) || !std::isfinite(scale.step) || scale.step >= 1) return decimals;
  // Enough decimals to tell two ticks apart: a step of 0.0025 needs four.
  const double needed = std::ceil(-std::log10(scale.step) - 1e-9);
  double digits = needed;
  const double step_digits = scale.step * std::pow(10.0, needed);
  // Catches steps with a second digit: 0.0025 needs 3 at first, but 0.0025 * 1000 = 2.5 is not
  // whole, so it gets a fourth. 0.002 gives 2 and stays at three.
  if (std::fabs(step_digits - std::round(step_digits)) > 1e-6) digits += 1;
  return static_cast<std::uint8_t>(std::clamp(std::max(static_cast<double>(decimals), digits), 0.0, 15.0));
}

std::optional<std::string> mixed_units_text(std::span<const SubscriptionRow> rows, std::span<const std::size_t> chosen) {
  std::vector<std::string> units;
  for (std::size_t i : chosen) {
    // An item without a unit counts under its type name, so two such items of different types also
    // bring up the notice. Units are listed in the order they first occur.
    std::string u = rows[i].unit.empty() ? value_type_name(rows[i].value) : rows[i].unit.str();
    if (std::find(units.begin(), units.end(), u) == units.end()) units.push_back(std::move(u));
  }
  if (units.size() < 2) return std::nullopt;
  return fmt::format("({}) share one axis. Pick items with one unit for a readable scale.", fmt::join(units, ", "));
}

std::string chart_title(std::span<const SubscriptionRow> rows, std::span<const std::size_t> chosen) {
  if (chosen.empty()) return "No series";
  std::vector<std::string_view> labels;
  for (std::size_t i : chosen) labels.push_back(rows[i].display_name);
  return fmt::format("{}", fmt::join(labels, ", "));
}

// The finest item decides: decimals of 1 and 3 give 3, and an empty choice gives 0.
std::uint8_t chart_decimals(std::span<const SubscriptionRow> rows, std::span<const std::size_t> chosen) {
  std::uint8_t d = 0;
  for (std::size_t i : chosen) d = std::max(d, rows[i].decimals);
  return d;
}

std::string picker_label(const SubscriptionRow& row) {
  return row.caption ? *row.caption + " " + row.display_name : row.display_name;
}

std::vector<PickerRow> picker_rows(std::span<const SubscriptionRow> rows, const ChartSelection& selection) {
  std::vector<PickerRow> out;
  const std::vector<std::size_t> chosen = chosen_rows(rows, selection);
  for (std::size_t i : numeric_items(rows)) {
    PickerRow r;
    r.row = i;
    r.label = picker_label(rows[i]);
    auto at = std::find(chosen.begin(), chosen.end(), i);
    r.ticked = at != chosen.end();
    // Ticked rows stay enabled at the limit, so that a series can still be cleared to make room
    // for another.
    r.enabled = r.ticked || chosen.size() < chart_series_limit;
    if (!r.enabled) r.tooltip = std::string(series_limit_tooltip);
    // The colour follows the position among the chosen series, not the row's place in the picker.
    if (r.ticked) r.dot = series_colour(static_cast<std::size_t>(at - chosen.begin()));
    if (!r.ticked && !rows[i].unit.empty()) r.unit = rows[i].unit;
    out.push_back(std::move(r));
  }
  return out;
}

// Counts only chosen items that are still present and numeric, so the first number cannot exceed
// the second through stale handles.
std::string picker_note(std::span<const SubscriptionRow> rows, const ChartSelection& selection) {
  return fmt::format("{} of {}", chosen_rows(rows, selection).size(), numeric_items(rows).size());
}

std::string not_charted_text(std::size_t count) {
  return fmt::format("{} {} Boolean, enumerations, text or arrays and are not charted.", count,
                     count == 1 ? "item is" : "items are");
}

}  // namespace opc::ui::views
