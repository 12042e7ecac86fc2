#pragma once
// The connection dialog's drawn parts, called by its frame: the body of the current section
// and the footer.
#include "dialogs/new_conn/connection_form.hpp"
#include "dialogs/new_conn/context.hpp"

namespace mb::ui {

// The body of the current section; clears `open` when the form hands over to another protocol.
void form_body(ModbusDialogContext& ctx, ConnectionDialogState& state, bool& open);
// The footer row; false when the dialog is to close (Cancel, or a save that succeeded).
bool form_footer(ModbusDialogContext& ctx, ConnectionDialogState& state, float width);

}  // namespace mb::ui
