// The dispatch loop: the queue is taken whole, each action goes to its family's handler, and
// the guards and notices the handlers share.
#include "actions/dispatch.hpp"

#include <algorithm>

#include "explorer/reveal.hpp"
#include "actions/handlers/connections.hpp"
#include "actions/handlers/handlers.hpp"
#include "korv/overloaded.hpp"
#include "actions/pages.hpp"
#include "actions/slots.hpp"

namespace opc::ui {

// The queue is emptied before the first action runs, so a handler can add to it without disturbing
// the loop, which walks its own list. The visit has no catch-all, so a new action family needs a
// handler here before the code compiles.
void dispatch_action(ActionContext& ctx, std::vector<OpcUiAction>& queue) {
  std::vector<OpcUiAction> taken = std::move(queue);
  queue.clear();
  for (const OpcUiAction& action : taken) {
    std::visit(korv::overloaded{
                   [&](const PageAction& a) { handle_page_action(ctx, a); },
                   [&](const SubscriptionAction& a) { handle_subscription_action(ctx, a); },
                   [&](const ItemAction& a) { handle_item_action(ctx, a); },
                   [&](const WatchCsvAction& a) { handle_watch_csv_action(ctx, a); },
                   [&](const AlarmSimRecordingAction& a) { handle_alarm_sim_recording_action(ctx, a); },
                   [&](const ReviewSearchAction& a) { handle_review_search_action(ctx, a); },
                   [&](const ConnectionAction& a) { ctx.handlers.handle_connection_action(a); },
                   [&](const ModuleAction& a) { ctx.handlers.handle_module_action(a); },
               },
               action);
  }
}

// The pointer leads into the sessions vector, so it must not be kept across anything that adds or
// removes a session.
LiveSession* live_entry(ActionContext& ctx, std::string_view connection) {
  auto it = std::find_if(ctx.sessions.begin(), ctx.sessions.end(),
                         [&](const LiveSession& s) { return s.profile_id == connection; });
  return it == ctx.sessions.end() ? nullptr : &*it;
}

// The record is used only inside the read callback, and just the flag leaves it. Without an
// engine, or without a record for the connection, the answer is false.
bool session_active(const ActionContext& ctx, ConnId conn) {
  if (ctx.engine == nullptr) return false;
  bool active = false;
  ctx.engine->read([&](const EngineModel& model) {
    const ConnectionRecord* record = model.find(conn);
    active = record != nullptr && record->state == state_connected;
  });
  return active;
}

// The first check that fails decides the reason given. An entry returned here need not be
// connected: the connection's state is not looked at, and session_active answers that.
std::expected<LiveSession*, std::string> session_for_server(ActionContext& ctx, std::string_view connection) {
  if (!ctx.live) return std::unexpected(std::string(fixture_no_session));
  if (ctx.engine == nullptr) return std::unexpected(std::string(engine_not_running));
  LiveSession* entry = live_entry(ctx, connection);
  if (entry == nullptr) return std::unexpected(std::string(server_no_connection));
  return entry;
}

// No id gives null, which model_subscription accepts, so the two can be chained without a check in
// between.
const LiveConnection* model_row(const ActionContext& ctx, const std::optional<std::string>& connection) {
  return connection ? find_connection(ctx.model, *connection) : nullptr;
}

const SubscriptionModel* model_subscription(const LiveConnection* row, std::uint32_t id) {
  if (row == nullptr) return nullptr;
  auto it = std::find_if(row->subscriptions.begin(), row->subscriptions.end(),
                         [&](const SubscriptionModel& s) { return s.id == id; });
  return it == row->subscriptions.end() ? nullptr : &*it;
}

void open_dialog(ActionContext& ctx, OpcDialog dialog) {
  ctx.dialog = std::move(dialog);
}

// Only adds to the context's requests; nothing is shown from here.
void queue_notice(ActionContext& ctx, std::string title, std::string text, std::string glyph, korv::ToastKind kind) {
  korv::request::Notice notice;
  notice.title = std::move(title);
  notice.detail = std::move(text);
  notice.glyph = std::move(glyph);
  notice.kind = kind;
  ctx.requests.emplace_back(std::move(notice));
}

// The reveal is handed the context and not the page, so the page has to be opened first.
void open_and_reveal(ActionContext& ctx, Page page) {
  open_page(ctx.tabs, std::move(page));
  reveal_in_explorer(ctx);
}

}  // namespace opc::ui
