// The connection family of the dispatcher. For now it connects and disconnects saved
// connections as before; the other kinds of the family are left to the module.
#include "opc/ui/app/handlers/connections.hpp"

#include "opc/ui/module/opc_module.hpp"

namespace opc::ui {

bool handle_connection_action(OpcModule& module, const OpcUiAction& a) {
  switch (a.kind) {
    case UiKind::Connect:
      if (a.connection) module.connect_saved(*a.connection);
      return true;
    case UiKind::Disconnect:
      if (a.connection) module.disconnect(*a.connection);
      return true;
    default: return false;
  }
}

}  // namespace opc::ui
