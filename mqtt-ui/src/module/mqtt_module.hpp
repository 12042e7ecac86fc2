#pragma once
// MqttModule: the state behind the MQTT front end. It holds the saved connections and topic maps,
// the shared engine link, the workers' channels, the page states, the open dialog and the
// recording control, and talks to the engine only through its command channel and the
// engine's shared state.
//
// Threads: everything here runs on the GUI thread, except the repaint notifier (any thread)
// and the jobs and workers of module/workers.hpp, which own what they were given and answer
// through channels that `update` polls. The shared state is read under its lock for one
// lookup at a time, or while one page draws.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <variant>
#include <vector>

#include "korv/config_dir.hpp"
#include "korv/front_end_env.hpp"
#include "korv/frontend.hpp"
#include "korv/repaint_cell.hpp"
#include "korv/channel.hpp"
#include "views/certificates/certificates_panel.hpp"
#include "model/client_certs.hpp"
#include "views/browse/browse.hpp"
#include "module/engine_link.hpp"
#include "explorer/connections_context.hpp"
#include "explorer/explorer_rows.hpp"
#include "actions/action.hpp"
#include "actions/menus.hpp"
#include "module/workers.hpp"
#include "dialogs/newconn/connection_dialog.hpp"
#include "dialogs/dialog_states.hpp"
#include "mqtt/engine/engine.hpp"
#include "mqtt/engine/queries.hpp"
#include "mqtt/engine/recording/library.hpp"
#include "model/model_reader.hpp"
#include "views/page_state.hpp"
#include "actions/ui_request.hpp"
#include "problems/pair_results.hpp"
#include "views/recordings/recorded_session.hpp"
#include "views/recordings/recording_model.hpp"
#include "store/profile.hpp"
#include "topicmap/maps_folder.hpp"
#include "topicmap/topic_map.hpp"

namespace mqtt::ui {

using korv::Channel;

using mqtt::engine::MqttEngineCommand;

// What starts the engine; the real one is engine::start_engine.
using EngineStarter = std::function<std::expected<mqtt::engine::MqttEngineHandle, std::error_code>(
    std::shared_ptr<mqtt::engine::MqttSharedState>, mqtt::engine::RepaintNotifier,
    std::shared_ptr<const mqtt::engine::MqttEngineLimits>)>;

// What the module is built from; every part has the real default.
struct ModuleEnv {
  // "<config>/mqtt": connections.json and the maps folder; none without a configuration folder.
  std::optional<std::filesystem::path> config_folder;
  // The data folder: the recordings go to its "mqtt/recordings".
  std::optional<std::filesystem::path> data_folder;
  EngineStarter start_engine;  // empty: engine::start_engine
  ThreadStarter start_thread;  // empty: detached named threads
  korv::EnvLookup env = korv::getenv_string;
  std::function<std::chrono::steady_clock::time_point()> mono;  // empty: the steady clock
  std::function<std::int64_t()> wall_ms;                         // empty: the system clock
};

// The module's environment from the shell's: its folders and clocks.
ModuleEnv module_env_of(const korv::FrontEndEnv& env);

// The recordings folder: MQTT_UI_RECORDINGS_DIR unchanged, else the data folder's
// "mqtt/recordings"; without either, a fresh private folder for this run, or the notice's
// reason when even that cannot be made.
std::expected<std::filesystem::path, std::string> recordings_folder(const korv::EnvLookup& env,
                                                                    const std::optional<std::filesystem::path>& data_folder);

struct RecordingLoading {
  Channel<std::expected<mqtt::engine::LoadedMqttRecording, std::string>>::Receiver receiver;
};
struct RecordingFailed {
  std::string error;
};
struct RecordingLoaded {
  std::shared_ptr<const RecordedSession> session;
};
using RecordingLoadState = std::variant<RecordingLoading, RecordingFailed, RecordingLoaded>;

// The recording this front end started and has not seen end.
struct ActiveRecording {
  std::string connection;
  std::chrono::steady_clock::time_point requested_at;
  std::int64_t requested_ms = 0;
  bool pending = false;  // waiting for the connection's session before StartRecording goes out
};

// What the recording control decides for one frame.
struct RecordingDecision {
  enum class Kind : std::uint8_t { nothing, start, stop, notice };
  Kind kind = Kind::nothing;
  std::string connection;
  std::string title;
  std::string detail;
  friend bool operator==(const RecordingDecision&, const RecordingDecision&) = default;
};
// The decision for the frame, from the shell's target (an MQTT connection or none), the
// active and ended recordings, the active connection's status and the monotonic time passed
// since the start was sent. Clears `ended` when the target moved away from it.
RecordingDecision decide_recording(const std::optional<std::string>& target, std::optional<std::string>& ended,
                                   const std::optional<ActiveRecording>& active,
                                   const std::optional<mqtt::engine::RecordingStatusCopy>& status,
                                   std::chrono::steady_clock::duration since_request);

class MqttModule final {
 public:
  explicit MqttModule(ModuleEnv env);
  ~MqttModule();
  MqttModule(const MqttModule&) = delete;
  MqttModule& operator=(const MqttModule&) = delete;

