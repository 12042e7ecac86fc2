#pragma once
// The connection family of the dispatcher: connecting, editing, disconnecting, duplicating and
// deleting saved connections, the sites and the exports.
#include "opc/ui/app/ui_action.hpp"

namespace opc::ui {

class OpcModule;

// True when it carried the kind out.
bool handle_connection_action(OpcModule& module, const OpcUiAction& a);

}  // namespace opc::ui
