// The App's action queue: each pass moves the front ends' requests into it as they are, then
// carries out every queued kind through its own run() overload.
#include "app.hpp"
#include "actions/connection_actions.hpp"
#include "actions/decoder_actions.hpp"
#include "actions/explorer_actions.hpp"
#include "actions/front_end_actions.hpp"
#include "actions/new_connection_actions.hpp"
#include "actions/notice_actions.hpp"
#include "actions/pair_actions.hpp"
#include "actions/palette_actions.hpp"
#include "actions/project_actions.hpp"
#include "actions/recording_actions.hpp"
#include "actions/side_panel_actions.hpp"
#include "actions/site_actions.hpp"
#include "actions/tab_actions.hpp"
#include "actions/tag_actions.hpp"
#include "actions/theme_actions.hpp"
#include "actions/transfer_actions.hpp"

namespace korvel {

void App::run_actions() {
  for (int pass = 0; pass < 8; ++pass) {
    std::vector<korv::WorkbenchRequest> taken;
    taken.swap(requests);
    for (auto& request : taken) std::visit([this](auto& r) { queue(std::move(r)); }, request);
    std::vector<AppAction> now;
    now.swap(actions);
    if (now.empty()) break;
    for (auto& a : now) run_action(std::move(a));
    snapshot.active_tab = active_tab && *active_tab < tabs.size() ? std::optional(tabs[*active_tab].tab) : std::nullopt;
  }
  drain_closed_tabs();
}

void App::run_action(AppAction todo) {
  std::visit([this](auto& a) { korvel::run(*this, a); }, todo);
}

}  // namespace korvel
