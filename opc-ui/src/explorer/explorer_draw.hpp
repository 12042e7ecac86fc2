#pragma once
// Drawing a connection's explorer rows with the kit's tree rows, and a subscription row's menu;
// what a click chooses is appended for the action queue.
#include <vector>

#include "explorer/explorer_rows.hpp"
#include "actions/ui_action.hpp"
#include "model/model.hpp"

namespace opc::ui {

// Draws `rows` of connection `c` at the cursor (nothing without a GUI context) and appends the
// actions the user chose to `chosen`.
void draw_explorer_rows(const LiveConnection& c, const std::vector<ExplorerRow>& rows, std::vector<OpcUiAction>& chosen);

}  // namespace opc::ui
