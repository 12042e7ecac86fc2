// The command side of the session task: Disconnect, the trust decisions, and what a connection
// does not handle.
#include <asio/io_context.hpp>

#include "engine/conn/session_task.hpp"
#include "engine/engine.hpp"
#include "stack/teardown.hpp"

namespace opc {

bool SessionTask::start_disconnect() {
  if (disconnect) return true;
  if (!handle) return false;
  auto body = [](std::shared_ptr<SessionHandle> h, std::shared_ptr<SessionInbox> box) -> asio::awaitable<void> {
    co_await disconnect_session(std::move(h));
    box->push(DisconnectDone{});
  };
  disconnect = spawn_task(static_cast<asio::io_context&>(asio::query(executor, asio::execution::context)),
                          body(handle, inbox));
  return true;
}

void SessionTask::handle_command(OpcEngineCommand& command) {
  if (std::holds_alternative<cmd::Disconnect>(command)) {
    if (!start_disconnect()) done = true;
    return;
  }
  if (auto* trust = std::get_if<cmd::TrustCertificate>(&command)) {
    (void)trust_pending_review(*args.shared, *args.pki, args.conn, pending, args.persist_trust, trust->permanent);
    return;
  }
  if (std::holds_alternative<cmd::RejectCertificate>(command)) {
    if (reject_pending_review(*args.shared, *args.pki, args.conn, pending, args.persist_trust)) {
      failed = true;
      done = true;
    }
    return;
  }
  // Requests and subscriptions have no handler on this connection yet.
  report_engine_error(*args.shared, args.conn,
                      {"command not handled by a connection: " + command_debug_text(command), std::nullopt});
}

}  // namespace opc
