// CreateEventSubscription: a server subscription with one event monitored item on the notifier,
// its EventFilter built from the command, the handler's field maps set from the filter result,
// then one ConditionRefresh so that the current conditions arrive.
#include "engine/alarms/alarms.hpp"
#include "opc/codec/status_codes.hpp"
#include "stack/connect.hpp"
#include "stack/services.hpp"
#include "stack/values.hpp"

namespace opc {

namespace {

// Control runs in one coroutine: it records the entry in the shared model, waits for a session,
// creates the server subscription, adds the event item and then opens the handler for events. The
// entry exists before the first wait, so a later failure has a place to be shown. The handler
// exists before the server can send anything and holds events back until it gets its field maps.
// The order of the command's fields ties everything together, since select clauses, select results
// and event values are matched by position.
constexpr std::uint32_t event_notifier_attribute = 12;
constexpr std::uint32_t bad_unknown_response = 0x80090000;

// One select clause before conversion: the type that declares the field, the browse path below it
// and the attribute to read, by default 13, the Value attribute.
struct Clause {
  std::uint32_t type;
  std::vector<const char*> path;
  std::uint32_t attribute = 13;
};

// State fields take a two-step path, such as "ActiveState" then "Id", to read the state's Boolean
// instead of its display text. The return after the switch covers values outside the enumeration.
Clause clause_of(EventField field) {
  switch (field) {
    case EventField::EventId: return {2041, {"EventId"}};
    case EventField::EventType: return {2041, {"EventType"}};
    case EventField::SourceNode: return {2041, {"SourceNode"}};
    case EventField::SourceName: return {2041, {"SourceName"}};
    case EventField::Time: return {2041, {"Time"}};
    case EventField::ReceiveTime: return {2041, {"ReceiveTime"}};
    case EventField::Message: return {2041, {"Message"}};
    case EventField::Severity: return {2041, {"Severity"}};
    // The condition's own node id is not a property below it, so the path is empty and attribute
    // 1, NodeId, is read.
    case EventField::ConditionId: return {2782, {}, 1};
    case EventField::ConditionName: return {2782, {"ConditionName"}};
    case EventField::Retain: return {2782, {"Retain"}};
    case EventField::EnabledState: return {2782, {"EnabledState", "Id"}};
    case EventField::ActiveState: return {2915, {"ActiveState", "Id"}};
    case EventField::AckedState: return {2881, {"AckedState", "Id"}};
    case EventField::ConfirmedState: return {2881, {"ConfirmedState", "Id"}};
    case EventField::Comment: return {2782, {"Comment"}};
    case EventField::ClientUserId: return {2782, {"ClientUserId"}};
    case EventField::InputNode: return {2915, {"InputNode"}};
    case EventField::HighLimit: return {2955, {"HighLimit"}};
  }
  return {2041, {"EventId"}};
}

// Does nothing for an unknown connection. If the entry is gone, `change` is skipped but the stamps
// still move.
template <class F>
void update_entry(EngineShared& shared, ConnId conn, SubId sub, F&& change) {
  shared.write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(conn);
    if (r == nullptr) return;
    if (EventSubscriptionEntry* e = r->find_event_subscription(sub)) change(*e);
    r->events_stamp = stamp;
    r->change_stamp = stamp;
  });
}

}  // namespace

// Yields exactly one clause per field without skipping or merging any, because accepted_fields
// later pairs select result i with field i.
std::vector<ua::SimpleAttributeOperand> select_clauses(const std::vector<EventField>& fields) {
  std::vector<ua::SimpleAttributeOperand> out;
  out.reserve(fields.size());
  for (EventField f : fields) {
    const Clause c = clause_of(f);
    std::vector<ua::QualifiedName> path;
    for (const char* name : c.path) path.push_back(ua::QualifiedName{0, ua::String(name)});
    out.push_back(ua::simple_attribute(ua::NodeId::numeric(c.type), std::move(path), c.attribute));
  }
  return out;
}

ua::ContentFilter build_where_clause(const std::vector<NodeId>& of_types) {
  std::vector<ua::NodeId> types;
  types.reserve(of_types.size());
  for (const NodeId& t : of_types) types.push_back(to_stack_node_id(t));
  return ua::of_any_type(types);
}

// The entry stays in the table as Failed with the error's status, or 0x80010000 without one. The
// error is also reported for the connection, even when there is no entry to mark.
void fail_event_subscription(EngineShared& shared, ConnId conn, SubId sub, const EngineError& error) {
  const std::uint32_t status = error.status.value_or(0x80010000u);
  update_entry(shared, conn, sub, [&](EventSubscriptionEntry& e) { e.status = {EventSubscriptionStatus::Failed, status}; });
  report_engine_error(shared, conn, error);
}

