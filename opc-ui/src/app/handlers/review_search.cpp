// Certificate review and address-space search actions: the search's guards; the walk itself and
// the review dialog are the module's.
#include "opc/ui/app/handlers/handlers.hpp"
#include "vantry/kit_fonts.hpp"

namespace opc::ui {
namespace {

// True when the search may start; otherwise the refusal is queued.
bool search_allowed(ActionContext& ctx, const std::string& connection) {
  const std::string title = "Cannot search the server";
  const std::string glyph(vantry::icon_glyph("search").view());
  if (!ctx.live) {
    queue_notice(ctx, title, "The fixture has no session to browse.", glyph);
    return false;
  }
  if (ctx.engine == nullptr) {
    queue_notice(ctx, title, std::string(engine_not_running), glyph);
    return false;
  }
  LiveSession* entry = live_entry(ctx, connection);
  if (entry == nullptr || !session_active(ctx, entry->conn)) {
    queue_notice(ctx, title, std::string(server_not_connected), glyph);
    return false;
  }
  return true;
}

}  // namespace

bool handle_review_search_action(ActionContext& ctx, const OpcUiAction& a) {
  switch (a.kind) {
    case UiKind::SearchServer:
      if (!a.connection || !search_allowed(ctx, *a.connection)) return true;
      return false;  // the module starts the walk
    default: return false;
  }
}

}  // namespace opc::ui
