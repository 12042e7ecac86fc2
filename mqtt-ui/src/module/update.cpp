// The per-frame update: maps, watched set, clock tick, simulator connection, secret worker,
// job results, recording control, recordings list, recording loads, repaints and the
// start-up notices, in that order.
#include <algorithm>

#include <fmt/format.h>

#include "korv/file_moves.hpp"
#include "korv/log.hpp"
#include "model/text/formats.hpp"
#include "module/mqtt_module.hpp"
#include "module/sim_address.hpp"
#include "mqtt/engine/queries.hpp"
#include "store/samples.hpp"
#include "topicmap/maps_folder.hpp"
#include "views/common/glyph.hpp"

namespace mqtt::ui {
namespace {

namespace cmd = mqtt::engine::cmd;
using namespace std::chrono_literals;

korv::request::Notice notice(std::string title, std::string detail, std::string glyph) {
  return korv::request::Notice{std::move(title), std::move(detail), std::move(glyph), korv::ToastKind::by_glyph};
}

// Compares position by position, so the same recordings in another order count as a change.
// scan_step uses the answer to decide on a repaint.
bool same_summaries(const std::vector<mqtt::engine::MqttRecordingSummary>& a,
                    const std::vector<mqtt::engine::MqttRecordingSummary>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].meta != b[i].meta || a[i].folder != b[i].folder || a[i].view_flag != b[i].view_flag ||
        a[i].bytes_on_disk != b[i].bytes_on_disk)
      return false;
  return true;
}

}  // namespace

// Hands the set on when it differs from the last one sent, and wakes waiters on the shared state
// only if something was gained. No set at all ranks as wider than any set: going from {a} to {a,
// b} or to none notifies, while going from {a, b} to {a}, or from none to {a}, is stored quietly.
bool hand_watched_set(mqtt::engine::MqttSharedState& shared, std::optional<std::set<std::string>>& sent,
                      std::optional<std::set<std::string>> next) {
  if (next == sent) return false;
  bool gained = false;
  if (sent && next) gained = std::any_of(next->begin(), next->end(), [&](const std::string& id) { return !sent->contains(id); });
  if (!next) gained = sent.has_value();
  shared.set_watched(next);
  sent = std::move(next);
  // Comes after set_watched, so whoever wakes finds the new set in place.
  if (gained) shared.changed.notify();
  return gained;
}

// Decides one step per call and leaves carrying it out to recording_control; the one thing it
// changes is the ended mark. Moving the target from A to B therefore takes two calls: the first
// returns stop for A, and once the active recording is cleared the next returns start for B.
RecordingDecision decide_recording(const std::optional<std::string>& target, std::optional<std::string>& ended,
                                   const std::optional<ActiveRecording>& active,
                                   const std::optional<mqtt::engine::RecordingStatusCopy>& status,
                                   std::chrono::steady_clock::duration since_request) {
  using K = RecordingDecision::Kind;
  // The mark names a connection whose recording ended while the shell still had it as target. It
  // blocks a restart until the target is released or moves to another connection.
  if (ended && (!target || *target != *ended)) ended.reset();
  if (!active) {
    if (target && (!ended || *ended != *target)) return {K::start, *target, {}, {}};
    return {};
  }
  if (!target || *target != active->connection) return {K::stop, active->connection, {}, {}};
  // A status older than the request belongs to an earlier recording: with a request at 5000 ms,
  // one started at 4200 ms is ignored. A current status that is neither complete nor failed
  // returns below, before the time-out is reached.
  if (!active->pending && status && status->started_ms >= active->requested_ms) {
    if (status->phase == mqtt::engine::RecorderPhase::Complete)
      return {K::notice, active->connection,
              status->limit_reached ? "Recording stopped at its size limit" : "Recording stopped",
              fmt::format("{} is saved", status->folder)};
    if (status->phase == mqtt::engine::RecorderPhase::Failed)
      return {K::notice, active->connection, "Recording failed", status->error.value_or(disk_refused_write_error())};
    return {};
  }
  // Reached without a pending start only when no status matches the request. At exactly 3000 ms it
  // still waits; a start pending on its session does not time out here.
  if (!active->pending && since_request > 3000ms)
    return {K::notice, active->connection, "Recording did not start", "The MQTT engine did not start the recording"};
  return {};
}

