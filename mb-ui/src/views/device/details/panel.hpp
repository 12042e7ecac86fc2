#pragma once
// The inspector panel's drawing, shared by the register tables, the decode panel and the write
// editor: what one frame of the panel reads, and its blocks.
#include <cstdint>
#include <optional>
#include <string_view>

#include "mb/engine/model.hpp"
#include "mb/map.hpp"
#include "views/device/registers/rows.hpp"
#include "views/device/device_view.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/paint.hpp"
#include "vantry/theme.hpp"

namespace mb::ui {

struct InspectorFrame {
  ModbusViewContext& ctx;
  DeviceViewState& state;
  DevicePage& page;
  const engine::ConnectionState& connection;
  const engine::DeviceEntry& device;
  const MapRegister& reg;
  const RegisterRow& row;
  std::uint64_t index = 0;  // the register's map index
  RegisterKind kind = RegisterKind::Holding;
};

// The inspector at the right of the area (under it in a narrow window), taking its room from
// the area: header with Copy, the body of the table kind, footer. Raises a write request of the
// decode panel and the coil state asked for (true for ON), left as it is when none is.
void register_inspector_panel(InspectorFrame& f, bool& write_requested, std::optional<bool>& requested_coil_value);

// The body for input and holding registers.
void decode_panel(InspectorFrame& f, bool& write_requested);
// The body for coils and discrete inputs.
void bit_register_inspector(InspectorFrame& f, bool busy, std::optional<bool>& requested_coil_value);
// The Write section of the decode panel.
void value_write_editor(InspectorFrame& f, bool& write_requested);

// Asks for the map editor on the device's map file with the register at that map index chosen.
void open_map_at_register(InspectorFrame& f);

// Shared blocks.
void register_address_notations(InspectorFrame& f, std::size_t count);
bool read_only_register_notice(InspectorFrame& f, std::string_view text);
void read_only_connection_notice(InspectorFrame& f);
bool simulator_write_notice(InspectorFrame& f);
void register_writes_list(InspectorFrame& f);
// A turning ring of dots for a result still awaited; the caller asks for the next frame.
void paint_spinner(const vantry::Painter& painter, ImVec2 centre, float radius, vantry::Color colour);
// One line of text at the cursor.
void inspector_text(std::string_view text, vantry::FontId font, vantry::Color colour);
// Left margin for the panel's rows.
void inspector_indent();

}  // namespace mb::ui
