#pragma once
// The Modbus tab body: one frame of the view a tab shows, and what the view asked for carried out.
#include "korv/records.hpp"

namespace mb::ui {

class ModbusModule;

// Finds the tab's view and its state (made on first use), applies its deep link once, draws the
// view under the engine's read lock, then carries out what it asked for (the decoder, the
// notation, a scan, the connection dialog, a write, a map entry), the queued UI events and the
// engine commands, in that order. Nothing for a tab that is not a Modbus view.
void tab_body(ModbusModule& mod, const korv::TabRef& tab, korv::ShellCtx& shell);

}  // namespace mb::ui
