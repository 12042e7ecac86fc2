#pragma once
// The per-frame dialog pass, drawn after the workbench's panels: the new-connection dialog,
// the site prompt, the App's other dialogs, every front end's connection dialog in registry
// order, the search palette and last the toast, which lies in front of everything.
namespace korvel {

class App;

void new_connection_dialog(App& app);

}  // namespace korvel
