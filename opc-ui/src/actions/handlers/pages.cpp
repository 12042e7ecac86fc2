// Page, tab and explorer actions: pages open as tabs after what they read first is asked for,
// explorer and tree rows fold, the side view, notation and switches change, pasted hex goes to
// the decoder, texts are copied.
#include <algorithm>

#include "actions/handlers/handlers.hpp"
#include "korv/overloaded.hpp"
#include "actions/pages.hpp"
#include "actions/slots.hpp"
#include "opc/codec/hex_text.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

void browse_connection(ActionContext& ctx, const std::string& conn) {
  const NodeId objects = objects_folder();
  const std::vector<NodeId> nodes = ctx.hooks.open_tree_nodes(conn);
  if (std::find(nodes.begin(), nodes.end(), objects) == nodes.end()) ctx.hooks.toggle_tree_node(conn, objects);
  ctx.hooks.browse_children(conn, objects);
  ctx.requests.emplace_back(korv::request::BrowseConnection{conn});
  ctx.views.current_connection = conn;
  ctx.views.side_view = korv::SideView::browse;
}

void copy_text(ActionContext& ctx, const action::CopyText& a) {
  ctx.hooks.copy_to_clipboard(a.text);
  queue_notice(ctx, a.label + " copied", a.text, std::string(vantry::icon_glyph("copy").view()));
}

void decode_hex(ActionContext& ctx, const std::string& text) {
  auto bytes = parse_hex_pairs(text);
  if (!bytes) return;
  ctx.hooks.decode_pasted_hex(text);
  ctx.requests.emplace_back(korv::request::OpenDecoder{"ua", std::move(*bytes)});
}

void open_go_to_node(ActionContext& ctx, const action::OpenGoToNode& a) {
  std::string chosen;
  if (a.connection) {
    chosen = *a.connection;
  } else if (ctx.tabs.active_tab < ctx.tabs.tabs.size()) {
    auto conn = page_connection(ctx.tabs.tabs[ctx.tabs.active_tab]);
    const LiveConnection* row = conn ? find_connection(ctx.model, *conn) : nullptr;
    chosen = row != nullptr && row->state == StateCode::Connected ? *conn : ctx.views.current_connection;
  } else {
    chosen = ctx.views.current_connection;
  }
  GoToNode dialog;
  for (const LiveConnection& row : ctx.model.connections) {
    if (row.state != StateCode::Connected) continue;
    if (row.id == chosen) dialog.server = dialog.servers.size();
    dialog.servers.push_back({row.id, row.name, row.namespaces ? *row.namespaces : std::vector<std::string>{}});
  }
  open_dialog(ctx, std::move(dialog));
}

// Whether a job reads the watch-list file for its page already.
bool watch_file_read_pending(const FlowsState& flows, const std::string& path) {
  return std::any_of(flows.watch_jobs.begin(), flows.watch_jobs.end(), [&](const WatchJob& job) {
    const auto* open = std::get_if<WatchOpenJob>(&job);
    return open != nullptr && open->path == path;
  });
}

// What a page asks for before it opens: the server page its status nodes (read once, not
// forced), a watch-list page its file unless that file's document is loaded, a node page its
// node (a NodeId text that does not parse is left to the page).
void prepare_page(ActionContext& ctx, const Page& page) {
  if (const auto* server = std::get_if<ServerPage>(&page)) {
    ctx.handlers.handle_module_action(action::ReadServerNodes{server->conn, false});
  } else if (const auto* node = std::get_if<NodePage>(&page)) {
    ctx.handlers.handle_module_action(action::ReadNode{node->conn, node->node, false});
  } else if (const auto* watch = std::get_if<WatchListPage>(&page)) {
    if (watch->path.empty() || ctx.flows.watch_pages.contains(watch->path) ||
        watch_file_read_pending(ctx.flows, watch->path))
      return;
    start_watch_open_job(ctx.flows, watch->path, ctx.hooks.repaint_notifier(), false);
  }
}

}  // namespace

void handle_page_action(ActionContext& ctx, const PageAction& family) {
  std::visit(
      korv::overloaded{
          [&](const action::OpenPage& a) {
            prepare_page(ctx, a.page);
            open_and_reveal(ctx, a.page);
          },
          [&](const action::CloseAllTabs&) {
            ctx.tabs.tabs.clear();
            ctx.tabs.active_tab = 0;
          },
          [&](const action::ToggleExplorerRow& a) {
            if (!ctx.explorer_rows.erase(a.row)) ctx.explorer_rows.insert(a.row);
          },
          [&](const action::ShowSideView& a) {
            ctx.views.side_view = a.view;
            ctx.requests.emplace_back(korv::request::ShowSideView{a.view});
          },
          [&](const action::BrowseSpace& a) { browse_connection(ctx, a.connection); },
          [&](const action::RefreshSpace& a) {
            for (const NodeId& node : ctx.hooks.open_tree_nodes(a.connection)) ctx.hooks.browse_children(a.connection, node);
          },
          [&](const action::ToggleVariableProperties&) {
            ctx.views.variable_properties = !ctx.views.variable_properties;
          },
          [&](const action::ToggleTreeNode& a) {
            if (ctx.hooks.toggle_tree_node(a.connection, a.node)) ctx.hooks.browse_children(a.connection, a.node);
          },
          [&](const action::DecodeHex& a) { decode_hex(ctx, a.hex); },
          [&](const action::SetNotation& a) {
            ctx.views.notation = a.notation;
          },
          [&](const action::CopyText& a) { copy_text(ctx, a); },
          [&](const action::OpenGoToNode& a) { open_go_to_node(ctx, a); },
          [&](const action::SetSpaceSearch& a) { ctx.views.space_search = a.text; },
      },
      family);
}

}  // namespace opc::ui
