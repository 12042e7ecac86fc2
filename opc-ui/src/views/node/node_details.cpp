// The Attributes tab: the strip with the Read's hint and "Read again", the "node-inspector"
// with the node's detail pane, and the "attrs-grid" of the attribute rows.
#include "views/node/node_details.hpp"

#include <algorithm>
#include <array>

#include <imgui.h>

#include "actions/node_texts.hpp"
#include "views/node/panes.hpp"
#include "vantry/buttons.hpp"
#include "vantry/detail_panel.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/rich_grid.hpp"

namespace opc::ui {

using vantry::Role;

// Keeps a stored row index inside a list that may have shrunk: 9 with five rows becomes 4. An
// empty list gives 0, which is then no valid row, so callers must check for emptiness themselves.
std::uint64_t clamp_selection(std::uint64_t selected, std::size_t count) {
  return count == 0 ? 0 : std::min<std::uint64_t>(selected, count - 1);
}

// The enum's numeric value is the index into the notations, so both must keep the same order.
std::string node_id_in_notation(const LiveConnection& connection, const NodeId& node, NodeNotation notation) {
  return node_notations(connection, node)[static_cast<std::size_t>(notation)];
}

// Joins the link, if there is one, and the pieces without separators. The grid's value column puts
// its text together in the same order, so a change here belongs there too.
std::string attribute_value_text(const AttributeRow& row, const LiveConnection& connection, NodeNotation notation) {
  std::string text;
  if (row.link) text = node_id_in_notation(connection, *row.link, notation);
  for (const StyledPiece& p : row.pieces) text += p.text;
  return text;
}

// Returns whether the button was pressed in this frame, and false when no button is given.
bool grid_section_header(std::uint64_t count, std::string_view title, std::string_view hint,
                         std::optional<std::string_view> button) {
  const vantry::Palette theme = vantry::kit_theme();
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The strip is allocated first, which moves the cursor below it; the texts are then painted on
  // top by position.
  const vantry::Response strip = vantry::kit_allocate({width, 32}, ImGui::GetID("grid-section"), vantry::Sense::hover);
  const vantry::Painter painter = vantry::Painter::window();
  painter.hline(strip.rect.Min.x, strip.rect.Max.x, strip.rect.Max.y - 0.5f, theme[Role::separator]);
  // The lowest of the 32 points belongs to the separator, so texts are centred in the 31 above it,
  // at 15.5.
  const float cy = origin.y + 31.0f / 2;
  const vantry::Galley n = vantry::kit_layout_plain(std::to_string(count), vantry::kit_font(12), theme[Role::text]);
  const vantry::Galley t = vantry::kit_layout_plain(title, vantry::proportional(12), theme[Role::text_muted]);
  const vantry::Galley h = vantry::kit_layout_plain(hint, vantry::proportional(12), theme[Role::text_muted]);
  // Positions run from left to right: with a count 14 wide and a title 50 wide, the title starts
  // at 30 and the hint at 92.
  float x = origin.x + 12;
  vantry::paint_galley(painter, {x, cy - n.size.y / 2}, n);
  x += n.size.x + 4;
  vantry::paint_galley(painter, {x, cy - t.size.y / 2}, t);
  x += t.size.x + 12;
  if (!hint.empty()) vantry::paint_galley(painter, {x, cy - h.size.y / 2}, h);
  bool pressed = false;
  if (button) {
    vantry::KitButton b;
    b.glyph = node_glyph("refresh-cw");
    b.label = std::string(*button);
    b.kind = vantry::ButtonKind::quiet;
    b.small = true;
    const float bw = vantry::kit_button_width(b);
    // The button is placed back inside the strip, 10 points from its right edge, and the saved
    // cursor is restored afterwards. Without that, the content below would start from the button's
    // position.
    const ImVec2 after = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos({origin.x + width - 10 - bw, origin.y + 2});
    pressed = vantry::kit_button(b).clicked;
    ImGui::SetCursorScreenPos(after);
  }
  return pressed;
}

// Draws the strip, the detail pane and the grid in that order. Reading again and copying are
// queued in ctx.actions rather than carried out here.
void node_detail_panes(NodeTabCtx& ctx, const NodeSummary& s, std::string_view node_text) {
  const vantry::Palette theme = vantry::kit_theme();
  if (grid_section_header(s.rows.size(), "attributes", attributes_hint(s), "Read again")) {
    ctx.actions.push_back(action::ReadNode{ctx.connection.id, std::string(node_text), true});
  }
  // A new read may return fewer rows than before, so the stored selection is brought into range
  // before the grid uses it.
  ctx.state.selected_attribute = clamp_selection(ctx.state.selected_attribute, s.rows.size());
  const NodeNotations notations = node_notations(ctx.connection, s.node_id);

  vantry::InspectorHeader head;
  head.title = pane_title(s);
  head.second = s.label;
  head.second_mono = true;
  // The copied text is the namespace URI form whichever notation is chosen for display, and the
  // copy action below uses the same entry.
  head.copy_text = notations[static_cast<std::size_t>(NodeNotation::NamespaceUri)];
  const PaneInput pane{ctx.connection, s, notations, ctx.notation, ctx.write};
  const std::string id = "node-inspector" + ctx.connection.id;
  std::function<void()> foot;
  // Nodes without a value leave the footer function empty.
  if (s.value) foot = [&] { read_max_age_note(theme, s.data_type_text); };
  const bool copied = vantry::InspectorPanel::show(
      id.c_str(), head,
      [&] {
        if (s.value) variable_detail_body(pane, theme);
        else node_detail_body(pane, theme);
      },
      foot);
  if (copied) {
    ctx.actions.push_back(action::CopyText{"NodeId (Namespace URI)", notations[static_cast<std::size_t>(NodeNotation::NamespaceUri)]});
  }

  // The cell painter picks its content by column number, so the order here must match its cases.
  static const std::array<vantry::GridColumn, 4> columns{{
      {std::nullopt, "id", 44, true, false},
      {std::nullopt, "attribute", 200, false, false},
      {std::nullopt, "value", 300, false, true},
      {std::nullopt, "type", 130, false, false},
  }};
  vantry::RichGrid grid;
  const std::string grid_id = "attrs-grid" + ctx.connection.id;
  grid.id = ImGui::GetID(grid_id.c_str());
  grid.columns = columns;
  grid.row_count = s.rows.size();
  grid.theme = theme;
  // An empty grid gets no selection, because the clamped index of 0 would name a row that does not
  // exist.
  grid.selected_row = s.rows.empty() ? std::nullopt : std::optional<std::uint64_t>(ctx.state.selected_attribute);
  grid.cell_painter = [&](const vantry::GridCellCtx& cell) {
    if (cell.row >= s.rows.size()) return;
    const AttributeRow& row = s.rows[cell.row];
    switch (cell.column) {
      case 0:
        vantry::grid_cell_text(cell, std::to_string(row.attribute), vantry::monospace(12.5f), theme[Role::text_faint]);
        break;
      case 1: vantry::grid_cell_text(cell, row.name, vantry::proportional(12), theme[Role::text]); break;
      case 2: {
        vantry::TextJob job;
        // The link follows the chosen notation and comes before the pieces, which keep their own
        // colours.
        if (row.link) job.add(node_id_in_notation(ctx.connection, *row.link, ctx.notation), vantry::monospace(12.5f), theme[Role::text]);
        for (const StyledPiece& p : row.pieces) job.add(p.text, vantry::monospace(12.5f), piece_colour(p.kind, theme));
        vantry::grid_cell_text_job(cell, std::move(job));
        break;
      }
      default: vantry::grid_cell_text(cell, row.type_text, vantry::proportional(12), theme[Role::text_faint]); break;
    }
  };
  const vantry::RichGridResponse r = grid.show();
  // The click is stored after the grid was shown, so it reaches selected_row on the next draw.
  if (r.clicked && *r.clicked < s.rows.size()) ctx.state.selected_attribute = *r.clicked;
}

}  // namespace opc::ui
