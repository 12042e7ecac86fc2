#pragma once
// The application object: the protocol registry with every front end, the open project, the
// shell settings, the toast, the palette, the side panel and the per-frame bookkeeping. The
// GUI loop builds it once, drives it every frame and runs its exit hook once.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/settings.hpp"
#include "app/settings_writer.hpp"
#include "korv/file_dialog_job.hpp"
#include "frame/decoder_page.hpp"
#include "frame/actions/actions_list.hpp"
#include "frame/explorer/explorer_tag_hits.hpp"
#include "fusion/pair_table.hpp"
#include "fusion/tag_lookup.hpp"
#include "fusion/tag_table.hpp"
#include "gui_loop.hpp"
#include "korv/frontend.hpp"
#include "actions/app_action.hpp"
#include "memory_return.hpp"
#include "project/project.hpp"
#include "project/project_load.hpp"
#include "project/project_save.hpp"
#include "project/project_text.hpp"
#include "registry/registry.hpp"
#include "vantry/models.hpp"
#include "vantry/toast.hpp"

namespace korvel {

using MonoTime = std::chrono::steady_clock::time_point;

// What the window reports of itself this frame.
struct WindowInfo {
  std::optional<bool> maximized;
  std::optional<std::array<float, 2>> inner_size;  // points
};

// Everything App::create takes from its surroundings; tests replace the clocks, the window,
// the dialogs, the secret store and the front ends.
struct AppEnv {
  std::optional<std::filesystem::path> config_folder;  // the protocols' folders live below it
  std::optional<std::filesystem::path> settings_path;
  std::vector<korv::Problem> startup_problems;  // the shell's own, e.g. a settings file kept aside
  std::optional<std::filesystem::path> data_folder;
  std::optional<std::filesystem::path> home;
  std::optional<std::filesystem::path> ready_path;
  std::optional<std::string> scene;
  std::function<std::int64_t()> wall_ms;  // default: the system clock
  std::function<MonoTime()> mono;         // default: the steady clock
  std::function<WindowInfo()> window;     // default: nothing reported
  std::shared_ptr<korv::FileDialogRunner> dialogs;
  std::function<void()> repaint;                // any thread; default: the GUI loop's
  SettingsWriter::SaveFunction save;            // default: Settings::save
  std::function<korv::SecretBackend&()> secrets;  // default: the process-wide store
  std::optional<std::vector<Candidate>> front_ends;  // default: the demo of each protocol
  bool ready_after_present = false;  // the GUI loop writes the ready file once the frame is shown
  bool install_fonts = true;
};

// The clocks, window report, dialogs, repaint and secret store that `env` leaves unset.
void fill_env_defaults(AppEnv& env);

// The environment of the real program: folders, KORVEL_READY_FILE, KORVEL_SCENE, and the
// front ends of the libraries the program is built with (a demo for each protocol without).
AppEnv program_env();

struct OpenTabEntry {
  korv::TabRef tab;
  std::uint64_t serial = 0;
};

struct PairSummary {
  std::string pair;
  korv::PairVerdictKind verdict = korv::PairVerdictKind::agree;
  std::optional<std::string> text;
  friend bool operator==(const PairSummary&, const PairSummary&) = default;
};

// The copies the front ends read during a frame. The tags are the project's own stored list,
// shared: a change to the project's tags is made to a copy, so this one stays as it was.
struct ShellSnapshot {
  std::vector<korv::Site> sites;
  std::vector<std::string> connection_ids;
  std::shared_ptr<const std::vector<korv::Tag>> tags = std::make_shared<const std::vector<korv::Tag>>();
  std::optional<korv::TabRef> active_tab;
  std::optional<std::string> selection;
  std::optional<std::filesystem::path> project_path;
  std::optional<std::filesystem::path> project_folder;
};

// The six side views, by the text stored in the settings.
inline constexpr std::array<std::string_view, 6> side_view_names{"explorer", "browse", "project",
                                                                 "certs", "recordings", "problems"};
std::uint8_t side_view_from(std::string_view text);
// The side view of that name, or none for a name that is not one.
std::optional<std::uint8_t> side_view_named(std::string_view name);

class App final : public GuiApp, public korv::Gui {
 public:
  // Builds the registry from the environment's front ends, the fonts and styles, the first
  // project, the crash offer, the palette, the side view and the ready file. Never fails.
  static std::unique_ptr<App> create(Settings settings, AppEnv env);
  ~App() override;  // the front ends first, in registry order

