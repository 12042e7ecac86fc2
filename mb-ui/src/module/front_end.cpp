// The Modbus module as the shell's front end: one forward per operation of korv::FrontEnd, in
// the interface's order, each to a function of its concern's folder (explorer, views, dialogs,
// store, actions, tags) over the module's state; the module itself answers its update, the notation
// and the exit.
#include "mb-ui/front_end.hpp"

#include <chrono>
#include <filesystem>
#include <thread>

#include "dialogs/new_conn/connection_form.hpp"
#include "dialogs/new_conn/host.hpp"
#include "explorer/explorer.hpp"
#include "explorer/notes.hpp"
#include "explorer/rows.hpp"
#include "korv/config_dir.hpp"
#include "korv/thread.hpp"
#include "problems/problems.hpp"
#include "module/mb_module.hpp"
#include "actions/actions_list.hpp"
#include "actions/ops.hpp"
#include "store/exchange.hpp"
#include "store/settings.hpp"
#include "tags/address.hpp"
#include "tags/values.hpp"
#include "views/decoder/decoder_view.hpp"
#include "views/decoder/formats.hpp"
#include "views/recordings/recordings.hpp"
#include "views/tab.hpp"
#include "views/views.hpp"
#include "vantry/kit_fonts.hpp"

namespace mb::ui {
namespace {

// The const operations see the module as const, so they can read its records and build an answer
// but cannot queue a command or store a dialog. Operations that change something are non-const and
// go through run_ops, ops_context or a method of the module.
class ModbusFrontEnd final : public korv::FrontEnd {
 public:
  // Moving the environment into the module loads the store and starts the engine, so that work is
  // done when the front end is built, not on the first frame.
  explicit ModbusFrontEnd(ModuleEnv env) : m_(std::move(env)) {}

  korv::ProtocolKind kind() const override { return korv::kind_modbus; }
  std::string icon() const override { return std::string(vantry::icon_glyph("activity").view()); }
  std::string summary() const override { return "RTU, TCP and RTU over TCP"; }
  std::vector<korv::ConnectionEntry> connections() const override {
    return connection_entries(m_.store(), m_.engine());
  }
  void update(korv::ShellCtx& ctx, korv::Gui& gui) override { m_.update(ctx, gui); }

  // Reads the rows cached by the last refresh_rows, so a change made during this frame shows in
  // the notes only after the next refresh.
  std::vector<korv::RowNote> row_notes(const korv::ConnectionEntry& entry) const override {
    return connection_row_notes(m_.rows(), m_.store(), m_.engine(), entry);
  }
  void explorer_children(korv::DrawArea, const korv::ConnectionEntry& entry, korv::ShellCtx& ctx) override {
    // The branch is turned into its list of operations before run_ops starts. The row pointer,
    // null when the connection has no cached row, is therefore used up before an operation can
    // change the store or the rows.
    m_.run_ops(ctx.requests, explorer_branch(m_.row_of(entry.id), m_.store(), ctx.active_tab, {}));
  }
  void explorer_children_filtered(korv::DrawArea, const korv::ConnectionEntry& entry, std::string_view search,
                                  korv::ShellCtx& ctx) override {
    m_.run_ops(ctx.requests, explorer_branch(m_.row_of(entry.id), m_.store(), ctx.active_tab, search));
  }
  bool children_match(const korv::ConnectionEntry& entry, std::string_view search) const override {
    return rows_match_search(m_.rows(), m_.store(), entry.id, search);
  }
  bool shows_children_offline(std::string_view connection) const override {
    // Depends on the store alone: a saved connection keeps its children whatever state the engine
    // has it in, and an id without a profile has none.
    return m_.store().find_profile(connection) != nullptr;
  }
  void connection_menu(korv::ShellCtx& ctx, korv::DrawArea, const korv::ConnectionEntry& entry) override {
    // The mb::ui:: prefix is needed, because inside the class the member of the same name hides
    // the free function. The id is passed beside the row because the row may be null.
    m_.run_ops(ctx.requests, mb::ui::connection_menu(m_.row_of(entry.id), m_.store(), ctx.recording, entry.id));
  }