  // Stops the engine within the exit limit (Shutdown goes out even while a job holds the
  // link; later commands are dropped); the module then runs on an empty state. Once only.
  void shut_down();
  // Keeps the shell's latest pair checks; the entries name their tags by id and the tags come
  // with each frame's context, so the frame's update turns them into notes.
  void keep_pair_checks(const std::vector<korv::PairCheckEntry>& checks);
  // Saves an accepted connection in `site` under an id none of `taken` holds; refused while
  // the unreadable connections file could not be kept aside.
  std::expected<std::string, std::string> import_record(const std::vector<std::string>& taken,
                                                        const korv::AcceptedConnection& accepted, std::string_view site);

  // ---- The module's own operations ----------------------------------------------------------------
  // The frame's update: maps, watched set, clock, simulator, secret worker, job results,
  // recording control, recordings list and loads, repaints and the start-up notices.
  void update(korv::ShellCtx& ctx, korv::Gui& gui);
  // The page or recording a tab shows, drawn, and the requests it made carried out.
  void tab_body(const korv::TabRef& tab, std::vector<korv::WorkbenchRequest>& requests);
  // The explorer rows under a saved connection, drawn; a click is carried out at once.
  void explorer_children(const korv::ConnectionEntry& entry, std::string_view search, korv::ShellCtx& ctx);
  // The connection menu drawn; a click is carried out at once.
  void connection_menu(korv::ShellCtx& ctx, const korv::ConnectionEntry& entry);
  // The MQTT part of the Certificates section drawn; a click opens the connection's session page.
  void certificates_panel(korv::ShellCtx& ctx);
  // The Browse panel of a saved connection, drawn (it joins the watched set); nothing for an
  // unknown one.
  void browse_panel(std::string_view connection, korv::ShellCtx& ctx);
  // The page of the topic map named `item` over its state; toasts go to `shell`, page requests
  // to `list`.
  void map_page(std::vector<korv::WorkbenchRequest>& shell, std::string_view item, MapPageState& state,
                std::vector<MqttUiRequest>& list);
  // The tab of a loaded recording, and the tab of a connection's page or of a topic map.
  void recording_tab(const korv::TabRef& tab, std::vector<korv::WorkbenchRequest>& requests);
  void page_tab(const korv::TabRef& tab, PageKind kind, std::vector<korv::WorkbenchRequest>& requests);
  // The status of a connection: offline without a session or once closed, connecting while it
  // starts or reconnects, connected (simulator for the simulator's connection), failed once its
  // session failed, whether or not a retry may succeed.
  korv::ConnStatus connection_status(std::string_view id) const;
  // Opens a session for the saved connection; the password comes from this run's cache or,
  // for a user-name connection, from a job on "mqtt-secrets". Fails with "no connection {}"
  // or the URL's sentence.
  std::expected<void, std::string> connect_profile(std::string_view id);
  // Starts the bench broker, or connects its connection when it already runs.
  void start_bench_simulator(std::vector<korv::WorkbenchRequest>& requests);
  // New or Edit connection: the form of the saved connection, else a new one in `site`, the
  // first site or "bench".
  void open_connection_dialog(std::optional<std::string_view> id, std::optional<std::string_view> site);
  // Carries out an action of the menus, notes, problems, palette and shell.
  void run_action(korv::ShellCtx& ctx, const MqttAction& action);
  // Carries out the action an id names; an id that names none does nothing.
  void run_action_id(korv::ShellCtx& ctx, std::string_view id);
  // Connects the saved connection, or starts the bench broker first for the simulator's;
  // "Not connected" when it cannot.
  void connect_action(const std::string& id, std::vector<MqttUiRequest>& list,
                      std::vector<korv::WorkbenchRequest>& requests);
  // The saved profile's name, else the id.
  std::string connection_name(std::string_view id) const;
  // Saves the list without the connection first; only then closes its session, forgets its
  // pages and removes its secrets. "Not deleted" when the save fails.
  void delete_connection(const std::string& id, std::vector<MqttUiRequest>& list,
                         std::vector<korv::WorkbenchRequest>& requests);
  // One frame of the open dialog: it is lent the records it reads, the commands it produced are
  // sent in order at the end of the frame, and it is kept, replaced or dropped. Requests go to
  // the pending list, which the next update hands to the shell.
  void dialog_frame(korv::DrawArea area, korv::Gui& gui);
  // One frame of the connection dialog over its form; false once it closes. A test still
  // running when it closes has its session removed.
  bool connection_dialog_frame(MqttConnectionForm& form, korv::DrawArea area, korv::Gui& gui);
  // Saves the form: the profile replaces the saved one of its id or is appended, the list is
  // written, a typed password goes to this run's memory and the secret store. True when the
  // list was written (the dialog then closes); "Not saved" otherwise. Requests go to the
  // pending list.
  bool save_connection_form(MqttConnectionForm& form, SaveAction action);
  // Probes this computer's MQTT ports (and the simulator's) and browses mDNS in the dialog.
  void open_discover_dialog();
  // The brokers' leaf certificates in saved order, then the client certificates.
  std::vector<CertificateRow> certificate_rows() const;
  // The explorer rows of a saved connection with a session (none otherwise), without findings.
  std::vector<ExplorerRow> explorer_rows_of(std::string_view id) const;
  // The context menu of a saved connection, rebuilt on each call; `recording` is the connection
  // the shell shows as recording.
  std::vector<MenuEntry> connection_menu_entries(std::string_view id, const std::optional<std::string>& recording) const;
  // Carries out a clicked menu entry.
  void run_menu_click(korv::ShellCtx& ctx, MenuClick click);
  // Carries the requests out in order and empties the list.
  void handle_ui_requests(std::vector<korv::WorkbenchRequest>& shell, std::vector<MqttUiRequest>& list);
  // The view state of a page, made with the page's default on first use.
  PageState& page_state(const std::string& key, PageKind kind);
  // Saves the connections; the error text when it was not saved.
  std::expected<void, std::string> save_profiles();
  const MqttProfile* find_profile(std::string_view id) const;
  // The folder of the recording this front end is still writing; none once it ended.
  std::optional<std::string> writing_folder() const;
  // A project tag's value, read from the engine's model; none for a tag on an unsaved
  // connection or one without a session.
  std::optional<korv::TagValue> tag_value(const korv::Tag& tag, std::int64_t now_ms) const;
  // The leaf of the connection's client certificate, read once per certificate source.
  std::vector<mqtt::engine::CertificateInfo> client_certificate(const MqttProfile& profile) const;
  // Sends one command; dropped without an engine or after the exit.
  void send(MqttEngineCommand command) const;
  // Runs `f(const MqttSharedModel&)` under the read lock, or on an empty model.
  template <class F>
  auto read(F&& f) const {
    return reader().read(std::forward<F>(f));
  }
  // The engine's model for a concern to read during one call.
  ModelReader reader() const { return ModelReader(engine_.get(), empty_model_); }
  // The saved connections, the model, the certificates and the time, lent for one call.
  ConnectionsContext connections_context() const { return {profiles_, reader(), client_cert_cache_, now_ms_}; }

