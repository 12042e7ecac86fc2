// The App's action queue: each pass moves the front ends' requests into it as they are, then
// carries out every queued kind through its own run() overload.
#include "app.hpp"
#include "project/connection_actions.hpp"
#include "project/decoder_actions.hpp"
#include "project/explorer_actions.hpp"
#include "project/front_end_actions.hpp"
#include "project/new_connection_actions.hpp"
#include "project/notice_actions.hpp"
#include "project/pair_actions.hpp"
#include "project/palette_actions.hpp"
#include "project/project_actions.hpp"
#include "project/recording_actions.hpp"
#include "project/side_panel_actions.hpp"
#include "project/site_actions.hpp"
#include "project/tab_actions.hpp"
#include "project/tag_actions.hpp"
#include "project/theme_actions.hpp"
#include "project/transfer_actions.hpp"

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
