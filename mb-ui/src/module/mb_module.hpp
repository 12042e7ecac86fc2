#pragma once
// ModbusModule: the state of the Modbus front end, private to it, its construction, its update
// and exit, and the operations its concerns share (the command queue, the rows, the dialog slot,
// the UI events). The shell's calls are answered by functions of each concern's folder, which
// module/front_end.cpp forwards to. It owns the store, the engine link, the frame's command
// queue, the view states, the rows and problems and the recordings list, and talks to the engine
// only through the command queue and the engine's shared state.
//
// Threads: everything here runs on the GUI thread, except the repaint notifier (any thread)
// and the secret source (the engine thread). The engine's state is read under its read lock
// for one step at a time, never across a frame.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "korv/file_dialog.hpp"
#include "korv/frontend.hpp"
#include "korv/front_end_env.hpp"
#include "korv/repaint_cell.hpp"
#include "mb/engine/engine.hpp"
#include "dialogs/transfer/transfer.hpp"
#include "module/engine_link.hpp"
#include "module/one_shot.hpp"
#include "actions/ops.hpp"
#include "actions/ops_context.hpp"
#include "explorer/rows.hpp"
#include "problems/problems.hpp"
#include "views/scan/scan_view.hpp"
#include "views/decoder/decoder_view.hpp"
#include "store/maps_read.hpp"
#include "store/store.hpp"
#include "views/tab.hpp"
#include "views/tab_links.hpp"
#include "views/views.hpp"
#include "module/workers.hpp"

namespace mb::ui {

using engine::ModbusEngineCommand;

// What starts the engine; the real one is engine::start_engine.
using EngineStarter = std::function<std::expected<engine::StartedEngine, std::error_code>(
    std::filesystem::path maps_folder, engine::EngineSshSettings ssh, engine::RepaintNotifier repaint)>;

// What the module is built from; every part has the real default.
struct ModuleEnv {
  StoreFolders folders;
  EngineStarter start_engine;  // empty: engine::start_engine
  std::shared_ptr<korv::FileDialogRunner> dialogs;  // empty: the desktop's dialogs
  RecordingsScanner scan_recordings;  // empty: no recordings
  korv::EnvLookup env = korv::getenv_string;  // the fixture variables
  std::chrono::milliseconds secret_wait = SshSecretSource::default_wait;
  // The clock the look at the maps folder is paced by; empty: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> clock;
  // Starts the thread that reads the map files, so that a large map loads off the frame; empty:
  // they are read at once, on the caller's thread.
  MapsRead::Starter read_maps;
};

// The folders of the front end's environment: the Modbus folder under the configuration
// directory, the maps and recordings under the data folder's "modbus"; without a
// configuration directory, "korvel-data/modbus".
StoreFolders folders_of(const korv::FrontEndEnv& env);

class ModbusModule final {
 public:
  explicit ModbusModule(ModuleEnv env);
  ~ModbusModule();
  ModbusModule(const ModbusModule&) = delete;
  ModbusModule& operator=(const ModbusModule&) = delete;

  // ---- The module's frame, its notation and its exit ---------------------------------------------
  // One frame's start: the repaint cell, the shell's requests, sites, secrets, project folder and
  // recording, then the queued commands, the rows and the recordings scan.
  void update(korv::ShellCtx& ctx, korv::Gui& gui);
  // Takes the notation of a key ("0", "1", "x") and saves it in the settings; another key does
  // nothing.
  void set_notation(std::string_view key);
  // Takes the notation and saves it in the settings.
  void set_notation(AddressNotation notation);
  // Saves the settings, stops a recording and stops the engine; the module then runs on an
  // empty state. A second call only saves the settings.
  void on_exit();

