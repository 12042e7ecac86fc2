// The per-frame update: snapshot, front ends, registry, tabs, pair sampling, shortcuts,
// layout, the file dialog, the queued work, the window state, the settings writer and the
// ready file.
#include <GLFW/glfw3.h>

#include <cmath>

#include <imgui.h>

#include <fmt/format.h>

#include "app.hpp"
#include "korv/log.hpp"
#include "project/glyph_text.hpp"
#include "vantry/kit_fonts.hpp"
#include "ready/ready.hpp"
#include "vantry/events.hpp"
#include "vantry/memory.hpp"

namespace korvel {
namespace {

// From this many tags on, a list no longer wanted is freed on MemoryReturn's thread: a tag's
// records cost its free some 45 ns, so a smaller list's take well under a millisecond.
constexpr std::size_t tags_freed_off_frame = 10'000;

// Paths compare component by component.
bool same_path(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::equal(a->begin(), a->end(), b->begin(), b->end());
}

}  // namespace

void App::frame_begin() {
  // The frame's time and whether the content area is narrow.
  frame_ms = env.wall_ms();
  compact = content_width() < 960.0f;
  // The selection and the active tab as the front ends see them.
  snapshot.selection = selection;
  snapshot.active_tab = active_tab ? std::optional(tabs[*active_tab].tab) : std::nullopt;
  // The sites, tags and project path, replaced only when the source changed.
  if (snapshot.sites != project.project.sites) snapshot.sites = project.project.sites;
  if (snapshot_tags_from != project.project.tags.revision()) {
    snapshot_tags_from = project.project.tags.revision();
    auto replaced = std::exchange(snapshot.tags, project.project.tags.shared());
    // The last holder of a plant-sized list (a replaced project's, or the copy an edit left)
    // lets it go off the frame.
    if (replaced && replaced.use_count() == 1 && replaced->size() >= tags_freed_off_frame)
      memory_return.let_go(std::move(replaced), frames);
    ++tags_revision;
  }
  if (!same_path(snapshot.project_path, project.path)) {
    snapshot.project_path = project.path;
    snapshot.project_folder.reset();
    if (project.path) snapshot.project_folder = project.path->parent_path();
  }
  // Every front end, in registry order, each with a fresh context.
  for (auto& fe : registry.front_ends) {
    korv::ShellCtx ctx = shell_ctx();
    fe->update(ctx, *this);
  }
  // The merged connection list and the ids the next contexts see.
  merge_protocol_connections(registry);
  sync_connection_ids();
  // Prune the tabs no front end knows any more.
  for (std::size_t i = 0; i < tabs.size();) {
    const korv::TabRef& tab = tabs[i].tab;
    bool keep;
    if (!tab.connection && tab.kind == korv::no_kind) {
      keep = tab.view == "tags" || tab.view == "decoder";
    } else {
      korv::FrontEnd* fe = tab.connection ? registry.owner(*tab.connection) : registry.by_kind(tab.kind);
      keep = fe != nullptr && fe->tab_title(tab).has_value();
    }
    if (keep) {
      ++i;
      continue;
    }
    close_tab(i);
  }
  // Tell the front ends of the tabs closed since the last frame.
  drain_closed_tabs();
  // Pair sampling and checks, at most every 250 ms.
  if (!last_sample_ms || frame_ms < *last_sample_ms || frame_ms - *last_sample_ms >= 250) {
    last_sample_ms = frame_ms;
    // Each source joins its history as its pair is checked.
    std::vector<korv::PairCheckEntry> checks = fusion::sample_and_check_pairs(*this);
    std::vector<PairSummary> summary;
    summary.reserve(checks.size());
    for (const auto& c : checks) summary.push_back({c.pair, c.check.verdict.kind, c.check.verdict.text});
    if (!pair_summary || summary != *pair_summary) {
      pair_summary = std::move(summary);
      for (std::size_t i = 0; i < registry.front_ends.size(); ++i) {
        std::vector<korv::PairCheckEntry> mine;
        for (const auto& c : checks) {
          if (registry.owner_index(c.source_connection) == i || registry.owner_index(c.published_connection) == i)
            mine.push_back(c);
        }
        registry.front_ends[i]->pair_checks(mine);
      }
    }
  }
  // Pruning may have moved the active tab.
  snapshot.active_tab = active_tab ? std::optional(tabs[*active_tab].tab) : std::nullopt;
}

void App::shortcuts() {
  vantry::EventList& events = vantry::kit_events();
  const bool typing = new_connection_open || ImGui::GetIO().WantTextInput;
  const int ctrl = vantry::kModCtrl;
  const bool palette_toggle = events.consume_key_press(GLFW_KEY_K, ctrl);
  bool theme = false, create = false, side = false, open = false, save = false, close = false;
  if (!typing) {
    theme = events.consume_key_press(GLFW_KEY_L, ctrl | vantry::kModShift);
    create = events.consume_key_press(GLFW_KEY_N, ctrl);
    side = events.consume_key_press(GLFW_KEY_B, ctrl);
    open = events.consume_key_press(GLFW_KEY_O, ctrl);
    close = events.consume_key_press(GLFW_KEY_W, ctrl);
    // The active tab takes Ctrl+S when its title says it has unsaved changes.
    bool tab_takes_save = false;
    if (active_tab) {
      const korv::TabRef& tab = tabs[*active_tab].tab;
      korv::FrontEnd* fe = nullptr;
      if (tab.connection) fe = registry.owner(*tab.connection);
      else if (tab.kind != korv::no_kind) fe = registry.by_kind(tab.kind);
      if (fe != nullptr) {
        auto title = fe->tab_title(tab);
        tab_takes_save = title && title->unsaved;
      }
    }
    if (!tab_takes_save) save = events.consume_key_press(GLFW_KEY_S, ctrl);
  }
  if (palette_toggle && (palette.open || !typing)) queue(action::TogglePalette{});
  if (theme) queue(action::ToggleTheme{});
  if (palette.open) return;
  if (create) queue(action::NewConnection{});
  if (side) {
    if (side_visible) queue(action::HideSidePanel{});
    else queue(action::ShowSideView{false, side_view});
  }
  if (open) queue(action::OpenProject{});
  if (save) queue(action::SaveProject{});
  if (close && active_tab) queue(action::CloseTab{*active_tab});
}

void App::poll_file_dialog() {
  if (!pending_dialog) return;
  auto answer = pending_dialog->job.poll();
  if (!answer) return;
  const FileDialogKind kind = pending_dialog->kind;
  pending_dialog.reset();
  finish_file_dialog(kind, *answer);
}

void App::window_state() {
  const bool was_maximized = settings.maximized;
  const auto was_window = settings.window;
  WindowInfo info = env.window();
  if (info.maximized) settings.maximized = *info.maximized;
  if (info.inner_size) {
    const float w = std::round((*info.inner_size)[0]);
    const float h = std::round((*info.inner_size)[1]);
    if (!settings.maximized && w > 0 && h > 0) settings.window = {w, h};
  }
  // A NaN never equals itself, so it counts as a change.
  if (settings.maximized != was_maximized || !(settings.window[0] == was_window[0]) ||
      !(settings.window[1] == was_window[1]))
    settings_changed();
}

void App::settings_writer_step() {
  if (!settings_path) return;
  if (writer->present() && !writer->running()) writer->collect();
  // A failed save is said as a failed project save is; the old file is intact, and the next
  // change tries again.
  if (auto failed = writer->take_failure()) {
    const std::string name = settings_path->filename().string();
    korv::log_warn("settings", fmt::format("{} could not be saved: {}", name, failed->message()));
    toast("The settings could not be saved", fmt::format("{}: {}", name, failed->message()),
          glyph_text(vantry::icon_glyph("alert-triangle")), korv::ToastKind::by_glyph);
  }
  if (!pending_change) return;
  const MonoTime due = *pending_change + std::chrono::milliseconds(500);
  const MonoTime now = env.mono();
  if (now < due) {
    korv::request_repaint_after_animation(*this, std::chrono::duration<double>(due - now).count());
    return;
  }
  if (writer->running()) {
    korv::request_repaint_after_animation(*this, 0.020);
    return;
  }
  // The change stays pending when the thread cannot start: the next frame tries again and the
  // exit hook writes it.
  if (writer->start(settings, *settings_path)) {
    pending_change.reset();
  } else {
    korv::request_repaint_after_animation(*this, 0.020);
  }
}

void App::update() {
  ++frames;
  frame_begin();
  // Focus rings: the kit reads this frame's events.
  vantry::kit_track_focus_visible();
  // The shortcuts, before any widget sees the keys.
  shortcuts();
  // The workbench: bars, side panel, tabs, overlays and dialogs.
  draw_workbench();
  // A finished file dialog, then the work queued during the frame.
  poll_file_dialog();
  poll_project_load();
  poll_project_save();
  run_actions();
  // The window's size and state, the settings writer and the ready file.
  window_state();
  settings_writer_step();
  // A replaced project's memory, once the frame's copies of it are gone.
  memory_return.frame(frames);
  if (memory_return.waiting()) request_repaint();
  if (!env.ready_after_present) {
    if (auto ready = std::exchange(ready_path, std::nullopt)) write_ready_file(*ready);
  }
}

void App::frame_presented() {
  if (auto ready = std::exchange(ready_path, std::nullopt)) write_ready_file(*ready);
}

}  // namespace korvel