  // ---- The state the front end's concerns work on: the explorer, menus, dialogs and pages -------
  std::optional<ActiveRecording>& active_recording() { return active_recording_; }
  const std::optional<ActiveRecording>& active_recording() const { return active_recording_; }
  std::set<std::string>& auto_connect_ids() { return auto_connect_ids_; }
  const std::set<std::string>& auto_connect_ids() const { return auto_connect_ids_; }
  std::string& browse_filter() { return browse_filter_; }
  const std::string& browse_filter() const { return browse_filter_; }
  BrowseState& browse_state() { return browse_state_; }
  const BrowseState& browse_state() const { return browse_state_; }
  ClientCertCache& client_cert_cache() const { return client_cert_cache_; }
  std::optional<std::size_t>& decoder_selection() { return decoder_selection_; }
  const std::optional<std::size_t>& decoder_selection() const { return decoder_selection_; }
  std::optional<MqttDialog>& dialog() { return dialog_; }
  const std::optional<MqttDialog>& dialog() const { return dialog_; }
  const std::shared_ptr<EngineLink>& engine() const { return engine_; }
  const std::optional<std::string>& engine_error() const { return engine_error_; }
  const std::optional<Channel<SecretJob>::Sender>& job_tx() const { return job_tx_; }
  std::uint64_t& next_ticket() { return next_ticket_; }
  const std::uint64_t& next_ticket() const { return next_ticket_; }
  PayloadView& notation() { return notation_; }
  const PayloadView& notation() const { return notation_; }
  std::int64_t& now_ms() { return now_ms_; }
  const std::int64_t& now_ms() const { return now_ms_; }
  const std::vector<PairResult>& pair_results() const { return pair_results_; }
  std::vector<korv::WorkbenchRequest>& pending_requests() { return pending_requests_; }
  const std::vector<korv::WorkbenchRequest>& pending_requests() const { return pending_requests_; }
  std::vector<MqttProfile>& profiles() { return profiles_; }
  const std::vector<MqttProfile>& profiles() const { return profiles_; }
  std::vector<mqtt::engine::MqttRecordingSummary>& recording_summaries() { return recording_summaries_; }
  const std::vector<mqtt::engine::MqttRecordingSummary>& recording_summaries() const { return recording_summaries_; }
  const Channel<JobResult>::Sender& result_tx() const { return result_tx_; }
  std::map<std::string, mqtt::engine::SecretBytes>& session_passwords() { return session_passwords_; }
  const std::map<std::string, mqtt::engine::SecretBytes>& session_passwords() const { return session_passwords_; }
  PageStates& session_views() { return session_views_; }
  const PageStates& session_views() const { return session_views_; }
  std::vector<std::string>& shell_connection_ids() { return shell_connection_ids_; }
  const std::vector<std::string>& shell_connection_ids() const { return shell_connection_ids_; }
  std::vector<korv::Site>& sites() { return sites_; }
  const std::vector<korv::Site>& sites() const { return sites_; }
  std::vector<korv::Problem>& startup_problems() { return startup_problems_; }
  const std::vector<korv::Problem>& startup_problems() const { return startup_problems_; }
  std::vector<MqttTopicMap>& topic_maps() { return topic_maps_; }
  const std::vector<MqttTopicMap>& topic_maps() const { return topic_maps_; }
  // The map files of the folder last loaded that were left out, each a problem.
  const std::vector<RefusedTopicMap>& refused_maps() const { return refused_maps_; }
  std::set<std::string>& watch_ids() { return watch_ids_; }
  const std::set<std::string>& watch_ids() const { return watch_ids_; }

