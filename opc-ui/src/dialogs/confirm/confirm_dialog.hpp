#pragma once
// The generic question before an action that cannot be undone, with the action it queues.
#include <string>

#include "actions/ui_action.hpp"

namespace opc::ui {

struct ConfirmDialog {
  std::string title;
  std::string message;       // what the action does and does not touch
  std::string button_label;  // the confirming (danger) button
  OpcUiAction action;        // queued, once, when the user confirms
};

struct DialogContext;

bool confirm_dialog_frame(ConfirmDialog& dialog, DialogContext& context);

}  // namespace opc::ui
