/*
 * Builds the module's state, brings it up to date once a frame and shuts it down. Construction
 * loads the store, starts the engine and sends it the saved profiles; if the engine does not
 * start, the module carries on without it. Each update runs its steps in a fixed order: those that
 * queue engine commands or mark the rows stale come before the flush and the row refresh, so their
 * effect is taken up in the same frame. Results of background reads and scans are polled for,
 * never waited for.
 */
#include "module/mb_module.hpp"
#include "views/recordings/recordings_model.hpp"

#include <cmath>

#include <fmt/format.h>

#include "korv/file_moves.hpp"
#include "korv/log.hpp"
#include "platform/desktop_dialogs.hpp"
#include "store/maps_folder.hpp"
#include "vantry/detail_panel.hpp"

namespace mb::ui {
namespace {

namespace cmd = engine::cmd;

// Order counts: the same sites in another order are a difference, and update then takes the new
// list.
bool same_sites(const std::vector<korv::Site>& a, const std::vector<korv::Site>& b) { return a == b; }

}  // namespace

StoreFolders folders_of(const korv::FrontEndEnv& env) {
  if (!env.config_folder) {
    // A relative path, so it is resolved against the program's working directory.
    const auto modbus = std::filesystem::path("korvel-data") / "modbus";
    return StoreFolders{modbus, modbus / "maps", modbus / "recordings"};
  }
  // With the configuration in cfg/modbus and no data folder, the parent is cfg and the maps go to
  // cfg/modbus/maps. With a data folder d they go to d/modbus/maps.
  const auto data = env.data_folder.value_or(env.config_folder->parent_path()) / "modbus";
  return StoreFolders{*env.config_folder, data / "maps", data / "recordings"};
}

// Can be handed out before there is a GUI, as the constructor does; it starts to have an effect
// once update fills the cell.
std::function<void()> ModbusModule::repaint_notifier() const { return korv::repaint_notifier(repaint_cell_); }

// Members are initialized in the order they are declared, so the store tests read_maps before the
// last initializer moves it away.
ModbusModule::ModbusModule(ModuleEnv module_env)
    : store_(ModbusStore::load(module_env.folders, !module_env.read_maps)),
      dialogs_(module_env.dialogs ? std::move(module_env.dialogs) : platform::desktop_file_dialogs()),
      scan_recordings_(module_env.scan_recordings ? std::move(module_env.scan_recordings) : folder_recordings_scanner()),
      env_(std::move(module_env.env)),
      clock_(module_env.clock ? std::move(module_env.clock) : [] { return std::chrono::steady_clock::now(); }),
      read_maps_(std::move(module_env.read_maps)) {
  if (read_maps_) read_map_files(map_file_names(store_.maps_dir));
  const std::string_view prefix = "some saved Modbus data could not be read: ";
  if (store_.load_problem) korv::log_warn("store", fmt::format("{}{}", prefix, *store_.load_problem));
  if (store_.settings_problem) korv::log_warn("store", fmt::format("{}{}", prefix, *store_.settings_problem));
  store_.load_problem.reset();

  // The engine's SSH settings share this source, so it has to exist before the start. It holds no
  // secrets until the first update sets them.
  store_.secrets = std::make_shared<SshSecretSource>(module_env.secret_wait);
  auto start = module_env.start_engine ? std::move(module_env.start_engine) : EngineStarter(engine::start_engine);
  engine::EngineSshSettings ssh{(store_.modbus_dir / "ssh_known_hosts.json").string(), store_.secrets};
  auto started = start(store_.maps_dir, std::move(ssh), repaint_notifier());
  if (!started) {
    korv::log_error("modbus", "engine did not start: " + started.error().message());
  } else {
    engine_ = EngineLink(std::move(started->handle), std::move(started->shared));
    // Sent directly instead of queued, with the polling state after the profiles it is meant for.
    for (const auto& p : store_.profiles) engine_.send(cmd::LoadConnection{p});
    engine_.send(cmd::SetPollingAll{store_.settings.polling});
  }
  polling_ = store_.settings.polling;
  notation_ = store_.settings.notation;
  // Remembered because store_.maps_dir changes with the project; this is the folder to return to
  // when no project is open.
  default_maps_folder_ = store_.maps_dir;
  rows_stale_ = true;
  refresh_rows();
}

ModbusModule::~ModbusModule() {
  if (!exited_) on_exit();
  // A worker that answers later must not reach a GUI context that may be gone by then.
  repaint_cell_->clear();
}

void ModbusModule::update(korv::ShellCtx& ctx, korv::Gui& gui) {
  if (!repaint_cell_->filled()) repaint_cell_->fill([shell = &gui] { shell->request_repaint(); });
  for (auto& request : pending_requests_) ctx.requests.push_back(std::move(request));
  // The loop leaves moved-from requests behind, which the next update would otherwise hand over
  // again.
  pending_requests_.clear();
  if (!same_sites(sites_, ctx.sites)) sites_ = ctx.sites;
  if (!store_.secrets->is_set()) store_.secrets->set(ctx.secrets);
  // The switch comes first so that a reading of the old folder is dropped before take_read_maps
  // could accept it. Finished readings are taken before the look for new maps, which does nothing
  // while one is under way.
  switch_maps_folder(ctx.project_folder);
  take_read_maps();
  look_for_new_maps();
  if (store_.known_ids != ctx.connection_ids) store_.known_ids = ctx.connection_ids;
  sync_inspector_width();
  // Failures are taken before the target is followed, so that a recording that has just failed is
  // not started again in the same frame.
  take_recording_failure(ctx.requests);
  follow_recording_target(ctx.recording);
  flush_engine_commands();
  refresh_rows();
  repaint_for_ages(gui);
  scan_recordings_step();
}

void ModbusModule::repaint_for_ages(korv::Gui& gui) {
  const std::uint64_t now = engine::now_us();
  const auto wait = engine_.read([&](const engine::SharedModel& m) {
    std::optional<std::uint64_t> soonest;
    for (const auto& c : m.connections) {
      if (c.status.kind != engine::ConnectionStatus::Kind::Failed) continue;
      // The status bar counts from the loss, the banner and the offline panel from the last try.
      for (const std::uint64_t from : {c.lost_us, c.last_try_us != 0 ? c.last_try_us : c.status.at_us}) {
        // Zero means there is no such time. A time ahead of now is skipped because the unsigned
        // subtraction below would wrap.
        if (from == 0 || from > now) continue;
        // An age of 2,300,000 µs leaves 700,000 until it reads 3 seconds. An exact 3,000,000
        // leaves a full 1,000,000, so the wait is never zero.
        const std::uint64_t left = 1'000'000 - (now - from) % 1'000'000;
        soonest = std::min(soonest.value_or(left), left);
      }
    }
    return soonest;
  });
  if (wait) gui.repaint_after(std::chrono::microseconds(*wait), std::source_location::current());
  // The progress line of a map being read moves on its own.
  if (store_.maps_read) gui.repaint_after(std::chrono::milliseconds(100), std::source_location::current());
}

void ModbusModule::look_for_new_maps() {
  // A file added to the folder moves the folder's own modification time; a file written in
  // place moves only its own, so each file's stamp is looked at too. The folder is looked at by
  // the first frame a second or more after the last look; the frames in between do not touch
  // the disk, and an idle program is not woken for it.
  if (store_.maps_read) return;  // looked at once the reading ends
  constexpr std::chrono::seconds every{1};
  const auto now = clock_();
  // After a look at 10.0 s, a frame at 10.6 s returns and one at 11.0 s looks. A clock that has
  // gone back also looks, instead of waiting until it catches up.
  if (maps_looked_at_ && now >= *maps_looked_at_ && now - *maps_looked_at_ < every) return;
  maps_looked_at_ = now;
  std::vector<std::string> names = changed_map_names(store_);
  // The engine reads a map file itself: a changed one is read again there too.
  for (const auto& name : names) queue(engine::cmd::ReloadMap{name});
  std::error_code ec;
  const auto stamp = std::filesystem::last_write_time(store_.maps_dir, ec);
  // The first look has no stamp to compare with, so it always lists the new files. If the stamp
  // cannot be read, the old one stays and the next look tries again.
  if (!ec && !(maps_folder_stamp_ && *maps_folder_stamp_ == stamp)) {
    maps_folder_stamp_ = stamp;
    for (auto& name : new_map_names(store_)) names.push_back(std::move(name));
  }
  read_map_files(std::move(names));
}

void ModbusModule::read_map_files(std::vector<std::string> names) {
  if (names.empty()) return;
  // The names are kept, not moved, because the loop below needs them when no reading was started.
  if (read_maps_) store_.maps_read = MapsRead::start(store_.maps_dir, names, read_maps_, repaint_notifier());
  if (store_.maps_read) return;
  for (const auto& name : names) store_.maps.insert_or_assign(name, read_map_entry(store_.maps_dir / name));
  rows_stale_ = true;
}

void ModbusModule::take_read_maps() {
  if (!store_.maps_read) return;
  auto read = store_.maps_read->take();
  if (!read) return;
  for (auto& [name, entry] : *read) store_.maps.insert_or_assign(name, std::move(entry));
  // Ends the progress repaints and lets look_for_new_maps look at the folder again.
  store_.maps_read.reset();
  rows_stale_ = true;
}

void ModbusModule::sync_inspector_width() {
  // The saved width goes to the panel before the panel is read back; otherwise its starting width
  // would overwrite the saved one.
  if (first_frame_) {
    first_frame_ = false;
    vantry::inspector_set_width(store_.settings.inspector_width);
  }
  const float width = vantry::inspector_stored_width().value_or(default_inspector_width);
  if (width != store_.settings.inspector_width) {  // a NaN differs from everything
    store_.settings.inspector_width = width;
    save_settings();
  }
}

void ModbusModule::switch_maps_folder(const std::optional<std::filesystem::path>& project_folder) {
  std::optional<std::filesystem::path> next;
  if (project_folder) next = *project_folder / "maps";
  // Both are empty on a first frame without a project, so the folder the constructor loaded stays
  // in use.
  if (next == project_maps_folder_) return;
  project_maps_folder_ = next;
  const std::filesystem::path target = next.value_or(default_maps_folder_);
  // Maps are moved only into a project, not back when it closes. A failed move is logged and the
  // switch goes on.
  if (next) {
    auto moved = korv::move_files_with_suffix(default_maps_folder_, target, ".json");
    if (!moved) {
      korv::log_warn("store", fmt::format("register maps not moved to {}: {}", target.string(), moved.error().message()));
    } else if (*moved > 0) {
      korv::log_info("store", fmt::format("moved {} register maps to {}", *moved, target.string()));
    }
  }
  std::error_code ec;
  std::filesystem::create_directories(target, ec);
  if (ec) korv::log_warn("store", fmt::format("maps folder {}: {}", target.string(), ec.message()));
  store_.maps_dir = target;
  store_.maps_read.reset();  // a reading of the folder before is never taken in
  // Entries are keyed by file name and reading only adds or replaces, so without this the old
  // folder's maps would remain.
  store_.maps.clear();
  read_map_files(map_file_names(store_.maps_dir));
  queue(cmd::SetMapsFolder{target.string()});
  rows_stale_ = true;
}

void ModbusModule::follow_recording_target(const std::optional<std::string>& target) {
  // A failure is forgotten once the shell records something else or nothing; until then the same
  // target is not retried.
  if (failed_target_ && target != failed_target_) failed_target_.reset();
  if (failed_target_) return;
  // A target without a saved profile is treated as no target, which stops a recording under way.
  if (target && store_.find_profile(*target)) {
    if (recording_target_ == target) return;
    // Going from A to B queues the stop, then a connect if B needs one, then the start, and the
    // engine gets them in that order.
    queue(cmd::StopRecording{});
    recordings_rescan_ = true;
    connect_if_idle(*target);
    queue(cmd::StartRecording{*target, store_.recordings_dir.string()});
    recording_target_ = target;
    return;
  }
  if (!recording_target_) return;
  queue(cmd::StopRecording{});
  recordings_rescan_ = true;
  recording_target_.reset();
}

void ModbusModule::scan_recordings_step() {
  const bool recording = engine_.read([](const engine::SharedModel& m) { return m.recording.has_value(); });
  // The first scan runs even during a recording; a rescan waits until the engine no longer reports
  // one.
  const bool wanted = !recordings_scanned_ || (!recording && recordings_rescan_);
  if (wanted && !recordings_scan_) {
    recordings_scanned_ = true;
    // Cleared before the worker starts, so a recording that ends during the scan sets it again and
    // gets a scan of its own.
    recordings_rescan_ = false;
    auto [sender, receiver] = OneShot<std::vector<RecordingSummary>>::make();
    std::vector<std::string> ids;
    for (const auto& p : store_.profiles) ids.push_back(p.id);
    // The job carries copies of the folder and the ids, so the worker does not touch the store.
    // Behind a shared pointer it can be moved out of a lambda whose captures are const.
    auto job = std::make_shared<RecordingsScanJob>(
        RecordingsScanJob{store_.recordings_dir, std::move(ids), scan_recordings_, repaint_notifier(), std::move(sender)});
    if (detached_threads()("mb-recordings-scan", [job] { recordings_scan_worker(std::move(*job)); })) {
      recordings_scan_ = std::move(receiver);
    }
  }
  if (!recordings_scan_) return;
  std::optional<std::vector<RecordingSummary>> result;
  switch (recordings_scan_->poll(result)) {
    case OneShot<std::vector<RecordingSummary>>::Receiver::State::Ready:
      recordings_list_ = std::move(*result);
      recordings_scan_.reset();
      break;
    // The worker ended without a result, so the previous list stays.
    case OneShot<std::vector<RecordingSummary>>::Receiver::State::Gone: recordings_scan_.reset(); break;
    case OneShot<std::vector<RecordingSummary>>::Receiver::State::Waiting: break;
  }
}

void ModbusModule::on_exit() {
  save_settings();
  if (exited_) return;
  exited_ = true;
  // Sent directly, because no later frame would flush the queue, and before stop, after which the
  // engine takes no more commands.
  if (engine_.running()) engine_.send(cmd::StopRecording{});
  engine_.stop();
}

}  // namespace mb::ui
