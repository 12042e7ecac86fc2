#pragma once
// What decorates the shell's chrome for Modbus: a connection's explorer row notes and
// status-bar cells, the Project panel's map entries and its buttons.
#include <cstdint>
#include <vector>

#include "explorer/rows.hpp"
#include "korv/records.hpp"
#include "module/engine_link.hpp"
#include "store/store.hpp"

namespace mb::ui {

// The notes under a connection's explorer row: a failure and its retry, the problems, the SSH
// bastion, read-only or live plant, and the link while it is up; none without a row.
std::vector<korv::RowNote> connection_row_notes(const std::vector<SidebarNode>& rows, const ModbusStore& store,
                                                const EngineLink& engine, const korv::ConnectionEntry& entry);
// The status bar's cells for the selected connection and the active tab: the link, the state
// (polling or paused while connected, since when a lost link is down at `now_us` on the
// engine's clock) and, on a device tab, its unit, registers and reply time.
korv::StatusCells connection_status_cells(const std::vector<SidebarNode>& rows, const ModbusStore& store,
                                          const EngineLink& engine, bool polling,
                                          const korv::ConnectionEntry* connection, const korv::TabRef& tab,
                                          std::uint64_t now_us);
// "New map" in the Project panel's maps section without a selection; nothing elsewhere.
std::vector<korv::PanelButton> modbus_panel_buttons(korv::SideView panel, bool selection);
// One Project panel entry per register map of the maps folder, with the connections using it.
std::vector<korv::ProjectItem> map_project_items(const ModbusStore& store);

}  // namespace mb::ui