// Runs once per frame on the shell's data. The clock and the shell's copies are refreshed first
// because the later steps read them, and requests left over from outside the update go out ahead
// of new ones.
void MqttModule::update(korv::ShellCtx& ctx, korv::Gui& gui) {
  if (!repaint_cell_->filled()) repaint_cell_->fill([shell = &gui] { shell->request_repaint(); });
  auto& requests = ctx.requests;
  for (auto& r : pending_requests_) requests.push_back(std::move(r));
  pending_requests_.clear();
  now_ms_ = ctx.now;
  secrets_kind_ = ctx.secrets.kind();
  if (sites_ != ctx.sites) sites_ = ctx.sites;
  if (shell_connection_ids_ != ctx.connection_ids) shell_connection_ids_ = ctx.connection_ids;
  follow_maps_folder(ctx.project_folder);
  hand_watched_set();

  // The next whole second while a connection is up, so elapsed times tick.
  for (const auto& p : profiles_) {
    if (korv::is_connected(connection_status(p.id))) {
      // At 12345 ms the second is 0.345 gone, so the repaint is asked for in 0.655 s. Adding 1000
      // and taking the remainder again keeps a negative clock in range: -200 gives 800, not -200.
      const double into = static_cast<double>(((now_ms_ % 1000) + 1000) % 1000) / 1000.0;
      korv::request_repaint_after_animation(gui, 1.0 - into);
      break;
    }
  }

  connect_simulator_profile(requests);
  // The sender is set only when the worker started, so a failed start is tried again on the next
  // frame.
  if (!job_tx_ && connections_path_) start_secret_worker(ctx.secrets);
  drain_job_results(requests);

  {
    std::set<std::string> saved;
    for (const auto& p : profiles_) saved.insert(p.id);
    auto results = pair_results_of(pair_check_entries_, ctx.tags, saved);
    if (results != pair_results_) pair_results_ = std::move(results);
  }

  std::optional<std::string> target;
  // A recording request for a connection without a profile counts as no target, which also stops a
  // recording whose profile has been removed.
  if (ctx.recording && find_profile(*ctx.recording)) target = ctx.recording;
  recording_control(target, requests);
  // Both steps run into their own flags before the test below; joined in one || expression, a
  // changed list would skip the loads for that frame.
  const bool list_changed = scan_step();
  const bool load_changed = loads_step();

  if (list_changed || load_changed) gui.request_repaint();
  const bool loading = std::any_of(recording_loads_.begin(), recording_loads_.end(),
                                   [](const auto& e) { return std::holds_alternative<RecordingLoading>(e.second); });
  // Results are picked up by polling inside the update, so frames must keep coming while a
  // recording, a scan or a load is outstanding.
  if (active_recording_ || rec_scan_rx_ || loading) korv::request_repaint_after_animation(gui, 0.5);

  if (first_frame_) {
    if (engine_error_) requests.push_back(notice("MQTT is unavailable", *engine_error_, MQ_GLYPH("circle-x")));
    if (load_error_) {
      requests.push_back(notice("Saved MQTT connections could not be read", std::move(*load_error_), MQ_GLYPH("alert-circle")));
      load_error_.reset();
    }
    first_frame_ = false;
  }
}

