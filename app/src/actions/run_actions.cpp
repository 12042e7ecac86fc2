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

namespace {

// The actions that change the open project or write it out: they wait for a project file
// being opened, and are refused meanwhile.
bool changes_project(const AppAction& todo) {
  if (const auto* transfer = std::get_if<action::Transfer>(&todo)) return transfer->mode == 1;
  return std::visit(
      [](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        return std::is_same_v<A, action::OpenProject> || std::is_same_v<A, action::SaveProject> ||
               std::is_same_v<A, action::NewProject> || std::is_same_v<A, action::ExportTags> ||
               std::is_same_v<A, action::NewConnectionInSite> || std::is_same_v<A, action::MoveConnection> ||
               std::is_same_v<A, action::SitePrompt> || std::is_same_v<A, action::DeleteSite> ||
               std::is_same_v<A, action::AddTag> || std::is_same_v<A, action::EditTag> ||
               std::is_same_v<A, action::ConfirmDeleteTag> || std::is_same_v<A, action::AddPair> ||
               std::is_same_v<A, action::EditPair> || std::is_same_v<A, action::ConfirmDeletePair>;
      },
      todo);
}

}  // namespace

void App::run_action(AppAction todo) {
  if (changes_project(todo) && refuse_while_opening()) return;
  std::visit([this](auto& a) { korvel::run(*this, a); }, todo);
}

}  // namespace korvel
