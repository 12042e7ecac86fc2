#pragma once
// The handlers of the two action families the module carries out on its own records, as the
// dispatcher hands those actions to it.
#include "actions/ui_action.hpp"

namespace opc::ui {

class ModuleHandlers {
 public:
  // Connect, disconnect, edit, duplicate and delete a connection, the sites and the exports, on
  // the saved connections and the live link.
  virtual void handle_connection_action(const ConnectionAction& action) = 0;
  // The watch-list dialog, node and server reads, searches stopped, targets, tree nodes and
  // history pages opened.
  virtual void handle_module_action(const ModuleAction& action) = 0;

 protected:
  ~ModuleHandlers() = default;
};

}  // namespace opc::ui
