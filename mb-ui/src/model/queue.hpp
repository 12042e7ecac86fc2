#pragma once
// The rules of the engine command queue that need no module: the simulator auto-start pass,
// the port of a simulator's bind text, and which commands make the rows stale.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "mb/engine/commands.hpp"

namespace mb::ui {

using engine::ConnectionProfile;
using engine::ModbusEngineCommand;

// The port of a bind text: after its last ':' (all of it without one), "+" and digits, at most 65535.
std::optional<std::uint16_t> bind_port(std::string_view bind);

// Puts a connect of the saved simulator in front of each connect (or, with polling on, each
// hand-over) of a saved TCP client of "127.0.0.1", "::1" or "localhost" without a bastion
// whose port the simulator binds, when the simulator does not run and no earlier command
// connects it. `running(id)` says whether the engine has the simulator connecting, connected
// or serving.
void insert_simulator_starts(std::vector<ModbusEngineCommand>& queue, const std::vector<ConnectionProfile>& profiles,
                             bool polling, const std::function<bool(std::string_view)>& running);

// Whether the commands change the engine's set of connections or maps: hand-overs, removals
// and map reloads.
bool makes_rows_stale(const std::vector<ModbusEngineCommand>& queue);

}  // namespace mb::ui