  // ---- The module's frames of a tab and of its dialog ---------------------------------------------
  // Finds the tab's view and its state (made on first use), applies its deep link once, draws the
  // view under the engine's read lock, then carries out what it asked for (the decoder, the
  // notation, a scan, the connection dialog, a write, a map entry), the queued UI events and the
  // engine commands, in that order. Nothing for a tab that is not a Modbus view.
  void tab_body(const korv::TabRef& tab, korv::ShellCtx& shell);
  // One frame of the open dialog (a register write, the transfer, the connection form or a
  // confirmation), kept in the dialog slot while it stays open; what it asks reaches the shell
  // with the next update. With no dialog open, only the queued commands are sent.
  void connection_dialog();
  // The decoder page's Modbus body over the module's decoder state, store and notation; a map
  // its look at the maps folder found makes the rows stale. Then the queued UI events and the
  // engine commands, as after a tab.
  void decoder_body(std::string_view format, std::span<const std::uint8_t> bytes,
                    std::vector<korv::WorkbenchRequest>& requests);

  // ---- The module's own operations --------------------------------------------------------------
  // Queues a command for the end of the frame (or of the acting operation).
  void queue(ModbusEngineCommand command) { commands_.push_back(std::move(command)); }
  // Sends the queue: the simulator auto-start pass, the stale rule, then every command in order.
  void flush_engine_commands();
  // Rebuilds the rows and problems when the engine published a new state or the rows are stale.
  void refresh_rows();
  // While a connection is failed, the next frame comes as the ages it shows reach their next
  // whole second.
  void repaint_for_ages(korv::Gui& gui);
  // Writes the store's settings to settings.json; a failure is logged.
  void save_settings();
  // The state of a view, made on first use; the first use of a view of a saved connection
  // connects it when the engine has it idle or failed.
  ViewState& view_state(const std::optional<std::string>& connection, const ModbusView& view);
  // Queues a connect of a saved connection that the engine does not run or runs idle or failed.
  void connect_if_idle(std::string_view id);
  // Opens (or focuses) the address tool of a connection, on `unit` when given.
  void open_address_tool(std::vector<korv::WorkbenchRequest>& requests, const std::string& id,
                         std::optional<std::uint8_t> unit);

  // Opens a frame's hex in the decoder, the decoder labelling registers with the map of the
  // frame's unit when the connection has a device with it.
  void open_in_decoder(std::vector<korv::WorkbenchRequest>& requests, const std::optional<std::string>& connection,
                       const DecoderRequest& request);
  // Runs an action id of the list, a row note or a status cell, then applies the UI events it
  // queued and sends the commands.
  void run_action(korv::ShellCtx& ctx, std::string_view id);
  // Carries out one operation of a menu or a row; the caller applies the events and flushes.
  void run_op(std::vector<korv::WorkbenchRequest>& requests, ModbusOp op);
  // Carries out the operations in order, then applies the UI events and sends the commands.
  void run_ops(std::vector<korv::WorkbenchRequest>& requests, std::vector<ModbusOp> ops);
  // Puts the connection dialog into the open-dialog slot: the saved connection's form, else a
  // new connection's, in the given site when there is one.
  void open_connection_dialog(std::optional<std::string_view> id, std::optional<std::string_view> site);
  // What the scan tab asked after its frame: open a device tab, add a scanned unit as a device
  // (saved, then its tab opened), add a probed range to the device's map (saved, reloaded).
  void scan_actions(std::vector<korv::WorkbenchRequest>& requests, const std::string& connection,
                    std::optional<std::uint8_t> open_device,
                    std::optional<std::pair<std::uint8_t, std::optional<std::string>>> add_device,
                    std::optional<ScanPage::AddToMap> add_to_map);
  // The transfer dialog's context: the module's store, command queue, shell requests, file
  // dialogs, repaint and environment.
  TransferContext transfer_context();
  // Opens the register write dialog in the dialog slot, replacing any open dialog.
  void open_register_write(RegisterWriteState state);
  // Applies the queued UI events in order and empties the queue.
  void apply_ui_events(std::vector<korv::WorkbenchRequest>& requests);
  // Saves the profile through the store; the error text when the write failed.
  std::expected<void, std::string> save_profile(const ConnectionProfile& profile);
  // The cached row of the connection, nullptr when none.
  const SidebarNode* row_of(std::string_view id) const;