  // The frame (GuiApp) and the exit hook.
  void update() override;
  void on_exit() override;
  void frame_presented() override;
  // The project file is looked at again: an outside edit is taken, or asked about over edits.
  void window_focused() override;
  std::array<float, 4> clear_color() const override;

  // korv::Gui
  double predicted_frame_interval() const override;
  void repaint_after(std::chrono::nanoseconds after, std::source_location where) override;
  void request_repaint() override;

  // The first part of the frame: snapshot, front-end updates, merge, tab pruning, pairs.
  void frame_begin();

  // Tabs: an equal open tab is reused (it takes the extra); otherwise the tab is appended.
  void open_tab(korv::TabRef tab, bool activate = true);
  void show_tab(korv::TabRef tab);
  void close_tab(std::size_t index);
  // The queue, after the frame's drawing: up to 8 passes.
  void run_actions();
  void run_action(AppAction action);
  void queue(AppAction action) { actions.push_back(std::move(action)); }
  void finish_file_dialog(FileDialogKind kind, const korv::FileDialogResult& result);
  // Opens one of the five file dialogs unless one is pending.
  void open_file_dialog(FileDialogKind kind);
  void import_connections_request();
  void remember_recent_project();
  // Writes the project to `path`. Over its own file, an outside change since it was read or
  // written is never overwritten unasked: with no edits the change is taken (read again), with
  // edits the changed-on-disk dialog asks, unless `over_outside_change` (its Overwrite).
  // The file is written on its worker; a save asked for while one runs waits for it.
  void save_project_file(const std::filesystem::path& path, bool over_outside_change = false);
  // Waits for the save under way and the one waiting after it (the exit hook).
  void finish_project_saves();
  // The line shown while a save takes longer than a moment.
  std::optional<std::string> project_save_line() const;
  // Reads the project's file again, dropping the edits (Reload from disk).
  void reload_project_file();
  void remember_side_view();
  void reveal_connection(std::string_view connection);
  void drain_closed_tabs();
  void sync_connection_ids();
  std::vector<korv::PairCheckEntry> collect_pair_checks();
  // The one notice; the accent comes from the kind and the theme.
  void toast(std::string title, std::string detail, std::string glyph, korv::ToastKind kind);
  void settings_changed();
  // A project opened or made: the Tags view's mode, selections and menu request, and the
  // gateway check's history and hand-off, start afresh; the File mode's text of the old project
  // is dropped and what it held is given back to the system a few frames later.
  void reset_tags_view();
  // The actions list: rebuilds action_items and action_requests from the App's state.
  void refresh_actions();
  // Opens the project file on its worker; the open project stays until the new one is in
  // (at start-up the window meanwhile holds an empty project with the file's path).
  void open_project_file(std::filesystem::path path, bool at_start);
  // While a project file opens, says so in a toast and gives true: what would change the open
  // project, or write it out, is refused until the new one is in, so nothing done meanwhile is
  // lost when it replaces the project.
  bool refuse_while_opening();
  // The progress line, once the opening has taken longer than a moment.
  std::optional<std::string> project_load_line() const;

  korv::ShellCtx shell_ctx();
  float content_width() const;

  // State (the views and the tests read it).
  Registry registry;
  ProjectDoc project;
  Settings settings;
  std::optional<std::filesystem::path> settings_path;
  std::vector<korv::Problem> shell_problems;  // listed in Problems after every front end's
  bool dark = true;
  std::uint8_t side_view = 0;
  bool side_visible = true;
  std::optional<vantry::Toast> toast_slot;  // the one notice shown
  vantry::PaletteState palette;
  std::optional<std::filesystem::path> ready_path;
  std::int64_t started_ms = 0;
  std::optional<std::string> scene;
  bool scene_applied = false;  // the scene's tabs were opened