// The context and command are taken by value so that they live in the coroutine frame across the
// waits; `shared` below refers to state that this context keeps alive.
asio::awaitable<void> run_event_subscription(RequestContext context, cmd::CreateEventSubscription command,
                                             std::weak_ptr<korv::CommandQueue<OpcEngineCommand>> commands) {
  EngineShared& shared = *context.shared;
  const ConnId conn = context.conn;
  const SubId sub = command.sub;
  bool have_connection = false;
  shared.write([&](EngineModel& m, std::uint64_t stamp) {
    ConnectionRecord* r = m.find(conn);
    if (r == nullptr) return;
    have_connection = true;
    // An existing entry is kept as it is, which is the case when on_data sends the command again
    // for a lost subscription. A second entry would make lookups by `sub` ambiguous.
    if (r->find_event_subscription(sub) == nullptr) {
      EventSubscriptionEntry e;
      e.fields = command.filter.fields;
      e.of_types = command.filter.of_types;
      e.notifier = command.notifier;
      e.publishing_ms = command.publishing_ms;
      e.sub = sub;
      r->event_subscriptions.push_back(std::move(e));
      r->events_stamp = stamp;
    }
    r->change_stamp = stamp;
  });
  if (!have_connection) {
    report_engine_error(shared, conn, {"unknown connection: " + conn_text(conn), std::nullopt});
    co_return;
  }
  auto session = co_await wait_for_session(context.shared, context.state, conn);
  if (!session) {
    fail_event_subscription(shared, conn, sub, session.error());
    co_return;
  }
  std::shared_ptr<SessionHandle> handle = *session;
  // Built before the server subscription so that no notification can arrive without a receiver.
  auto handler = std::make_shared<EventSubscriptionHandler>(context.shared, conn, sub, std::move(commands));
  SubscriptionRequest request{command.publishing_ms, 100, 10, 0, 0, true};
  // A session without a tap goes on with a null tracker.
  auto tracker = handle->tap ? handle->tap->publish_tracker() : nullptr;
  auto created = co_await create_stack_subscription(handle->session, std::move(tracker), handler, request);
  if (!created) {
    fail_event_subscription(shared, conn, sub, created.error());
    co_return;
  }
  // The server id is stored now because condition_refresh reads it from the entry at the end. The
  // status is not set to Active until the item has been accepted.
  update_entry(shared, conn, sub, [&](EventSubscriptionEntry& e) {
    e.created_publishing_ms = command.publishing_ms;
    e.server_subscription_id = created->server_id;
  });

  ua::EventFilter filter;
  for (auto& clause : select_clauses(command.filter.fields)) filter.select_clauses.push_back(std::move(clause));
  filter.where_clause = build_where_clause(command.filter.of_types);
  ua::MonitoredItemCreateRequest item;
  item.item_to_monitor.node_id = to_stack_node_id(command.notifier);
  item.item_to_monitor.attribute_id = event_notifier_attribute;
  item.monitoring_mode = ua::MonitoringMode::Reporting;
  // The top bit is set on the subscription's number: 5 gives 0x80000005, which cannot equal a
  // handle that leaves that bit clear.
  item.requested_parameters.client_handle = 0x80000000u | sub.value;
  item.requested_parameters.sampling_interval = 0;
  item.requested_parameters.filter = ua::ExtensionObject::from(std::move(filter));
  // A request, not a guarantee: the size the server grants is kept in the entry as
  // revised_queue_size. When the queue overflows, the oldest events are dropped first.
  item.requested_parameters.queue_size = 1000;
  item.requested_parameters.discard_oldest = true;
  ua::CreateMonitoredItemsRequest call;
  call.subscription_id = created->server_id;
  call.timestamps_to_return = ua::TimestampsToReturn::Neither;
  call.items_to_create.push_back(std::move(item));
  auto response = co_await handle->session->create_monitored_items(std::move(call));
  if (!response) {
    fail_event_subscription(shared, conn, sub, stack_error(response.error()));
    co_return;
  }
  // One item was sent, so one result is expected; this check keeps front() below from being called
  // on an empty list.
  if (response->results.empty()) {
    fail_event_subscription(shared, conn, sub, {"CreateMonitoredItems returned no result", bad_unknown_response});
    co_return;
  }
  const ua::MonitoredItemCreateResult& result = response->results.front();
  std::vector<std::uint32_t> select_results, where_results;
  // Without an EventFilterResult both lists stay empty, and accepted_fields then accepts every
  // field.
  if (const auto* filter_result = result.filter_result.as<ua::EventFilterResult>()) {
    select_results.assign(filter_result->select_clause_results.begin(), filter_result->select_clause_results.end());
    for (const auto& element : filter_result->where_clause_result.element_results)
      where_results.push_back(element.status_code);
  }
  // The message names the first Bad select clause, if there is one, while the reported status is
  // that of the item itself.
  if (result.status_code & 0x80000000u) {
    std::string message = "the server refused the event filter";
    for (std::uint32_t s : select_results)
      if (s & 0x80000000u) {
        message += "; a select clause answered " + status_code_text(s);
        break;
      }
    fail_event_subscription(shared, conn, sub, {std::move(message), result.status_code});
    co_return;
  }
  update_entry(shared, conn, sub, [&](EventSubscriptionEntry& e) {
    e.status = {EventSubscriptionStatus::Active, 0};
    e.select_results = select_results;
    e.where_results = where_results;
    e.revised_queue_size = result.revised_queue_size;
  });
  // Releases the events that were held back. With fields EventId, Severity, HighLimit and a Bad
  // result for the third, the accepted list is EventId, Severity, while the full list keeps all
  // three.
  handler->set_fields(command.filter.fields, accepted_fields(command.filter.fields, select_results));
  // Gives up this coroutine's reference before the last wait. The refresh comes after set_fields,
  // and its outcome is ignored: a failure shows in the refresh state and the subscription stays
  // Active.
  handler.reset();
  (void)co_await condition_refresh(shared, *handle->session, conn, sub);
}

}  // namespace opc
