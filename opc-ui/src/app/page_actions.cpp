// The page actions of the subscription and alarms pages, sent through the flows or refused.
#include "opc/ui/app/page_actions.hpp"

#include <algorithm>

#include "opc/ui/app/slots.hpp"
#include "opc/ui/views/alarms/alarms_model.hpp"

namespace opc::ui {

namespace {

// Null both when the action names no connection and when the model does not hold it.
const LiveConnection* connection_of(const LiveModel& model, const std::optional<std::string>& id) {
  return id ? find_connection(model, *id) : nullptr;
}

// Accepts a null connection, so callers can chain it to connection_of and test only the final
// result.
const SubscriptionModel* subscription_of(const LiveConnection* c, std::uint32_t id) {
  if (c == nullptr) return nullptr;
  auto it = std::find_if(c->subscriptions.begin(), c->subscriptions.end(),
                         [&](const SubscriptionModel& s) { return s.id == id; });
  return it == c->subscriptions.end() ? nullptr : &*it;
}

views::SessionFacts facts_of(const PageActionContext& ctx, const std::string& connection) {
  return views::SessionFacts{ctx.fixture, ctx.engine.running(), ctx.engine.session(connection).has_value()};
}

// Reads a subscription's items once, outside its publishing cycle. read_now_plan decides between a
// notice, a read and nothing; this function gathers the facts and carries out the answer.
PageActionOutcome read_now(const OpcUiAction& a, PageActionContext& ctx) {
  const SubscriptionModel* sub = subscription_of(connection_of(ctx.model, a.connection), a.subscription);
  if (sub == nullptr) return {true, std::nullopt};
  // A read still listed for the same connection and subscription counts as pending, which the plan
  // takes into account.
  const bool pending = std::any_of(ctx.flows.reads.begin(), ctx.flows.reads.end(), [&](const PendingRead& r) {
    return r.connection == *a.connection && r.subscription == a.subscription;
  });
  auto plan = views::read_now_plan(*sub, pending, facts_of(ctx, *a.connection));
  if (auto* notice = std::get_if<views::PageNotice>(&plan)) return {true, *notice};
  if (auto* read = std::get_if<views::ReadNowPlan>(&plan)) {
    // The session is dereferenced unchecked: this relies on a read plan coming only when facts_of
    // reported a session.
    start_read_now(ctx.flows, ctx.engine, *a.connection, *ctx.engine.session(*a.connection), a.subscription,
                   std::move(read->handles), std::move(read->nodes), ctx.now);
  }
  return {true, std::nullopt};
}

// Asks the engine for a new publishing interval if interval_plan accepts the typed value. A
// subscription missing from the model ends the action without a notice.
PageActionOutcome publishing_interval(const OpcUiAction& a, PageActionContext& ctx) {
  const SubscriptionModel* sub = subscription_of(connection_of(ctx.model, a.connection), a.subscription);
  if (sub == nullptr) return {true, std::nullopt};
  std::optional<double> engine_ms;
  // A revised interval of 0 means none is known, so the plan gets an empty value rather than 0 ms.
  if (sub->revised_publishing_ms != 0) engine_ms = static_cast<double>(sub->revised_publishing_ms);
  auto plan = views::interval_plan(a.milliseconds, engine_ms, facts_of(ctx, *a.connection));
  if (auto* notice = std::get_if<views::PageNotice>(&plan)) return {true, *notice};
  if (auto* ms = std::get_if<std::uint32_t>(&plan)) {
    start_modify_subscription(ctx.flows, ctx.engine, sub->name, *ctx.engine.session(*a.connection),
                              SubId{a.subscription}, static_cast<double>(*ms));
  }
  return {true, std::nullopt};
}

// Requests a ConditionRefresh on the session's event subscription. All missing parts are put to
// condition_refresh_refusal first, because the lines after it dereference both the session and the
// drive.
PageActionOutcome condition_refresh(const OpcUiAction& a, PageActionContext& ctx) {
  if (!a.connection) return {true, std::nullopt};
  const auto conn = ctx.engine.session(*a.connection);
  SessionDrive* drive = conn && ctx.drive ? ctx.drive(*conn) : nullptr;
  // An event subscription id of 0 stands for no subscription.
  const bool events = drive != nullptr && drive->events.id != 0;
  views::RefreshContext refresh{ctx.fixture, ctx.engine.running(), conn.has_value() && drive != nullptr, events};
  if (auto refusal = views::condition_refresh_refusal(refresh)) return {true, *refusal};
  const RequestId request = ctx.engine.new_request();
  ctx.engine.post(cmd::ConditionRefresh{*conn, request, SubId{drive->events.id}});
  // The entry carries the same request id as the posted command, which ties the two together.
  drive->conditions.push_back({std::string(), "ConditionRefresh", request});
  return {true, std::nullopt};
}

// Sends an Acknowledge or Confirm for one condition. The connection comes from the action or,
// failing that, from the condition request itself.
PageActionOutcome condition_method(const OpcUiAction& a, PageActionContext& ctx) {
  if (!a.condition) return {true, std::nullopt};
  const ConditionMethodRequest& request = *a.condition;
  const std::string& id = a.connection ? *a.connection : request.conn;
  const LiveConnection* c = find_connection(ctx.model, id);
  const auto conn = ctx.engine.session(id);
  SessionDrive* drive = conn && ctx.drive ? ctx.drive(*conn) : nullptr;
  // If the model does not know the connection, the guard falls back to 0 and the id stands in for
  // the name.
  views::ConditionSendContext send{ctx.fixture, ctx.engine.running(), conn.has_value() && drive != nullptr,
                                   c != nullptr ? c->write_guard : std::uint8_t{0},
                                   c != nullptr ? c->name : id};
  // Guard level 1 stops here on a live connection; a fixture passes on to send_condition_method.
  if (send.write_guard == 1 && !send.fixture) {
    // A live plant asks for its typed confirmation first; that prompt is not in this build, so
    // nothing is sent unconfirmed.
    return {true, views::PageNotice{"UI action not carried out yet", std::string()}};
  }
  const RequestId request_id = ctx.engine.new_request();
  // The empty ConnId only fills the argument when there is no session; the send context already
  // says so. The callback posts the command if one is built.
  auto refusal = views::send_condition_method(request, send, conn.value_or(ConnId{}), request_id,
                                              [&](views::ConditionCommand command) {
                                                std::visit([&](auto& sent) { ctx.engine.post(std::move(sent)); }, command);
                                              });
  if (refusal) return {true, *refusal};
  // Recorded only after the send was not refused, so a refused call leaves no entry in the drive.
  drive->conditions.push_back({request.name, request.confirm ? "Confirm" : "Acknowledge", request_id});
  return {true, std::nullopt};
}

}  // namespace

// Gives true as the first field for the kinds it knows, also when nothing was sent; a refusal
// travels beside it for the caller to show. Other kinds get a default outcome.
PageActionOutcome carry_out_page_action(const OpcUiAction& a, PageActionContext& ctx) {
  switch (a.kind) {
    case UiKind::ReadNow:
      if (a.connection) return read_now(a, ctx);
      return {true, std::nullopt};
    case UiKind::SetPublishingInterval:
      if (a.connection) return publishing_interval(a, ctx);
      return {true, std::nullopt};
    case UiKind::ConditionRefresh: return condition_refresh(a, ctx);
    case UiKind::ConditionMethod: return condition_method(a, ctx);
    default: return {};
  }
}

}  // namespace opc::ui
