#pragma once
// The node page's tab bodies: the Attributes tab (the strip with its hint and "Read again", the
// "attrs-grid" and the "node-inspector" with the detail panes) and the References tab (its five
// columns, class icons and the click that opens a target's page).
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "actions/ui_action.hpp"
#include "model/model.hpp"
#include "views/node/node_page.hpp"
#include "views/node/write_panel.hpp"

namespace opc::ui {

struct NodeTabCtx {
  std::vector<OpcUiAction>& actions;
  const LiveConnection& connection;
  NodePageState& state;
  NodeNotation notation = NodeNotation::Index;
  WritePanelCtx* write = nullptr;  // none: no write panel
};

// The selection of a list of `count` rows: at most the last row, 0 for an empty list.
std::uint64_t clamp_selection(std::uint64_t selected, std::size_t count);
// The kit icon of a node class in the References tab.
std::string_view class_icon(NodeClass node_class);
// The row's value text: the linked NodeId in the notation, then the pieces.
std::string attribute_value_text(const AttributeRow& row, const LiveConnection& connection, NodeNotation notation);
// The NodeId in one of the three notations against the connection's session.
std::string node_id_in_notation(const LiveConnection& connection, const NodeId& node, NodeNotation notation);

// The 32-pt strip above a grid: the count, the title, the hint and an optional quiet button;
// true when the button was pressed.
bool grid_section_header(std::uint64_t count, std::string_view title, std::string_view hint,
                         std::optional<std::string_view> button);

void node_detail_panes(NodeTabCtx& ctx, const NodeSummary& summary, std::string_view node_text);
void references_tab(NodeTabCtx& ctx, const NodeEntryReferences& references, const NodeId& node);

}  // namespace opc::ui
