// The node pane's body (notations, description, type and children) and the panes' titles.
#include <imgui.h>

#include "views/common/detail_rows.hpp"
#include "views/node/item_panels.hpp"
#include "views/node/panes.hpp"
#include "vantry/rows.hpp"

namespace opc::ui {

using vantry::Role;

std::string_view node_class_label(NodeClass node_class) {
  return node_class_name(static_cast<std::int64_t>(node_class));
}

// The choice rests on whether a value was read, not on the class, so a Variable whose summary has
// no value is titled with its class name.
std::string pane_title(const NodeSummary& summary) {
  return summary.value ? "Value" : std::string(node_class_label(summary.node_class));
}

void item_detail_panels(const LiveConnection& connection, const LiveItem& item, NodeNotation notation,
                           WritePanelCtx* write, vantry::Palette theme) {
  // Gives the conditional below an empty table to refer to when the connection has no namespaces
  // yet.
  static const std::vector<std::string> none;
  const auto texts = write_node_notations(connection.namespaces ? *connection.namespaces : none, item);
  // Only the vertical gap goes to 0, so the panels sit flush while the horizontal spacing stays.
  // The pop at the end must be reached on every path, so an early return in between would leave
  // the style stack unbalanced.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0});
  node_id_notations_panel(item.node.namespace_index, texts, notation, theme);
  data_value_panel(item, theme);
  if (write != nullptr) write_panel(*write, connection, item);
  ImGui::PopStyleVar();
}

void node_detail_body(const PaneInput& in, vantry::Palette theme) {
  const NodeSummary& s = in.summary;
  const auto mono = vantry::monospace(12.5f);
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 0});
  ImGui::Dummy({0, 4});
  node_id_notations_panel(s.node_id.namespace_index, in.notations, in.notation, theme);
  if (s.description && !s.description->empty()) {
    ImGui::Dummy({0, 10});
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + 12);
    vantry::TextJob job;
    job.add(*s.description, vantry::proportional(13), theme[Role::text]);
    // The available width already lost 12 to the cursor move, and the second 12 is the right
    // margin: a 300-wide pane gives 288 available and wraps at 276. The floor of 1 matters because
    // job_label does not wrap at 0 or below.
    job_label(std::move(job), std::max(1.0f, ImGui::GetContentRegionAvail().x - 12));
    ImGui::Dummy({0, 8});
  }
  vantry::kit_section_bar("Type", std::nullopt, false);
  vantry::TextJob type;
  type.add(s.type_definition.value_or("\u2014"), mono, theme[Role::text]);
  views::inspector_key("TypeDefinition", std::move(type), theme);
  vantry::TextJob children;
  // A count of 0 is shown as "0"; the dash stands only for a count that is not there.
  children.add(s.children ? std::to_string(*s.children) : std::string("\u2014"), mono, theme[Role::text]);
  views::inspector_key("Children", std::move(children), theme);
  ImGui::Dummy({0, 16});
  ImGui::PopStyleVar();
}

}  // namespace opc::ui
