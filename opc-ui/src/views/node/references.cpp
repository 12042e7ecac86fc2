// The References tab: the node's references in both directions as five columns, a click on a
// row opening the target's node page in index form.
#include <array>

#include <imgui.h>

#include "views/node/node_details.hpp"
#include "views/common/empty_state.hpp"
#include "views/node/panes.hpp"
#include "vantry/paint.hpp"
#include "vantry/popups.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/text.hpp"

namespace opc::ui {

using vantry::Role;

// The three type classes share one icon. A class without a case of its own, NodeClass::Unspecified
// included, gets "box", so the painter below has a glyph name for whatever class a row carries.
std::string_view class_icon(NodeClass node_class) {
  switch (node_class) {
    case NodeClass::Variable: return "tag";
    case NodeClass::Method: return "function-square";
    case NodeClass::ObjectType:
    case NodeClass::VariableType:
    case NodeClass::ReferenceType: return "layers-3";
    case NodeClass::DataType: return "braces";
    case NodeClass::View: return "eye";
    default: return "box";
  }
}

void references_tab(NodeTabCtx& ctx, const NodeEntryReferences& refs, const NodeId& node) {
  const vantry::Palette theme = vantry::kit_theme();
  // Pending and Failed return before the selection is touched, so the row chosen earlier is still
  // in ctx.state when the references load.
  if (refs.state == NodeReferences::State::Pending) {
    empty_state(node_glyph("refresh-cw"), "Browsing the references", "");
    return;
  }
  if (refs.state == NodeReferences::State::Failed) {
    empty_state(node_glyph("circle-x"), refs.error, "The references could not be browsed.");
    return;
  }
  grid_section_header(refs.rows.size(), "references", "Browse \u00b7 BrowseDirection Both \u00b7 ResultMask 63",
                      std::nullopt);
  // The index lives in ctx.state and outlasts the list it was chosen from, so it is fitted to the
  // current row count before the grid uses it.
  ctx.state.selected_reference = clamp_selection(ctx.state.selected_reference, refs.rows.size());
  static const std::array<vantry::GridColumn, 5> columns{{
      {std::nullopt, "reference", 190, false, false},
      {std::nullopt, "direction", 90, false, false},
      {std::nullopt, "target", 260, false, false},
      {std::nullopt, "node", 300, false, true},
      {std::nullopt, "class", 110, false, false},
  }};
  // The name follows the class icon after six spaces of the cell's font.
  const float name_indent = vantry::kit_layout_plain("      ", vantry::proportional(12), theme[Role::text]).size.x;
  vantry::RichGrid grid;
  // Connection and node are both part of the id, so that state ImGui keeps under it is not shared
  // between the grids of two nodes.
  const std::string grid_id = "refs-grid" + ctx.connection.id + node_id_index_text(node);
  grid.id = ImGui::GetID(grid_id.c_str());
  grid.columns = columns;
  grid.row_count = refs.rows.size();
  grid.theme = theme;
  // An empty list has no valid index, not even 0, so the grid is told that nothing is selected.
  grid.selected_row = refs.rows.empty() ? std::nullopt : std::optional<std::uint64_t>(ctx.state.selected_reference);
  // The lambda captures locals and parameters by reference, so it may run no later than this call;
  // grid.show() below is where it is used.
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    if (cell.row >= refs.rows.size()) return;
    const ReferenceRow& r = refs.rows[cell.row];
    switch (cell.column) {
      case 0: vantry::grid_cell_text(cell, r.reference_type, vantry::monospace(12.5f), theme[Role::text]); break;
      case 1:
        vantry::grid_cell_text(cell, r.is_forward ? "forward" : "inverse", vantry::proportional(12), theme[Role::text_faint]);
        break;
      case 2: {
        const std::string glyph = node_glyph(class_icon(r.target_class));
        vantry::kit_paint_glyph(cell.painter, {cell.rect.Min.x + 17, (cell.rect.Min.y + cell.rect.Max.y) / 2}, glyph, 12,
                                theme[Role::text_muted]);
        // The name is drawn through a copy whose left edge is moved past the icon; the cell itself
        // is const and keeps its rectangle.
        vantry::GridCellCtx name = cell;
        name.rect.Min.x += name_indent;
        vantry::grid_cell_text(name, r.target_name, vantry::proportional(12), theme[Role::text]);
        break;
      }
      case 3:
        vantry::grid_cell_text(cell, node_id_in_notation(ctx.connection, r.target, ctx.notation), vantry::monospace(12.5f),
                               theme[Role::text_faint]);
        break;
      // With five columns, this is column 4, the class.
      default:
        vantry::grid_cell_text(cell, node_class_label(r.target_class), vantry::proportional(12), theme[Role::text_faint]);
        break;
    }
  };
  const vantry::RichGridResponse response = grid.show();
  // The clicked index is checked against the list again before it is used. The page change is
  // queued as an action, not carried out here.
  if (response.clicked && *response.clicked < refs.rows.size()) {
    ctx.state.selected_reference = *response.clicked;
    ctx.actions.push_back(action::OpenPage{reference_target_page(ctx.connection.id, refs.rows[*response.clicked])});
  }
}

}  // namespace opc::ui
