#pragma once
// The explorer's answers for Modbus: the connection entries the shell lists, and the branch of
// one connection drawn under its row.
#include <string_view>
#include <vector>

#include "korv/frontend.hpp"
#include "explorer/rows.hpp"
#include "module/engine_link.hpp"
#include "actions/ops.hpp"
#include "store/store.hpp"

namespace mb::ui {

// One entry per saved connection, in the saved order, with the engine's status when it runs it.
std::vector<korv::ConnectionEntry> connection_entries(const ModbusStore& store, const EngineLink& engine);
// The branch of a connection's row: the view rows and the device rows, filtered by the search
// text when it is not empty; nothing without a row. The operations the rows and their menus
// asked for come back in the order asked, for the caller to run.
std::vector<ModbusOp> explorer_branch(const SidebarNode* connection_row, const ModbusStore& store,
                                      const std::optional<korv::TabRef>& active_tab, std::string_view search);

}  // namespace mb::ui
