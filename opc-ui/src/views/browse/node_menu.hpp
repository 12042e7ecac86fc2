#pragma once
// The menu of a browsed node: open, call, add to a subscription, a new subscription, a tag or
// History, and the three copies of its id.
#include <vector>

#include "explorer/explorer_rows.hpp"
#include "model/model.hpp"

namespace opc::ui {

// The entries for `id` on `connection`; `node` is none when the browsed index does not hold it.
std::vector<MenuEntry> node_menu_entries(const LiveConnection& connection, const NodeId& id, const IndexedNode* node);

// Draws the entries inside the open popup and appends the chosen one's action.
void node_context_menu(const LiveConnection& connection, const NodeId& id, const IndexedNode* node,
                       std::vector<OpcUiAction>& actions);

}  // namespace opc::ui
