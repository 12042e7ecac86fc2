// The MQTT module as the shell's front end: one forward per operation of the front-end
// interface, in that interface's order, each to the function of its concern.
#include "mqtt-ui/front_end.hpp"

#include "actions/menus.hpp"
#include "browse/browse_panel.hpp"
#include "certificates/certificates_panel.hpp"
#include "decoder/decode_view.hpp"
#include "decoder/samples.hpp"
#include "decoder/slots.hpp"
#include "dialogs/host.hpp"
#include "explorer/explorer_answers.hpp"
#include "explorer/explorer_children.hpp"
#include "module/mqtt_module.hpp"
#include "proto/glyph.hpp"
#include "proto/page_key.hpp"
#include "recordings/recording_entries.hpp"
#include "store/exchange.hpp"
#include "tags/tag_address.hpp"
#include "tags/tag_values.hpp"
#include "topicmap/maps_folder.hpp"
#include "views/tabs.hpp"

namespace mqtt::ui {

std::unique_ptr<korv::FrontEnd> make_front_end(const korv::FrontEndEnv& env) {
  return std::make_unique<MqttModule>(module_env_of(env));
}

korv::ProtocolKind MqttModule::kind() const { return korv::kind_mqtt; }

std::string MqttModule::icon() const { return MQ_GLYPH("radio-tower"); }

std::string MqttModule::summary() const { return "MQTT 3.1.1 and 5.0, Sparkplug B"; }

std::vector<korv::ConnectionEntry> MqttModule::connections() const { return connection_entries(*this); }

void MqttModule::update(korv::ShellCtx& ctx, korv::Gui& gui) { run_frame(ctx, gui); }

std::vector<korv::RowNote> MqttModule::row_notes(const korv::ConnectionEntry& entry) const {
  return connection_row_notes(*this, entry);
}

void MqttModule::explorer_children(korv::DrawArea area, const korv::ConnectionEntry& entry, korv::ShellCtx& ctx) {
  draw_explorer_children(*this, area, entry, "", ctx);
}

void MqttModule::explorer_children_filtered(korv::DrawArea area, const korv::ConnectionEntry& entry, std::string_view search,
                                            korv::ShellCtx& ctx) {
  draw_explorer_children(*this, area, entry, search, ctx);
}

bool MqttModule::children_match(const korv::ConnectionEntry& entry, std::string_view search) const {
  return rows_match_search(*this, entry, search);
}

void MqttModule::connection_menu(korv::ShellCtx& ctx, korv::DrawArea menu, const korv::ConnectionEntry& connection) {
  draw_connection_menu(*this, ctx, menu, connection);
}

std::optional<korv::TabRef> MqttModule::default_view(std::string_view connection) const {
  if (!find_profile(connection)) return std::nullopt;
  return mqtt_page_key(PageKind::session, std::string(connection));
}

std::optional<korv::TabTitle> MqttModule::tab_title(const korv::TabRef& tab) const { return page_tab_title(*this, tab); }

void MqttModule::tab_body(korv::DrawArea area, const korv::TabRef& tab, korv::ShellCtx& ctx) {
  draw_tab_body(*this, area, tab, ctx);
}

void MqttModule::tab_closed(const korv::TabRef& tab) { close_page_tab(*this, tab); }

void MqttModule::connection_dialog(korv::DrawArea area, korv::Gui& gui) { mqtt_dialogs_show(*this, area, gui); }

void MqttModule::run_action(korv::ShellCtx& ctx, std::string_view action) { run_shell_action(*this, ctx, action); }

std::vector<korv::Problem> MqttModule::problems() const { return module_problems(*this); }

std::vector<korv::Crumb> MqttModule::breadcrumbs(const korv::TabRef& tab, const korv::ShellCtx& ctx) const {
  return page_breadcrumbs(*this, tab, ctx);
}

korv::StatusCells MqttModule::status_cells(const korv::ConnectionEntry* connection, const korv::TabRef& tab) const {
  return connection_status_cells(*this, connection, tab);
}

std::optional<korv::NotationChoice> MqttModule::notation_choice() const { return payload_notation_choice(*this); }

void MqttModule::set_notation(std::string_view value) { choose_payload_notation(*this, value); }

std::vector<korv::Action> MqttModule::actions() const { return palette_actions(*this); }

bool MqttModule::can_browse(const korv::ConnectionEntry& entry) const { return can_browse_connection(*this, entry); }

void MqttModule::browse_panel(korv::DrawArea area, std::string_view connection, korv::ShellCtx& ctx) {
  draw_browse_panel(*this, area, connection, ctx);
}

std::vector<korv::ProjectItem> MqttModule::project_items() const { return mqtt::ui::project_items(topic_maps); }

void MqttModule::certificates_panel(korv::DrawArea area, korv::ShellCtx& ctx) { draw_certificates_panel(*this, area, ctx); }

std::vector<korv::RecordingEntry> MqttModule::recordings() const { return recording_entries(*this); }

void MqttModule::edit_connection(korv::ShellCtx&, std::optional<std::string_view> connection) {
  open_connection_dialog(connection, std::nullopt);
}

void MqttModule::new_connection_in_site(korv::ShellCtx&, std::string_view site) {
  open_connection_dialog(std::nullopt, site);
}

std::optional<std::string> MqttModule::move_connection(korv::ShellCtx& ctx, std::string_view connection,
                                                       std::string_view site) {
  return move_saved_connection(*this, ctx, connection, site);
}

std::vector<korv::ConnectionRecord> MqttModule::export_connections() const { return mqtt::ui::export_connections(profiles); }

std::expected<korv::AcceptedConnection, std::string> MqttModule::check_import(const korv::ConnectionRecord& record) const {
  return mqtt::ui::check_import(record);
}

std::expected<std::string, std::string> MqttModule::import_connection(korv::ShellCtx& ctx, const korv::AcceptedConnection& accepted,
                                                                      std::string_view site) {
  if (save_refusal) return std::unexpected(*save_refusal);
  return mqtt::ui::import_connection(profiles, connections_path, ctx.connection_ids, accepted.record.fields_json, site);
}

std::optional<korv::Action> MqttModule::simulator_offer() const { return simulator_entry(); }

std::optional<korv::Action> MqttModule::discover_action() const { return discover_entry(); }

std::vector<korv::DecoderFormat> MqttModule::decoder_formats() const { return mqtt_decoder_formats(); }

std::vector<korv::DecoderSample> MqttModule::decoder_samples() const { return mqtt_decoder_samples(); }

std::optional<korv::FrameDetection> MqttModule::detect_frame(std::span<const std::uint8_t> bytes) const {
  return detect_mqtt_frame(bytes);
}

void MqttModule::decode_view(korv::DrawArea area, std::string_view format, std::span<const std::uint8_t> bytes,
                             korv::ShellCtx& ctx) {
  draw_decoded_view(*this, area, format, bytes, ctx);
}

std::optional<korv::TagValue> MqttModule::tag_value(const korv::Tag& tag, const korv::ShellCtx& ctx) const {
  return tag_reading(*this, tag, ctx);
}

std::string MqttModule::address_label(const korv::Tag& tag) const { return tag_address_label(tag); }

std::vector<korv::TagDraft> MqttModule::address_choices(std::string_view connection) const {
  return connection_tag_choices(*this, connection);
}

std::expected<korv::TagAddress, std::string> MqttModule::parse_address(std::string_view connection,
                                                                       std::string_view text) const {
  return parse_typed_address(connection, text);
}

void MqttModule::pair_checks(const std::vector<korv::PairCheckEntry>& checks) {
  // The entries name their tags by id; the tags come with each frame's context, so update
  // turns the latest entries into notes.
  pair_check_entries = checks;
}

void MqttModule::on_exit() {
  if (exited_) return;
  exited_ = true;
  if (engine) engine->stop();
  engine.reset();
}

}  // namespace mqtt::ui
