#pragma once
// The add-items dialog's state: the NodeId list as typed, one sampling interval and queue size
// for all of them, and what the subscription already monitored when it opened.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "opc/nodeid/node_id.hpp"

#include <expected>

#include "actions/ui_action.hpp"
#include "dialogs/dialog_notice.hpp"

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

struct DialogContext;

struct AddItemsAccepted {
  action::AddItems action;
  std::optional<DialogNotice> notice;  // "{n} already monitored"
};
// The lines resolved against the NamespaceArray, what is monitored already left out, then the
// numbers checked; the first failing step's message, or what to queue.
std::expected<AddItemsAccepted, std::string> check_add_items(const AddItemsDialog& dialog);
bool add_items_frame(AddItemsDialog& dialog, DialogContext& context);

}  // namespace opc::ui