  // ---- What the tests read or set: the recording control, the saves' refusal, the simulator -------
  const std::optional<std::string>& ended_recording() const { return ended_recording_; }
  std::optional<std::chrono::steady_clock::time_point>& last_scan() { return last_scan_; }
  const std::optional<std::chrono::steady_clock::time_point>& last_scan() const { return last_scan_; }
  std::optional<Channel<std::vector<mqtt::engine::MqttRecordingSummary>>::Receiver>& rec_scan_rx() { return rec_scan_rx_; }
  const std::optional<Channel<std::vector<mqtt::engine::MqttRecordingSummary>>::Receiver>& rec_scan_rx() const { return rec_scan_rx_; }
  const std::map<std::string, RecordingLoadState>& recording_loads() const { return recording_loads_; }
  std::optional<std::string>& save_refusal() { return save_refusal_; }
  const std::optional<std::string>& save_refusal() const { return save_refusal_; }
  bool sim_connect_pending() const { return sim_connect_pending_; }

 private:
  // The secret job queue; none before the worker runs.
  std::optional<Channel<SecretJob>::Sender> job_tx_;
  std::optional<std::filesystem::path> connections_path_;
  std::vector<MqttProfile> profiles_;
  std::optional<std::string> load_error_;
  // The unreadable connections file could not be kept aside: saves refuse, naming it.
  std::optional<std::string> save_refusal_;
  std::vector<korv::Problem> startup_problems_;
  mutable ClientCertCache client_cert_cache_;
  std::string browse_filter_;  // the Browse panel's "Topic level", kept across connections
  BrowseState browse_state_;   // the branches the user opened and closed, by "{connection}:{path}"
  std::shared_ptr<EngineLink> engine_;
  std::optional<std::string> engine_error_;
  std::map<std::string, mqtt::engine::SecretBytes> session_passwords_;
  Channel<JobResult>::Sender result_tx_;
  Channel<JobResult>::Receiver result_rx_;
  PageStates session_views_;
  std::optional<MqttDialog> dialog_;
  // The ticket of the next message a dialog sends; the host advances it for each one sent.
  std::uint64_t next_ticket_ = 1;
  std::vector<korv::Site> sites_;
  // The ids of every connection the workbench lists, as of the latest update.
  std::vector<std::string> shell_connection_ids_;
  std::vector<PairResult> pair_results_;
  std::vector<korv::PairCheckEntry> pair_check_entries_;  // the latest, judged against the frame's tags
  std::optional<std::filesystem::path> project_maps_dir_;
  std::optional<std::filesystem::path> config_maps_dir_;
  std::vector<MqttTopicMap> topic_maps_;
  std::vector<RefusedTopicMap> refused_maps_;
  std::set<std::string> auto_connect_ids_;
  std::optional<Channel<std::vector<mqtt::engine::MqttRecordingSummary>>::Receiver> rec_scan_rx_;
  std::optional<std::filesystem::path> recordings_dir_;
  std::string recordings_dir_error_;  // why there is no recordings folder, when there is none
  std::vector<mqtt::engine::MqttRecordingSummary> recording_summaries_;
  std::optional<ActiveRecording> active_recording_;
  std::optional<std::string> ended_recording_;
  std::optional<std::chrono::steady_clock::time_point> last_scan_;
  std::map<std::string, RecordingLoadState> recording_loads_;
  std::map<std::string, RecordingViewState> recording_views_;  // by item, once loaded
  std::set<std::string> watch_ids_;
  std::optional<std::set<std::string>> watch_ids_sent_;
  std::int64_t now_ms_ = 0;
  // Where saved passwords live, as the shell's secret store says; none while it is not open.
  std::optional<korv::SecretBackendKind> secrets_kind_;
  bool first_frame_ = true;
  bool sim_connect_pending_ = false;
  PayloadView notation_ = PayloadView::decoded;
  // The field selected in the frame decoder, kept between frames and formats.
  std::optional<std::size_t> decoder_selection_;
  // Requests made outside a call that has the shell's list; handed on by the next update.
  std::vector<korv::WorkbenchRequest> pending_requests_;
  ThreadStarter start_thread_;
  std::function<std::chrono::steady_clock::time_point()> mono_;

