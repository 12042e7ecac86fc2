#pragma once
// The process's start-up: configuration directory, log, crash handler, settings, window, GUI
// loop; returns the exit code.
namespace korvel {

// 0 after the window was closed; 1 after "Error: <description>" on stderr when the GUI loop
// failed.
int run_korvel();

}  // namespace korvel