// Rereads the maps only when the project's maps folder differs from the last one followed. With a
// project, map files in the config folder are first moved into it, so the load that follows finds
// them there; without one, the config folder itself is read.
void MqttModule::follow_maps_folder(const std::optional<std::filesystem::path>& project_folder) {
  std::optional<std::filesystem::path> candidate;
  if (project_folder) candidate = *project_folder / "maps";
  if (candidate == project_maps_dir_) return;
  project_maps_dir_ = candidate;
  std::vector<MqttTopicMap> loaded;
  if (candidate) {
    if (config_maps_dir_) {
      auto moved = korv::move_files_with_suffix(*config_maps_dir_, *candidate, topic_map_suffix);
      if (moved && *moved > 0)
        korv::log_info("mqtt", "topic maps moved into the project",
                       {{"moved", fmt::format("{}", *moved)}, {"folder", candidate->string()}});
    }
    loaded = load_topic_maps(*candidate, &refused_maps_);
  } else if (config_maps_dir_) {
    loaded = load_topic_maps(*config_maps_dir_, &refused_maps_);
  } else {
    // With no folder to read, no load refreshes the list of refused maps, so the old entries are
    // dropped here.
    refused_maps_.clear();
  }
  for (auto& old : topic_maps_) {
    // Unsaved maps survive the change of folder unless a loaded map has the same name; then the
    // loaded one stays. Maps without unsaved changes are replaced by what the folder holds.
    if (!old.dirty) continue;
    const bool on_disk = std::any_of(loaded.begin(), loaded.end(), [&](const MqttTopicMap& m) { return m.name == old.name; });
    if (!on_disk) loaded.push_back(std::move(old));
  }
  std::sort(loaded.begin(), loaded.end(), [](const MqttTopicMap& a, const MqttTopicMap& b) { return a.name < b.name; });
  topic_maps_ = std::move(loaded);
}

// Sends the connections drawn since the last update. The swap comes before the early returns, so
// ids gathered while there is no engine or while a dialog is open do not pile up.
void MqttModule::hand_watched_set() {
  std::set<std::string> drawn;
  drawn.swap(watch_ids_);
  const auto shared = engine_ ? engine_->state() : nullptr;
  if (!shared) return;
  // An open dialog lifts the limit by sending no set. Once it closes, the next update sends the
  // drawn ids again.
  if (dialog_) {
    if (watch_ids_sent_) mqtt::ui::hand_watched_set(*shared, watch_ids_sent_, std::nullopt);
    return;
  }
  // The qualified name is needed: inside the class the plain name finds this member and hides the
  // free function.
  mqtt::ui::hand_watched_set(*shared, watch_ids_sent_, std::move(drawn));
}

// Stays pending over as many frames as the simulator needs to report an address, then runs once,
// since the flag is cleared before the work. The profile is a copy of the first saved simulator
// connection, or else of the sample one.
void MqttModule::connect_simulator_profile(std::vector<korv::WorkbenchRequest>& requests) {
  if (!sim_connect_pending_) return;
  const auto address = read([](const mqtt::engine::MqttSharedModel& m) { return simulator_address(m); });
  if (!address) return;
  sim_connect_pending_ = false;
  std::optional<MqttProfile> copy;
  for (const auto& p : profiles_)
    if (p.sim) {
      copy = clone_connection_profile(p);
      break;
    }
  if (!copy) {
    for (auto& p : sample_mqtt_profiles())
      if (p.sim) {
        copy = std::move(p);
        break;
      }
  }
  if (!copy) return;
  point_at_simulator(*copy, address->first, address->second);
  const std::string id = copy->id;
  // Replaces the profile with the same id, so repeated simulator starts do not add duplicates; an
  // unknown id is appended.
  auto slot = std::find_if(profiles_.begin(), profiles_.end(), [&](const MqttProfile& p) { return p.id == id; });
  if (slot != profiles_.end()) *slot = std::move(*copy);
  else profiles_.push_back(std::move(*copy));
  // A failed save is reported but does not hold up the connect, which works from the profile in
  // memory.
  if (auto saved = save_profiles(); !saved) requests.push_back(notice("Not saved", saved.error(), MQ_GLYPH("circle-x")));
  auto_connect_ids_.insert(id);
  (void)connect_profile(id);
  requests.push_back(korv::request::RevealConnection{id});
  requests.push_back(korv::request::OpenTab{mqtt_page_key(PageKind::sim, id)});
}

