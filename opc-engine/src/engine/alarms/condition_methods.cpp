// The condition methods: ConditionRefresh (on ConditionType, else on the Server object),
// Acknowledge and Confirm, each stored as its ConditionMethodResult; a stale-event answer to
// Acknowledge or Confirm starts a refresh of the condition's subscription.
#include "engine/alarms/alarms.hpp"
#include "opc/engine/outcomes.hpp"
#include "stack/connect.hpp"
#include "stack/services.hpp"

namespace opc {

namespace {

// Each run_ coroutine here gets the session, makes a method Call on it and stores the outcome
// under its request context. An answer with a Bad status still counts as an answer and is stored
// as a result, while a call that got no answer is stored as a failure. ConditionRefresh also keeps
// the subscription's RefreshState in the shared model up to date. That model is touched in short
// read and write callbacks, none of which spans a co_await.
constexpr std::uint32_t condition_type = 2782;
constexpr std::uint32_t server_object = 2253;

std::uint32_t method_node(ConditionMethod method) {
  switch (method) {
    case ConditionMethod::ConditionRefresh: return 3875;
    case ConditionMethod::Acknowledge: return 9111;
    case ConditionMethod::Confirm: return 9113;
  }
  return 3875;
}

// Compares the upper 16 bits alone, because the lower half of a status may carry extra flag bits:
// 0x80340400 still matches 0x80340000.
bool upper_is(std::uint32_t status, std::uint32_t code) { return (status & 0xFFFF0000u) == code; }

// Runs `change` on the subscription's refresh state inside one model write. An unknown connection
// changes nothing; a known connection without this subscription skips `change` but still gets both
// stamps.
template <class F>
void update_refresh(EngineShared& shared, ConnId conn, SubId sub, F&& change) {
  shared.write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(conn);
    if (r == nullptr) return;
    if (EventSubscriptionEntry* e = r->find_event_subscription(sub)) change(e->refresh);
    r->events_stamp = stamp;
    r->change_stamp = stamp;
  });
}

void store_method_result(const RequestContext& context, const MethodAnswer& answer, NodeId node, ConditionMethod method) {
  ConditionMethodResult result;
  result.input_argument_results = answer.input_argument_results;
  result.node = std::move(node);
  result.status = answer.status;
  result.method = method;
  store_payload(context, std::move(result));
}

}  // namespace

// The unexpected branch means that no answer came back. A method the server refused returns
// normally with a Bad `status`, so callers must check both.
asio::awaitable<std::expected<MethodAnswer, EngineError>> call_condition_method(ua::Session& session,
                                                                                const NodeId& object,
                                                                                ConditionMethod method,
                                                                                std::vector<ua::Variant> arguments) {
  const NodeId method_id{0, std::uint32_t{method_node(method)}};
  auto answer = co_await stack_call(session, object, method_id, std::move(arguments));
  if (!answer) co_return std::unexpected(answer.error());
  co_return MethodAnswer{answer->status, std::move(answer->input_results)};
}

