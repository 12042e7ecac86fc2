#pragma once
// The go-to-node dialog's state: the servers with a live session when it opened, the chosen one
// and the NodeId typed.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace opc::ui