  std::optional<korv::TabRef> default_view(std::string_view connection) const override {
    return default_view_of(m_.store(), connection);
  }
  std::optional<korv::TabTitle> tab_title(const korv::TabRef& tab) const override {
    return modbus_tab_title(m_.store(), m_.view_states(), tab);
  }
  void tab_body(korv::DrawArea, const korv::TabRef& tab, korv::ShellCtx& ctx) override {
    m_.tab_body(tab, ctx);
  }
  void tab_closed(const korv::TabRef& tab) override {
    // A view's state and the deep link text it has already taken live in two maps with the same
    // key type, so closing a tab hands over both.
    forget_closed_tab(m_.view_states(), m_.applied_extra(), tab);
  }

  // No shell context arrives here, so what the dialog asks for is collected in the module's
  // pending requests and handed over by the next update.
  void connection_dialog(korv::DrawArea, korv::Gui&) override { m_.connection_dialog(); }
  void run_action(korv::ShellCtx& ctx, std::string_view action) override { m_.run_action(ctx, action); }
  // The problem list is derived together with the rows and is as old as they are.
  std::vector<korv::Problem> problems() const override { return shell_problems(m_.problem_list(), m_.store()); }
  std::vector<korv::Crumb> breadcrumbs(const korv::TabRef& tab, const korv::ShellCtx&) const override {
    return tab_breadcrumbs(m_.rows(), m_.store(), tab);
  }
  korv::StatusCells status_cells(const korv::ConnectionEntry* connection, const korv::TabRef& tab) const override {
    // The time is read at the call, from the same clock repaint_for_ages uses to wake the next
    // frame, so the ages shown and the wake-up agree.
    return connection_status_cells(m_.rows(), m_.store(), m_.engine(), m_.polling(), connection, tab, engine::now_us());
  }
  std::optional<korv::NotationChoice> notation_choice() const override { return notation_choice_of(m_.notation()); }
  void set_notation(std::string_view key) override { m_.set_notation(key); }
  std::vector<korv::Action> actions() const override {
    return modbus_actions(m_.store(), m_.polling(), m_.notation(), m_.recording_summaries().size());
  }

  std::vector<korv::PanelButton> panel_buttons(korv::SideView panel, bool selection) const override {
    return modbus_panel_buttons(panel, selection);
  }
  std::vector<korv::ProjectItem> project_items() const override { return map_project_items(m_.store()); }
  std::vector<korv::RecordingEntry> recordings() const override {
    return recording_entries(m_.recording_summaries(), m_.store(), m_.failed_recordings());
  }

  void edit_connection(korv::ShellCtx&, std::optional<std::string_view> connection) override {
    // An id opens that connection's form, and no id opens a new one. The form only goes into the
    // dialog slot here; a later connection_dialog call draws it.
    m_.open_connection_dialog(connection, std::nullopt);
  }
  void new_connection_in_site(korv::ShellCtx&, std::string_view site) override {
    m_.open_connection_dialog(std::nullopt, site);
  }
  std::optional<std::string> move_connection(korv::ShellCtx&, std::string_view connection,
                                             std::string_view site) override {
    // Unlike run_ops, this does not flush: an engine command left in the queue goes out with the
    // next flush, at the latest the one in update.
    return mb::ui::move_connection(m_.ops_context(), connection, site);
  }
  std::vector<korv::ConnectionRecord> export_connections() const override { return export_connection_records(m_.store()); }
  std::expected<korv::AcceptedConnection, std::string> check_import(const korv::ConnectionRecord& record) const override {
    return check_import_record(m_.store(), record);
  }
  std::expected<std::string, std::string> import_connection(korv::ShellCtx& ctx, const korv::AcceptedConnection& accepted,
                                                            std::string_view site) override {
    // The ids handed over are the shell's own at this call, while known_ids in the store is the
    // copy made by the last update.
    return mb::ui::import_connection(m_.ops_context(), ctx.connection_ids, accepted, site);
  }

