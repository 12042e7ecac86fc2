#pragma once
// The go-to-node dialog's state: the servers with a live session when it opened, the chosen one
// and the NodeId typed.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <expected>
#include <string_view>

#include "dialogs/markup.hpp"
#include "actions/ui_action.hpp"
#include "vantry/response.hpp"

namespace opc::ui {

struct GoToServer {
  std::string connection;  // the connection id
  std::string name;        // its display name
  std::vector<std::string> namespaces;  // the session's NamespaceArray
};

struct GoToNode {
  std::vector<GoToServer> servers;  // in the order of the front end's connections
  std::string node_text;
  std::optional<std::string> error;  // none shows the hint
  std::size_t server = 0;            // the chosen entry of `servers`
  bool focus_pending = true;         // the first frame focuses the NodeId field
};

struct DialogContext;

inline constexpr std::string_view no_server_connected = "No OPC UA server is connected: connect one first.";

// The NodeId resolved against the chosen server: the node page to open, or the message.
std::expected<OpcUiAction, std::string> submit_go_to_node(const GoToNode& dialog);
// The hint line when there is no error: "Read on **{name}**. Write it as ..." as sections, the
// server's name one emphasis section as it is spelt.
std::vector<MarkupSection> go_to_node_hint(const GoToNode& dialog);

// What the user did this frame.
struct GoToNodeFlags {
  bool open = false;
  bool cancel = false;
  bool close = false;
  std::optional<vantry::Response> entered;  // the NodeId field, when Enter in it asked to open
};
GoToNodeFlags go_to_node_dialog(GoToNode& dialog);
bool go_to_node_frame(GoToNode& dialog, DialogContext& context);

}  // namespace opc::ui
