#pragma once
// The OPC UA module as construction leaves it: settings, saved connections, the engine with
// its own certificate, the workspace's start values, the decoder's sample, the recordings
// folder and its first scan, and the recent watch lists. Construction never fails: every
// problem becomes a state and a text. The program's OPC UA front end holds one and forwards the
// shell's calls to it.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korv/config_dir.hpp"
#include "korv/front_end_env.hpp"
#include "korv/frontend.hpp"
#include "actions/action_hooks.hpp"
#include "actions/conditions.hpp"
#include "actions/deferred_connect.hpp"
#include "actions/focus.hpp"
#include "actions/pages.hpp"
#include "tags/project_tags.hpp"
#include "actions/session_drive.hpp"
#include "model/flows.hpp"
#include "actions/module_handlers.hpp"
#include "actions/ui_action.hpp"
#include "actions/update.hpp"
#include "opc/codec/paste_decode.hpp"
#include "dialogs/review/certificate_review.hpp"
#include "dialogs/dialog_work.hpp"
#include "dialogs/opc_dialog.hpp"
#include "dialogs/write_confirm/write_confirm.hpp"
#include "model/live_link.hpp"
#include "model/refresh.hpp"
#include "module/recent_watch_lists.hpp"
#include "module/recordings_scan.hpp"
#include "korv/repaint_cell.hpp"
#include "views/browse/browse_panel.hpp"
#include "module/workspace_pages.hpp"
#include "views/items/items_model.hpp"
#include "views/items/page_state.hpp"
#include "views/node/node_page.hpp"
#include "views/node/write_panel.hpp"
#include "store/folders.hpp"
#include "store/settings_file.hpp"
#include "views/decoder/paste.hpp"

namespace opc::ui {

inline constexpr std::uint16_t default_bench_port = 4841;

// OPC_UI_SIM_PORT: decimal digits with one optional leading "+", 0 to 65535; else 4841.
std::uint16_t bench_port_from(const std::optional<std::string>& value);
// OPC_UI_BENCH_SECURITY: only the exact value "encrypted" secures the bench connection.
bool bench_security_from(const std::optional<std::string>& value);

// The recordings folder: OPC_UI_RECORDINGS_DIR, else data_dir/recordings, else
// $XDG_RUNTIME_DIR/korvel/opc-ui-recordings (0700) or a new private temporary folder; the
// system's reason when not even that can be made.
std::expected<std::filesystem::path, std::string> choose_recordings_folder(const korv::EnvLookup& env,
                                                                           const std::optional<OpcFolders>& folders);
// The chosen folder, or none with the reason (logged): the run records and lists nothing.
void use_recordings_folder(RecordingsState& state, std::expected<std::filesystem::path, std::string> chosen);

// The front end's folders from what the program hands it: its OPC UA folder and data folder,
// none when either is missing.
std::optional<OpcFolders> folders_of(const korv::FrontEndEnv& env);

class OpcModule : private ModuleHandlers, private ActionHooks, private ConnectionHooks {
 public:
  // `folders` is the program's folder pair (none without a configuration folder); `env` gives
  // the OPC_UI_* variables; `repaint` (when given) asks the program for a frame;
  // `make_certificate` (when given) makes the own certificate in place of the stack's maker.
  OpcModule(const korv::EnvLookup& env, std::optional<OpcFolders> folders, std::function<void()> repaint = {},
            OwnCertificateMaker make_certificate = {});
  // From the process's own environment and folders.
  static std::unique_ptr<OpcModule> create();
  ~OpcModule();
  OpcModule(const OpcModule&) = delete;
  OpcModule& operator=(const OpcModule&) = delete;

