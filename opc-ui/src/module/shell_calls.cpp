// The module's side of the shell's calls that read or change its own records: the connection
// list and menu, tab titles, actions run by id, problems, the notation, the Browse panel and its
// buttons, opening the connection editor, moving, exporting and importing connections, the
// decode view and tag writes, the explorer's rows and the certificates panel.
#include <algorithm>

#include <fmt/format.h>

#include "dialogs/new_conn/new_connection_editor.hpp"
#include "actions/exchange.hpp"
#include "actions/node_texts.hpp"
#include "actions/pages.hpp"
#include "actions/shell_lists.hpp"
#include "actions/slots.hpp"
#include "tags/tag_addresses.hpp"
#include "module/opc_module.hpp"
#include "actions/action_list.hpp"
#include "explorer/connection_menu.hpp"
#include "explorer/explorer_draw.hpp"
#include "explorer/project_crumbs.hpp"
#include "explorer/row_notes.hpp"
#include "problems/status_problems.hpp"
#include "tags/tag_readings.hpp"
#include "views/certificates/certificates_panel.hpp"

namespace opc::ui {

std::vector<korv::ConnectionEntry> OpcModule::connections() const {
  return connection_entries(live_model(), sites_);
}

// Follows the pattern most calls here share: queue actions, dispatch them, then drain the requests
// into the shell's context. The drain comes last because running an action can add requests. An
// entry the live model does not hold draws no menu, but actions already queued still run.
void OpcModule::connection_menu(korv::ShellCtx& ctx, korv::DrawArea, const korv::ConnectionEntry& entry) {
  if (const LiveConnection* c = find_connection(live_model(), entry.id)) {
    for (auto& a : draw_connection_menu(connection_menu_entries(*c, link_.engine.running() && !live_.fixture, recording_connection())))
      actions_.push_back(std::move(a));
  }
  dispatch_actions();
  drain_workbench_requests(ctx.requests);
}

std::optional<std::string> OpcModule::recording_connection() const {
  if (!flows_.recording.recording) return std::nullopt;
  return flows_.recording.recording->connection;
}

// Gives no title when the tab is not one of the module's pages, when its subscription is among the
// deleted ones, or when its connection has left the live model.
std::optional<korv::TabTitle> OpcModule::tab_title(const korv::TabRef& tab) const {
  auto page = panel_page(tab);
  if (!page) return std::nullopt;
  if (const auto* items = std::get_if<SubscriptionPage>(&*page);
      items != nullptr && deleted_subscriptions_.contains({items->conn, items->sub}))
    return std::nullopt;
  korv::TabTitle title;
  // The page's own title: the workbench names the connection in the tab's note.
  if (auto conn = page_connection(*page); conn && find_connection(live_model(), *conn) == nullptr) return std::nullopt;
  title.title = page_title(*page, live_model(), node_titles_, &link_.sessions);
  title.glyph = page_glyph(live_model(), *page);
  // Reached after the early returns, so a page without a title is not noted as drawn.
  note_drawn_page(drawn_pages_, *page);
  return title;
}

void OpcModule::run_action(korv::ShellCtx& ctx, std::string_view action) {
  const LiveConnection* bench = find_connection(live_model(), bench_connection);
  // A bench connection that is absent counts as not connected, the same as one in another state.
  const bool bench_connected = bench != nullptr && bench->state == StateCode::Connected;
  for (auto& a : actions_of_id(action, bench_connected)) actions_.push_back(std::move(a));
  dispatch_actions();
  drain_workbench_requests(ctx.requests);
}

std::vector<korv::Problem> OpcModule::problems() const {
  std::vector<korv::Problem> out = file_problems({settings_notice_, settings_kept_}, {workspace_notice_, workspace_kept_});
  std::vector<korv::Problem> live = notice_problems(live_model());
  out.insert(out.end(), std::make_move_iterator(live.begin()), std::make_move_iterator(live.end()));
  return out;
}

// An unknown key changes nothing. There is no shell context here to drain into, so requests raised
// by the dispatch wait in requests_ for a later call.
void OpcModule::set_notation(std::string_view value) {
  if (auto notation = notation_of_key(value)) {
    actions_.push_back(action::SetNotation{*notation});
    dispatch_actions();
  }
}

void OpcModule::browse_panel(korv::DrawArea, std::string_view connection, korv::ShellCtx& ctx) {
  const std::string id(connection);
  // Remembered for other calls: panel_buttons reads browse_panel_connection_ for its buttons, and
  // draw_rows passes browse_drawn_ to the explorer's rows.
  browse_panel_connection_ = id;
  browse_drawn_ = id;
  // Compared at each draw, so the browse action is queued when the panel turns to another
  // connection, not on every frame.
  if (browse_shown_ != id) {
    actions_.push_back(action::BrowseSpace{id});
    dispatch_actions();
    // The panel already shows: its own request to show it is dropped, the others kept in order.
    std::erase_if(requests_, [](const korv::WorkbenchRequest& r) {
      return std::holds_alternative<korv::request::BrowseConnection>(r);
    });
  }
  const std::function<bool(const NodeId&)> expanded = [&](const NodeId& node) {
    // The key joins connection id and node text with a separator, which keeps equal node texts of
    // two connections apart. Without it, id "a1" with text "2" and id "a" with text "12" would
    // both give "a12".
    return address_expanded_.contains(id + '\x1f' + browse_node_text(node));
  };
  // Looked up after the dispatch above, since running actions may change the model this pointer
  // leads into. For the same reason the actions chosen while drawing are dispatched after the draw
  // returns.
  const BrowsePanelInput in{.connection = find_connection(live_model(), id),
                            .search = browse_search_,
                            .expanded = expanded,
                            .show_properties = variable_properties_,
                            .active = ctx.active_tab,
                            .memo = browse_memo_};
  browse_panel_draw(in, actions_);
  dispatch_actions();
  drain_workbench_requests(ctx.requests);
}

std::vector<korv::PanelButton> OpcModule::panel_buttons(korv::SideView section, bool with_connection) const {
  std::optional<std::string> connection;
  if (with_connection) {
    // Buttons that need a connection are left out until the Browse panel has been drawn once, as
    // that draw sets the id.
    if (!browse_panel_connection_) return {};
    connection = browse_panel_connection_;
  }
  return section_buttons(section, connection, variable_properties_);
}

// Without a connection id this opens the editor for a new connection with no site chosen; with
// one, it opens on the General section.
void OpcModule::edit_connection(korv::ShellCtx& ctx, std::optional<std::string_view> connection) {
  if (connection) {
    actions_.push_back(action::EditConnection{std::string(*connection), EditorSection::General});
  } else {
    actions_.push_back(action::NewConnection{std::nullopt});
  }
  dispatch_actions();
  drain_workbench_requests(ctx.requests);
}

void OpcModule::new_connection_in_site(korv::ShellCtx& ctx, std::string_view site) {
  // The action carries the site's name, not its id, so the id is resolved first from the shell's
  // sites and the model's.
  std::string name = site_name_of(ctx.sites, live_model().sites, site);
  actions_.push_back(action::NewConnection{std::move(name)});
  dispatch_actions();
  drain_workbench_requests(ctx.requests);
}

std::vector<korv::ConnectionRecord> OpcModule::export_connections() const {
  // While a fixture is in place nothing is exported, whatever the store holds.
  if (live_.fixture) return {};
  return export_entries(link_.store);
}

// Returns the error text on failure and nothing on success. The change counter moves only after a
// successful move.
std::optional<std::string> OpcModule::move_connection(korv::ShellCtx& ctx, std::string_view connection,
                                                      std::string_view site) {
  auto moved = move_saved_connection(link_.store, live_.fixture.has_value(), connection,
                                     site_name_of(ctx.sites, live_model().sites, site));
  if (!moved) return moved.error();
  ++link_.change_counter;
  return std::nullopt;
}

std::expected<std::string, std::string> OpcModule::import_connection(korv::ShellCtx& ctx,
                                                                      const korv::AcceptedConnection& accepted,
                                                                      std::string_view site) {
  // Parsed just to check it: the profile is dropped and import_entry gets the accepted record
  // itself. Coming before the fixture check, it lets an unreadable record report its own error in
  // either case.
  if (auto profile = read_import_profile(accepted.record.fields_json); !profile) return std::unexpected(profile.error());
  if (live_.fixture) return std::unexpected(std::string("the capture fixture saves no connection"));
  std::vector<std::string> names;
  std::string site_name;
  for (const korv::Site& s : ctx.sites) {
    names.push_back(s.name);
    if (s.id == site) site_name = s.name;
  }
  // A site id not found among the shell's sites serves as the name itself: "s7" with no match
  // imports into a site named "s7".
  if (site_name.empty()) site_name = std::string(site);
  auto id = import_entry(link_.store, accepted, names, ctx.connection_ids, site_name);
  if (id) ++link_.change_counter;
  return id;
}

void OpcModule::decode_view(korv::DrawArea, std::string_view, std::span<const std::uint8_t> bytes, korv::ShellCtx& ctx) {
  // The qualified name is needed: inside this method, plain decode_view would find the member and
  // hide the free function.
  opc::ui::decode_view(decoder_, decode_memory_, bytes);
  drain_workbench_requests(ctx.requests);
}

// Sends no value itself. Once the check passes, it sets the write focus on the node and opens that
// node's page; a failed check returns its error text and opens nothing.
std::optional<std::string> OpcModule::write_tag(const korv::TagWrite& write, korv::ShellCtx& ctx) {
  const LiveConnection* c = find_connection(live_model(), write.tag.connection);
  // The callback answers nothing when the connection, its details or the node are not known, which
  // keeps "unknown" distinct from "not writable".
  auto target = check_tag_write(live_model(), write.tag, [&](const NodeId& node) -> std::optional<bool> {
    if (c == nullptr || !c->node_details) return std::nullopt;
    auto it = c->node_details->nodes.find(node);
    if (it == c->node_details->nodes.end()) return std::nullopt;
    return it->second.writable;
  });
  if (!target) return target.error();
  views::request_write_focus(write_focus_, target->connection, target->node);
  actions_.push_back(action::OpenPage{NodePage{target->connection, target->node_text}});
  dispatch_actions();
  drain_workbench_requests(ctx.requests);
  return std::nullopt;
}

void OpcModule::explorer_children(korv::DrawArea, const korv::ConnectionEntry& entry, korv::ShellCtx& ctx) {
  // The unfiltered call is the filtered one with an empty search text.
  draw_rows(entry, {}, ctx);
}

void OpcModule::explorer_children_filtered(korv::DrawArea, const korv::ConnectionEntry& entry, std::string_view search,
                                           korv::ShellCtx& ctx) {
  draw_rows(entry, search, ctx);
}

void OpcModule::draw_rows(const korv::ConnectionEntry& entry, std::string_view search, korv::ShellCtx& ctx) {
  std::vector<OpcUiAction> chosen;
  // The rows only choose actions; those run below, once the drawing is done with the model
  // (a copy of the connection would copy every item of its subscriptions each frame).
  if (const LiveConnection* c = find_connection(live_model(), entry.id))
    draw_explorer_rows(*c, explorer_rows(*c, search, ctx.active_tab, browse_drawn_), chosen);
  // Moved over only now, so these run after any actions that were already waiting in the queue.
  for (auto& a : chosen) actions_.push_back(std::move(a));
  dispatch_actions();
  drain_workbench_requests(ctx.requests);
}

void OpcModule::certificates_panel(korv::DrawArea, korv::ShellCtx& ctx) {
  // Actions chosen in the panel go straight into the queue and run once the drawing has returned.
  draw_certificate_panel(certificate_panel_sections(live_model().certificates, live_model()), actions_);
  dispatch_actions();
  drain_workbench_requests(ctx.requests);
}

}  // namespace opc::ui
