// The watch-list part of the frame update: the dialog's answer starts the reading or saving
// job; each job that answered subscribes the list on a server (kept by its session), or only
// reads it for its page, or records the saved file; it keeps what the page shows, opens the
// pages and tells the user. Also an Open action's target carried out.
#include <filesystem>

#include <malloc.h>

#include "korv/log.hpp"
#include "actions/export_paths.hpp"
#include "model/flows.hpp"
#include "actions/session_driver.hpp"
#include "actions/slots.hpp"
#include "actions/open_target.hpp"
#include "watch/recent_entries.hpp"
#include "module/opc_module.hpp"

namespace opc::ui {
namespace {

// The job's answer; "The background work failed" when it ended without one; none while it runs.
template <class R>
auto take_job(R& answer) -> decltype(answer.try_pop()) {
  if (auto value = answer.try_pop()) return value;
  if (answer.ended()) return std::unexpected(std::string("The background work failed"));
  return std::nullopt;
}

}  // namespace

bool OpcModule::take_recent_watch_reload(std::chrono::steady_clock::time_point now) {
  if (!recent_reload_) return false;
  auto reloaded = recent_reload_->try_pop();
  if (!reloaded) {
    if (recent_reload_->ended()) recent_reload_.reset();
    return false;
  }
  recent_reload_.reset();
  // Those remembered while the reading ran stay first.
  const bool meanwhile = !recent_.order.empty();
  for (auto it = recent_.order.rbegin(); it != recent_.order.rend(); ++it)
    remember_recent_watch(*reloaded, recent_.lists.at(*it));
  recent_ = std::move(*reloaded);
  if (meanwhile) {
    publish_recent_watch(now);
  } else {
    link_.recent_watch = collect_known_entries(recent_);
    ++link_.change_counter;
  }
  return true;
}

void OpcModule::run_watch_flow(const std::optional<Page>& active, std::chrono::steady_clock::time_point now) {
  // The lists remembered from the last run.
  if (!flows_.watch_folder && !recent_.order.empty())
    flows_.watch_folder = std::filesystem::path(recent_.order.front()).parent_path();
  // The dialog's answer.
  if (flows_.watch_dialog.pending()) {
    if (auto answer = flows_.watch_dialog.poll()) {
      auto purpose = std::move(flows_.watch_purpose);
      flows_.watch_purpose.reset();
      if (purpose && !answer->has_value()) {
        push_notice("No file dialog", answer->error(), notice_glyph("alert-triangle"));
      } else if (purpose && answer->value()) {
        if (std::holds_alternative<WatchOpenPurpose>(*purpose)) {
          start_watch_open_job(flows_, *answer->value(), link_.repaint);
        } else {
          auto& save = std::get<WatchSavePurpose>(*purpose);
          const ChosenPath chosen = with_watch_extension(std::filesystem::path(*answer->value()));
          if (ask_again(chosen)) {
            open_watch_dialog(flows_, std::move(save), link_.repaint, chosen.path);
          } else {
            auto [tx, rx] = make_channel<WatchSaveOutcome>();
            auto started = spawn_job([tx = std::move(tx), path = chosen.path, list = save.list,
                                      repaint = link_.repaint]() mutable {
              save_watch_list_job(std::move(tx), path, std::move(list), std::move(repaint));
            });
            if (!started) korv::log_warn("opc_ui::job", started.error());
            flows_.watch_jobs.emplace_back(
                WatchSaveJob{std::move(rx), path_key(chosen.path), save.connection, save.subscription, save.list});
          }
        }
      }
    }
  }

  take_recent_watch_reload(now);

  // The jobs that answered, in start order.
  LinkFlowEngine engine(link_);
  FlowEngine* live = live_.fixture ? nullptr : &engine;
  std::vector<WatchJob> waiting;
  for (WatchJob& job : flows_.watch_jobs) {
    if (auto* open = std::get_if<WatchOpenJob>(&job)) {
      std::optional<WatchLoadOutcome> answer = open->answer.try_pop();
      if (!answer && open->answer.ended())
        answer = WatchLoadOutcome{std::string(), std::unexpected(std::string("The background work failed")), {}, {}};
      if (!answer) {
        // Past a moment, the page of the file tells how long the reading has taken.
        const auto waited = now - open->started;
        if (waited >= std::chrono::milliseconds(300)) {
          flows_.watch_reading[open->path] =
              views::watch_reading_text(open->path, open->progress->done_bytes.load(),
                                        open->progress->total_bytes.load(), open->progress->items.load());
          if (open->subscribe && !open->page_shown) open_page(tabs_, WatchListPage{open->path});
          open->page_shown = true;
        } else {
          flows_.watch_reading.try_emplace(open->path);
        }
        waiting.push_back(std::move(job));
        continue;
      }
      flows_.watch_reading.erase(open->path);
      if (!answer->list) {
        push_notice("Cannot open the watch list", answer->list.error(), notice_glyph("alert-triangle"));
        // A page of this file shows the error over the text it points into.
        keep_watch_page(open->path, watch_page_state(std::move(answer->list), std::move(answer->text), std::nullopt,
                                                     std::move(answer->lines)));
        continue;
      }
      if (!open->subscribe || !answer->whole) {
        remember_recent_watch(recent_, remembered_watch(open->path, *answer->list));
        keep_watch_page(open->path, watch_page_state(std::move(answer->list), std::move(answer->text), std::nullopt,
                                                     std::move(answer->lines)));
        publish_recent_watch(now);
        continue;
      }
      open_watch_file(open->path, std::move(*answer), active, live, now);
      continue;
    }
    auto& save = std::get<WatchSaveJob>(job);
    auto answer = take_job(save.answer);
    if (!answer) {
      waiting.push_back(std::move(job));
      continue;
    }
    if (!*answer) {
      push_notice("The watch list was not saved", answer->error(), notice_glyph("alert-triangle"));
      continue;
    }
    remember_recent_watch(recent_, remembered_watch(save.path, save.list));
    std::optional<WatchListStatus> status;
    if (const LiveConnection* c = find_connection(live_model(), save.connection)) {
      const std::vector<std::string> none;
      status = watch_list_check(save.list, c->id, c->name, c->namespaces ? *c->namespaces : none);
    }
    flows_.notices.push_back(watch_saved_notice(save.path, save.list));
    if (status) flows_.watch_closed_status.erase(save.path);
    keep_watch_page(save.path, watch_page_state(KeptWatchList(save.list), std::move(**answer), status));
    link_.subscription_labels[{save.connection, save.subscription}] = save.path;
    ++link_.change_counter;
    publish_recent_watch(now);
  }
  flows_.watch_jobs = std::move(waiting);
}

void OpcModule::open_watch_file(const std::string& path, WatchLoadOutcome loaded, const std::optional<Page>& active,
                                FlowEngine* engine, std::chrono::steady_clock::time_point now) {
  const WatchList& list = *loaded.whole;
  std::vector<WatchServer> servers;
  for (const LiveConnection& c : live_model().connections) {
    std::string site;
    if (c.site < live_model().sites.size()) site = live_model().sites[c.site].id;
    servers.push_back({c.id, c.name, site, c.state == StateCode::Connected});
  }
  std::string server_name;
  if (const WatchServer* server = choose_watch_server(servers, active)) {
    server_name = server->id;
    if (server->id == bench_connection) {
      server_name = "OPC UA simulator";
    } else {
      for (const Profile& p : link_.store.profiles) {
        if (p.id == server->id) server_name = p.name;
      }
    }
  }
  WatchOpened opened = open_watch_list(list, servers, active, engine, server_name);
  if (opened.subscription && opened.server) {
    for (LiveSession& session : link_.sessions) {
      if (session.profile_id != opened.server->id) continue;
      session.subscriptions.push_back({*opened.subscription, list.subscription.name, false});
      // Kept to be made again with the session, and its items' details read. A session whose
      // driver has not restored yet would make it a second time: its pass covers the items later.
      SessionDrive* drive = session_drive(session.conn);
      if (drive != nullptr && drive->phase != DetailsPhase::Restore) {
        drive->saved.push_back(watch_saved_subscription(list, opened.items));
        refresh_item_details(session, *drive);
      }
    }
    flows_.watch_settings[{opened.server->id, opened.subscription->value}] = opened.settings;
    link_.subscription_labels[{opened.server->id, opened.subscription->value}] = path;
    ++link_.change_counter;
    expanded_.insert("s:" + opened.server->site);
    expanded_.insert("c:" + opened.server->id);
  }
  remember_recent_watch(recent_, remembered_watch(path, list));
  std::optional<FrontEndNotice> notice;
  if (!opened.reason) notice = watch_open_notice(path, list, opened);
  // The page takes the kept form made by the job; the whole list is let go on a worker, so a
  // large one costs the frame nothing.
  flows_.watch_closed_status.erase(path);
  keep_watch_page(path, watch_page_state(std::move(loaded.list), std::move(loaded.text), opened.status,
                                         std::move(loaded.lines)));
  auto whole = std::make_shared<WatchList>(std::move(*loaded.whole));
  loaded.whole.reset();
  if (!spawn_job([whole = std::move(whole)]() mutable { whole.reset(); })) korv::log_warn("opc_ui::job", "no worker");
  for (Page& page : watch_open_pages(path, opened)) open_page(tabs_, std::move(page));
  publish_recent_watch(now);
  if (opened.reason) {
    push_notice("Not subscribed", *opened.reason, notice_glyph("alert-triangle"));
  } else if (notice) {
    flows_.notices.push_back(std::move(*notice));
  }
}

}  // namespace opc::ui

