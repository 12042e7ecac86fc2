#pragma once
// The Modbus dialog host: draws the front end's open dialog for one frame (the connection
// dialog, or the confirmation) and answers whether it stays open.
#include "dialogs/new_conn/context.hpp"
#include "actions/ops.hpp"

namespace mb::ui {

// One frame of the dialog; false when it closed in this frame.
bool mb_connection_dialog(ModbusDialogContext& ctx, ModbusDialog& dialog);

// One frame of the connection dialog (its per-frame polls, frame, section list, body and
// footer); false when it closed.
bool connection_dialog_frame(ModbusDialogContext& ctx, ConnectionDialogState& state);
// One frame of the confirmation; confirming queues its event once.
bool confirm_dialog_frame(ModbusDialogContext& ctx, ConfirmDialog& dialog);

}  // namespace mb::ui
