// Handing an action or a notation to the front end it names.
#include "actions/front_end_actions.hpp"

#include "app.hpp"

namespace korvel {

void run(App& app, action::RunProtocolAction& a) {
  if (a.front_end >= app.registry.front_ends.size()) return;
  korv::ShellCtx ctx = app.shell_ctx();
  app.registry.front_ends[a.front_end]->run_action(ctx, a.action);
}

void run(App& app, action::SetNotation& a) {
  if (a.front_end < app.registry.front_ends.size()) app.registry.front_ends[a.front_end]->set_notation(a.notation);
}

}  // namespace korvel
