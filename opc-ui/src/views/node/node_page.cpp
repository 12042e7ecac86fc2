// The node page's model: its states, tabs, header buttons and the actions they queue.
#include "views/node/node_page.hpp"

#include <cmath>

#include "actions/node_texts.hpp"
#include "views/node/write_panel.hpp"

namespace opc::ui {
namespace {

// Builds the node page as plain values and queues its actions, without drawing anything.
// node_page_layout turns the connection, the NodeId text and the read entries into a
// NodePageLayout, and node_page_actions later turns that layout and the header's presses into
// queued actions. A layout of kind Node points into the caller's entry map, so the map must
// outlive it. node_page_route decides beforehand whether the page, the call view or a placeholder
// is drawn, and the owner lookups serve both that route and the Call tab.
NodePageLayout empty(std::string_view icon, std::string title, std::string text) {
  NodePageLayout layout;
  layout.kind = NodePageLayout::Kind::Empty;
  layout.empty = NodeEmptyState{icon, std::move(title), std::move(text)};
  return layout;
}

// The input's own table wins over the connection's. The fallback is static because the function
// returns a reference, which must stay valid after the return.
const std::vector<std::string>& namespaces_of(const NodePageInput& input) {
  static const std::vector<std::string> none;
  if (input.namespaces != nullptr) return *input.namespaces;
  if (input.connection != nullptr && input.connection->namespaces) return *input.connection->namespaces;
  return none;
}

}  // namespace

bool node_header_compact(float width_after_tabs) { return width_after_tabs < 760.0f; }
bool node_path_shown(float width_left, float buttons_width) { return width_left - buttons_width > 80.0f; }

// The order of the checks decides which state is shown: a text that does not parse is reported
// even while the connection is down, and a read is queued only for a connected one.
NodePageLayout node_page_layout(const NodePageInput& input, std::vector<OpcUiAction>& actions) {
  const LiveConnection* c = input.connection;
  if (c == nullptr) return {};
  auto node = resolve_node_id_text(input.node_text, namespaces_of(input));
  if (!node) return empty("circle-x", "Bad NodeId", std::string(input.node_text) + " is not a NodeId.");
  if (!c->connected) return empty("plug-zap-2", c->name + " is not connected", "A node is read through an active session.");
  const NodeEntry* entry = nullptr;
  if (input.entries != nullptr) {
    if (auto it = input.entries->find(*node); it != input.entries->end()) entry = &it->second;
  }
  // An entry in whatever state, Failed included, stops this automatic read, so a failed node is
  // not read again in each frame. The retry is the button's action, which passes true where this
  // one passes false.
  if (entry == nullptr) {
    actions.push_back(action::ReadNode{c->id, std::string(input.node_text), false});
  }
  if (entry == nullptr || entry->state.state == NodeLoad::State::Reading) {
    return empty("refresh-cw", "Reading the node", std::string(input.node_text));
  }
  if (entry->state.state == NodeLoad::State::Failed && entry->state.request_failed) {
    // No answer came (a timeout, a broken response): that says nothing of the node itself.
    NodePageLayout layout = empty("circle-x", "The read failed", entry->state.error);
    layout.empty.read_again = action::ReadNode{c->id, std::string(input.node_text), true};
    return layout;
  }
  // The summary test guards the dereference below. It also lets node_page_actions and the draw
  // code use entry and summary unchecked whenever the kind is Node.
  if (entry->state.state == NodeLoad::State::Failed || !entry->state.summary) {
    return empty("circle-x", entry->state.error,
                 std::string(input.node_text) + " could not be read in this server's address space.");
  }
  const NodeSummary& s = *entry->state.summary;
  NodePageLayout layout;
  layout.kind = NodePageLayout::Kind::Node;
  layout.entry = entry;
  layout.node = *node;
  const bool method = s.node_class == NodeClass::Method;
  layout.tabs = {NodeTab::Attributes, NodeTab::References};
  if (method) layout.tabs.push_back(NodeTab::Call);
  NodeTab tab = input.state.tab;
  // A remembered Call tab on a node that is not a Method first becomes Unchosen and then
  // Attributes. input.state is a copy, so the page's memory keeps the old choice.
  if (tab == NodeTab::Call && !method) tab = NodeTab::Unchosen;
  if (tab == NodeTab::Unchosen) tab = method ? NodeTab::Call : NodeTab::Attributes;
  layout.shown = tab;

  const bool variable = s.node_class == NodeClass::Variable;
  for (const SubscriptionModel& sub : c->subscriptions) {
    if (sub.live && !sub.events) layout.eligible.push_back({sub.id, sub.name});
  }
  // The push order is the screen order from the right: a variable with one eligible subscription
  // "Fast" gets Add tag at the far right, then Copy NodeId, "Add to Fast" and perhaps History.
  if (variable) layout.buttons.push_back({NodeButton::AddTag, "Add tag\u2026", "tag", true});
  layout.buttons.push_back({NodeButton::CopyNodeId, "Copy NodeId", "copy", false});
  if (variable && !layout.eligible.empty()) {
    std::string label = layout.eligible.size() == 1 ? "Add to " + layout.eligible[0].name : "Add to subscription";
    layout.buttons.push_back({NodeButton::AddTo, std::move(label), "plus", false});
  }
  // Only bit 0x04 of the first access value counts: 0x05 has it, 0x03 does not. Without access
  // data the button depends on historizing alone.
  const bool history_read = s.access && (s.access->first & 0x04) != 0;
  if (variable && (s.historizing || history_read)) layout.buttons.push_back({NodeButton::History, "History", "history", false});
  layout.path_text =
      node_id_notation_text(*node, NodeNotation::BrowsePath, namespaces_of(input), input.browse_path ? input.browse_path : index_browse_path(*c, *node));
  return layout;
}

void node_page_actions(const NodePageLayout& layout, const NodePageInput& input, const NodePagePress& press,
                       std::vector<OpcUiAction>& actions) {
  // This guard makes the entry dereference below valid. Several presses in one frame are queued in
  // the fixed order of the tests.
  if (layout.kind != NodePageLayout::Kind::Node || input.connection == nullptr) return;
  const std::string& conn = input.connection->id;
  const NodeSummary& s = *layout.entry->state.summary;
  if (press.history) actions.push_back(action::OpenHistory{conn, std::string(input.node_text)});
  if (press.add_tag) actions.push_back(action::AddTag{conn, std::string(input.node_text), s.label});
  if (press.copy)
    actions.push_back(
        action::CopyText{"NodeId (Namespace URI)", node_id_notation_text(layout.node, NodeNotation::NamespaceUri, namespaces_of(input))});
  if (press.new_subscription) actions.push_back(action::NewSubscription{conn, {}, std::string(input.node_text)});
  if (press.subscription)
    actions.push_back(action::AddToSubscription{conn, *press.subscription, std::string(input.node_text), s.label});
}

NodeRoute node_page_route(const LiveModel& model, const NodePage& page, bool engine) {
  const LiveConnection* c = nullptr;
  for (const LiveConnection& x : model.connections) {
    if (x.id == page.conn) c = &x;
  }
  if (c == nullptr) return {};
  if (engine) return {NodeRoute::Kind::Page, {}, {}};
  // One live subscription that is not for events is enough for the full page. Otherwise only a
  // Method with a known owner in the index gets the call view.
  for (const SubscriptionModel& sub : c->subscriptions) {
    if (sub.live && !sub.events) return {NodeRoute::Kind::Page, {}, {}};
  }
  static const std::vector<std::string> none;
  auto node = resolve_node_id_text(page.node, c->namespaces ? *c->namespaces : none);
  if (node && c->node_index) {
    if (auto owner = method_owner_in_tree(*c->node_index, *node)) return {NodeRoute::Kind::CallView, *owner, *node};
  }
  return {NodeRoute::Kind::Placeholder, {}, {}};
}

std::optional<NodeId> method_owner_in_tree(const NodeIndex& index, const NodeId& method) {
  auto it = index.nodes.find(method);
  if (it == index.nodes.end() || it->second.node_class != NodeClass::Method) return std::nullopt;
  // The owner is found from the parent's side, by scanning the children of the indexed nodes up to
  // the first match, so the cost grows with the index.
  for (const auto& [id, node] : index.nodes) {
    for (const NodeId& child : node.children) {
      if (child == method) return id;
    }
  }
  return std::nullopt;
}

std::optional<std::string> index_browse_path(const LiveConnection& connection, const NodeId& node) {
  if (!connection.node_index) return std::nullopt;
  auto it = connection.node_index->nodes.find(node);
  if (it == connection.node_index->nodes.end() || !it->second.path) return std::nullopt;
  return browse_path_label(*it->second.path);
}

std::optional<NodeId> method_owner(const NodeEntryReferences& references, const NodeIndex* index, const NodeId& method) {
  // Rows count only once loaded. A list that is pending, or has no inverse reference to an Object,
  // falls through to the index, which may be null.
  if (references.state == NodeReferences::State::Loaded) {
    for (const ReferenceRow& r : references.rows) {
      if (!r.is_forward && r.target_class == NodeClass::Object) return r.target;
    }
  }
  if (index == nullptr) return std::nullopt;
  return method_owner_in_tree(*index, method);
}

}  // namespace opc::ui

namespace opc::ui {

std::string attributes_hint(const NodeSummary& summary) {
  std::string hint = "one Read, " + std::to_string(summary.read_value_ids) + " ReadValueIds";
  // The duration is rounded to whole milliseconds: 41.6 is shown as 42.
  if (summary.read_ms) hint += " \u00b7 " + std::to_string(static_cast<std::int64_t>(std::llround(*summary.read_ms))) + " ms";
  return hint;
}

Page reference_target_page(const std::string& conn, const ReferenceRow& row) {
  return NodePage{conn, node_id_notation_text(row.target, NodeNotation::Index, {})};
}

}  // namespace opc::ui
