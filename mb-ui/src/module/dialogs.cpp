// The module's open-dialog slot filled: the connection dialog, the register write and the
// transfer dialog's context.
#include "module/mb_module.hpp"

namespace mb::ui {

void ModbusModule::open_connection_dialog(std::optional<std::string_view> id, std::optional<std::string_view> site) {
  ops_context().open_connection_dialog(id, site);
}

void ModbusModule::open_register_write(RegisterWriteState state) { dialog_ = std::move(state); }

TransferContext ModbusModule::transfer_context() {
  return TransferContext{store_, commands_, pending_requests_, dialogs_, repaint_notifier(), env_};
}

}  // namespace mb::ui
