// The NodeId notations panel: one node's NodeId in its three notations, the chosen one marked.
#include <algorithm>

#include <fmt/format.h>
#include <imgui.h>

#include "actions/node_texts.hpp"
#include "views/common/detail_rows.hpp"
#include "views/node/node_page.hpp"
#include "views/node/panes.hpp"
#include "vantry/paint.hpp"
#include "vantry/response.hpp"
#include "vantry/rows.hpp"

namespace opc::ui {

using vantry::Role;

// Writes one NodeId in its three notations and draws them as a panel of stacked rows with the
// selected notation highlighted. node_notations fills the array that node_id_notations_panel reads
// by position, so the array, the panel's row titles and the NodeNotation values must keep the same
// order. The browse path comes from the connection's address-space index and may be absent.
NodeNotations node_notations(const LiveConnection& c, const NodeId& node) {
  static const std::vector<std::string> none;
  const std::vector<std::string>& ns = c.namespaces ? *c.namespaces : none;
  return {node_id_notation_text(node, NodeNotation::Index, ns), node_id_notation_text(node, NodeNotation::NamespaceUri, ns),
          node_id_notation_text(node, NodeNotation::BrowsePath, ns, index_browse_path(c, node))};
}

void node_id_notations_panel(std::uint16_t namespace_index, const NodeNotations& notations, NodeNotation selected,
                             vantry::Palette theme) {
  static constexpr std::array<std::pair<const char*, const char*>, node_notation_count> rows{
      {{"Namespace index", "this session"}, {"Namespace URI", "portable"}, {"Browse path", "readable"}}};
  vantry::kit_section_bar("NodeId", "same node, three notations", true);
  ImGui::Dummy({0, 2});
  const float width = ImGui::GetContentRegionAvail().x;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    vantry::TextJob job;
    job.add(notations[i], vantry::monospace(12), theme[Role::text]);
    // The 24 are the margins of 12 on both sides. The floor of 1 keeps the wrap width positive in
    // a very narrow panel.
    job.wrap_width = std::max(1.0f, width - 24);
    // A NodeId can be long and without spaces, so it may break at any character.
    job.break_anywhere = true;
    const vantry::Galley text = vantry::kit_layout(std::move(job));
    // The text starts at 20.95 and keeps 4 below it, together 24.95. A short text gives a row of
    // 17.4 + 24.95 = 42.35, and one 34.8 high gives 59.75.
    const float height = std::max(text.size.y, 17.4f) + 24.95f;
    const vantry::Response r = vantry::kit_allocate({width, height}, vantry::kit_id("notation", static_cast<int>(i)),
                                                    vantry::Sense::hover);
    const vantry::Painter painter = vantry::Painter::window();
    // The highlight is painted before the texts, which it would otherwise cover.
    if (i == static_cast<std::size_t>(selected)) painter.fill_rect(r.rect.Min, r.rect.Max, 0, theme[Role::selection_faint]);
    const vantry::Galley label = vantry::kit_layout_plain(rows[i].first, vantry::proportional(11), theme[Role::text_muted]);
    const vantry::Galley tag = vantry::kit_layout_plain(rows[i].second, vantry::proportional(11), theme[Role::text_faint]);
    // Label and tag are centred in a line of 15.95 that starts 4 below the row's top: a label 13
    // high moves down by a further 1.475.
    vantry::paint_galley(painter, {r.rect.Min.x + 12, r.rect.Min.y + 4 + (15.95f - label.size.y) / 2}, label);
    vantry::paint_galley(painter, {r.rect.Max.x - 12 - tag.size.x, r.rect.Min.y + 4 + (15.95f - tag.size.y) / 2}, tag);
    vantry::paint_galley(painter, {r.rect.Min.x + 12, r.rect.Min.y + 20.95f}, text);
  }
  ImGui::Dummy({0, 2});
  // Index 0 is the OPC UA standard's own namespace and is the same on every server, so the warning
  // is left out for it.
  if (namespace_index != 0) {
    views::icon_note(node_glyph("info"),
                     {{"Index ", false},
                      {std::to_string(namespace_index), true},
                      {" comes from the server's NamespaceArray and may change after a restart. Watch lists store the "
                       "URI.",
                       false}},
                     false, theme);
  }
}

}  // namespace opc::ui
