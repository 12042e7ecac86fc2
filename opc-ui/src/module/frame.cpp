// The frame update in its fixed order: the restored panel, the secret source and the sites, the
// Project tags subscription, the open pages, the own certificate once made, the deferred
// connects, the session driver and the condition answers, the publishing pause, the notices,
// the live model, the page focus, the inspector width and the settings save, then the queued
// actions and the workbench requests.
#include <cmath>

#include <imgui.h>

#include "actions/node_reads.hpp"
#include "actions/pages.hpp"
#include "module/engine_start.hpp"
#include "module/file_jobs.hpp"
#include "module/opc_module.hpp"
#include "store/secret_exit.hpp"
#include "vantry/detail_panel.hpp"

namespace opc::ui {

void OpcModule::update(korv::ShellCtx& ctx, korv::Gui& gui) {
  const auto now = std::chrono::steady_clock::now();
  active_tab_ = ctx.active_tab;
  browse_drawn_.reset();  // set again when this frame draws the Browse panel
  std::optional<Page> active;
  if (ctx.active_tab) active = panel_page(*ctx.active_tab);
  if (active && ctx.active_tab->extra) restore_page_tab(subscription_pages_, restored_tabs_, *active, *ctx.active_tab->extra);

  // The secret source: the shell's store, which outlives the front end; the first one is kept.
  if (link_.store.secrets && !link_.store.secrets->has_source())
    link_.store.secrets->set_source(std::shared_ptr<korv::SecretBackend>(std::shared_ptr<void>{}, &ctx.secrets));
  if (ctx.sites != sites_) sites_ = ctx.sites;
  keep_project_tags(ctx.tags, ctx.tags_revision, std::chrono::duration<double>(now.time_since_epoch()).count());
  // The next slice of the tags' pass, or of a subscription's nodes the pass waits for.
  if (project_tags_.pass_revision != 0 || project_tags_.gathering) gui.request_repaint();

  if (!first_frame_done_) {
    first_frame_done_ = true;
    // The engine's and the workers' repaint requests reach the shell from now on.
    repaint_cell_->fill([shell = &gui] { shell->request_repaint(); });
    if (ImGui::GetCurrentContext() != nullptr) vantry::inspector_set_width(settings_.inspector_width);
  }

  // The open pages: what the workbench drew and what opened since.
  std::vector<Page> drawn = std::move(drawn_pages_);
  drawn_pages_.clear();
  std::vector<Page> opened = std::move(tabs_.tab_queue);
  tabs_.tab_queue.clear();
  update_open_pages(open_pages_, std::move(drawn), opened, active);
  // The actions' current page is the active tab's; none while another front end's tab is shown.
  if (active) make_current_page(tabs_, *active);
  else if (ctx.active_tab) tabs_.active_tab = tabs_.tabs.size();

  settle_own_certificate();
  for (WorkbenchNotice& n : finish_bench_connects(link_)) push_notice(n.title, n.text, n.glyph);
  // The sessions' steps and the refresh share one frame's time for their work.
  live_.work_began = std::chrono::steady_clock::now();
  drive_sessions();
  if (link_.engine.running()) {
    LinkFlowEngine node_engine(link_);
    apply_node_reads(link_.sessions, node_engine);
  }
  follow_publishing_switch();
  move_session_notices();

  refresh_live_model();
  // The rest of a large list's rows or node index, or of a session's work over several frames.
  if (live_.caches.rows_pending || sessions_unfinished_) gui.request_repaint();
  // Or of what a large node cache's index and names pass hold back while it keeps changing.
  for (const auto& due : {live_.caches.index_due, sessions_due_}) {
    if (!due) continue;
    gui.repaint_after(std::chrono::duration_cast<std::chrono::nanoseconds>(*due - now) + std::chrono::milliseconds(2),
                      std::source_location::current());
  }
  follow_page_focus(active, gui);
  run_flows(ctx, gui, active);

  // The inspector width kept in the GUI memory.
  if (ImGui::GetCurrentContext() != nullptr) {
    const float width = vantry::inspector_stored_width().value_or(380.0f);
    if (std::abs(width - settings_.inspector_width) > 1.1920929e-7f) {
      settings_.inspector_width = width;
      saver_.changed(now);
    }
  }
  if (auto wait = saver_.poll(now, settings_)) {
    gui.repaint_after(std::chrono::duration_cast<std::chrono::nanoseconds>(*wait) + std::chrono::milliseconds(2),
                      std::source_location::current());
  }

  dispatch_actions();
  drain_workbench_requests(ctx.requests);
}

void OpcModule::refresh_live_model() {
  opc::ui::refresh_live_model(live_, link_);
  // The replaced model no longer holds what the build let go; a large index is freed on a worker.
  if (live_.caches.let_go.empty()) return;
  auto held = std::make_shared<std::vector<std::shared_ptr<const void>>>(std::move(live_.caches.let_go));
  live_.caches.let_go.clear();
  let_go_on_worker(std::move(held));
}

void OpcModule::follow_publishing_switch() {
  std::vector<PublishingState> subs;
  if (link_.engine.running() && (pause_.running != pause_.last_seen || !pause_.running ||
                                              !pause_.paused_sent.empty())) {
    link_.engine.state()->read([&](const EngineModel& engine, std::uint64_t) {
      for (const ConnectionRecord& c : engine.connections)
        for (const SubscriptionRecord& s : c.subscriptions)
          if (s.state.kind == SubscriptionState::Active) subs.push_back({c.conn, s.sub, s.publishing_enabled});
    });
  } else if (pause_.running == pause_.last_seen) {
    return;
  }
  for (auto& command : publishing_pause_step(pause_, subs)) {
    link_.engine.send(command);
  }
}

void OpcModule::on_exit() {
  saver_.finish();
  if (saver_.pending()) {
    saver_.changed(std::chrono::steady_clock::time_point{});
    saver_.poll(std::chrono::steady_clock::now(), settings_);
    saver_.finish();
  }
  if (!live_.fixture) drain_secret_worker(link_.store.secrets);
  end_certificate_job(link_);
  link_.engine.stop();
  stop_bench(link_);
}

}  // namespace opc::ui