  // ---- What the module holds, read by its callers and its tests ---------------------------------
  // The saved connections, maps and settings; the operations that change them go through it.
  ModbusStore& store() { return store_; }
  const ModbusStore& store() const { return store_; }
  const EngineLink& engine() const { return engine_; }
  // The commands queued for the end of the frame, oldest first.
  const std::vector<ModbusEngineCommand>& queued_commands() const { return commands_; }
  // Takes the queued commands out unsent, oldest first.
  std::vector<ModbusEngineCommand> take_queued_commands() { return std::exchange(commands_, {}); }
  bool polling() const { return polling_; }
  // Polls every connection or none, the settings too; save_settings writes them.
  void set_polling(bool on) {
    polling_ = on;
    store_.settings.polling = on;
  }
  // True once an update has handed the module its GUI, and with it ImGui's clipboard.
  bool gui_attached() const { return repaint_cell_->filled(); }
  AddressNotation notation() const { return notation_; }
  // The views' states by connection and view, made on first use by view_state.
  std::map<ViewKey, ViewState>& view_states() { return view_states_; }
  const std::map<ViewKey, ViewState>& view_states() const { return view_states_; }
  // The commands queued for the end of the frame, for the views and dialogs that queue their own.
  std::vector<ModbusEngineCommand>& commands() { return commands_; }
  // Requests made outside a call that has the shell's list; handed on by the next update.
  std::vector<korv::WorkbenchRequest>& pending_requests() { return pending_requests_; }
  // The UI events queued for the next apply_ui_events, for a dialog that queues its own.
  std::vector<ModbusUiEvent>& ui_events() { return ui_events_; }
  // The last request ids a register write and an address read took.
  std::uint64_t& write_counter() { return write_counter_; }
  std::uint64_t& read_counter() { return read_counter_; }
  // The file dialogs the import, export and map actions run.
  const std::shared_ptr<korv::FileDialogRunner>& dialog_runner() const { return dialogs_; }
  // What the clipboard receives; empty: ImGui's clipboard.
  const std::function<void(const std::string&)>& clipboard_sink() const { return set_clipboard_; }
  // The project's sites, as the last update gave them.
  const std::vector<korv::Site>& sites() const { return sites_; }
  // The decoder page's state: the chosen map, the first register and the decode cached on the bytes.
  DecoderState& decoder() { return decoder_; }
  // The extra text (a register, a JSON pane) each view has taken from a tab's key already.
  std::map<ViewKey, std::string>& applied_extra() { return applied_extra_; }
  // The explorer's cached rows and the problems derived with them.
  const std::vector<SidebarNode>& rows() const { return rows_; }
  const std::vector<ModbusProblem>& problem_list() const { return problems_list_; }
  // True until the next refresh rebuilds the rows; mark_rows_stale forces that rebuild.
  bool rows_stale() const { return rows_stale_; }
  void mark_rows_stale() { rows_stale_ = true; }
  // The recordings found by the last scan of the recordings folder.
  const std::vector<RecordingSummary>& recording_summaries() const { return recordings_list_; }
  // The names of the recordings that failed while this program ran.
  const std::set<std::string, std::less<>>& failed_recordings() const { return failed_recordings_; }
  // The open dialog slot (the connection form, a confirmation, the transfer, a write); storing
  // one replaces what it held.
  std::optional<ModbusDialog>& dialog() { return dialog_; }
  const std::optional<ModbusDialog>& dialog() const { return dialog_; }
  // Queues a UI event for the next apply_ui_events.
  void post(ModbusUiEvent event) { ui_events_.push_back(std::move(event)); }
  // The UI events queued and not applied yet.
  const std::vector<ModbusUiEvent>& queued_ui_events() const { return ui_events_; }
  // The file dialogs the import, export and map actions run.
  void set_dialog_runner(std::shared_ptr<korv::FileDialogRunner> runner) { dialogs_ = std::move(runner); }
  // What the clipboard receives; empty: ImGui's clipboard while the GUI cell is set.
  void set_clipboard_sink(std::function<void(const std::string&)> sink) { set_clipboard_ = std::move(sink); }