// Without a server subscription id, as before creation or after on_data has reset it, this returns
// an error and leaves the refresh state untouched. After a successful call the state set here is
// still Requested.
asio::awaitable<std::expected<MethodAnswer, EngineError>> condition_refresh(EngineShared& shared, ua::Session& session,
                                                                            ConnId conn, SubId sub) {
  const std::optional<std::uint32_t> server_id = shared.read([&](const EngineModel& m) -> std::optional<std::uint32_t> {
    const ConnectionRecord* r = m.find(conn);
    if (r == nullptr) return std::nullopt;
    for (const auto& e : r->event_subscriptions)
      if (e.sub == sub) return e.server_subscription_id;
    return std::nullopt;
  });
  if (!server_id)
    co_return std::unexpected(EngineError{"the event subscription " + sub_text(sub) + " is not active", std::nullopt});
  // Set before the call because refresh events may arrive ahead of the Call's answer; setting it
  // afterwards would overwrite progress recorded meanwhile.
  update_refresh(shared, conn, sub, [](RefreshState& s) { s = {RefreshState::Requested, 0, 0}; });
  const NodeId on_type{0, std::uint32_t{condition_type}};
  const NodeId on_server{0, std::uint32_t{server_object}};
  std::vector<ua::Variant> arguments{ua::Variant(ua::BuiltinType::UInt32, *server_id)};
  // `arguments` is copied rather than moved, since the second attempt may need it again.
  auto outcome = co_await call_condition_method(session, on_type, ConditionMethod::ConditionRefresh, arguments);
  // These three codes lead to the second attempt, on the Server object. Another Bad status, or a
  // call without an answer, is final.
  if (outcome && (upper_is(outcome->status, 0x80330000) || upper_is(outcome->status, 0x80340000) ||
                  upper_is(outcome->status, 0x80750000)))
    outcome = co_await call_condition_method(session, on_server, ConditionMethod::ConditionRefresh, arguments);
  if (!outcome || (outcome->status & 0x80000000u)) {
    // An answered status comes first, then the error's own status, then 0x80010000 when the error
    // carries none.
    const std::uint32_t status = outcome ? outcome->status : outcome.error().status.value_or(0x80010000u);
    update_refresh(shared, conn, sub, [&](RefreshState& s) { s = {RefreshState::Failed, 0, status}; });
  }
  co_return outcome;
}

asio::awaitable<void> run_condition_refresh(RequestContext context, cmd::ConditionRefresh command) {
  auto session = co_await session_or_fail(context);
  if (!session) co_return;
  auto outcome = co_await condition_refresh(*context.shared, *session->session, context.conn, command.sub);
  if (!outcome) {
    store_failure(context, outcome.error());
    co_return;
  }
  // The stored node is ConditionType even when the Server object gave the answer.
  store_method_result(context, *outcome, NodeId{0, std::uint32_t{condition_type}}, ConditionMethod::ConditionRefresh);
}

asio::awaitable<void> run_condition_method(RequestContext context, NodeId condition, ByteString event_id,
                                           std::string comment, ConditionMethod method) {
  auto session = co_await session_or_fail(context);
  if (!session) co_return;
  std::vector<ua::Variant> arguments;
  arguments.emplace_back(ua::BuiltinType::ByteString, ua::ByteString(std::move(event_id)));
  arguments.emplace_back(ua::BuiltinType::LocalizedText, ua::LocalizedText{ua::String(""), ua::String(comment)});
  auto outcome = co_await call_condition_method(*session->session, condition, method, std::move(arguments));
  if (!outcome) {
    store_failure(context, outcome.error());
    co_return;
  }
  const std::uint32_t status = outcome->status;
  // With one of these codes the local condition rows may be out of date, so a refresh runs before
  // the result is stored.
  if (upper_is(status, 0x809A0000) || upper_is(status, 0x80D00000) || upper_is(status, 0x80CF0000)) {
    // Prefers the subscription that delivered the condition's row, then the connection's first
    // event subscription, and otherwise does no refresh. A plain id is copied out, so nothing
    // points into the model during the wait below.
    const std::optional<SubId> sub = context.shared->read([&](const EngineModel& m) -> std::optional<SubId> {
      const ConnectionRecord* r = m.find(context.conn);
      if (r == nullptr) return std::nullopt;
      for (const ConditionRow& row : r->conditions)
        if (row.condition_id == condition) return row.sub;
      if (!r->event_subscriptions.empty()) return r->event_subscriptions.front().sub;
      return std::nullopt;
    });
    // The refresh outcome is dropped here. The caller still gets the original answer: a status of
    // 0x809A0000 is stored as 0x809A0000 even if the refresh succeeds.
    if (sub) (void)co_await condition_refresh(*context.shared, *session->session, context.conn, *sub);
  }
  // `condition` is moved only now because the lookup above still compares against it.
  store_method_result(context, *outcome, std::move(condition), method);
}

}  // namespace opc
