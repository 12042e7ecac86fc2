#pragma once
// The device page's chart: the registers that can be charted, the default and kept selection,
// the series copied from the engine's history when it changes, the span, title, units notice
// and statistics, and the section's drawing.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mb/engine/model.hpp"
#include "mb/map.hpp"

namespace mb::ui {

struct DeviceChartState {
  std::vector<std::vector<float>> series;
  std::optional<std::vector<std::uint64_t>> selection;
  std::vector<std::string> selection_names;  // the names the selected registers had
  std::uint64_t cached_revision = 0;
  std::optional<std::vector<std::uint64_t>> cached_selection;
  const DeviceMap* map = nullptr;  // the map the selection was made on
};

// Numeric input and holding registers with samples, no group and no flagged reading.
std::vector<std::uint64_t> chart_candidates(const DeviceMap& map, const engine::DeviceEntry& device);
// The first candidate and the next ones of its unit, three at most.
std::vector<std::uint64_t> default_chart_selection(const DeviceMap& map, const std::vector<std::uint64_t>& candidates);
// Takes the default once, and after a change of map object keeps an index only while its
// register still has the name it had.
void settle_chart_selection(DeviceChartState& chart, const DeviceMap& map, const std::vector<std::uint64_t>& candidates);
// Removes the first occurrence of the index, or appends it.
void toggle_chart_selection(DeviceChartState& chart, const DeviceMap& map, std::uint64_t index);
// Copies the histories of the selection when the revision or the selection changed.
void copy_chart_series(DeviceChartState& chart, const engine::DeviceEntry& device, std::uint64_t revision);

// "last {} s · one point per poll".
std::string chart_span_text(const std::vector<std::vector<float>>& series, std::uint32_t interval_ms);
// The names joined by ", ", or "No series".
std::string chart_title(const DeviceMap& map, const std::vector<std::uint64_t>& selection);
// The mixed-units notice, or none for one unit.
std::optional<std::string> mixed_units_notice(const DeviceMap& map, const std::vector<std::uint64_t>& selection);
// The setpoint reference when temp_room is charted alone.
std::optional<float> chart_reference(const DeviceMap& map, const engine::DeviceEntry& device,
                                     const std::vector<std::uint64_t>& selection);
// The largest decimals among the selection; 1 when empty.
unsigned chart_decimals(const DeviceMap& map, const std::vector<std::uint64_t>& selection);

struct SeriesStats {
  double now = 0, min = 0, avg = 0, max = 0;
};
SeriesStats series_stats(std::span<const float> samples);

struct ModbusViewContext;
void device_chart(ModbusViewContext& ctx, DeviceChartState& chart, const std::string& connection, std::uint8_t unit,
                  const engine::DeviceEntry& device, const DeviceMap& map);

}  // namespace mb::ui
