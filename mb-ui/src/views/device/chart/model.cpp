// The chart's model: candidates, the selection and its defaults, the series copy, and the
// texts and statistics drawn around the kit chart.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "views/device/chart/chart.hpp"
#include "views/device/registers/rows.hpp"
#include "mb/value.hpp"

namespace mb::ui {

namespace {

// Works out what the device chart shows: which registers qualify, which are selected, their copied
// samples, and the texts and figures around the plot. A register is identified by its index in
// map.registers, and the same index addresses the device's history and readings, which may be
// shorter than the map and are therefore bounds-checked. DeviceChartState carries the selection
// between calls; series and selection_names follow its order, so position k in each refers to the
// same register. settle_chart_selection fits the selection to the current map, and
// copy_chart_series then refills the samples if something changed.
bool chartable_type(DataTypeKind k) {
  switch (k) {
    case DataTypeKind::I16:
    case DataTypeKind::U16:
    case DataTypeKind::I32:
    case DataTypeKind::U32:
    case DataTypeKind::F32:
    case DataTypeKind::I64:
    case DataTypeKind::U64:
    case DataTypeKind::F64:
    case DataTypeKind::Bcd16: return true;
    default: return false;
  }
}

// Gives null for an index beyond the map, which can happen when a selection was made on a larger
// one. The pointer refers into the map's own vector and is valid only as long as that stays
// unchanged.
const MapRegister* register_of(const DeviceMap& map, std::uint64_t index) {
  return index < map.registers.size() ? &map.registers[index] : nullptr;
}

}  // namespace

// A single pass over the map, so the candidates come out in ascending index order, which
// default_chart_selection relies on for its notion of first.
std::vector<std::uint64_t> chart_candidates(const DeviceMap& map, const engine::DeviceEntry& device) {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 0; i < map.registers.size(); ++i) {
    const MapRegister& reg = map.registers[i];
    if (i >= device.history.size() || device.history[i].empty()) continue;
    if (reg.kind != RegisterKind::Input && reg.kind != RegisterKind::Holding) continue;
    if (!chartable_type(reg.type.kind) || reg.extras->group) continue;
    // Only registers that define a sentinel need their current words examined. Without a reading
    // the span stays empty, and value_flagged decides on that.
    if (!reg.extras->sentinel.empty()) {
      std::span<const std::uint16_t> words;
      if (i < device.readings.size() && device.readings[i]) {
        words = std::span<const std::uint16_t>(device.readings[i]->words.data(),
                                              std::min<std::size_t>(device.readings[i]->count, 16));
      }
      if (value_flagged(reg, words)) continue;
    }
    out.push_back(i);
  }
  return out;
}

// The first candidate sets the unit and later ones must match it exactly. Candidates 4, 5, 7, 8
// and 9 with units bar, K, bar, bar and bar give 4, 7 and 8.
std::vector<std::uint64_t> default_chart_selection(const DeviceMap& map, const std::vector<std::uint64_t>& candidates) {
  std::vector<std::uint64_t> out;
  if (candidates.empty()) return out;
  const std::string& unit = map.registers[candidates.front()].unit;
  for (const std::uint64_t c : candidates) {
    if (out.size() == 3) break;
    if (map.registers[c].unit == unit) out.push_back(c);
  }
  return out;
}

void settle_chart_selection(DeviceChartState& chart, const DeviceMap& map, const std::vector<std::uint64_t>& candidates) {
  // An unset selection is not the same as an empty one: the default fills only the former, so a
  // user who deselects everything keeps an empty chart.
  if (!chart.selection) {
    chart.selection = default_chart_selection(map, candidates);
  } else if (chart.map != &map) {
    std::vector<std::uint64_t> kept;
    std::vector<std::string> names;
    for (std::size_t k = 0; k < chart.selection->size(); ++k) {
      // Index and name must both match. If index 5 was "flow" and the new map has "flow" at 6, the
      // entry is dropped, not moved.
      const auto* reg = register_of(map, (*chart.selection)[k]);
      if (reg && k < chart.selection_names.size() && reg->name == chart.selection_names[k]) {
        kept.push_back((*chart.selection)[k]);
      }
    }
    chart.selection = std::move(kept);
  }
  // Maps are told apart by address, not by content. The names are rebuilt on each call, so they
  // stay in step with the selection for the next change of map.
  chart.map = &map;
  chart.selection_names.clear();
  for (const std::uint64_t i : *chart.selection) chart.selection_names.push_back(register_of(map, i) ? register_of(map, i)->name.str() : "");
}

void toggle_chart_selection(DeviceChartState& chart, const DeviceMap& map, std::uint64_t index) {
  // Toggling before a default was taken starts from an empty selection, and the default is then no
  // longer applied.
  if (!chart.selection) chart.selection.emplace();
  auto& sel = *chart.selection;
  if (auto it = std::find(sel.begin(), sel.end(), index); it != sel.end()) {
    // The name goes first because erasing from sel invalidates the iterator that gives the
    // position.
    chart.selection_names.erase(chart.selection_names.begin() + (it - sel.begin()));
    sel.erase(it);
  } else if (register_of(map, index)) {
    sel.push_back(index);
    chart.selection_names.push_back(map.registers[index].name);
  }
}

