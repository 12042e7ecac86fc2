#pragma once
// The add-items dialog's state: the NodeId list as typed, one sampling interval and queue size
// for all of them, and what the subscription already monitored when it opened.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "opc/nodeid/node_id.hpp"

namespace opc::ui {

struct AddItemsDialog {
  std::string connection;         // the connection that holds the subscription
  std::string subscription_name;  // title and messages
  std::vector<std::string> namespaces;  // the session's NamespaceArray at opening
  std::string node_text;                // one NodeId per line
  std::string sampling_text = "-1";
  std::string queue_text = "1";
  std::optional<std::string> error;  // none shows the hint
  std::vector<NodeId> monitored;     // the nodes monitored at opening
  std::uint32_t subscription = 0;
  bool focus_pending = true;  // the first frame focuses the NodeId list
};

}  // namespace opc::ui
