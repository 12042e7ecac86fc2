// The MQTT front end the shell holds: the module, and one forward per operation of the
// front-end interface, in that interface's order, each to the module or to the function of
// its concern.
#include "mqtt-ui/front_end.hpp"

#include "actions/menus.hpp"
#include "views/browse/browse_panel.hpp"
#include "views/certificates/certificates_panel.hpp"
#include "views/decoder/decode_view.hpp"
#include "views/decoder/samples.hpp"
#include "views/decoder/slots.hpp"
#include "explorer/explorer_answers.hpp"
#include "explorer/explorer_children.hpp"
#include "module/front_end_seam.hpp"
#include "module/mqtt_module.hpp"
#include "views/common/glyph.hpp"
#include "views/recordings/recording_entries.hpp"
#include "store/exchange.hpp"
#include "tags/tag_address.hpp"
#include "tags/tag_values.hpp"
#include "topicmap/maps_folder.hpp"
#include "views/tabs.hpp"

namespace mqtt::ui {

namespace {

// Lets the shell drive one MqttModule through the front-end interface. The class keeps nothing but
// that module, so whatever must outlive a call (profiles, page states, the open dialog, the
// notation) lives there. An override either calls a module method or lends parts of the module's
// state to the free function of its concern. Questions about connections go through
// `connections_context()`, made anew for each call from the profiles, the engine's model, the
// certificate cache and the module's time. After `on_exit` the same calls still work, but they
// read an empty model.
class MqttFrontEnd final : public korv::FrontEnd {
 public:
  explicit MqttFrontEnd(ModuleEnv env) : m_(std::move(env)) {}

  MqttModule& module() { return m_; }

  korv::ProtocolKind kind() const override { return korv::kind_mqtt; }
  std::string icon() const override { return MQ_GLYPH("radio-tower"); }
  std::string summary() const override { return "3.1.1 and 5, TLS, Sparkplug B"; }
  std::vector<korv::ConnectionEntry> connections() const override { return connection_entries(m_.connections_context()); }
  // Requests that the module collected between frames, such as a dialog's toasts, reach the shell
  // through this call.
  void update(korv::ShellCtx& ctx, korv::Gui& gui) override { m_.update(ctx, gui); }

  std::vector<korv::RowNote> row_notes(const korv::ConnectionEntry& entry) const override {
    return connection_row_notes(m_.connections_context(), entry);
  }
  // Both explorer forms end in the same module method and differ only in the search they pass, so
  // a change to the rows there shows in both.
  void explorer_children(korv::DrawArea, const korv::ConnectionEntry& entry, korv::ShellCtx& ctx) override {
    m_.explorer_children(entry, "", ctx);
  }
  void explorer_children_filtered(korv::DrawArea, const korv::ConnectionEntry& entry, std::string_view search,
                                  korv::ShellCtx& ctx) override {
    m_.explorer_children(entry, search, ctx);
  }
  // A connection that reconnects, or whose session failed, keeps its page rows.
  bool shows_children_offline(std::string_view id) const override { return has_session_rows(m_.connections_context(), id); }
  bool children_match(const korv::ConnectionEntry& entry, std::string_view search) const override {
    return rows_match_search(m_.connections_context(), entry, search);
  }
  void connection_menu(korv::ShellCtx& ctx, korv::DrawArea, const korv::ConnectionEntry& entry) override {
    m_.connection_menu(ctx, entry);
  }

  std::optional<korv::TabRef> default_view(std::string_view connection) const override {
    return session_page_of(m_.profiles(), connection);
  }
  std::optional<korv::TabTitle> tab_title(const korv::TabRef& tab) const override { return page_tab_title(m_.topic_maps(), m_.profiles(), tab);
  }
  // Only the request list of the context is passed on: a page can ask the shell for something but
  // gets no other part of `ctx`.
  void tab_body(korv::DrawArea, const korv::TabRef& tab, korv::ShellCtx& ctx) override {
    m_.tab_body(tab, ctx.requests);
  }
  // Works on the same `session_views` that `page_state` fills on a page's first use.
  void tab_closed(const korv::TabRef& tab) override { close_page_tab(m_.session_views(), tab); }

  // This operation gets no ShellCtx, so a dialog has no request list to write to. Its toasts go to
  // the module's pending list and appear after the next `update`.
  void connection_dialog(korv::DrawArea area, korv::Gui& gui) override { m_.dialog_frame(area, gui); }
  void run_action(korv::ShellCtx& ctx, std::string_view action) override { m_.run_action_id(ctx, action); }
  // Joins three sources: the connections as they stand now, the problems the constructor recorded
  // while loading, and the map files left out of the folder last loaded.
  std::vector<korv::Problem> problems() const override {
    return module_problems(m_.connections_context(), m_.startup_problems(), m_.refused_maps());
  }
  std::vector<korv::Crumb> breadcrumbs(const korv::TabRef& tab, const korv::ShellCtx&) const override {
    return page_breadcrumbs(m_.profiles(), m_.session_views(), tab);
  }
  korv::StatusCells status_cells(const korv::ConnectionEntry* connection, const korv::TabRef&) const override {
    return connection_status_cells(m_.connections_context(), connection);
  }
  // The notation is one value in the module, so a choice made here holds for the whole front end
  // and not for a single tab or connection.
  std::optional<korv::NotationChoice> notation_choice() const override { return payload_notation_choice(m_.notation()); }
  // "decoded", "text" or "hex"; any other text changes nothing.
  void set_notation(std::string_view value) override { choose_payload_notation(m_.notation(), value); }
  std::vector<korv::Action> actions() const override { return palette_actions(m_.connections_context()); }

