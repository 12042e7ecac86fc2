// Certificate review and address-space search actions: the review of a certificate that waits,
// a rejected certificate forgotten and its connection made again, or the note that none waits;
// the search's guards (the walk itself is the module's).
#include <optional>
#include <string>

#include "actions/handlers/handlers.hpp"
#include "korv/overloaded.hpp"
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

// Whether a server certificate of the connection's session waits for a decision.
bool review_waiting(ActionContext& ctx, const std::string& connection) {
  if (!ctx.live || ctx.engine == nullptr) return false;
  LiveSession* entry = live_entry(ctx, connection);
  if (entry == nullptr) return false;
  bool waiting = false;
  ctx.engine->read([&](const EngineModel& model) {
    const ConnectionRecord* record = model.find(entry->conn);
    waiting = record != nullptr && record->trust_review.has_value();
  });
  return waiting;
}

// The SHA-1 thumbprint of the server certificate the engine refused for the connection because
// it was rejected before; none when its last attempt failed for another reason or not at all.
std::optional<std::string> rejected_thumbprint(ActionContext& ctx, const std::string& connection) {
  if (!ctx.live || ctx.engine == nullptr) return std::nullopt;
  LiveSession* entry = live_entry(ctx, connection);
  if (entry == nullptr) return std::nullopt;
  std::optional<std::string> thumbprint;
  ctx.engine->read([&](const EngineModel& model) {
    const ConnectionRecord* record = model.find(entry->conn);
    if (record == nullptr || record->state != state_failed || !record->failure ||
        record->failure->kind != FailureKindCode::RejectedEarlier || !record->server_certificate ||
        record->server_certificate->sha1_thumbprint.empty())
      return;
    thumbprint = record->server_certificate->sha1_thumbprint;
  });
  return thumbprint;
}

void review_certificate(ActionContext& ctx, const std::string& connection) {
  if (review_waiting(ctx, connection) && ctx.hooks.open_certificate_review(connection)) return;
  // A certificate rejected earlier: the engine forgets the rejection and the connection is made
  // again, so the engine asks about that certificate once more. Connect reports its own failure.
  if (auto thumbprint = rejected_thumbprint(ctx, connection)) {
    // Reviewed again, the certificate is offered again when the engine asks about it anew.
    ctx.offered_reviews.erase({live_entry(ctx, connection)->conn.value, *thumbprint});
    ctx.engine->post(cmd::ForgetRejected{std::move(*thumbprint)});
    ctx.handlers.handle_connection_action(action::Connect{connection});
    return;
  }
  queue_notice(ctx, "Nothing to review", "The server has no certificate waiting for a decision.",
               std::string(vantry::icon_glyph("info").view()));
}

}  // namespace

void handle_review_search_action(ActionContext& ctx, const ReviewSearchAction& family) {
  std::visit(korv::overloaded{
                 [&](const action::ReviewCertificate& a) { review_certificate(ctx, a.connection); },
                 // The guards are checked here; the module walks the address space.
                 [&](const action::SearchServer& a) {
                   if (search_allowed(ctx, a.connection)) ctx.hooks.start_search(a.connection);
                 },
             },
             family);
}

}  // namespace opc::ui