  // The GUI context the repaint notifier reaches; filled by the first update.
  std::shared_ptr<korv::RepaintCell> repaint_cell_ = std::make_shared<korv::RepaintCell>();
  std::function<void()> repaint_notifier() const;

  void follow_maps_folder(const std::optional<std::filesystem::path>& project_folder);
  void hand_watched_set();
  void connect_simulator_profile(std::vector<korv::WorkbenchRequest>& requests);
  void start_secret_worker(korv::SecretBackend& secrets);
  void drain_job_results(std::vector<korv::WorkbenchRequest>& requests);
  void recording_control(const std::optional<std::string>& target, std::vector<korv::WorkbenchRequest>& requests);
  bool scan_step();
  bool loads_step();
  void open_publish(const OpenPublish& request);
  void push_topic_tag(std::vector<korv::WorkbenchRequest>& shell, const std::string& connection,
                      const std::string& topic) const;

  mqtt::engine::MqttSharedModel empty_model_;
  bool exited_ = false;
};

// Hands `next` to the engine's watched set when it differs from `sent`; the change signal is
// notified only when a present set gains an id. None while a dialog is open.
bool hand_watched_set(mqtt::engine::MqttSharedState& shared, std::optional<std::set<std::string>>& sent,
                      std::optional<std::set<std::string>> next);

}  // namespace mqtt::ui
