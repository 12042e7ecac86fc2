#pragma once
// The Registers section's toolbar strips and status row, drawn from the fits of the measured
// widths; what the user asked for lands in the page.
#include "mb/engine/model.hpp"
#include "mb/map.hpp"

namespace mb::ui {

struct ModbusViewContext;
struct DeviceViewState;
struct DevicePage;

struct ToolbarClicks {
  bool poll = false;
  bool read = false;
};
// The table tabs, the unit and range boxes, the interval select, Poll/Pause and Read now in
// one strip, or in two when the section is narrow; a tab click changes `kind`.
ToolbarClicks draw_table_toolbar(ModbusViewContext& ctx, DevicePage& page, const engine::ConnectionState& connection,
                                 const engine::DeviceEntry& device, RegisterKind& kind);
// The table's count, plan, reply time and last reading, the notation chip and Export CSV.
void draw_table_status_row(ModbusViewContext& ctx, DeviceViewState& state, DevicePage& page,
                           const engine::DeviceEntry& device, const DeviceMap& map, RegisterKind kind);

}  // namespace mb::ui