  const std::shared_ptr<korv::RepaintCell>& repaint_cell() const { return repaint_cell_; }
  const Settings& settings() const { return settings_; }
  // A kept-aside settings file, for the front end's problems; none when the read went well.
  const std::optional<std::string>& settings_notice() const { return settings_notice_; }
  LiveLink& link() { return link_; }
  const LiveLink& link() const { return link_; }
  std::uint16_t bench_port() const { return bench_port_; }
  const WorkspaceTabs& tabs() const { return tabs_; }
  WorkspaceTabs& tabs() { return tabs_; }
  const std::string& selected_connection() const { return selected_; }
  const std::set<std::string>& expanded_nodes() const { return expanded_; }
  const RecentWatchLists& recent_watch() const { return recent_; }
  // The recent lists that the start-up reading (on a worker) gave, taken once it answered;
  // false while it runs or when there was none. Each frame's watch flow calls it.
  bool take_recent_watch_reload(std::chrono::steady_clock::time_point now);
  const DecoderState& decoder() const { return decoder_; }
  DecoderState& decoder_state() { return decoder_; }
  // The live wire traces, one per connection id, kept for the life of the process.
  std::map<std::string, TraceStore>& traces() { return traces_; }
  RecordingsState& recordings() { return recordings_; }
  // The live model the views draw from, as the last refresh left it.
  const LiveModel& live_model() const { return live_.model; }
  const LiveModelCache& live_cache() const { return live_; }
  // Takes the own certificate once its worker has made it and carries out what waited for it;
  // true when no certificate is being made any more. Each frame does it first.
  bool settle_own_certificate();
  // Rebuilds the live model when something it shows has changed; cheap when nothing has.
  void refresh_live_model();
  // The inspector width the first frame applies to the window.
  float inspector_width() const { return settings_.inspector_width; }
  NodeNotation notation() const { return notation_; }
  bool variable_properties() const { return variable_properties_; }
  bool publishing_runs() const { return pause_.running; }
  // The driver's record of a live session; null for a connection number without a session.
  SessionDrive* session_drive(ConnId conn) override;
  // The subscriptions deleted in this run, by connection id and subscription id.
  const DeletedSubscriptions& deleted_subscriptions() const { return deleted_subscriptions_; }
  // The subscriptions whose chart is shown.
  const std::set<std::uint32_t>& chart_focus() const { return chart_focus_; }
  // The flows' state: what the pages ask of them and what they leave for the pages.
  FlowsState& flows() { return flows_; }
  // The subscription pages' own state, by page.
  views::SubscriptionPageStore& subscription_pages() { return subscription_pages_; }
  // The UI actions views queued since the last dispatch.
  std::vector<OpcUiAction>& queued_actions() { return actions_; }
  // Carries out every queued action, in order; what they queue waits for the next call.
  void dispatch_actions();
  // The explorer rows opened ("s:" + site id, "c:" + connection id).
  const std::set<std::string>& opened_explorer_rows() const { return expanded_; }
  // Hands the requests queued for the workbench (pages opened included) to the shell.
  void drain_workbench_requests(std::vector<korv::WorkbenchRequest>& sink);
  // Queues a warning notice for the workbench.
  void push_notice(std::string title, std::string text, std::string glyph);
  // The one general modal dialog (empty when none is open); storing one drops what it held.
  std::optional<OpcDialog>& dialog() { return dialog_; }
  // The open trust window, and the (connection, thumbprint) pairs already offered for review.
  std::optional<CertificateReview>& certificate_review() { return review_; }
  std::set<std::pair<std::uint32_t, std::string>>& offered_reviews() { return offered_reviews_; }
  // The method call waiting for its confirmation, opened by the call view.
  std::optional<CallConfirm>& call_confirm() { return call_confirm_; }
  // The write confirmation's state while the write panel's write waits for it; the panel opens
  // it beside its write record (none: the write needs no confirmation).
  std::optional<WriteConfirmView>& write_confirm() { return write_confirm_; }

