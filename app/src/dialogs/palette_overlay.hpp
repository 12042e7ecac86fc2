#pragma once
// The search palette over the workbench: the kit filters, ranks, draws and takes the list
// keys; this turns a chosen entry into actions on the App's queue.
#include <cstddef>

namespace korvel {

class App;

// Closes the palette and queues what entry `index` of the actions list stands for; a Pick of
// a connection's tab first queues RevealConnection for that connection.
void palette_choose(App& app, std::size_t index);

// The palette's turn in the dialog pass; nothing while it is closed.
void palette_overlay(App& app);

}  // namespace korvel
