#pragma once
// The middle of the trace view: the status row, the message panel's place beside the grid and
// the "trace-grid" of eight columns with its selection, arrow keys and scroll target.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actions/ui_action.hpp"
#include "trace/trace_records.hpp"

namespace opc::ui {

void trace_status_row(const TraceStore& store, const TraceViewState& state, std::uint64_t visible,
                      std::optional<std::uint32_t> filter);
// Draws the message panel of the selected record and acts on its clicks; gives its jump.
std::optional<std::uint64_t> trace_panel_step(std::vector<OpcUiAction>& actions, const std::string& key,
                                                 TraceStore& store, TraceViewState& state);
// The grid in what room is left; a jump (or an arrow key) selects and scrolls on the next frame.
void trace_grid(const std::string& key, TraceStore& store, TraceViewState& state,
                const std::vector<std::uint64_t>& visible, std::optional<std::uint64_t> jump);

}  // namespace opc::ui