  // The shell's calls that read or change the module's own records; the front end forwards
  // each to its namesake here and answers the others from the live model.
  std::vector<korv::ConnectionEntry> connections() const;
  void update(korv::ShellCtx& ctx, korv::Gui& gui);
  void explorer_children(korv::DrawArea area, const korv::ConnectionEntry& entry, korv::ShellCtx& ctx);
  void explorer_children_filtered(korv::DrawArea area, const korv::ConnectionEntry& entry, std::string_view search,
                                  korv::ShellCtx& ctx);
  void connection_menu(korv::ShellCtx& ctx, korv::DrawArea menu, const korv::ConnectionEntry& entry);
  // Gives the title of a tab the workbench draws and records its page as open.
  std::optional<korv::TabTitle> tab_title(const korv::TabRef& tab) const;
  void tab_body(korv::DrawArea area, const korv::TabRef& tab, korv::ShellCtx& ctx);
  void tab_closed(const korv::TabRef& tab);
  void connection_dialog(korv::DrawArea area, korv::Gui& gui);
  void run_action(korv::ShellCtx& ctx, std::string_view action);
  std::vector<korv::Problem> problems() const;
  void set_notation(std::string_view value);
  void browse_panel(korv::DrawArea area, std::string_view connection, korv::ShellCtx& ctx);
  std::vector<korv::PanelButton> panel_buttons(korv::SideView section, bool with_connection) const;
  void certificates_panel(korv::DrawArea area, korv::ShellCtx& ctx);
  void edit_connection(korv::ShellCtx& ctx, std::optional<std::string_view> connection);
  void new_connection_in_site(korv::ShellCtx& ctx, std::string_view site);
  std::optional<std::string> move_connection(korv::ShellCtx& ctx, std::string_view connection, std::string_view site);
  std::vector<korv::ConnectionRecord> export_connections() const;
  std::expected<std::string, std::string> import_connection(korv::ShellCtx& ctx, const korv::AcceptedConnection& accepted,
                                                            std::string_view site);
  void decode_view(korv::DrawArea area, std::string_view format, std::span<const std::uint8_t> bytes,
                   korv::ShellCtx& ctx);
  std::optional<std::string> write_tag(const korv::TagWrite& write, korv::ShellCtx& ctx);
  void on_exit();

 private:
  // A connection or site action carried out over the module's connection scope.
  void handle_connection_action(const ConnectionAction& action) override;
  // The actions the dispatcher leaves to the module's own records, one case each.
  void handle_module_action(const ModuleAction& action) override;
  // The handlers' other asks of the module, over its Browse panel, search walks, decoder, live
  // model, trust window and recording.
  void browse_children(const std::string& id, const NodeId& node) override;
  bool toggle_tree_node(const std::string& id, const NodeId& node) override;
  std::vector<NodeId> open_tree_nodes(const std::string& id) override;
  void start_search(const std::string& id) override;
  void copy_to_clipboard(const std::string& text) override;
  void decode_pasted_hex(const std::string& text) override;
  void refresh_model() override;
  bool open_certificate_review(const std::string& id) override;
  // The notifier of the module's repaint cell, filled by the program's repaint or the first
  // frame: in a run without either the cell stays empty and a request does nothing.
  std::function<void()> repaint_notifier() override;
  const LiveModel& refreshed_model() override;
  void before_disconnect(std::string_view id) override;
  LiveSession* session_of(std::string_view id);
  void search_changed(LiveSession& session, const SessionDrive& drive);
  void search_server(const std::string& id);
  // Flips a node of the Browse panel's tree; a node it opens is browsed unless it is known.
  void toggle_node(const std::string& id, const std::string& node_text);
  void stop_search(const std::string& id);
  void follow_publishing_switch();
  void drive_sessions();
  void keep_project_tags(const std::vector<korv::Tag>& tags, std::uint64_t tags_revision, double now_s);
  void move_session_notices();
  void follow_page_focus(const std::optional<Page>& active, korv::Gui& gui);
  void browse_node(const std::string& id, const NodeId& node);
  void run_flows(korv::ShellCtx& ctx, korv::Gui& gui, const std::optional<Page>& active);
  void run_watch_flow(const std::optional<Page>& active, std::chrono::steady_clock::time_point now);
  // A list read to subscribe: the server chosen and its subscription made ready on a worker
  // (Preparing), or the list kept for its page with the reason it was not subscribed
  // (Refused), or, read without its whole form while no server was connected and one is now,
  // to be read again whole (ReadAgain).
  enum class WatchSubscribing { Preparing, Refused, ReadAgain };
  WatchSubscribing start_watch_subscription(WatchOpenJob& job, WatchLoadOutcome loaded,
                                            const std::optional<Page>& active, FlowEngine* engine,
                                            std::chrono::steady_clock::time_point now);
  // The subscription made ready: posted on its server, its pages opened, the user told.
  void subscribe_watch_file(WatchOpenJob& job, WatchSubscriptionReady ready, FlowEngine* engine,
                            std::chrono::steady_clock::time_point now);
  // The reading line of a job still running, and past a moment its page.
  void show_watch_reading(WatchOpenJob& job, std::chrono::steady_clock::time_point now);
  // A watch-list page's state as its file was read, with what a closed page of it knew of its
  // last opening when this reading does not say.
  void keep_watch_page(const std::string& path, views::WatchPageInput page);
  // A watch-list page closed: its file's text and list are let go (a large one on a worker, its
  // heap handed back), what its last opening found is kept.
  void forget_watch_page(const std::string& path);
  // The recent watch lists to the live state and the settings (saved after the usual pause).
  void publish_recent_watch(std::chrono::steady_clock::time_point now);
  // An Open action: a watch-list file's page (read when no page of it is kept) or a node's page.
  void open_action_target(const action::OpenTarget& action);
  void draw_rows(const korv::ConnectionEntry& entry, std::string_view search, korv::ShellCtx& ctx);
  // The connection the running recording belongs to.
  std::optional<std::string> recording_connection() const;
  // Draws the editor, the import/export or the certificate export with their working part;
  // false when it closes.
  bool show_dialog_with_work(DialogContext& context);

