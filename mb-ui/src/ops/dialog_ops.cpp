// The operations on the module's open-dialog slot: the connection editor, the confirmation
// before a connection is deleted, and closing the dialog.
#include <fmt/format.h>

#include "module/mb_module.hpp"
#include "ops/handlers.hpp"

namespace mb::ui {

void run(ModbusModule& m, OpRequests&, op::EditConnection& o) { m.open_connection_dialog(o.connection, std::nullopt); }

void run(ModbusModule& m, OpRequests&, op::DeleteConnection& o) {
  const ConnectionProfile* p = m.store().find_profile(o.connection);
  if (p == nullptr) return;
  m.dialog() = ConfirmDialog{"Delete connection",
                             fmt::format("Delete the connection \"{}\"? Its register maps and recordings stay on "
                                         "disk. The devices themselves are not touched.",
                                         p->name),
                             "Delete", event::DeleteConnection{o.connection}};
}

void run(ModbusModule& m, OpRequests&, event::CloseDialog&) { m.dialog().reset(); }

}  // namespace mb::ui