  std::int64_t frame_ms = 0;
  bool compact = false;
  ShellSnapshot snapshot;
  std::vector<OpenTabEntry> tabs;
  std::optional<std::size_t> active_tab;
  std::vector<korv::TabRef> closed_tabs;
  std::vector<korv::WorkbenchRequest> requests;
  std::vector<AppAction> actions;
  std::optional<std::string> selection;
  std::optional<std::string> recording;
  std::int64_t recording_started_ms = 0;
  bool new_connection_open = false;  // the new-connection dialog's protocol picker
  std::optional<std::string> waiting_site;
  std::optional<std::string> browse_connection;
  std::set<std::string> expanded;  // explorer node keys: "s:<site>", "c:<connection>"
  std::string explorer_search;     // the explorer's search box, as typed
  ExplorerTagHits explorer_tag_hits;  // the project tags that search finds, kept between frames
  // The palette's entries and, at the same index, what choosing each one queues.
  std::vector<vantry::PaletteItem> action_items;
  std::vector<AppAction> action_requests;
  ActionTags action_tags;  // the project's tags the palette offers, as they were when it opened
  TagsViewMode tags_mode = TagsViewMode::tags;
  std::optional<std::string> tags_selected;
  std::optional<std::string> tags_selected_pair;
  std::optional<std::string> tags_menu;  // "t:<tag>" or "p:<pair>": the row menu the next frame opens
  float tags_menu_x = 0, tags_menu_y = 0;  // where the secondary click that asked for it was
  // A row menu asked for while its row's "More actions" chip was scrolled out of view: it
  // stands at the point of the click until it closes.
  struct LooseRowMenu {
    std::string key;  // as tags_menu
    float x = 0, y = 0;
    bool opening = true;
  };
  std::optional<LooseRowMenu> tags_loose_menu;
  std::uint64_t tags_revision = 0;       // counts the frames that found the project's tags changed
  std::uint64_t snapshot_tags_from = 0;  // the revision of the project's tags that the snapshot holds
  fusion::TagTable tags_table;
  fusion::PairTable pairs_table;
  // The project's listed tags the explorer and the palette read, made again only when the tags
  // or the registry's owners change (`fusion::project_tags_connection_check`).
  mutable fusion::ListedTagsCache listed_tags;
  // What a replaced project held, given back to the system a few frames later.
  MemoryReturn memory_return;
  // The File mode's text, made again when the project changes.
  ProjectText tags_file;
  std::string decoder_format = "auto", decoder_text;
  std::optional<std::string> decoder_sample;  // the sample last loaded into the text
  bool decoder_seeded = false;                // the decoder page was shown once
  DecoderPageCache decoder_cache;
  std::optional<SitePromptState> site_prompt;
  std::optional<TagDialogState> tag_dialog;
  std::optional<PairDialogState> pair_dialog;
  std::optional<DeleteConfirmation> delete_confirmation;
  std::optional<TransferDialog> transfer_dialog;
  std::optional<MonoTime> pending_change;
  std::unique_ptr<SettingsWriter> writer;
  struct PendingDialog {
    FileDialogKind kind = FileDialogKind::open_project;
    korv::FileDialogJob job;
  };
  std::optional<PendingDialog> pending_dialog;
  // The project file being opened, when did it start, and whether it is the last project,
  // opened at start-up (a failure then opens the built-in project).
  std::unique_ptr<ProjectLoad> project_load;
  MonoTime project_load_started{};
  bool project_load_at_start = false;
  bool project_load_reloads = false;  // the opening reads the open project's file again
  // The project file being written, when it started, which project it is and which of its
  // revisions it holds; and the save asked for meanwhile, which starts once it is done.
  std::unique_ptr<ProjectSave> project_save;
  MonoTime project_save_started{};
  std::uint64_t project_save_serial = 0;
  ProjectTextStamp project_save_holds;
  struct WaitingSave {
    std::filesystem::path path;
    bool over_outside_change = false;
  };
  std::optional<WaitingSave> waiting_save;
  // The project's file changed on disk under edits: the dialog asks to overwrite or reload.
  bool project_changed_on_disk = false;
  bool crash_offered = false;  // the start-up toast offers a crash report, which a failed last project leaves
  std::optional<std::int64_t> last_sample_ms;
  fusion::SourceHistory source_history;
  // What the front ends were last given; none when they must be given the checks again at the
  // next pass, even an empty list (a new project, a pair or tag changed or gone).
  std::optional<std::vector<PairSummary>> pair_summary = std::vector<PairSummary>{};
  std::uint64_t next_tab_serial = 1;
  std::uint64_t frames = 0;

  AppEnv env;

 private:
  App() = default;
  void draw_workbench();
  void window_state();
  void settings_writer_step();
  void shortcuts();
  void poll_file_dialog();
  void poll_project_load();
  void poll_project_save();
  void project_saved(ProjectSaveAnswer answer);
  bool exited_ = false;
};

}  // namespace korvel
