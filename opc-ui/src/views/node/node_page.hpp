#pragma once
// The node page as a model: which state it shows (nothing, an empty state, or the node), its
// tabs and header buttons, and the actions its first frame and its buttons queue.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/ui_action.hpp"
#include "model/model.hpp"
#include "views/node/read_results.hpp"

namespace opc::ui::views {
struct NodeTarget;
}

namespace opc::ui {

enum class NodeTab : std::uint8_t { Attributes = 0, References = 1, Call = 2, Unchosen = 255 };

// The page's own memory, for the life of the process.
struct NodePageState {
  std::uint64_t selected_attribute = 0;
  std::uint64_t selected_reference = 0;
  NodeTab tab = NodeTab::Unchosen;
};

struct NodeEmptyState {
  std::string_view icon;
  std::string title;
  std::string text;
  std::optional<OpcUiAction> read_again = std::nullopt;  // "Read again" under the state, when offered
};

enum class NodeButton : std::uint8_t { AddTag = 0, CopyNodeId = 1, AddTo = 2, History = 3 };
struct NodeHeaderButton {
  NodeButton which = NodeButton::CopyNodeId;
  std::string label;
  std::string_view icon;
  bool always_icon_only = false;  // "Add tag…": its label is its hover tooltip
};

struct SubscriptionChoice {
  std::uint32_t id = 0;
  std::string name;
};

struct NodePageLayout {
  enum class Kind : std::uint8_t { Nothing = 0, Empty = 1, Node = 2 };
  Kind kind = Kind::Nothing;
  NodeEmptyState empty;                 // Empty
  const NodeEntry* entry = nullptr;     // Node
  NodeId node;                          // parsed, for Node
  std::vector<NodeTab> tabs;            // in strip order
  NodeTab shown = NodeTab::Attributes;
  std::vector<NodeHeaderButton> buttons;  // right to left: the first is the rightmost
  std::vector<SubscriptionChoice> eligible;
  std::string path_text;  // the node in the browse-path notation
};

struct NodePageInput {
  const LiveConnection* connection = nullptr;  // none: the page draws nothing
  std::string_view node_text;
  const NodeEntryMap* entries = nullptr;
  const std::vector<std::string>* namespaces = nullptr;
  std::optional<std::string> browse_path;  // the index's path text of the node, when known
  NodePageState state;
};

// The page for this frame; `actions` gets the Read node action while the node has no entry.
NodePageLayout node_page_layout(const NodePageInput& input, std::vector<OpcUiAction>& actions);

// The header's two width tests: buttons show icons only when less than 760 points are left
// after the tab strip; the path text shows only with more than 80 points left for it.
bool node_header_compact(float width_after_tabs);
bool node_path_shown(float width_left, float buttons_width);

struct NodePagePress {
  bool add_tag = false, copy = false, history = false, new_subscription = false;
  std::optional<std::uint32_t> subscription;  // chosen in the Add-to popup, or the only one
};
// The actions of the header's presses in this frame.
void node_page_actions(const NodePageLayout& layout, const NodePageInput& input, const NodePagePress& press,
                       std::vector<OpcUiAction>& actions);

// The object that lists the method among its children in the address-space index; none when
// the index does not hold the method as a Method.
std::optional<NodeId> method_owner_in_tree(const NodeIndex& index, const NodeId& method);
// The Call tab's owner: the first inverse reference to an Object, else the index's.
std::optional<NodeId> method_owner(const NodeEntryReferences& references, const NodeIndex* index, const NodeId& method);
// The browse-path text under which the connection's address-space index holds the node; none
// when the index does not hold it with a path.
std::optional<std::string> index_browse_path(const LiveConnection& connection, const NodeId& node);

}  // namespace opc::ui

namespace opc::ui {

// "one Read, 13 ReadValueIds · 42 ms" (the duration only when measured).
std::string attributes_hint(const NodeSummary& summary);
// The page a reference's target opens: its node page, the target in index form.
Page reference_target_page(const std::string& conn, const ReferenceRow& row);

struct WriteCallState;
struct WritePanelStore;
struct NodePageCtx {
  const LiveModel& model;
  const std::vector<LiveSession>& sessions;
  std::vector<OpcUiAction>& actions;
  std::map<std::string, NodePageState>& pages;  // by connection and NodeId text
  WriteCallState* write_call = nullptr;         // none: no write panel and no Call tab body
  WritePanelStore* write_panels = nullptr;
  std::optional<views::NodeTarget>* write_focus = nullptr;
  NodeNotation notation = NodeNotation::Index;
  bool engine = false;  // a run on the engine: every connection reads through its own session
};
// Draws the node page into the current window.
void node_page(const NodePage& page, NodePageCtx& ctx);

// What the router draws for a node page: the page in a run on the engine or while the
// connection has a data subscription through the engine; else, for a NodeId the index holds as a Method with its owner, the call
// view; else its placeholder (nothing when the model lacks the connection).
struct NodeRoute {
  enum class Kind : std::uint8_t { Nothing = 0, Page = 1, CallView = 2, Placeholder = 3 };
  Kind kind = Kind::Nothing;
  NodeId object, method;  // CallView
};
NodeRoute node_page_route(const LiveModel& model, const NodePage& page, bool engine = false);
// The router's entry: draws a node page by its route; false for another page or the
// placeholder, which the router draws.
bool draw_node_page_view(const Page& page, NodePageCtx& ctx);

}  // namespace opc::ui