  bool can_browse(const korv::ConnectionEntry& entry) const override { return can_browse_connection(m_.connections_context(), entry); }
  void browse_panel(korv::DrawArea, std::string_view connection, korv::ShellCtx& ctx) override {
    m_.browse_panel(connection, ctx);
  }
  // The namespace must be spelled out: inside the class the plain name finds this member, which
  // takes no argument, and hides the free function. The same holds for `export_connections` and
  // `check_import` below.
  std::vector<korv::ProjectItem> project_items() const override { return mqtt::ui::project_items(m_.topic_maps()); }
  void certificates_panel(korv::DrawArea, korv::ShellCtx& ctx) override { m_.certificates_panel(ctx); }
  std::vector<korv::RecordingEntry> recordings() const override {
    // The writing folder is passed so that the list can tell the recording still in progress from
    // the finished ones; it is none when nothing is being recorded.
    return recording_entries(m_.recording_summaries(), m_.writing_folder());
  }

  // Without a connection this opens the form for a new one. The second argument is none because
  // the shell names no site here, so a new form takes the first known site, or "bench" when there
  // are none.
  void edit_connection(korv::ShellCtx&, std::optional<std::string_view> connection) override {
    m_.open_connection_dialog(connection, std::nullopt);
  }
  void new_connection_in_site(korv::ShellCtx&, std::string_view site) override {
    m_.open_connection_dialog(std::nullopt, site);
  }
  // Fails with "no saved connection has this id" or the save's error (the move stays in memory).
  std::optional<std::string> move_connection(korv::ShellCtx&, std::string_view connection,
                                             std::string_view site) override {
    // The callback ignores the list it is handed because `save_profiles` writes the module's own
    // list. That works only because `profiles()` returns that list by reference, so the move has
    // to be made in it before the callback runs.
    return move_saved_connection(m_.profiles(), [&](const std::vector<MqttProfile>&) { return m_.save_profiles(); },
                                 connection, site);
  }
  std::vector<korv::ConnectionRecord> export_connections() const override {
    return mqtt::ui::export_connections(m_.profiles());
  }
  std::expected<korv::AcceptedConnection, std::string> check_import(const korv::ConnectionRecord& record) const override {
    return mqtt::ui::check_import(record);
  }
  // Refused while the unreadable connections file could not be kept aside.
  std::expected<std::string, std::string> import_connection(korv::ShellCtx& ctx, const korv::AcceptedConnection& accepted,
                                                            std::string_view site) override {
    // The shell's ids are passed as the ones already taken, so the new id is kept apart from them
    // and not only from the MQTT profiles.
    return m_.import_record(ctx.connection_ids, accepted, site);
  }
  std::optional<korv::Action> simulator_offer() const override { return simulator_entry(); }
  std::optional<korv::Action> discover_action() const override { return discover_entry(); }

  std::vector<korv::DecoderFormat> decoder_formats() const override { return mqtt_decoder_formats(); }
  std::vector<korv::DecoderSample> decoder_samples() const override { return mqtt_decoder_samples(); }
  std::optional<korv::FrameDetection> detect_frame(std::span<const std::uint8_t> bytes) const override {
    return detect_mqtt_frame(bytes);
  }
  void decode_view(korv::DrawArea area, std::string_view format, std::span<const std::uint8_t> bytes,
                   korv::ShellCtx& ctx) override {
    // The selected field is lent by reference from the module, which is how a selection made in
    // one frame is still there in the next.
    draw_decoded_view(m_.decoder_selection(), area, format, bytes, ctx);
  }

  // None for a tag on a connection without a session (the shell says it is not connected).
  std::optional<korv::TagValue> tag_value(const korv::Tag& tag, const korv::ShellCtx& ctx) const override {
    // The age of a value is judged by the shell's time for this call, not by the time the module
    // stored.
    return m_.tag_value(tag, ctx.now);
  }
  std::string address_label(const korv::Tag& tag) const override { return tag_address_label(tag); }
  std::vector<korv::TagDraft> address_choices(std::string_view connection) const override {
    return connection_tag_choices(m_.connections_context(), connection);
  }
  std::expected<korv::TagAddress, std::string> parse_address(std::string_view connection,
                                                             std::string_view text) const override {
    return parse_typed_address(connection, text);
  }
  // Only stores the checks: the tags they refer to come with a frame's context, so they are judged
  // in `update`.
  void pair_checks(const std::vector<korv::PairCheckEntry>& checks) override { m_.keep_pair_checks(checks); }

  // Stops the engine within the exit limit; the module then runs on an empty state.
  void on_exit() override { m_.shut_down(); }

 private:
  // Held by value, so destroying the front end destroys the module. Its destructor calls
  // `shut_down` again, which does nothing when `on_exit` has already run.
  MqttModule m_;
};

}  // namespace

// The class is local to this file, so callers get only the interface; `module_of` is the way back
// to the module.
std::unique_ptr<korv::FrontEnd> make_front_end(ModuleEnv env) { return std::make_unique<MqttFrontEnd>(std::move(env)); }

// The way in from the shell's environment. `module_env_of` fills only folders and clocks, so the
// engine and thread starters keep their defaults; a caller that needs others builds a ModuleEnv
// and uses the overload above.
std::unique_ptr<korv::FrontEnd> make_front_end(const korv::FrontEndEnv& env) { return make_front_end(module_env_of(env)); }

// Accepts only a front end made here: for another implementation the reference cast throws
// std::bad_cast. The result is valid as long as the front end lives.
MqttModule& module_of(korv::FrontEnd& front_end) { return dynamic_cast<MqttFrontEnd&>(front_end).module(); }

}  // namespace mqtt::ui
