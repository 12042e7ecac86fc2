#pragma once
// The simulator tab of a simulator connection: its state, summary line, Start and Stop, and
// the Registers, Faults and Requests tabs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "mb/engine/model.hpp"
#include "views/map/editor_state.hpp"
#include "views/sim/requests.hpp"
#include "views/views.hpp"
#include "views/common/workspace.hpp"

namespace mb::ui {

// The simulator page's tabs, in the order of its tab strip.
enum class SimTab : std::uint8_t { Registers, Faults, Requests };

struct SimTabModel {
  std::optional<std::size_t> selected;          // the Registers grid's selected row
  CellEdit cell_edit;                           // the grid cell being typed into
  SimRequestIndex requests;                     // the Requests tab's rows
  std::optional<std::int64_t> time_offset_us;   // engine time to local time, taken once
  SimTab tab = SimTab::Registers;
  std::optional<engine::SimulatorFaults> seen;  // the engine's settings last taken in
  engine::SimulatorFaults faults;               // the edited copy
  std::array<std::string, 4> texts;             // delay ms, delay share, silence N, bad-CRC share
};

void simulator_view(ModbusViewContext& ctx, SimViewState& view);

}  // namespace mb::ui