  std::optional<korv::Action> simulator_offer() const override { return simulator_offer_action(); }
  std::optional<korv::Action> discover_action() const override { return discover_ports_action(); }

  std::vector<korv::DecoderFormat> decoder_formats() const override { return modbus_decoder_formats(); }
  std::vector<korv::DecoderSample> decoder_samples() const override { return modbus_decoder_samples(m_.store()); }
  std::optional<korv::FrameDetection> detect_frame(std::span<const std::uint8_t> bytes) const override {
    // Gets the bytes alone, with no connection, map or notation to lean on.
    return detect_modbus_frame(bytes);
  }
  void decode_view(korv::DrawArea, std::string_view format, std::span<const std::uint8_t> bytes,
                   korv::ShellCtx& ctx) override {
    m_.decoder_body(format, bytes, ctx.requests);
  }

  std::optional<korv::TagValue> tag_value(const korv::Tag& tag, const korv::ShellCtx& ctx) const override {
    // The value is taken from the engine's state and judged against the shell's time for this
    // frame, not against a clock read here.
    return live_tag_value(m_.engine(), m_.notation(), tag, ctx.now);
  }
  std::string address_label(const korv::Tag& tag) const override {
    return tag_address_label(m_.store(), m_.notation(), tag);
  }
  std::vector<korv::TagDraft> address_choices(std::string_view connection) const override {
    return tag_address_choices(m_.store(), m_.notation(), connection);
  }
  std::expected<korv::TagAddress, std::string> parse_address(std::string_view connection,
                                                             std::string_view text) const override {
    // The notation now chosen is passed along, as it is for address_label and address_choices, so
    // that typed text and displayed addresses follow one notation.
    return parse_tag_address(m_.store(), m_.notation(), connection, text);
  }
  std::optional<korv::TabRef> tag_view(const korv::Tag& tag) const override { return modbus_tag_view(tag, m_.store()); }
  std::optional<std::string> write_tag(const korv::TagWrite& write, korv::ShellCtx&) override {
    // Gets the dialog slot to store into, and not the command queue. A dialog stored there
    // replaces the one that was open.
    return mb::ui::write_tag(m_.engine(), m_.store(), m_.notation(), m_.dialog(), write);
  }
  std::optional<korv::Action> goto_action() const override { return address_tool_action(); }

  void on_exit() override { m_.on_exit(); }

 private:
  // Held by value, so it ends with the front end; its destructor runs on_exit if the shell has not
  // done so.
  ModbusModule m_;
};

}  // namespace

// Sets only the folders, the file dialogs and the map reader. The other parts keep the defaults of
// ModuleEnv, such as an empty engine starter, which stands for engine::start_engine.
std::unique_ptr<korv::FrontEnd> make_front_end(const korv::FrontEndEnv& env) {
  ModuleEnv module_env;
  module_env.folders = folders_of(env);
  module_env.dialogs = env.dialogs;
  // MB_UI_MAPS_READ_GATE, a test-only path: the map reader waits until that file exists, so a
  // test sees the window while its maps load, however fast the machine reads them.
  std::optional<std::filesystem::path> gate;
  // A variable that is set but empty counts as not set, so the reader does not wait.
  if (auto path = korv::getenv_string("MB_UI_MAPS_READ_GATE"); path && !path->empty()) gate = *path;
  // The gate is captured by copy, here and in the thread, because both closures outlive this
  // function.
  module_env.read_maps = [gate](std::string name, std::function<void()> body) {
    auto thread = korv::spawn_thread(std::move(name), [gate, body = std::move(body)] {
      while (gate && !std::filesystem::exists(*gate)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      body();
    });
    if (!thread) return false;
    // Nobody joins the reader, so neither a frame nor the exit waits for a large map. The body
    // must own whatever it uses, since it can still be running when the module is gone.
    thread->detach();
    return true;
  };
  return std::make_unique<ModbusFrontEnd>(std::move(module_env));
}

}  // namespace mb::ui
