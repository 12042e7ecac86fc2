#pragma once
// The explorer's answers for Modbus: the connection entries the shell lists, and the branch of
// one connection drawn under its row.
#include <string_view>
#include <vector>

#include "korv/frontend.hpp"
#include "module/engine_link.hpp"
#include "store/store.hpp"

namespace mb::ui {

class ModbusModule;

// One entry per saved connection, in the saved order, with the engine's status when it runs it.
std::vector<korv::ConnectionEntry> connection_entries(const ModbusStore& store, const EngineLink& engine);
// The branch of one connection: the view rows and the device rows, filtered by the search text
// when it is not empty; the operations the rows and their menus ask are run after the last row,
// then the queued commands are sent.
void explorer_branch(ModbusModule& m, korv::ShellCtx& ctx, std::string_view connection, std::string_view search);

}  // namespace mb::ui
