/*
 * Puts the node into the connection's History state, then opens the History page on it; an empty
 * connection leaves both states and tabs untouched.
 */
#include "actions/open_history.hpp"

#include "views/history/page.hpp"

namespace opc::ui {

void carry_out_open_history(std::map<std::string, HistoryState>& states, WorkspaceTabs& tabs,
                            const action::OpenHistory& action) {
  if (action.connection.empty()) return;
  views::open_history_node(states, action.connection, action.node_text);
  open_page(tabs, ConnectionPage{action.connection, ConnectionView::History});
}

}  // namespace opc::ui
