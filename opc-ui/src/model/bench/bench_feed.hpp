#pragma once
// The simulator page's part of the live model: the rows of the simulated variables, read from
// the running simulator while the page is shown, and the engine's record of the attached
// simulator.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "opc/engine/shared.hpp"
#include "opc/engine/sim_control.hpp"
#include "model/model.hpp"

namespace opc::ui {

struct LiveLink;

// One row per simulated variable, in the plant's order, with the plant advanced to `now_ms`
// (Unix ms) first; empty while the simulator runs no server.
std::vector<BenchRow> simulator_rows(SimControl& control, std::int64_t now_ms);

// None without a bench handle for the model; else the view, its rows empty unless the
// simulator page is the active page.
std::optional<BenchView> bench_view(const LiveLink& link, const EngineModel& engine, std::int64_t now_ms);

}  // namespace opc::ui
