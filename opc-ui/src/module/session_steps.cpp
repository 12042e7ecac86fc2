// The frame's steps around the live sessions: the Project tags subscription, the session
// driver and the condition answers, the sessions' notices for the workbench, and the page focus
// with the items pages' tabs, the chart focus and the simulator-page flag.
#include <algorithm>
#include <iterator>
#include <memory>

#include "actions/conditions.hpp"
#include "model/flows.hpp"
#include "actions/session_driver.hpp"
#include "actions/slots.hpp"
#include "module/file_jobs.hpp"
#include "module/opc_module.hpp"

namespace opc::ui {

SessionDrive* OpcModule::session_drive(ConnId conn) {
  const bool live = std::any_of(link_.sessions.begin(), link_.sessions.end(),
                                [&](const LiveSession& s) { return s.conn == conn; });
  if (!live) return nullptr;
  return &drives_[conn.value];
}

void OpcModule::keep_project_tags(const std::vector<korv::Tag>& tags, std::uint64_t tags_revision, double now_s) {
  std::vector<TagSession> sessions;
  for (LiveSession& s : link_.sessions) {
    TagSession t;
    t.session = &s;
    t.drive = &drives_[s.conn.value];
    if (s.profile_id != bench_connection) {
      auto profile = std::find_if(link_.store.profiles.begin(), link_.store.profiles.end(),
                                  [&](const Profile& p) { return p.id == s.profile_id; });
      if (profile != link_.store.profiles.end()) t.publishing_ms = profile->advanced.publishing_ms;
    }
    sessions.push_back(t);
  }
  bool posted = false;
  if (link_.engine.running()) {
    EnginePort port = EnginePort::of(*link_.engine.handle());
    link_.engine.state()->read([&](const EngineModel& model, std::uint64_t) {
      posted =
          project_tags_step(project_tags_, tags, tags_revision, now_s, sessions, &port, &model, deleted_subscriptions_);
    });
  } else {
    project_tags_step(project_tags_, tags, tags_revision, now_s, sessions, nullptr, nullptr, deleted_subscriptions_);
  }
  if (posted) ++link_.change_counter;
}

void OpcModule::drive_sessions() {
  std::erase_if(drives_, [&](const auto& entry) {
    return std::none_of(link_.sessions.begin(), link_.sessions.end(),
                        [&](const LiveSession& s) { return s.conn.value == entry.first; });
  });
  sessions_unfinished_ = false;
  sessions_due_.reset();
  if (!link_.engine.running()) return;
  EnginePort port = EnginePort::of(*link_.engine.handle());
  const std::shared_ptr<EngineShared> shared = link_.engine.state();
  std::vector<RequestId> taken;
  std::vector<std::shared_ptr<const void>> let_go;
  bool trim = false;
  shared->read([&](const EngineModel& model, std::uint64_t) {
    for (LiveSession& session : link_.sessions) {
      SessionDrive& drive = drives_[session.conn.value];
      if (sync_live_session(session, drive, port, model)) ++link_.change_counter;
      if (drive_unfinished(drive)) sessions_unfinished_ = true;
      if (drive.names_due) sessions_due_ = sessions_due_ ? std::min(*sessions_due_, *drive.names_due) : drive.names_due;
      condition_outcomes_step(drive, model);
      taken.insert(taken.end(), drive.taken.begin(), drive.taken.end());
      drive.taken.clear();
      std::move(drive.let_go.begin(), drive.let_go.end(), std::back_inserter(let_go));
      drive.let_go.clear();
      trim = trim || drive.trim_due || drive.hand_back_due;
      drive.trim_due = false;
      drive.hand_back_due = false;
    }
  });
  if (taken.empty() && let_go.empty() && !trim) return;
  // The answers are let go, what the drives let go of (a saved copy of a plant-sized list, its
  // listing, the details Reads' values) freed, and the heap's free pages handed back after a
  // plant-sized pass, on a worker: the engine's write lock is not taken under the read above,
  // and no frame frees the tens of thousands of values a large details pass holds.
  work_on_worker(
      [shared, taken = std::move(taken), let_go = std::move(let_go)]() mutable {
        let_go = {};
        let_go_results(*shared, taken);
      },
      trim);
}

void OpcModule::move_session_notices() {
  for (LiveSession& session : link_.sessions) {
    auto drive = drives_.find(session.conn.value);
    if (drive == drives_.end()) continue;
    for (FrontEndNotice& n : drive->second.notices) {
      korv::request::Notice notice;
      notice.title = std::move(n.title);
      notice.detail = std::move(n.text);
      notice.glyph = notice_glyph(n.icon);
      notice.kind = static_cast<korv::ToastKind>(255);
      requests_.emplace_back(std::move(notice));
    }
    drive->second.notices.clear();
  }
}

void OpcModule::follow_page_focus(const std::optional<Page>& active, korv::Gui& gui) {
  const std::optional<SubscriptionTab> tab = active ? chosen_tab_of(subscription_pages_, *active) : std::nullopt;
  if (link_.engine.running()) {
    send_focus(*link_.engine.state(), page_focus(active, tab, live_model().connections, link_.sessions), focus_sent_);
  }

  std::set<std::uint32_t> charts = opc::ui::chart_focus(active, tab);
  if (charts != chart_focus_) {
    chart_focus_ = std::move(charts);
    for (LiveSession& session : link_.sessions)
      for (LiveSessionSubscription& sub : session.subscriptions) sub.chart_open = chart_focus_.contains(sub.sub.value);
    ++link_.change_counter;
    gui.request_repaint();
  }
  const bool simulator = active && std::holds_alternative<SimulatorPage>(*active);
  if (simulator != link_.simulator_page_active) {
    link_.simulator_page_active = simulator;
    ++link_.change_counter;
    gui.request_repaint();
  }
}

}  // namespace opc::ui
