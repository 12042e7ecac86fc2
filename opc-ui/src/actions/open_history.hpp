#pragma once
// The OpenHistory action: a node given from the explorer or the node page goes into its
// connection's History record and the connection's History page is opened or activated.
#include <map>
#include <string>

#include "views/history/history_state.hpp"
#include "actions/ui_action.hpp"
#include "module/workspace_pages.hpp"

namespace opc::ui {

// Does nothing for an action without a connection.
void carry_out_open_history(std::map<std::string, HistoryState>& states, WorkspaceTabs& tabs,
                            const action::OpenHistory& action);

}  // namespace opc::ui
