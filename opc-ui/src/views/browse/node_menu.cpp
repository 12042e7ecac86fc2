// The node menu of the Browse panel: its entries by node class and safety, and their drawing.
#include "views/browse/node_menu.hpp"

#include "model/texts.hpp"
#include "actions/node_texts.hpp"
#include "views/browse/browse_panel.hpp"

namespace opc::ui {
namespace {

MenuEntry item(std::string glyph, std::string label, OpcUiAction action) {
  return {.kind = MenuEntry::Item, .glyph = std::move(glyph), .label = std::move(label), .danger = false,
          .action = std::move(action)};
}


OpcUiAction copy(std::string label, std::string text) { return action::CopyText{std::move(label), std::move(text)}; }

}  // namespace

// Builds the list afresh from its arguments and draws nothing; node_context_menu hands the result
// to the drawing. With a null node the class counts as Unspecified, so the menu shrinks to a
// heading with the NodeId text, Open, the separator and the three copies.
std::vector<MenuEntry> node_menu_entries(const LiveConnection& c, const NodeId& id, const IndexedNode* node) {
  const std::string text = browse_node_text(id);
  const std::string heading = node != nullptr ? node->label : text;
  const NodeClass cls = node != nullptr ? node->node_class : NodeClass::Unspecified;
  const bool variable = cls == NodeClass::Variable;
  std::vector<MenuEntry> out;
  out.push_back({.kind = MenuEntry::Heading, .glyph = {}, .label = heading, .danger = false, .action = std::nullopt});
  out.push_back(item("arrow-up-right", "Open", action::OpenPage{NodePage{c.id, text}}));
  // Leads to the same NodePage as Open, so choosing it makes no call by itself. A read-only write
  // guard leaves the entry out.
  if (cls == NodeClass::Method && c.write_guard != WriteGuard::ReadOnly)
    out.push_back(item("function-square", "Call…", action::OpenPage{NodePage{c.id, text}}));
  if (variable) {
    for (const SubscriptionModel& s : c.subscriptions) {
      // Event subscriptions and those not live are not offered as targets. If none remain, the new
      // subscription entry below is still there.
      if (!s.live || s.events) continue;
      out.push_back(item("plus", "Add to " + s.name, action::AddToSubscription{c.id, s.id, text, {}}));
    }
    out.push_back(item("plus", "New subscription…", action::NewSubscription{c.id, {}, text}));
    out.push_back(item("tag", "Add tag…", action::AddTag{c.id, text, heading}));
    // Only this entry depends on the connection state; the other variable entries appear while
    // disconnected too.
    if (c.state == StateCode::Connected) out.push_back(item("history", "History", action::OpenHistory{c.id, text}));
  }
  out.push_back({.kind = MenuEntry::Separator, .glyph = {}, .label = {}, .danger = false, .action = std::nullopt});
  // Static, so the reference below has an empty list to bind to when the connection has no
  // namespaces, and the real list is not copied.
  static const std::vector<std::string> none;
  const std::vector<std::string>& namespaces = c.namespaces ? *c.namespaces : none;
  std::optional<std::string> path;
  // A missing path and an empty one count alike: `path` stays unset, and the browse path entry
  // copies the NodeId text instead.
  if (node != nullptr && node->path && !node->path->empty()) path = browse_path_text(*node->path);
  out.push_back(item("copy", "Copy NodeId", copy("NodeId", text)));
  out.push_back(item("copy", "Copy as nsu=", copy("NodeId (Namespace URI)", node_id_notation_text(id, NodeNotation::NamespaceUri, namespaces))));
  out.push_back(item("copy", "Copy browse path", copy("Browse path", path ? *path : text)));
  return out;
}

void node_context_menu(const LiveConnection& connection, const NodeId& id, const IndexedNode* node,
                       std::vector<OpcUiAction>& actions) {
  draw_menu_entries(node_menu_entries(connection, id, node), actions);
}

}  // namespace opc::ui