  std::shared_ptr<korv::RepaintCell> repaint_cell_;
  Settings settings_;
  std::optional<std::string> settings_notice_;
  std::optional<std::string> workspace_notice_;  // the workspace file could not be read
  std::optional<std::filesystem::path> settings_kept_, workspace_kept_;  // where each was kept
  std::uint16_t bench_port_ = default_bench_port;
  LiveLink link_;
  WorkspaceTabs tabs_;
  // The pages whose tabs got a title since the last frame (the workbench draws them).
  mutable std::vector<Page> drawn_pages_;
  std::string selected_;
  std::set<std::string> expanded_;
  RecentWatchLists recent_;
  std::optional<Receiver<RecentWatchLists>> recent_reload_;  // the start-up reading, until it answers
  DecoderState decoder_;
  RecordingsState recordings_;
  LiveModelCache live_;
  std::optional<OpcFolders> folders_;
  NodeNotation notation_ = NodeNotation::Index;
  bool variable_properties_ = false;
  std::vector<OpcUiAction> actions_;
  std::vector<korv::WorkbenchRequest> requests_;
  std::optional<std::string> browse_shown_;
  // The connection whose Browse panel this frame drew, if any: the Browse section shows it now
  // (none while the side panel shows the explorer, or anything else).
  std::optional<std::string> browse_drawn_;
  // The Browse panel: its search text, the open nodes ("<connection> <NodeId text>") and the
  // result list of its search.
  std::string browse_search_;
  std::set<std::string> address_expanded_;
  BrowseSearchMemo browse_memo_;
  std::optional<std::string> browse_panel_connection_;
  std::optional<korv::TabRef> active_tab_;
  std::vector<korv::Site> sites_;
  bool first_frame_done_ = false;
  bool sessions_unfinished_ = false;  // a session's drive goes on in the next frame
  std::optional<std::chrono::steady_clock::time_point> sessions_due_;  // or goes on then
  OpenPages open_pages_;
  PublishingPause pause_;
  std::map<std::uint32_t, SessionDrive> drives_;  // by ConnId, one per live session
  ProjectTagsState project_tags_;
  DeletedSubscriptions deleted_subscriptions_;
  mutable NodeTitleMemory node_titles_;  // the node tabs' names once known
  RestoredTabTexts restored_tabs_;
  std::optional<FocusLists> focus_sent_;
  std::set<std::uint32_t> chart_focus_;
  FlowsState flows_;
  SettingsSaver saver_;
  views::SubscriptionPageStore subscription_pages_;  // the subscription pages' own state
  std::optional<views::NodeTarget> write_focus_;     // the node a page asked the write panel to show
  std::map<std::string, NodePageState> node_pages_;  // the node pages' own state, by connection and NodeId
  std::map<std::string, TraceStore> traces_;          // the live wire traces, by connection id
  DecodeViewMemory decode_memory_;                    // the bytes the frame decoder last handed over
  std::optional<OpcDialog> dialog_;                  // the general modal dialog
  std::optional<CertificateReview> review_;          // the trust window
  std::set<std::pair<std::uint32_t, std::string>> offered_reviews_;  // by engine connection, thumbprint
  std::optional<CallConfirm> call_confirm_;
  std::optional<WriteConfirmView> write_confirm_;
  WritePanelStore write_panels_;                     // the write panels' typed inputs
  // The editor's, the import/export's or the certificate export's working part beside the
  // dialog slot; last, so an editor's running test is ended while the link still stands.
  DialogWork dialog_work_;
};

}  // namespace opc::ui
