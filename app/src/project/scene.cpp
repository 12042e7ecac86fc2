/*
 * Queues a fixed set of tabs, connections and at most one dialog for the chosen scene, then runs
 * them, once per App.
 */
#include "project/scene.hpp"

#include "app.hpp"
#include "dialogs/tag_dialogs.hpp"

namespace korvel {

void apply_scene(App& app) {
  if (!app.scene || app.scene->empty() || app.scene_applied) return;
  app.scene_applied = true;
  app.expanded = {"s:bench", "s:cold", "c:linea", "c:broker"};
  app.queue(action::OpenTags{});
  app.queue(action::OpenTab{korv::TabRef::make("decoder")});
  // OpenConnection does nothing for a connection no front end lists.
  app.queue(action::OpenConnection{"linea"});
  app.queue(action::OpenConnection{"broker"});
  if (*app.scene == "newconn") app.queue(action::NewConnection{});
  if (*app.scene == "addtag") app.queue(action::AddTag{default_energy_total_choice(app.registry, "linea")});
  if (*app.scene == "addpair") app.queue(action::AddPair{std::string("cr2.energy")});
  // The actions run in the order queued, so a dialog is opened after the tabs and connections.
  app.run_actions();
}

}  // namespace korvel
