// The OPC UA front end as the shell sees it: the one class that answers `korv::FrontEnd`,
// holding the module, with one short forward per operation in the interface's order, to the
// module or to a pure function in the folder of its concern.
#include "opc-ui/front_end.hpp"

#include "actions/decoder_samples.hpp"
#include "actions/exchange.hpp"
#include "actions/node_texts.hpp"
#include "actions/pages.hpp"
#include "actions/shell_lists.hpp"
#include "actions/slots.hpp"
#include "tags/tag_addresses.hpp"
#include "module/opc_module.hpp"
#include "actions/action_list.hpp"
#include "views/decoder/detect_frame.hpp"
#include "explorer/project_crumbs.hpp"
#include "explorer/row_notes.hpp"
#include "problems/status_problems.hpp"
#include "tags/tag_readings.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

// Most const questions are answered from the live model as the last refresh left it, without
// asking the engine. Calls that change something go through the module, which owns the records.
class OpcFrontEnd final : public korv::FrontEnd {
 public:
  // The module starts up completely in this initializer, engine and first recordings scan
  // included. No certificate maker is passed, so the default applies. Unless the program gives
  // both folders, folders_of yields none, and secrets then live in memory only.
  explicit OpcFrontEnd(const korv::FrontEndEnv& env) : m_(korv::getenv_string, folders_of(env), env.repaint) {
    // The module's constructor opens no file dialog, so exchanging the runner afterwards still
    // comes before the first one.
    if (env.dialogs) m_.flows().dialogs = env.dialogs;  // the shell's runner; else the desktop's
  }

  korv::ProtocolKind kind() const override { return korv::kind_opcua; }
  std::string icon() const override { return std::string(vantry::icon_glyph("share-2").view()); }
  std::string summary() const override { return "opc.tcp, security policies, subscriptions, history, alarms"; }
  std::vector<korv::ConnectionEntry> connections() const override { return m_.connections(); }
  // One frame's whole work. The live model that the const answers read is refreshed in here.
  void update(korv::ShellCtx& ctx, korv::Gui& gui) override { m_.update(ctx, gui); }

  std::vector<korv::RowNote> row_notes(const korv::ConnectionEntry& entry) const override {
    return connection_row_notes(m_.live_model(), entry.id);
  }
  void explorer_children(korv::DrawArea area, const korv::ConnectionEntry& entry, korv::ShellCtx& ctx) override {
    m_.explorer_children(area, entry, ctx);
  }
  void explorer_children_filtered(korv::DrawArea area, const korv::ConnectionEntry& entry, std::string_view search,
                                  korv::ShellCtx& ctx) override {
    m_.explorer_children_filtered(area, entry, search, ctx);
  }
  bool children_match(const korv::ConnectionEntry& entry, std::string_view search) const override {
    return subscription_name_match(m_.live_model(), entry.id, search);
  }
  // True for every connection the live model knows, whatever its state; only an unknown id gives
  // false.
  bool shows_children_offline(std::string_view connection) const override {
    return find_connection(m_.live_model(), connection) != nullptr;
  }
  void connection_menu(korv::ShellCtx& ctx, korv::DrawArea menu, const korv::ConnectionEntry& entry) override {
    m_.connection_menu(ctx, menu, entry);
  }

  std::optional<korv::TabRef> default_view(std::string_view connection) const override {
    return default_view_of(m_.live_model(), connection);
  }
  // More than a lookup: the module also records the tab's page as drawn, and the next update uses
  // that record to settle which pages are open. The record is a mutable member, which lets this
  // stay const.
  std::optional<korv::TabTitle> tab_title(const korv::TabRef& tab) const override { return m_.tab_title(tab); }
  void tab_body(korv::DrawArea area, const korv::TabRef& tab, korv::ShellCtx& ctx) override {
    m_.tab_body(area, tab, ctx);
  }
  void tab_closed(const korv::TabRef& tab) override { m_.tab_closed(tab); }

  void connection_dialog(korv::DrawArea area, korv::Gui& gui) override { m_.connection_dialog(area, gui); }
  void run_action(korv::ShellCtx& ctx, std::string_view action) override { m_.run_action(ctx, action); }
  std::vector<korv::Problem> problems() const override { return m_.problems(); }
  // The context goes unused, since the crumbs follow from the live model and the tab alone.
  std::vector<korv::Crumb> breadcrumbs(const korv::TabRef& tab, const korv::ShellCtx&) const override {
    return page_crumbs(m_.live_model(), tab);
  }
  korv::StatusCells status_cells(const korv::ConnectionEntry* connection, const korv::TabRef& tab) const override {
    // The pointer is null when there is no connection, and the answer is then a set of empty
    // cells. The publishing state is passed separately because the pause is the module's own
    // record and not part of the live model.
    return connection ? connection_status_cells(m_.live_model(), connection->id, tab, m_.publishing_runs())
                      : korv::StatusCells{};
  }
  // Shows the module's current notation, which set_notation changes. The same value goes into
  // address_label, so a change also reaches the labels of tags.
  std::optional<korv::NotationChoice> notation_choice() const override { return notation_entries(m_.notation()); }
  void set_notation(std::string_view value) override { m_.set_notation(value); }
  // The list depends on whether publishing runs, so it is built anew for each call and should not
  // be cached across a pause.
  std::vector<korv::Action> actions() const override { return palette_actions(m_.live_model(), m_.publishing_runs()); }

