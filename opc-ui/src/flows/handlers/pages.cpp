// Page, tab and explorer actions: pages open as tabs after what they read first is asked for,
// explorer and tree rows fold, the side view, notation and switches change, pasted hex goes to
// the decoder, texts are copied.
#include <algorithm>

#include "opc/codec/hex_text.hpp"
#include "flows/handlers/handlers.hpp"
#include "flows/pages.hpp"
#include "flows/slots.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

// Opens the objects folder in the connection's tree, asks for its children and brings the browse
// view to this connection.
void browse_connection(ActionContext& ctx, const std::string& conn) {
  const NodeId objects = objects_folder();
  // The hook only toggles, so calling it on an open folder would fold it. Without a hook to list
  // the expanded nodes, the folder counts as closed.
  const bool open = ctx.hooks.expanded_nodes && [&] {
    const auto nodes = ctx.hooks.expanded_nodes(conn);
    return std::find(nodes.begin(), nodes.end(), objects) != nodes.end();
  }();
  if (!open && ctx.hooks.toggle_tree_node) ctx.hooks.toggle_tree_node(conn, objects);
  if (ctx.hooks.browse) ctx.hooks.browse(conn, objects);
  ctx.requests.emplace_back(korv::request::BrowseConnection{conn});
  ctx.views.current_connection = conn;
  ctx.views.side_view = 1;
}

void copy_text(ActionContext& ctx, const OpcUiAction& a) {
  if (ctx.hooks.clipboard) ctx.hooks.clipboard(a.text);
  queue_notice(ctx, a.label + " copied", a.text, std::string(vantry::icon_glyph("copy").view()));
}

void decode_hex(ActionContext& ctx, const std::string& text) {
  auto bytes = parse_hex_pairs(text);
  // Text that is not hex pairs ends here, before the hook or the decoder request. The hook
  // receives the text as pasted, the request the parsed bytes.
  if (!bytes) return;
  if (ctx.hooks.decode_hex) ctx.hooks.decode_hex(text);
  ctx.requests.emplace_back(korv::request::OpenDecoder{"ua", std::move(*bytes)});
}

// The preselected connection is the action's own, then the active tab's if it is connected, then
// the current one of the views. The dialog lists connected servers only, so a choice that is not
// connected selects no row here.
void open_go_to_node(ActionContext& ctx, const OpcUiAction& a) {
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
    // The index is taken before the push, so it counts connected rows only. With A offline, B and
    // C connected and C chosen, the list is B, C and the index is 1.
    if (row.id == chosen) dialog.server = dialog.servers.size();
    dialog.servers.push_back({row.id, row.name, row.namespaces ? *row.namespaces : std::vector<std::string>{}});
  }
  open_dialog(ctx, std::move(dialog));
}

// Whether a job reads the watch-list file for its page already.
bool watch_file_read_pending(const FlowsState& flows, const std::string& path) {
  // The job list holds several kinds of job, and only an open job for the same path counts.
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
    if (ctx.hooks.module) ctx.hooks.module(OpcUiAction::on(UiKind::RefreshServerStatus, server->conn));
  } else if (const auto* node = std::get_if<NodePage>(&page)) {
    if (!ctx.hooks.module) return;
    OpcUiAction load = OpcUiAction::on(UiKind::LoadNode, node->conn);
    load.text = node->node;
    ctx.hooks.module(load);
  } else if (const auto* watch = std::get_if<WatchListPage>(&page)) {
    // A path already loaded or being read starts no second job, so opening the same page twice in
    // a row reads the file once.
    if (watch->path.empty() || ctx.flows.watch_pages.contains(watch->path) ||
        watch_file_read_pending(ctx.flows, watch->path))
      return;
    start_watch_open_job(ctx.flows, watch->path, ctx.hooks.repaint, false);
  }
}

}  // namespace

// A kind of this family counts as handled even when its connection, page or node is missing and
// nothing is done; only the default case leaves the action to the other handlers.
bool handle_page_action(ActionContext& ctx, const OpcUiAction& a) {
  switch (a.kind) {
    case UiKind::OpenPage:
      if (!a.page) return true;
      prepare_page(ctx, *a.page);
      open_and_reveal(ctx, *a.page);
      return true;
    case UiKind::CloseAllTabs:
      ctx.tabs.tabs.clear();
      // The index now points past the end of the empty list, which is why readers of the active
      // tab compare it with the size first.
      ctx.tabs.active_tab = 0;
      return true;
    case UiKind::ToggleExplorerRow:
      // erase returns the number removed, so a row that was in the set is folded and one that was
      // not is opened.
      if (!ctx.explorer_rows.erase(a.text)) ctx.explorer_rows.insert(a.text);
      return true;
    case UiKind::ShowSideView:
      ctx.views.side_view = a.section;
      ctx.requests.emplace_back(korv::request::ShowSideView{static_cast<korv::SideView>(a.section)});
      return true;
    case UiKind::BrowseConnection:
      if (a.connection) browse_connection(ctx, *a.connection);
      return true;
    case UiKind::RefreshTree:
      if (a.connection && ctx.hooks.expanded_nodes && ctx.hooks.browse) {
        // Only the expanded nodes are browsed again; folded ones are left as they are.
        for (const NodeId& node : ctx.hooks.expanded_nodes(*a.connection)) ctx.hooks.browse(*a.connection, node);
      }
      return true;
    case UiKind::ToggleVariableProperties:
      ctx.views.variable_properties = !ctx.views.variable_properties;
      return true;
    case UiKind::ToggleTreeNode:
      // The order of the conditions matters: the toggle runs only once a connection, a node and
      // the hook are there, and the browse follows only when the toggle returns true.
      if (a.connection && !a.nodes.empty() && ctx.hooks.toggle_tree_node &&
          ctx.hooks.toggle_tree_node(*a.connection, a.nodes.front()) && ctx.hooks.browse)
        ctx.hooks.browse(*a.connection, a.nodes.front());
      return true;
    case UiKind::DecodeHex: decode_hex(ctx, a.text); return true;
    case UiKind::SetNotation:
      // A value above 2 leaves the notation as it was.
      if (a.section <= 2) ctx.views.notation = a.section;
      return true;
    case UiKind::CopyText: copy_text(ctx, a); return true;
    case UiKind::OpenGoToNode: open_go_to_node(ctx, a); return true;
    case UiKind::SetSpaceSearch:
      ctx.views.space_search = a.text;
      return true;
    default: return false;
  }
}

}  // namespace opc::ui
