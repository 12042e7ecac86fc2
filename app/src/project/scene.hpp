#pragma once
// The developer fixture KORVEL_SCENE: a fixed explorer state and tab set for repeatable
// screenshots. Unset (the default), nothing happens.
namespace korvel {

class App;

// On the first call with a scene set: replaces the expanded explorer keys, queues the fixed
// tabs (and the new-connection dialog for "newconn", the tag dialog with the energy total of
// "linea" for "addtag", the pair dialog from "cr2.energy" for "addpair") and runs them. Later
// calls do nothing.
void apply_scene(App& app);

}  // namespace korvel
