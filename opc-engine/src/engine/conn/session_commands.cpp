// The command side of the session task: Disconnect, the trust decisions, the request tasks, and
// what a connection does not handle.
#include <asio/io_context.hpp>

#include "engine/alarms/alarms.hpp"
#include "engine/conn/requests.hpp"
#include "engine/conn/session_task.hpp"
#include "engine/engine.hpp"
#include "engine/sub/sub.hpp"
#include "korv/log.hpp"
#include "stack/teardown.hpp"

namespace opc {

// Routes the commands that reach a connection's session task: it ends the session, settles a trust
// review, starts request tasks, or passes subscription commands to their own task. handle_command
// is the entry point and tries these in a fixed order. Bulk requests are limited by a count in the
// shared inbox; each one that ends lowers it and pushes a message there, so that
// start_waiting_requests can fill the free place. Subscriptions the server lost are turned back
// into commands and go through the same entry point.
bool SessionTask::start_disconnect() {
  // A second Disconnect finds the first still held here and starts no other.
  if (disconnect) return true;
  // Without a session handle there is nothing to close; handle_command then ends the task at once.
  if (!handle) return false;
  // The lambda captures nothing: handle and inbox are parameters, so the coroutine owns its copies
  // after this function has returned and the lambda is gone.
  auto body = [](std::shared_ptr<SessionHandle> h, std::shared_ptr<SessionInbox> box) -> asio::awaitable<void> {
    co_await disconnect_session(std::move(h));
    box->push(DisconnectDone{});
  };
  // The cast holds only while the executor belongs to an io_context; the other spawns here share
  // this precondition.
  disconnect = spawn_task(static_cast<asio::io_context&>(asio::query(executor, asio::execution::context)),
                          body(handle, inbox));
  return true;
}

// Callers return on nullptr without storing anything, since a second outcome would break the rule
// of one per request.
asio::awaitable<std::shared_ptr<SessionHandle>> session_or_fail(const RequestContext& context) {
  auto session = co_await wait_for_session(context.shared, context.state, context.conn);
  if (session) co_return std::move(*session);
  store_failure(context, session.error());
  co_return nullptr;
}

void SessionTask::start_subscriptions() {
  // The queue is shared: handle_command sends into it and the subscription task gets the same
  // pointer.
  subscription_commands = std::make_shared<korv::CommandQueue<OpcEngineCommand>>();
  const AdvancedSettings& advanced = args.profile.advanced;
  SubscriptionTaskContext context{args.conn,   args.shared, state, advanced.publishing_ms, advanced.keep_alive_count,
                                  advanced.lifetime_count, subscription_commands, std::nullopt, std::nullopt};
  subscriptions = spawn_task(static_cast<asio::io_context&>(asio::query(executor, asio::execution::context)),
                             run_subscription_task(std::move(context)));
}

void SessionTask::recreate_lost_subscriptions() {
  std::vector<cmd::CreateSubscription> data;
  std::vector<cmd::CreateEventSubscription> events;
  // The commands are only gathered inside the write and are handled after it, because handling
  // them spawns tasks and sends to a queue.
  args.shared->write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(args.conn);
    if (r == nullptr) return;
    for (const SubscriptionRecord& s : r->subscriptions)
      if (auto c = recreate_command(args.conn, s)) data.push_back(std::move(*c));
    for (EventSubscriptionEntry& e : r->event_subscriptions) {
      if (!e.recreate_due) continue;
      // Cleared as the command is built, so that one loss does not create the subscription twice.
      e.recreate_due = false;
      e.refresh = {};
      events.push_back({args.conn, e.sub, e.notifier, e.publishing_ms, {e.fields, e.of_types}});
    }
    // The stamps move only when something is to be created again.
    if (!data.empty() || !events.empty()) {
      r->events_stamp = stamp;
      r->change_stamp = stamp;
    }
  });
  if (data.empty() && events.empty()) return;
  korv::log_info("opc_engine::engine::conn", "the server lost the subscriptions; creating them again",
                 {{"conn", conn_text(args.conn)},
                  {"data", std::to_string(data.size())},
                  {"events", std::to_string(events.size())}});
  for (auto& c : data) {
    OpcEngineCommand command = std::move(c);
    handle_command(command);
  }
  for (auto& c : events) {
    OpcEngineCommand command = std::move(c);
    handle_command(command);
  }
}

namespace {

// Reads and Browses: what a details pass or an address-space walk asks by the thousand.
bool is_bulk_request(const OpcEngineCommand& command) {
  return std::holds_alternative<cmd::Read>(command) || std::holds_alternative<cmd::Browse>(command) ||
         std::holds_alternative<cmd::BrowseNodes>(command) || std::holds_alternative<cmd::BrowseReferences>(command);
}

// A bulk request's body, counted among the running ones (from its start, by the caller) until
// it ends, when the session task is told so that a waiting one may start.
asio::awaitable<void> counted_bulk(asio::awaitable<void> body, std::shared_ptr<SessionInbox> inbox) {
  // Nothing may escape the body, or the count below would stay raised and a place would be lost to
  // the waiting requests.
  try {
    co_await std::move(body);
  } catch (...) {
    // A request that failed or was cancelled only loses its own outcome, as any engine job.
  }
  // The count drops before the message is pushed, so whoever handles the message finds the place
  // free.
  --inbox->bulk_running;
  inbox->push(BulkRequestDone{});
}

}  // namespace

