#pragma once
// The device page of one unit: the state a tab keeps beyond the shared device state (the rows
// cache, the table shown, the cursor row), its pure choices, and its drawing.
#include <cstdint>
#include <optional>
#include <string>

#include "mb/map.hpp"
#include "mb/ui/device/banners.hpp"
#include "mb/ui/device/chart.hpp"
#include "mb/ui/device/rows.hpp"
#include "mb/ui/traffic/traffic.hpp"

namespace mb::ui {

struct ModbusViewContext;
struct DeviceViewState;

struct DevicePage {
  RegisterRows rows;
  TrafficViewState traffic;  // the Traffic section, fixed to the unit
  std::optional<RegisterKind> table_kind;  // none: the map's default table
  std::uint64_t cursor_row = 0;
  DeviceChartState chart;
  // The device summary, made again when the engine publishes.
  std::optional<DeviceSummary> summary;
  std::uint64_t summary_version = 0;
  bool summary_valid = false;
  // What the banners asked of the tab, taken after the frame.
  bool edit_connection_requested = false;
};

// The table a device page opens on: holding registers when the map has any, else the first
// table the map uses in function-code order; holding for an empty map.
RegisterKind default_table_kind(const DeviceMap& map);
// The number of the map's registers in a table.
std::size_t table_register_count(const DeviceMap& map, RegisterKind kind);
// "Coils", "Discrete inputs", "Input registers", "Holding registers".
std::string_view table_tab_label(RegisterKind kind);
// The cursor row after an arrow key: moved by delta and kept within 0 .. rows - 1 (0 when empty).
std::uint64_t moved_cursor_row(std::uint64_t cursor, int delta, std::size_t rows);
// The line shown when the device's map did not load: "{map_file} could not be loaded." and why.
std::string map_load_failure_text(const engine::DeviceEntry& device);

// The device page: the missing-piece states, the section strip, then the section.
void mb_device_view(ModbusViewContext& ctx, DeviceViewState& state);

}  // namespace mb::ui
