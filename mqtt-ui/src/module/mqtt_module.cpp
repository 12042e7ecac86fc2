// The MQTT module's construction and its own operations: the saved connections and their
// statuses, connecting, the bench simulator, the connection dialog's openers and the page states.
#include "module/mqtt_module.hpp"
#include "tags/tag_values.hpp"


#include <algorithm>

#include <fmt/format.h>

#include "korv/file_moves.hpp"
#include "korv/log.hpp"
#include "korv/private_folder.hpp"
#include "korv/text/durations.hpp"
#include "korv/text/unicode.hpp"
#include "dialogs/newconn/guard.hpp"
#include "dialogs/newconn/profile_form.hpp"
#include "model/text/formats.hpp"
#include "module/sim_address.hpp"
#include "mqtt/engine/queries.hpp"
#include "store/connections_file.hpp"
#include "store/exchange.hpp"
#include "store/session_config.hpp"
#include "topicmap/maps_folder.hpp"
#include "views/common/glyph.hpp"

namespace mqtt::ui {
namespace {

namespace cmd = mqtt::engine::cmd;

// Builds the module and carries out its connecting, saving and dialog-opening steps. The
// constructor reads the saved connections, starts the engine, makes the channel for job results
// and loads the topic maps; a step that fails leaves its reason in a member and the next one still
// runs. Afterwards commands leave through `send`, and the engine's state comes back through
// `read`, which uses an empty model when there is no engine. A refusal recorded while loading
// blocks later saves and imports. Connecting takes a password from this run's memory or leaves the
// work to a job that holds the engine link too.
constexpr std::string_view connections_title = "Saved MQTT connections could not be read";

}  // namespace

// The starters stay empty and the environment lookup keeps its default, which the constructor
// takes as the real engine, detached threads and the process environment.
ModuleEnv module_env_of(const korv::FrontEndEnv& env) {
  ModuleEnv out;
  out.config_folder = env.config_folder;
  out.data_folder = env.data_folder;
  out.mono = env.mono;
  out.wall_ms = env.wall_ms;
  return out;
}

// The first source that answers wins. With the variable set to /r the result is /r, with nothing
// appended; with only a data folder /d it is /d/mqtt/recordings. Neither of these two is created
// or checked here, unlike the private folder. An empty lookup function counts as a variable that
// is not set.
std::expected<std::filesystem::path, std::string> recordings_folder(const korv::EnvLookup& env,
                                                                    const std::optional<std::filesystem::path>& data_folder) {
  if (auto given = env ? env("MQTT_UI_RECORDINGS_DIR") : std::nullopt) return std::filesystem::path(*given);
  if (data_folder) return *data_folder / "mqtt" / "recordings";
  // Without a data folder the recordings of this run go to a private folder of its own; when
  // even that cannot be made the module runs on without recordings, and a start says why.
  auto made = korv::make_private_folder("korvel-mqtt-recordings-");
  if (!made) {
    korv::log_warn("mqtt", fmt::format("no folder for recordings: {}", made.error()));
    return std::unexpected(fmt::format("No folder for recordings could be made: {}", made.error()));
  }
  korv::log_info("mqtt", fmt::format("recordings go to {} for this run", made->string()));
  return *made;
}

// Built from the shared cell and not from the module, so that the destructor can cut off a
// notifier that another thread still holds by clearing the cell.
std::function<void()> MqttModule::repaint_notifier() const { return korv::repaint_notifier(repaint_cell_); }

// Each optional function is tested before it is moved from, and an empty one is replaced here, so
// later code can call `start_thread_` and `mono_` without a check.
MqttModule::MqttModule(ModuleEnv env)
    : start_thread_(env.start_thread ? std::move(env.start_thread) : detached_threads()),
      mono_(env.mono ? std::move(env.mono) : [] { return std::chrono::steady_clock::now(); }) {
  // Without a configuration folder the path stays none, and reading and saving are both handed
  // that none.
  if (env.config_folder) connections_path_ = *env.config_folder / "connections.json";
  auto read = read_connections_json(connections_path_);
  profiles_ = std::move(read.profiles);
  if (read.error) {
    load_error_ = *read.error;
    korv::log_warn("mqtt", fmt::format("saved MQTT connections could not be read: {}", *read.error));
    korv::Problem problem;
    problem.title = std::string(connections_title);
    problem.detail = "connections.json";
    problem.severity = korv::Severity::warning;
    // The path is used without a check, which relies on the reader reporting an error only for a
    // path it was given.
    auto kept = korv::keep_broken_file(*connections_path_, std::chrono::system_clock::now());
    if (kept) {
      problem.more.push_back(fmt::format("kept as {}; the list started empty", kept->filename().string()));
    } else {
      problem.more.push_back(fmt::format("the file could not be kept aside: {}", kept.error().message()));
      // The unreadable file is still in its place, and the next save would replace it with the
      // new, nearly empty list. This text makes `save_profiles` and `import_record` refuse for the
      // rest of the run. When the file was kept aside, saving goes on as usual.
      save_refusal_ = fmt::format("{} could not be read and was not kept aside", connections_path_->string());
    }
    problem.more.push_back(*read.error);
    startup_problems_.push_back(std::move(problem));
  }

  auto start = env.start_engine ? std::move(env.start_engine) : EngineStarter(mqtt::engine::start_engine);
  // One state serves both sides: the engine gets it through the starter, and the GUI reads it
  // through the link.
  auto shared = std::make_shared<mqtt::engine::MqttSharedState>();
  auto limits = std::make_shared<const mqtt::engine::MqttEngineLimits>();
  // `shared` is passed as a copy of the pointer, so it can still be moved into the link below.
  auto started = start(shared, repaint_notifier(), limits);
  if (started) {
    engine_ = std::make_shared<EngineLink>(std::move(*started), std::move(shared));
  } else {
    // `engine_` stays null, and the module keeps running: commands are dropped, reads see the
    // empty model, and this text keeps the reason.
    engine_error_ = "the MQTT engine did not start: " + started.error().message();
    korv::log_error("mqtt", *engine_error_);
  }

  // The module keeps both ends: the sender is handed on to each job, and the receiver is where
  // their results are collected on the GUI thread.
  auto [tx, rx] = Channel<JobResult>::make();
  result_tx_ = std::move(tx);
  result_rx_ = std::move(rx);
  now_ms_ = env.wall_ms ? env.wall_ms() : 0;
  if (env.config_folder) config_maps_dir_ = *env.config_folder / "maps";
  // A failure is no reason to stop: the reason is kept so that a later attempt to record can show
  // it.
  if (auto folder = recordings_folder(env.env, env.data_folder)) recordings_dir_ = std::move(*folder);
  else recordings_dir_error_ = std::move(folder.error());
  if (config_maps_dir_) topic_maps_ = load_topic_maps(*config_maps_dir_, &refused_maps_);
}

// The engine is stopped first. Clearing the cell then leaves a notifier that is still held
// somewhere with no GUI context to reach.
MqttModule::~MqttModule() {
  shut_down();
  repaint_cell_->clear();
}

void MqttModule::shut_down() {
  if (exited_) return;
  exited_ = true;
  // Stopping is explicit because a connect job may hold a share of the link, and dropping only
  // this share would then leave the engine running.
  if (engine_) engine_->stop();
  engine_.reset();
}

void MqttModule::keep_pair_checks(const std::vector<korv::PairCheckEntry>& checks) { pair_check_entries_ = checks; }

std::expected<std::string, std::string> MqttModule::import_record(const std::vector<std::string>& taken,
                                                                  const korv::AcceptedConnection& accepted,
                                                                  std::string_view site) {
  // The refusal is checked here because the import is given the file's path directly and does not
  // pass through `save_profiles`.
  if (save_refusal_) return std::unexpected(*save_refusal_);
  return import_connection(profiles_, connections_path_, taken, accepted.record.fields_json, site);
}

void MqttModule::send(MqttEngineCommand command) const {
  if (engine_) engine_->send(std::move(command));
}

// The pointer leads into `profiles_` and is invalid once that list grows, shrinks or is reordered.
// Use it at once or clone the profile, as `connect_profile` does.
const MqttProfile* MqttModule::find_profile(std::string_view id) const {
  for (const auto& p : profiles_)
    if (p.id == id) return &p;
  return nullptr;
}

std::expected<void, std::string> MqttModule::save_profiles() {
  if (save_refusal_) return std::unexpected(*save_refusal_);
  return connections_json(profiles_, connections_path_);
}

korv::ConnStatus MqttModule::connection_status(std::string_view id) const { return connections_context().status(id); }

// The key is the pair of name and page kind, so two kinds of page of one connection keep separate
// states. The default is built only when the pair is not there yet.
PageState& MqttModule::page_state(const std::string& key, PageKind kind) {
  auto it = session_views_.find({key, kind});
  if (it == session_views_.end()) it = session_views_.emplace(std::pair{key, kind}, default_page_state(kind)).first;
  return it->second;
}

// Works on a copy, so that the simulator's address for this run never gets into the saved list.
// The order matters: the address is set before the guard judges the copy, and the guard passes
// before a password is fetched. Success means that a command or job was handed over, or that the
// simulator is not up yet; it does not mean connected.
std::expected<void, std::string> MqttModule::connect_profile(std::string_view id) {
  const MqttProfile* saved = find_profile(id);
  if (!saved) return std::unexpected(fmt::format("no connection {}", id));
  MqttProfile copy = clone_connection_profile(*saved);
  if (copy.sim) {
    // The bench broker listens on a new port at each start: its connection dials this run's
    // address. While the broker is down there is nothing to dial (the "connect" action starts
    // it; the per-frame update connects once it is up).
    const auto address = read([](const mqtt::engine::MqttSharedModel& m) { return simulator_address(m); });
    if (!address) return {};
    point_at_simulator(copy, address->first, address->second);
  }
  // A saved connection may have been saved past the dialog's guard ("Save" stays possible):
  // its password goes nowhere it could be read or handed to an unverified broker.
  if (auto refusal = send_guard(copy)) return std::unexpected(fmt::format("{}; {}", refusal->message, refusal->remedy));
  std::optional<mqtt::engine::SecretBytes> password;
  // The password is copied out of the map, so it is still there for the next connect.
  if (auto it = session_passwords_.find(copy.id); it != session_passwords_.end()) password = it->second;
  const bool cached = password.has_value();
  auto config = session_config_from_profile(copy, std::move(password));
  if (!config) return std::unexpected(std::move(config.error()));
  // The configuration is built before this test, so a profile that cannot be used is reported at
  // once and not by the job. A user name without a cached password goes to the job once the secret
  // worker runs; with a cached password, another identity or no worker yet, Connect is sent
  // directly.
  if (std::holds_alternative<Username>(copy.identity) && !cached && job_tx_) {
    // The id is copied first because `copy` is moved in the same call, where the order in which
    // arguments are evaluated is not fixed.
    std::string conn = copy.id;
    job_tx_->send(connect_job(result_tx_, std::move(conn), std::move(copy), engine_));
    return {};
  }
  send(cmd::Connect{copy.id, std::move(*config)});
  return {};
}

// With a running broker the first simulator profile in saved order is connected and revealed, and
// later ones are left alone. In the other cases only a flag is set, and `update` does the
// connecting.
void MqttModule::start_bench_simulator(std::vector<korv::WorkbenchRequest>& requests) {
  const bool running = read([](const mqtt::engine::MqttSharedModel& m) { return m.sim_status.has_value(); });
  if (running) {
    for (const auto& p : profiles_) {
      if (!p.sim) continue;
      const std::string id = p.id;
      auto_connect_ids_.insert(id);
      (void)connect_profile(id);
      requests.push_back(korv::request::RevealConnection{id});
      return;
    }
    // The broker runs but no saved profile belongs to it, so there is nothing to connect yet.
    sim_connect_pending_ = true;
    return;
  }
  mqtt::engine::MqttSimOptions options;  // the bench defaults: 127.0.0.1, a port the system picks
  send(cmd::StartSimulator{std::move(options)});
  // The start command is only queued, and the broker's address is not known until the engine
  // reports it. The flag carries the wish to connect over to later frames.
  sim_connect_pending_ = true;
  requests.push_back(korv::request::Notice{"Starting the MQTT simulator",
                                           "A bench broker on this computer, with the edge node bench-edge",
                                           MQ_GLYPH("flask-conical"), korv::ToastKind::by_glyph});
}

// Sets `dialog_` outright, so a dialog that was already open is replaced without a question.
void MqttModule::open_connection_dialog(std::optional<std::string_view> id, std::optional<std::string_view> site) {
  const MqttProfile* p = nullptr;
  if (id) {
    // The password is read by a job, so the form opens without waiting for the secret store. An id
    // whose password is already in memory queues nothing.
    if (!session_passwords_.contains(std::string(*id)) && job_tx_) job_tx_->send(read_password_job(result_tx_, std::string(*id)));
    p = find_profile(*id);
  }
  // An id that no saved profile has also ends here, and the user gets a new form instead of an
  // error.
  if (!p) {
    std::string chosen = site ? std::string(*site) : !sites_.empty() ? sites_.front().id : std::string("bench");
    dialog_ = new_profile_with_defaults(std::move(chosen));
    return;
  }
  // The form is filled from the profile and holds no pointer to it here, so edits leave
  // `profiles_` alone until they are saved.
  MqttConnectionForm form = form_from_profile(*p);
  form.editing = p->id;
  form.section = ConnectionSection::broker;  // an edit opens on Broker
  dialog_ = std::move(form);
}

// The cache is mutable, which lets this const method fill it on a first look at a certificate.
std::vector<mqtt::engine::CertificateInfo> MqttModule::client_certificate(const MqttProfile& profile) const {
  return client_cert_summary(client_cert_cache_, profile);
}

std::vector<ExplorerRow> MqttModule::explorer_rows_of(std::string_view id) const {
  return connections_context().explorer_rows_of(id);
}

// None after the exit as well, because the engine link is gone by then.
std::optional<std::string> MqttModule::writing_folder() const {
  const auto shared = engine_ ? engine_->state() : nullptr;
  if (!active_recording_ || !shared) return std::nullopt;
  auto status = mqtt::engine::session_status(*shared, active_recording_->connection);
  // Relies on the order of the RecorderPhase values: whatever is declared before Complete counts
  // as still writing. A new phase must be placed on the right side of it.
  if (status && status->phase < mqtt::engine::RecorderPhase::Complete) return status->folder;
  return std::nullopt;
}

std::optional<korv::TagValue> MqttModule::tag_value(const korv::Tag& tag, std::int64_t now_ms) const {
  // A tag on an unsaved connection is turned away before the model is locked.
  if (!find_profile(tag.connection)) return std::nullopt;
  return read([&](const mqtt::engine::MqttSharedModel& model) { return tag_reading(model, tag, now_ms); });
}

}  // namespace mqtt::ui