// Starts waiting bulk requests from the front until the limit is reached. start_request raises the
// count itself, which ends the loop: with one free place and three waiting, one starts and two
// stay.
void SessionTask::start_waiting_requests() {
  while (!bulk_waiting.empty() && inbox->bulk_running < bulk_at_once) {
    OpcEngineCommand command = std::move(bulk_waiting.front());
    bulk_waiting.pop_front();
    start_request(command);
  }
}

// Returns false for a command without a request id, which handle_command then tries elsewhere.
// True means started or queued, not finished.
bool SessionTask::spawn_request(OpcEngineCommand& command) {
  if (!command_request(command)) return false;
  // In the order asked: a bulk request waits while others wait before it, or while as many as
  // may run at once do.
  if (is_bulk_request(command) && (inbox->bulk_running >= bulk_at_once || !bulk_waiting.empty())) {
    bulk_waiting.push_back(std::move(command));
    return true;
  }
  return start_request(command);
}

// Builds the coroutine that fits the command's type and spawns it. It does not check the bulk
// limit; the callers do that.
bool SessionTask::start_request(OpcEngineCommand& command) {
  const std::optional<RequestId> request = command_request(command);
  if (!request) return false;
  const bool bulk = is_bulk_request(command);
  RequestContext context{args.shared, args.conn, state, *request};
  std::optional<asio::awaitable<void>> body;
  std::visit(
      [&](auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, cmd::Read>) body.emplace(read_request(context, std::move(c)));
        else if constexpr (std::is_same_v<C, cmd::Browse>) body.emplace(browse_request(context, std::move(c)));
        else if constexpr (std::is_same_v<C, cmd::BrowseNodes>) body.emplace(browse_nodes_request(context, std::move(c)));
        else if constexpr (std::is_same_v<C, cmd::BrowseReferences>) body.emplace(references_request(context, std::move(c)));
        else if constexpr (std::is_same_v<C, cmd::ReadMethodArguments>)
          body.emplace(method_arguments_request(context, std::move(c)));
        else if constexpr (std::is_same_v<C, cmd::Write>) body.emplace(write_request(context, std::move(c)));
        else if constexpr (std::is_same_v<C, cmd::Call>) body.emplace(call_request(context, std::move(c)));
        else if constexpr (std::is_same_v<C, cmd::HistoryReadRaw> || std::is_same_v<C, cmd::HistoryReadProcessed>)
          body.emplace(history_read_request(context, first_history_cursor(c)));
        else if constexpr (std::is_same_v<C, cmd::HistoryReadNext>)
          body.emplace(history_read_request(context, std::move(c.cursor)));
        else if constexpr (std::is_same_v<C, cmd::HistoryRelease>)
          body.emplace(history_release_request(context, std::move(c.cursor)));
        else if constexpr (std::is_same_v<C, cmd::ConditionRefresh>) body.emplace(run_condition_refresh(context, std::move(c)));
        else if constexpr (std::is_same_v<C, cmd::Acknowledge>)
          body.emplace(run_condition_method(context, std::move(c.condition), std::move(c.event_id), std::move(c.comment),
                                            ConditionMethod::Acknowledge));
        else if constexpr (std::is_same_v<C, cmd::Confirm>)
          body.emplace(run_condition_method(context, std::move(c.condition), std::move(c.event_id), std::move(c.comment),
                                            ConditionMethod::Confirm));
      },
      command);
  // No branch matched, so nothing was moved out of the command and handle_command can still use
  // it.
  if (!body) return false;
  if (bulk) {
    // Counted here and not inside the coroutine, which may not have run yet when the next command
    // is checked against the limit.
    ++inbox->bulk_running;
    auto counted = counted_bulk(std::move(*body), inbox);
    body.emplace(std::move(counted));
  }
  // The spawned task is kept in requests, so the session task holds on to what it started.
  requests.push_back(
      spawn_task(static_cast<asio::io_context&>(asio::query(executor, asio::execution::context)), std::move(*body)));
  return true;
}

// The order matters: requests are tried before subscription commands, and what no branch takes is
// reported as an error with the command's text.
void SessionTask::handle_command(OpcEngineCommand& command) {
  if (std::holds_alternative<cmd::Disconnect>(command)) {
    if (!start_disconnect()) done = true;
    return;
  }
  // The result can be ignored, as trust_pending_review reports its own errors and leaves the
  // review pending where it should be.
  if (auto* trust = std::get_if<cmd::TrustCertificate>(&command)) {
    (void)trust_pending_review(*args.shared, *args.pki, args.conn, pending, args.persist_trust, trust->permanent);
    return;
  }
  if (std::holds_alternative<cmd::RejectCertificate>(command)) {
    // With no review waiting this is false, and the session task carries on.
    if (reject_pending_review(*args.shared, *args.pki, args.conn, pending, args.persist_trust)) {
      failed = true;
      done = true;
    }
    return;
  }
  if (spawn_request(command)) return;
  if (is_subscription_command(command)) {
    if (subscription_commands) subscription_commands->send(std::move(command));
    return;
  }
  if (auto* events = std::get_if<cmd::CreateEventSubscription>(&command)) {
    RequestContext context{args.shared, args.conn, state, RequestId{0}};
    // The task also gets the connection's command queue, which the request tasks do not.
    requests.push_back(spawn_task(static_cast<asio::io_context&>(asio::query(executor, asio::execution::context)),
                                  run_event_subscription(std::move(context), std::move(*events), args.commands)));
    return;
  }
  report_engine_error(*args.shared, args.conn,
                      {"command not handled by a connection: " + command_debug_text(command), std::nullopt});
}

}  // namespace opc
