// The watch-list part of the frame update: the dialog's answer starts the reading or saving
// job; each job that answered subscribes the list on a server (made ready on a worker, then
// kept by its session), or only reads it for its page, or records the saved file; it keeps what
// the page shows, opens the pages and tells the user. Also an Open action's target carried out.
#include <algorithm>
#include <filesystem>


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
  // The answer is taken before the end is looked at, so a job that sent its answer and then
  // finished still counts as answered.
  if (auto value = answer.try_pop()) return value;
  if (answer.ended()) return std::unexpected(std::string("The background work failed"));
  return std::nullopt;
}

}  // namespace

// Merges the recent lists read in the background into those of this run, and returns true on the
// call that does so. While the reading runs, or when it ended without an answer, recent_ stays as
// it is.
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
  // Walked from the back, because the last one remembered comes first: with A and B in the order,
  // B is added and then A, which gives A, B and then the lists read. at() throws for a path
  // without a list, so order and lists must name the same paths.
  for (auto it = recent_.order.rbegin(); it != recent_.order.rend(); ++it)
    remember_recent_watch(*reloaded, recent_.lists.at(*it));
  recent_ = std::move(*reloaded);
  // Lists remembered meanwhile give the saver something new to store, so they go the full way;
  // without them recent_ is just what was read, and refreshing the entries shown is enough.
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
      // Moving out of an optional leaves it engaged, so the reset is what empties it. It comes
      // before the answer is handled, because asking again below passes a purpose to a new dialog.
      auto purpose = std::move(flows_.watch_purpose);
      flows_.watch_purpose.reset();
      // The answer has three forms: an error is told to the user, a path goes on to opening or
      // saving, and an answer without a path ends the request quietly.
      if (purpose && !answer->has_value()) {
        push_notice("No file dialog", answer->error(), notice_glyph("alert-triangle"));
      } else if (purpose && answer->value()) {
        if (std::holds_alternative<WatchOpenPurpose>(*purpose)) {
          // Without a server connected the list cannot subscribe: it is read for its page alone.
          const bool any_connected = std::ranges::any_of(
              live_model().connections, [](const LiveConnection& c) { return c.state == StateCode::Connected; });
          start_watch_open_job(flows_, *answer->value(), link_.repaint, true, any_connected);
        } else {
          auto& save = std::get<WatchSavePurpose>(*purpose);
          const ChosenPath chosen = with_watch_extension(std::filesystem::path(*answer->value()));
          if (ask_again(chosen)) {
            open_watch_dialog(flows_, std::move(save), link_.repaint, chosen.path);
          } else {
            auto [tx, rx] = make_channel<WatchSaveOutcome>();
            // The worker gets its own copy of the list, since the entry queued below keeps one for
            // the recent lists, the check against the server and the page.
            auto started = spawn_job([tx = std::move(tx), path = chosen.path, list = save.list,
                                      repaint = link_.repaint]() mutable {
              save_watch_list_job(std::move(tx), path, std::move(list), std::move(repaint));
            });
            if (!started) korv::log_warn("opc_ui::job", started.error());
            // Queued even when the start failed, which is only logged here; the loop below tells
            // the user once take_job finds the channel ended without an answer.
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
  // Jobs to look at again are moved here and the rest are dropped when this replaces the job list
  // after the loop. Nothing called in the loop may add to flows_.watch_jobs: that could invalidate
  // the iteration, and the addition would be overwritten.
  std::vector<WatchJob> waiting;
  for (WatchJob& job : flows_.watch_jobs) {
    if (auto* open = std::get_if<WatchOpenJob>(&job)) {
      // An open job that subscribes has two stages: first its answer brings the file's list, then
      // ready brings the subscription made from it. Once ready is set, the answer is not polled
      // again.
      if (open->ready) {
        std::optional<WatchSubscriptionReady> ready = open->ready->try_pop();
        if (!ready && !open->ready->ended()) {
          show_watch_reading(*open, now);
          waiting.push_back(std::move(job));
          continue;
        }
        flows_.watch_reading.erase(open->path);
        if (ready) subscribe_watch_file(*open, std::move(*ready), live, now);
        else push_notice("Not subscribed", "The background work failed", notice_glyph("alert-triangle"));
        continue;
      }
      std::optional<WatchLoadOutcome> answer = open->answer.try_pop();
      // A worker that ended silently is given a failed outcome, so it takes the same way as a file
      // that could not be read.
      if (!answer && open->answer.ended())
        answer = WatchLoadOutcome{WatchFileText(), std::unexpected(std::string("The background work failed")), {}};
      if (!answer) {
        show_watch_reading(*open, now);
        waiting.push_back(std::move(job));
        continue;
      }
      // A list read for its page alone goes in too, as a server may have connected since. One that
      // was to be read whole but came without its whole part stays out: with a server to subscribe
      // on it would be read again, and could go round without end.
      if (answer->list && open->subscribe && (answer->whole || !open->whole)) {
        switch (start_watch_subscription(*open, std::move(*answer), active, live, now)) {
          case WatchSubscribing::Preparing:
            waiting.push_back(std::move(job));
            break;
          case WatchSubscribing::ReadAgain: {
            // A server connected while the list was read for its page alone: read it whole.
            WatchOpenJob again = watch_open_job(open->path, link_.repaint, true, true);
            // The start time carries over, so the 300 ms count from the first reading, and so does
            // the shown flag, so the page is not opened a second time.
            again.started = open->started;
            again.page_shown = open->page_shown;
            waiting.emplace_back(std::move(again));
            break;
          }
          case WatchSubscribing::Refused:
            break;
        }
        continue;
      }
      flows_.watch_reading.erase(open->path);
      if (!answer->list) {
        push_notice("Cannot open the watch list", answer->list.error(), notice_glyph("alert-triangle"));
        // A page of this file shows the error over the text it points into.
        keep_watch_page(open->path, watch_page_state(std::move(answer->list), std::move(answer->text), std::nullopt));
        continue;
      }
      // Remembered first, because the next line moves the list out of the answer.
      remember_recent_watch(recent_, remembered_watch(open->path, *answer->list));
      keep_watch_page(open->path, watch_page_state(std::move(answer->list), std::move(answer->text), std::nullopt));
      publish_recent_watch(now);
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
    // The connection may be gone by the time the file is saved; the list is then kept and
    // remembered all the same, only without a status.
    if (const LiveConnection* c = find_connection(live_model(), save.connection)) {
      const std::vector<std::string> none;
      status = watch_list_check(save.list, c->id, c->name, c->namespaces ? *c->namespaces : none);
    }
    flows_.notices.push_back(watch_saved_notice(save.path, save.list));
    // A fresh check replaces the status left by a closed page. Without one that status stays, and
    // keep_watch_page can hand it to the new page.
    if (status) flows_.watch_closed_status.erase(save.path);
    keep_watch_page(save.path, watch_page_state(KeptWatchList(save.list), std::move(**answer), status));
    link_.subscription_labels[{save.connection, save.subscription}] = save.path;
    ++link_.change_counter;
    publish_recent_watch(now);
  }
  flows_.watch_jobs = std::move(waiting);
}

void OpcModule::show_watch_reading(WatchOpenJob& job, std::chrono::steady_clock::time_point now) {
  // Past a moment, the page of the file tells how long the reading has taken.
  const auto waited = now - job.started;
  // At 120 ms the file has just an empty entry; at 450 ms the entry gets the progress text and a
  // subscribing job opens its page; at 470 ms only the text is renewed.
  if (waited >= std::chrono::milliseconds(300)) {
    flows_.watch_reading[job.path] = views::watch_reading_text(job.path, job.progress->done_bytes.load(),
                                                               job.progress->total_bytes.load(),
                                                               job.progress->items.load());
    // Opened once per job, since open_page also makes the page current: repeating it in each frame
    // would pull the user back from another tab.
    if (job.subscribe && !job.page_shown) open_page(tabs_, WatchListPage{job.path});
    job.page_shown = true;
  } else {
    // try_emplace leaves a text that is already there alone, where an assignment would blank it.
    flows_.watch_reading.try_emplace(job.path);
  }
}

// Needs a loaded list that was read without error. Preparing leaves the receiver in the job, which
// must be kept; ReadAgain asks the caller for a whole reading; Refused means the page and the
// notice are already done and the job can go.
OpcModule::WatchSubscribing OpcModule::start_watch_subscription(WatchOpenJob& job, WatchLoadOutcome loaded,
                                                                 const std::optional<Page>& active, FlowEngine* engine,
                                                                 std::chrono::steady_clock::time_point now) {
  std::vector<WatchServer> servers;
  for (const LiveConnection& c : live_model().connections) {
    std::string site;
    if (c.site < live_model().sites.size()) site = live_model().sites[c.site].id;
    servers.push_back({c.id, c.name, site, c.state == StateCode::Connected});
  }
  std::string server_name;
  if (const WatchServer* server = choose_watch_server(servers, active)) {
    // The id stands in as the name until a saved profile with that id gives a better one.
    server_name = server->id;
    if (server->id == bench_connection) {
      server_name = "OPC UA simulator";
    } else {
      for (const Profile& p : link_.store.profiles) {
        if (p.id == server->id) server_name = p.name;
      }
    }
  }
  auto target = watch_target(servers, active, engine, server_name);
  // The whole list is let go on a worker, so a large one costs the frame nothing.
  auto held = std::make_shared<WatchLoadOutcome>(std::move(loaded));
  if (target && !held->whole) {
    let_go_on_worker(std::move(held));
    return WatchSubscribing::ReadAgain;
  }
  if (target) {
    const auto count = static_cast<std::uint32_t>(held->whole->items.size());
    // The handles for the items are reserved here, before the worker starts, so it needs only the
    // first of them and not the engine. An empty list reserves none.
    const ItemHandle first = count == 0 ? ItemHandle{} : engine->new_items(count);
    auto [tx, rx] = make_channel<WatchSubscriptionReady>();
    // The outcome is shared with the worker, not moved into it: if the job cannot start, the list
    // and text are still here for the page built below.
    auto started = spawn_job([tx = std::move(tx), held, path = job.path, target = *target, first,
                              repaint = link_.repaint]() mutable {
      WatchLoadOutcome& read = *held;
      tx.send(ready_watch_subscription(path, *read.whole, std::move(read.list), std::move(read.text), target,
                                       first));
      held.reset();
      if (repaint) repaint();
      tx.reset();
    });
    if (started) {
      job.target = std::move(*target);
      job.server_name = std::move(server_name);
      job.ready = std::move(rx);
      return WatchSubscribing::Preparing;
    }
    korv::log_warn("opc_ui::job", started.error());
    // A failed start becomes the target's error, so it ends the same way as having no server to
    // subscribe on.
    target = std::unexpected(started.error());
  }
  // Not subscribed: the page keeps the list as read, without an opening.
  flows_.watch_reading.erase(job.path);
  remember_recent_watch(recent_, remembered_watch(job.path, *held->list));
  // Dropped before the page is kept, or keep_watch_page would lend this page the opening of an
  // earlier one.
  flows_.watch_closed_status.erase(job.path);
  keep_watch_page(job.path, watch_page_state(std::move(held->list), std::move(held->text), std::nullopt));
  let_go_on_worker(std::move(held));
  open_page(tabs_, WatchListPage{job.path});
  publish_recent_watch(now);
  push_notice("Not subscribed", target.error(), notice_glyph("alert-triangle"));
  return WatchSubscribing::Refused;
}

// Second stage of an open job, which must have its target set. It ends in one of three ways: the
// session was lost and the page is kept without an opening, the items are subscribed, or there are
// no items and just the page is kept and opened.
void OpcModule::subscribe_watch_file(WatchOpenJob& job, WatchSubscriptionReady ready, FlowEngine* engine,
                                     std::chrono::steady_clock::time_point now) {
  const std::string& path = job.path;
  const WatchTarget& target = *job.target;
  // The session may have gone while the subscription was made ready.
  const std::optional<std::string> lost = watch_target_lost(target, engine, job.server_name);
  std::optional<SubId> subscription;
  if (lost) {
    views::WatchPageInput& page = ready.page;
    page.opened_on.reset();
    page.server_name.clear();
    page.other_server.reset();
    page.total = page.resolved = 0;
    auto rest = std::make_shared<WatchSubscriptionReady>();
    rest->page.not_resolved = std::move(page.not_resolved);
    // A moved-from container has no promised content, so it is emptied explicitly before the page
    // is kept.
    page.not_resolved.clear();
    rest->items = std::move(ready.items);
    rest->settings = std::move(ready.settings);
    rest->saved = std::move(ready.saved);
    let_go_on_worker(std::move(rest));
  } else if (!ready.items.empty()) {
    subscription = post_watch_subscription(*engine, target.conn, ready.subscription, std::move(ready.items));
    // The saved subscription can be moved only once. The first session drive takes it, and a
    // further one for the same profile copies it through this pointer.
    const SavedSubscription* kept = nullptr;
    for (LiveSession& session : link_.sessions) {
      if (session.profile_id != target.server.id) continue;
      session.subscriptions.push_back({*subscription, ready.subscription.name, false});
      // Kept to be made again with the session, and its items' details read. A session whose
      // driver has not restored yet would make it a second time: its pass covers the items later.
      SessionDrive* drive = session_drive(session.conn);
      if (drive != nullptr && drive->phase != DetailsPhase::Restore) {
        if (kept != nullptr) drive->saved.push_back(*kept);
        else drive->saved.push_back(std::move(ready.saved));
        kept = &drive->saved.back();
        refresh_item_details(session, *drive);
      }
    }
    flows_.watch_settings[{target.server.id, subscription->value}] = std::move(ready.settings);
    link_.subscription_labels[{target.server.id, subscription->value}] = path;
    ++link_.change_counter;
    expanded_.insert("s:" + target.server.site);
    expanded_.insert("c:" + target.server.id);
  }
  // The list is read here because the page that holds it is moved away two lines on.
  if (ready.page.list) remember_recent_watch(recent_, remembered_watch(path, *ready.page.list));
  flows_.watch_closed_status.erase(path);
  keep_watch_page(path, std::move(ready.page));
  for (Page& page : watch_open_pages(path, target.server, subscription, ready.all_resolved))
    open_page(tabs_, std::move(page));
  publish_recent_watch(now);
  if (lost) {
    push_notice("Not subscribed", *lost, notice_glyph("alert-triangle"));
  } else if (ready.notice) {
    flows_.notices.push_back(std::move(*ready.notice));
  }
}

}  // namespace opc::ui

namespace opc::ui {

// A page without an opening of its own takes over the status left when the file's page was closed;
// a page that has one makes that status outdated. Either way it is used up here, so it cannot
// return on a later page.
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
  // What the page knew of its opening outlives it, without the list and the text, so that
  // reopening the file can show it again. A page that was never opened on a server leaves nothing.
  if (page.opened_on) {
    views::WatchPageInput status{std::unexpected(std::string()), {}, std::move(page.opened_on),
                                 std::move(page.server_name), std::move(page.not_resolved),
                                 std::move(page.other_server), page.total, page.resolved};
    flows_.watch_closed_status.insert_or_assign(path, std::move(status));
  }
  // A file of a few megabytes or more was many blocks of the heap: they are let go on a worker
  // and the pages they held handed back to the system, so a closed plant-sized list costs
  // nothing after.
  constexpr std::size_t large_text = std::size_t{4} << 20;
  // The limit is 4 × 1,048,576 = 4,194,304 bytes: a text one byte shorter is freed right here, one
  // of exactly that size goes to the worker.
  if (page.file_text.size() < large_text) {
    flows_.watch_pages.erase(it);
    return;
  }
  // Moved out before the erase, which ends the reference page as well as the iterator.
  auto gone = std::make_shared<views::WatchPageInput>(std::move(page));
  flows_.watch_pages.erase(it);
  let_go_on_worker(std::move(gone), true);
}

// To be called after recent_ changed: the front entry sets the folder, the shown entries and the
// settings are refreshed from the order, and the saver is told.
void OpcModule::publish_recent_watch(std::chrono::steady_clock::time_point now) {
  if (!recent_.order.empty()) flows_.watch_folder = std::filesystem::path(recent_.order.front()).parent_path();
  refresh_recent_watch_entries(recent_, !live_.fixture.has_value(), link_.recent_watch, link_.change_counter,
                               settings_.recent_watch);
  saver_.changed(now);
}

// A target counts as known when it names no connection and its file already has a kept page. The
// opening's three parts are independent, so a refusal does not by itself keep a page from opening.
void OpcModule::open_action_target(const action::OpenTarget& action) {
  const bool known = !action.connection && flows_.watch_pages.contains(action.target);
  const TargetOpening opening = open_target(action, known);
  if (opening.refusal) flows_.notices.push_back(*opening.refusal);
  // The false asks for no subscription: the file is read for its page alone.
  if (opening.read_file) start_watch_open_job(flows_, action.target, link_.repaint, false);
  if (opening.page) open_page(tabs_, *opening.page);
}

}  // namespace opc::ui