void copy_chart_series(DeviceChartState& chart, const engine::DeviceEntry& device, std::uint64_t revision) {
  const std::vector<std::uint64_t> snapshot = chart.selection.value_or(std::vector<std::uint64_t>{});
  // On the first call cached_selection is unset, so the copy is made even when the revision equals
  // its initial 0. Order counts in the comparison: the same registers in another order are copied
  // again.
  if (chart.cached_selection && chart.cached_revision == revision && *chart.cached_selection == snapshot) return;
  chart.series.resize(snapshot.size());
  for (std::size_t k = 0; k < snapshot.size(); ++k) {
    // A register without history keeps an empty series in its place, so the later series stay
    // aligned with the selection.
    chart.series[k].clear();
    if (snapshot[k] < device.history.size()) chart.series[k] = device.history[snapshot[k]].values();
  }
  chart.cached_revision = revision;
  chart.cached_selection = snapshot;
}

std::string chart_span_text(const std::vector<std::vector<float>>& series, std::uint32_t interval_ms) {
  // An interval of 0 counts as 1 ms. With 500 ms and a longest series of 120 points, the text says
  // 60 s.
  const float per_point = static_cast<float>(std::max<std::uint32_t>(interval_ms, 1)) / 1000.0f;
  std::size_t longest = 0;
  for (const auto& s : series) longest = std::max(longest, s.size());
  return fmt::format("last {} s \u00B7 one point per poll",
                     static_cast<std::uint64_t>(std::llround(static_cast<double>(longest) * per_point)));
}

std::string chart_title(const DeviceMap& map, const std::vector<std::uint64_t>& selection) {
  std::string out;
  for (std::size_t k = 0; k < selection.size(); ++k) {
    if (k > 0) out += ", ";
    if (const auto* reg = register_of(map, selection[k])) out += reg->name;
  }
  return out.empty() ? std::string("No series") : out;
}

std::optional<std::string> mixed_units_notice(const DeviceMap& map, const std::vector<std::uint64_t>& selection) {
  std::vector<std::string> units;
  for (const std::uint64_t i : selection) {
    const auto* reg = register_of(map, i);
    const std::string unit = reg ? reg->unit : std::string{};
    // Drops only repeats that follow each other: kPa, bar, kPa leaves three entries here.
    if (units.empty() || units.back() != unit) units.push_back(unit);
  }
  if (units.size() > 1) {
    // Sorting brings equal units together, as std::unique removes only neighbours; the example
    // becomes "bar, kPa". A register without a unit counts as a unit of its own.
    std::sort(units.begin(), units.end());
    units.erase(std::unique(units.begin(), units.end()), units.end());
  }
  if (units.size() <= 1) return std::nullopt;
  std::string joined;
  for (std::size_t k = 0; k < units.size(); ++k) {
    if (k > 0) joined += ", ";
    joined += units[k];
  }
  return fmt::format("Mixed units ({}) share one axis. Pick registers with one unit for a readable scale.", joined);
}

std::optional<float> chart_reference(const DeviceMap& map, const engine::DeviceEntry& device,
                                     const std::vector<std::uint64_t>& selection) {
  if (selection.size() != 1) return std::nullopt;
  const auto* charted = register_of(map, selection[0]);
  if (!charted || charted->name != "temp_room") return std::nullopt;
  for (std::size_t i = 0; i < map.registers.size(); ++i) {
    const MapRegister& reg = map.registers[i];
    if (reg.name != "setpoint") continue;
    // The first register named setpoint decides: if it has no usable reading there is no
    // reference, and the search does not go on.
    if (i >= device.readings.size() || !device.readings[i] || device.readings[i]->count == 0) return std::nullopt;
    const auto& r = *device.readings[i];
    const TypedValue v =
        register_value_text(reg, std::span<const std::uint16_t>(r.words.data(), std::min<std::size_t>(r.count, 16))).value;
    const auto number = v.number();
    if (!number) return std::nullopt;
    return static_cast<float>(*number);
  }
  return std::nullopt;
}

unsigned chart_decimals(const DeviceMap& map, const std::vector<std::uint64_t>& selection) {
  if (selection.empty()) return 1;
  unsigned d = 0;
  for (const std::uint64_t i : selection) {
    if (const auto* reg = register_of(map, i)) d = std::max(d, value_decimals(*reg));
  }
  return d;
}

SeriesStats series_stats(std::span<const float> samples) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Without samples all four figures are NaN, so that no data cannot be mistaken for a reading of
  // 0.
  if (samples.empty()) return {nan, nan, nan, nan};
  // The infinite starting bounds make the first number replace both. Samples 2, 5, 3 give now 3,
  // min 2, max 5 and an average of 10 / 3.
  SeriesStats s{samples.back(), std::numeric_limits<double>::infinity(), 0, -std::numeric_limits<double>::infinity()};
  double sum = 0;
  for (const float v : samples) {
    sum += v;
    if (std::isnan(v)) continue;
    s.min = std::min(s.min, static_cast<double>(v));
    s.max = std::max(s.max, static_cast<double>(v));
  }
  s.avg = sum / static_cast<double>(samples.size());
  return s;
}

}  // namespace mb::ui
