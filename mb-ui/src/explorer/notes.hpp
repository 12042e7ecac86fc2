#pragma once
// What decorates the shell's chrome for Modbus beside the rows: the Project panel's map entries
// and its buttons.
#include <cstdint>
#include <vector>

#include "korv/records.hpp"
#include "store/store.hpp"

namespace mb::ui {

// "New map" in the Project panel's maps section without a selection; nothing elsewhere.
std::vector<korv::PanelButton> modbus_panel_buttons(std::uint8_t panel, bool selection);
// One Project panel entry per register map of the maps folder, with the connections using it.
std::vector<korv::ProjectItem> map_project_items(const ModbusStore& store);

}  // namespace mb::ui