namespace opc::ui {

void OpcModule::keep_watch_page(const std::string& path, views::WatchPageInput page) {
  if (auto kept = flows_.watch_closed_status.find(path); kept != flows_.watch_closed_status.end()) {
    if (!page.opened_on) {
      views::WatchPageInput& status = kept->second;
      page.opened_on = std::move(status.opened_on);
      page.server_name = std::move(status.server_name);
      page.not_resolved = std::move(status.not_resolved);
      page.other_server = std::move(status.other_server);
      page.total = status.total;
      page.resolved = status.resolved;
    }
    flows_.watch_closed_status.erase(kept);
  }
  flows_.watch_pages.insert_or_assign(path, std::move(page));
}

void OpcModule::forget_watch_page(const std::string& path) {
  auto it = flows_.watch_pages.find(path);
  if (it == flows_.watch_pages.end()) return;
  views::WatchPageInput& page = it->second;
  if (page.opened_on) {
    views::WatchPageInput status{std::unexpected(std::string()), {}, std::move(page.opened_on),
                                 std::move(page.server_name), std::move(page.not_resolved),
                                 std::move(page.other_server), page.total, page.resolved, {}};
    flows_.watch_closed_status.insert_or_assign(path, std::move(status));
  }
  // A file of a few megabytes or more was many blocks of the heap: they are let go on a worker
  // and the pages they held handed back to the system, so a closed plant-sized list costs
  // nothing after.
  constexpr std::size_t large_text = std::size_t{4} << 20;
  if (page.file_text.size() < large_text) {
    flows_.watch_pages.erase(it);
    return;
  }
  auto gone = std::make_shared<views::WatchPageInput>(std::move(page));
  flows_.watch_pages.erase(it);
  auto let_go = [gone = std::move(gone)]() mutable {
    gone.reset();
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
  };
  if (!spawn_job(std::move(let_go))) korv::log_warn("opc_ui::job", "no worker");
}

void OpcModule::publish_recent_watch(std::chrono::steady_clock::time_point now) {
  if (!recent_.order.empty()) flows_.watch_folder = std::filesystem::path(recent_.order.front()).parent_path();
  refresh_recent_watch_entries(recent_, !live_.fixture.has_value(), link_.recent_watch, link_.change_counter,
                               settings_.recent_watch);
  saver_.changed(now);
}

void OpcModule::open_action_target(const action::OpenTarget& action) {
  const bool known = !action.connection && flows_.watch_pages.contains(action.target);
  const TargetOpening opening = open_target(action, known);
  if (opening.refusal) flows_.notices.push_back(*opening.refusal);
  if (opening.read_file) start_watch_open_job(flows_, action.target, link_.repaint, false);
  if (opening.page) open_page(tabs_, *opening.page);
}

}  // namespace opc::ui
