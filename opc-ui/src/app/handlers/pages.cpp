// Page, tab and explorer actions: pages open as tabs, explorer and tree rows fold, the side
// view, notation and switches change, pasted hex goes to the decoder, texts are copied.
#include <algorithm>

#include "opc/codec/hex_text.hpp"
#include "opc/ui/app/handlers/handlers.hpp"
#include "opc/ui/app/pages.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

// Unfolds the connection's Objects folder, browses it and brings the Browse view forward. Each
// hook may be unset, and its step is then skipped.
void browse_connection(ActionContext& ctx, const std::string& conn) {
  const NodeId objects = objects_folder();
  const bool open = ctx.hooks.expanded_nodes && [&] {
    const auto nodes = ctx.hooks.expanded_nodes(conn);
    return std::find(nodes.begin(), nodes.end(), objects) != nodes.end();
  }();
  // The hook toggles, so calling it on an open folder would fold it; hence the check first. With
  // no expanded_nodes hook the folder is taken as closed.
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

// Text that does not parse as hex pairs is dropped without a notice. Otherwise the hook gets the
// text as typed and the decoder request gets the parsed bytes.
void decode_hex(ActionContext& ctx, const std::string& text) {
  auto bytes = parse_hex_pairs(text);
  if (!bytes) return;
  if (ctx.hooks.decode_hex) ctx.hooks.decode_hex(text);
  ctx.requests.emplace_back(korv::request::OpenDecoder{"ua", std::move(*bytes)});
}

}  // namespace

// Returns true for each kind that has a case here, even when a missing field or hook means nothing
// was done. False tells the caller that the action is still to be handled.
bool handle_page_action(ActionContext& ctx, const OpcUiAction& a) {
  switch (a.kind) {
    case UiKind::OpenPage:
      if (a.page) open_and_reveal(ctx, *a.page);
      return true;
    case UiKind::CloseAllTabs:
      ctx.tabs.tabs.clear();
      // Reset with the list, so the index does not point past the tabs that were removed.
      ctx.tabs.active_tab = 0;
      return true;
    case UiKind::ToggleExplorerRow:
      // erase reports how many rows it removed: 0 means the row was absent, so it is added.
      if (!ctx.explorer_rows.erase(a.text)) ctx.explorer_rows.insert(a.text);
      return true;
    case UiKind::ShowSideView:
      ctx.views.side_view = a.section;
      ctx.requests.emplace_back(korv::request::ShowSideView{a.section});
      return true;
    case UiKind::BrowseConnection:
      if (a.connection) browse_connection(ctx, *a.connection);
      return true;
    case UiKind::RefreshTree:
      // Browses again the nodes that are unfolded now; folded ones are not asked for.
      if (a.connection && ctx.hooks.expanded_nodes && ctx.hooks.browse) {
        for (const NodeId& node : ctx.hooks.expanded_nodes(*a.connection)) ctx.hooks.browse(*a.connection, node);
      }
      return true;
    case UiKind::ToggleVariableProperties:
      ctx.views.variable_properties = !ctx.views.variable_properties;
      return true;
    case UiKind::ToggleTreeNode:
      // The order of the conditions matters: the toggle runs inside the test, and the browse
      // follows only if it returned true.
      if (a.connection && !a.nodes.empty() && ctx.hooks.toggle_tree_node &&
          ctx.hooks.toggle_tree_node(*a.connection, a.nodes.front()) && ctx.hooks.browse)
        ctx.hooks.browse(*a.connection, a.nodes.front());
      return true;
    case UiKind::DecodeHex: decode_hex(ctx, a.text); return true;
    case UiKind::SetNotation:
      // Values above 2 are ignored, but the action still counts as handled.
      if (a.section <= 2) ctx.views.notation = a.section;
      return true;
    case UiKind::CopyText: copy_text(ctx, a); return true;
    case UiKind::SetSpaceSearch:
      ctx.views.space_search = a.text;
      return true;
    default: return false;
  }
}

}  // namespace opc::ui