  bool can_browse(const korv::ConnectionEntry& entry) const override {
    return can_browse_connection(m_.live_model(), entry.id);
  }
  void browse_panel(korv::DrawArea area, std::string_view connection, korv::ShellCtx& ctx) override {
    m_.browse_panel(area, connection, ctx);
  }
  std::vector<korv::PanelButton> panel_buttons(korv::SideView section, bool with_connection) const override {
    return m_.panel_buttons(section, with_connection);
  }
  std::vector<korv::ProjectItem> project_items() const override { return watch_list_items(m_.live_model()); }
  void certificates_panel(korv::DrawArea area, korv::ShellCtx& ctx) override { m_.certificates_panel(area, ctx); }
  std::vector<korv::RecordingEntry> recordings() const override {
    return recording_entries(m_.live_model().recordings);
  }

  void edit_connection(korv::ShellCtx& ctx, std::optional<std::string_view> connection) override {
    m_.edit_connection(ctx, connection);
  }
  void new_connection_in_site(korv::ShellCtx& ctx, std::string_view site) override {
    m_.new_connection_in_site(ctx, site);
  }
  std::optional<std::string> move_connection(korv::ShellCtx& ctx, std::string_view connection,
                                             std::string_view site) override {
    return m_.move_connection(ctx, connection, site);
  }
  std::vector<korv::ConnectionRecord> export_connections() const override { return m_.export_connections(); }
  // Judges a record without touching the module. Its accepted form is what import_connection
  // takes, so a record has to pass here before it can be stored.
  std::expected<korv::AcceptedConnection, std::string> check_import(const korv::ConnectionRecord& record) const override {
    return check_entry(record);
  }
  std::expected<std::string, std::string> import_connection(korv::ShellCtx& ctx, const korv::AcceptedConnection& accepted,
                                                            std::string_view site) override {
    return m_.import_connection(ctx, accepted, site);
  }

  // This offer and the discover action are built without the module, so they do not vary with its
  // state.
  std::optional<korv::Action> simulator_offer() const override { return simulator_entry(); }
  std::optional<korv::Action> discover_action() const override { return discover_entry(); }

  std::vector<korv::DecoderFormat> decoder_formats() const override { return ua_decoder_formats(); }
  std::vector<korv::DecoderSample> decoder_samples() const override { return ua_decoder_samples(); }
  // Looks at the bytes alone and keeps nothing, unlike decode_view, which goes through the module
  // because that holds the decoder's memory between frames.
  std::optional<korv::FrameDetection> detect_frame(std::span<const std::uint8_t> bytes) const override {
    return detect_ua_chunk(bytes);
  }
  void decode_view(korv::DrawArea area, std::string_view format, std::span<const std::uint8_t> bytes,
                   korv::ShellCtx& ctx) override {
    m_.decode_view(area, format, bytes, ctx);
  }

  // The reading is told whether this is a fixture run and what the wall clock says, so tag_reading
  // needs nothing of the module beyond its arguments. The shell's context is not used.
  std::optional<korv::TagValue> tag_value(const korv::Tag& tag, const korv::ShellCtx&) const override {
    return tag_reading(m_.live_model(), tag, m_.live_cache().fixture.has_value(), wall_clock_ms());
  }
  std::string address_label(const korv::Tag& tag) const override {
    return address_label_text(m_.live_model(), tag, m_.notation());
  }
  std::vector<korv::TagDraft> address_choices(std::string_view connection) const override {
    return connection_tag_choices(m_.live_model(), connection);
  }
  // The text is read against the live model for the given connection, so the result belongs to
  // that connection and should not be reused for another.
  std::expected<korv::TagAddress, std::string> parse_address(std::string_view connection,
                                                             std::string_view text) const override {
    return parse_tag_address(m_.live_model(), connection, text);
  }
  std::optional<korv::TabRef> tag_view(const korv::Tag& tag) const override { return tag_page(m_.live_model(), tag); }
  // The one tag operation here that acts instead of answering, hence not const and handled by the
  // module.
  std::optional<std::string> write_tag(const korv::TagWrite& write, korv::ShellCtx& ctx) override {
    return m_.write_tag(write, ctx);
  }
  std::optional<korv::Action> goto_action() const override { return goto_action_entry(); }

  // Ends the run in order: the settings are saved, the secret worker is drained in a live run and
  // the certificate job is ended, all before the engine and then the bench stop.
  void on_exit() override { m_.on_exit(); }

 private:
  // Held by value, so it lives exactly as long as the front end. The module cannot be copied, and
  // so neither can this class.
  OpcModule m_;
};

}  // namespace

// The way to the class from outside, since its name is confined to this file. The caller owns the
// result, and each call builds a separate module.
std::unique_ptr<korv::FrontEnd> make_front_end(const korv::FrontEndEnv& env) {
  return std::make_unique<OpcFrontEnd>(env);
}

}  // namespace opc::ui
