#pragma once
// The new-subscription or modify-subscription dialog's state: the typed name and intervals, the
// nodes a new one monitors at once, and which subscription a modification changes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "opc/nodeid/node_id.hpp"

#include <expected>

#include "actions/ui_action.hpp"

namespace opc::ui {

enum class SubscriptionDialogMode : std::int32_t { Create = 0, Modify = 1 };

struct SubscriptionDialog {
  std::string connection;   // the connection whose session gets the subscription
  std::string server_name;  // the connection's display name (create form's title)
  std::string name;
  std::string publishing_text;
  std::string sampling_text = "-1";
  std::vector<NodeId> items;  // create form only; may be empty
  std::optional<std::string> error;  // none shows the hint
  SubscriptionDialogMode mode = SubscriptionDialogMode::Create;
  std::uint32_t subscription = 0;  // modify form only
  bool focus_pending = true;       // the first frame focuses the name field
};

struct DialogContext;

// The title ("New subscription on {server}" or "Modify {name}").
std::string subscription_dialog_title(const SubscriptionDialog& dialog);
// The first failing check's message, or the action a valid submission queues.
std::expected<OpcUiAction, std::string> check_subscription_dialog(const SubscriptionDialog& dialog);
bool subscription_dialog_frame(SubscriptionDialog& dialog, DialogContext& context);

}  // namespace opc::ui