void MqttModule::start_secret_worker(korv::SecretBackend& secrets) {
  auto [tx, rx] = Channel<SecretJob>::make();
  // The sender is kept only if the thread started; otherwise this channel goes away and the next
  // attempt makes a new one.
  if (mqtt::ui::start_secret_worker(start_thread_, std::move(rx), secrets)) job_tx_ = std::move(tx);
}

void MqttModule::drain_job_results(std::vector<korv::WorkbenchRequest>& requests) {
  std::vector<JobResult> results;
  for (;;) {
    std::optional<JobResult> r;
    // Waiting and closed both end the loop, so the frame does not block on the worker.
    if (result_rx_.poll(r) != Channel<JobResult>::Poll::ready) break;
    results.push_back(std::move(*r));
  }
  for (auto& r : results) {
    if (auto* read = std::get_if<SecretRead>(&r)) {
      // A password already held for the session wins over one read later from the store.
      if (read->password && !session_passwords_.contains(read->connection))
        session_passwords_.emplace(read->connection, std::move(*read->password));
    } else if (auto* failed = std::get_if<SecretReadFailed>(&r)) {
      requests.push_back(notice("The saved password could not be read", failed->error, MQ_GLYPH("circle-x")));
    } else if (auto* n = std::get_if<JobNotice>(&r)) {
      requests.push_back(notice(n->title, n->detail, MQ_GLYPH("circle-x")));
    }
  }
}

// Works in two parts: a start that waited for its session is sent first, then decide_recording
// picks the step for this frame. Releasing the shell's button is a ToggleRecording request, so
// wherever one is pushed the ended mark is set too; without it a target still standing on the next
// frame would start again.
void MqttModule::recording_control(const std::optional<std::string>& target, std::vector<korv::WorkbenchRequest>& requests) {
  const auto now = mono_();
  // A start waiting for its session goes out once the shared state holds the session.
  if (active_recording_ && active_recording_->pending && target == active_recording_->connection) {
    const bool has_session = read([&](const mqtt::engine::MqttSharedModel& m) {
      return mqtt::engine::find_session_by_id(m.sessions, active_recording_->connection) != nullptr;
    });
    if (has_session && recordings_dir_) {
      send(cmd::StartRecording{active_recording_->connection, *recordings_dir_,
                               recording_folder_name(active_recording_->connection, now_ms_)});
      active_recording_->pending = false;
      // The time and the stamp are taken anew at the moment of sending, so the 3 s limit and the
      // status check do not count the wait for the session.
      active_recording_->requested_at = now;
      active_recording_->requested_ms = now_ms_;
    }
  }
  std::optional<mqtt::engine::RecordingStatusCopy> status;
  if (const auto shared = engine_ ? engine_->state() : nullptr; active_recording_ && shared)
    status = mqtt::engine::session_status(*shared, active_recording_->connection);
  const auto since = active_recording_ ? now - active_recording_->requested_at : std::chrono::steady_clock::duration{};
  const RecordingDecision decision = decide_recording(target, ended_recording_, active_recording_, status, since);
  using K = RecordingDecision::Kind;
  switch (decision.kind) {
    case K::nothing: break;
    case K::start: {
      if (!recordings_dir_) {
        // Nowhere to write: the button is released at once with the reason, before a connect.
        requests.push_back(korv::request::ToggleRecording{decision.connection});
        requests.push_back(notice("Recording did not start", recordings_dir_error_, MQ_GLYPH("circle-dot")));
        ended_recording_ = decision.connection;
        break;
      }
      // An existing session can be recorded at once; without one the connection is opened first
      // and the start may have to wait.
      const bool has_session = read([&](const mqtt::engine::MqttSharedModel& m) {
        return mqtt::engine::find_session_by_id(m.sessions, decision.connection) != nullptr;
      });
      ActiveRecording active{decision.connection, now, now_ms_, false};
      if (!has_session) {
        auto_connect_ids_.insert(decision.connection);
        if (auto connected = connect_profile(decision.connection); !connected) {
          // No session will come to record: the button is released at once, with the reason.
          requests.push_back(korv::request::ToggleRecording{decision.connection});
          requests.push_back(notice("Recording did not start", connected.error(), MQ_GLYPH("circle-dot")));
          ended_recording_ = decision.connection;
          break;
        }
        // A user-name connection's session opens later, from the secret worker. Without an
        // engine no session comes: the start is left to run out its 3 s like any other.
        active.pending = engine_ && engine_->running();
      } else {
        send(cmd::StartRecording{decision.connection, *recordings_dir_, recording_folder_name(decision.connection, now_ms_)});
      }
      active_recording_ = std::move(active);
      break;
    }
    case K::stop:
      send(cmd::StopRecording{decision.connection});
      active_recording_.reset();
      // Scans are 10 s apart, so setting the last one back 9.2 s makes the next due in 0.8 s and
      // the ended recording shows up soon in the list.
      last_scan_ = now - 9200ms;
      break;
    case K::notice:
      requests.push_back(korv::request::ToggleRecording{decision.connection});
      // A failure carries the alert, not the dot of a recording that ran.
      requests.push_back(notice(decision.title, decision.detail,
                                decision.title == "Recording failed" ? MQ_GLYPH("alert-triangle") : MQ_GLYPH("circle-dot")));
      // Calls off a start that the engine might still carry out late, after the button has been
      // released.
      if (decision.title == "Recording did not start") send(cmd::StopRecording{decision.connection});
      ended_recording_ = decision.connection;
      active_recording_.reset();
      last_scan_ = now - 9200ms;
      break;
  }
}