  // The records the operations work on, lent for one call.
  OpsContext ops_context();

  // A repaint through the GUI cell; callable from any thread, nothing while the cell is empty.
  std::function<void()> repaint_notifier() const;

 private:
  ModbusStore store_;
  EngineLink engine_;
  std::vector<ModbusEngineCommand> commands_;
  bool polling_ = true;
  AddressNotation notation_ = AddressNotation::Protocol;
  std::map<ViewKey, ViewState> view_states_;
  std::map<ViewKey, std::string> applied_extra_;
  DecoderState decoder_;
  std::optional<std::uint64_t> seen_version_;
  bool rows_stale_ = true;
  std::vector<SidebarNode> rows_;
  std::vector<ModbusProblem> problems_list_;
  std::map<std::string, std::string> port_labels_;
  PathResolver resolve_path_ = canonical_resolver();
  std::vector<korv::Site> sites_;
  std::filesystem::path default_maps_folder_;
  std::optional<std::filesystem::path> project_maps_folder_;
  std::optional<std::filesystem::file_time_type> maps_folder_stamp_;  // as last looked at
  std::optional<std::chrono::steady_clock::time_point> maps_looked_at_;
  std::optional<std::string> recording_target_;
  // The connection whose recording failed, not started again while the shell still records it.
  std::optional<std::string> failed_target_;
  std::uint64_t failures_taken_ = 0;  // the serial of the engine's last recording failure taken
  std::set<std::string, std::less<>> failed_recordings_;  // their names, marked failed in the list
  std::vector<RecordingSummary> recordings_list_;
  std::optional<OneShot<std::vector<RecordingSummary>>::Receiver> recordings_scan_;
  bool recordings_scanned_ = false;
  bool recordings_rescan_ = false;
  bool first_frame_ = true;
  std::vector<ModbusUiEvent> ui_events_;
  std::optional<ModbusDialog> dialog_;
  std::uint64_t write_counter_ = 0;  // the last request id a write took
  std::uint64_t read_counter_ = 0;   // the last request id an address read took
  std::vector<korv::WorkbenchRequest> pending_requests_;  // handed to the shell by the next update
  std::shared_ptr<korv::FileDialogRunner> dialogs_;
  RecordingsScanner scan_recordings_;
  korv::EnvLookup env_;
  std::function<std::chrono::steady_clock::time_point()> clock_;  // paces the look at the maps folder
  MapsRead::Starter read_maps_;
  std::function<void(const std::string&)> set_clipboard_;

  // The GUI context the repaint notifier reaches; filled by the first update.
  std::shared_ptr<korv::RepaintCell> repaint_cell_ = std::make_shared<korv::RepaintCell>();

  // What a tab's view asked for in its frame, carried out in the order of its fields.
  void carry_out_tab_asks(std::vector<korv::WorkbenchRequest>& requests, const std::optional<std::string>& connection,
                          TabAsks asks);
  void switch_maps_folder(const std::optional<std::filesystem::path>& project_folder);
  void follow_recording_target(const std::optional<std::string>& target);
  // A recording the engine ended on a failed write: the shell stops recording it and says why.
  void take_recording_failure(std::vector<korv::WorkbenchRequest>& requests);
  void scan_recordings_step();
  void sync_inspector_width();
  // Reads in the map files copied into the maps folder once its modification time moved, and
  // the files changed on disk since they were read, looked at once a second at most.
  void look_for_new_maps();
  // Reads these files of the maps folder into the store: off the GUI thread when a starter was
  // given, else at once.
  void read_map_files(std::vector<std::string> names);
  // Takes in the files the reader has read, once it is done.
  void take_read_maps();
  bool exited_ = false;
};

}  // namespace mb::ui