// Takes the result of a finished scan and starts the next when due, with one scan out at a time.
// Returns true when the list differs from the one shown.
bool MqttModule::scan_step() {
  bool changed = false;
  if (rec_scan_rx_) {
    std::optional<std::vector<mqtt::engine::MqttRecordingSummary>> result;
    switch (rec_scan_rx_->poll(result)) {
      case Channel<std::vector<mqtt::engine::MqttRecordingSummary>>::Poll::ready:
        changed = !same_summaries(*result, recording_summaries_);
        recording_summaries_ = std::move(*result);
        rec_scan_rx_.reset();
        break;
      // A scan that ended without a result leaves the old list in place, and a new one may start
      // right away if due.
      case Channel<std::vector<mqtt::engine::MqttRecordingSummary>>::Poll::closed: rec_scan_rx_.reset(); break;
      case Channel<std::vector<mqtt::engine::MqttRecordingSummary>>::Poll::waiting: return false;
    }
  }
  const auto now = mono_();
  if (!rec_scan_rx_ && recordings_dir_ && (!last_scan_ || now - *last_scan_ >= 10s)) {
    // The 10 s count from the start of a scan, not from its result.
    last_scan_ = now;
    rec_scan_rx_ = start_recordings_scan(start_thread_, *recordings_dir_);
  }
  return changed;
}

// Polls the loads still in progress and turns each finished one into loaded or failed; returns
// true if any changed, so the caller repaints.
bool MqttModule::loads_step() {
  bool changed = false;
  for (auto& [name, state] : recording_loads_) {
    auto* loading = std::get_if<RecordingLoading>(&state);
    if (!loading) continue;
    std::optional<std::expected<mqtt::engine::LoadedMqttRecording, std::string>> result;
    const auto polled = loading->receiver.poll(result);
    if (polled == Channel<std::expected<mqtt::engine::LoadedMqttRecording, std::string>>::Poll::waiting) continue;
    changed = true;
    if (polled == Channel<std::expected<mqtt::engine::LoadedMqttRecording, std::string>>::Poll::closed) {
      // Assigning the new state destroys the loading state along with its receiver, so the loading
      // pointer must not be used after this.
      state = RecordingFailed{"the reader stopped"};
    } else if (!*result) {
      state = RecordingFailed{std::move(result->error())};
    } else {
      // Two layers are unwrapped: the poll's optional, then the reader's expected, whose error was
      // handled above. The session is shared as const, so holders can keep it without copying.
      state = RecordingLoaded{std::make_shared<const RecordedSession>(recorded_session(std::move(**result), name))};
    }
  }
  return changed;
}

}  // namespace mqtt::ui
