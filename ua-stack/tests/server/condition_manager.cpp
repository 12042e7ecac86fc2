/*
 * Publishes a tank with a writable level and runs a limit alarm from that level. A write first
 * goes to the node store through the base manager, then reaches the alarm, which changes state
 * only when the level crosses the limit. Method calls acknowledge, confirm or comment on the
 * alarm, or replay its present state to one subscription. Each change of the alarm after
 * construction gives it a new event id, builds an event from it under mutex_ and, once the lock is
 * released, records that event in the history and passes it to the event sink. Clients must quote
 * the current id to act on the alarm.
 */
#include "server/condition_manager.hpp"

#include <chrono>
#include <cstdio>

#include "server/plant_ids.hpp"
#include "ua/server/session_records.hpp"
#include "ua/server/status_codes.hpp"
#include "ua/server/type_tree.hpp"

namespace ua_test {

using namespace ua;
using namespace ua::server;

using namespace ids;

namespace {

const NodeId server_object = NodeId::numeric(2253);
constexpr std::uint32_t condition_refresh = 3875, add_comment = 9029, acknowledge = 9111, confirm = 9113;
constexpr std::uint32_t event_notifier_attribute = 12;
constexpr std::uint8_t subscribe_to_events = 1, history_read = 4;

// Gives the number of a numeric id in namespace 0, and nullopt for another namespace or a
// non-numeric identifier, so a string id in namespace 0 can't be mistaken for a standard method.
std::optional<std::uint32_t> ns0_number(const NodeId& id) {
  if (id.namespace_index != 0) return std::nullopt;
  const auto* n = std::get_if<std::uint32_t>(&id.identifier);
  return n ? std::optional<std::uint32_t>(*n) : std::nullopt;
}

// 80.456 becomes "80.46". The buffer holds 31 characters and the terminator, so snprintf cuts a
// huge value short instead of overrunning it.
std::string two_decimals(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string level_message(bool active, double level) {
  return active ? "Tank level high: " + two_decimals(level) + " (limit " + two_decimals(ConditionManager::high_limit) + ")"
                : "Tank level back to normal: " + two_decimals(level);
}

Variant text(const std::string& s) {
  LocalizedText l;
  l.locale = String("");
  l.text = String(s);
  return Variant(BuiltinType::LocalizedText, l);
}

// A refresh event of the Server object.
std::shared_ptr<StandardEvent> refresh_event(const NodeId& type, const std::string& message, ByteString id) {
  auto e = std::make_shared<StandardEvent>(type);
  e->set("EventId", Variant(BuiltinType::ByteString, std::move(id)));
  e->set("Message", text(message));
  e->set("SourceNode", Variant(BuiltinType::NodeId, server_object));
  e->set("SourceName", Variant(BuiltinType::String, String("Server")));
  e->set("Severity", Variant(BuiltinType::UInt16, std::uint16_t{1}));
  return e;
}

}  // namespace

// Builds the three nodes and the first alarm state without raising an event. A start level above
// the limit is therefore visible through alarm(), alarm_event() or a refresh, but has no entry in
// the history.
ConditionManager::ConditionManager(const ServerContext& context, double level)
    : MemoryNodeManager("korvel-test-conditions", std::make_shared<SharedNodeStore>()) {
  // Must come before the nodes are built: tank(), level() and condition() put ns_ into the ids
  // they return.
  ns_ = context.namespaces->add(plant_uri);
  event_seed_ = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
  auto& store = store_->store;

  Node tank_node;
  tank_node.id = tank();
  tank_node.node_class = NodeClass::Object;
  tank_node.browse_name = QualifiedName{ns_, String("Tank")};
  tank_node.display_name = LocalizedText{String(), String("Tank")};
  // The two bits combine to 1 | 4 = 5. The history bit matches history_read_events, which serves
  // this node alone.
  tank_node.event_notifier = subscribe_to_events | history_read;
  tank_node.references = {{organizes, false, objects_folder}, {has_type_definition, true, NodeId::numeric(58)}};
  store.insert(std::move(tank_node));

  Node level_node;
  // The constructor's parameter hides the method of the same name, hence this->.
  level_node.id = this->level();
  level_node.node_class = NodeClass::Variable;
  level_node.browse_name = QualifiedName{ns_, String("Level")};
  level_node.display_name = LocalizedText{String(), String("Level")};
  level_node.data_type = NodeId::numeric(11);
  level_node.access_level = static_cast<std::uint8_t>(access::CurrentRead | access::CurrentWrite);
  level_node.value.value = Variant(BuiltinType::Double, level);
  level_node.value.status = status::Good;
  level_node.value.source_timestamp = now_as_date_time();
  level_node.references = {{has_component, false, tank()}, {has_type_definition, true, NodeId::numeric(63)}};
  store.insert(std::move(level_node));

  Node alarm_node;
  alarm_node.id = condition();
  alarm_node.node_class = NodeClass::Object;
  alarm_node.browse_name = QualifiedName{ns_, String("LevelAlarm")};
  alarm_node.display_name = LocalizedText{String(), String("LevelAlarm")};
  alarm_node.references = {{has_component, false, tank()},
                           {has_type_definition, true, event_types::exclusive_limit_alarm}};
  store.insert(std::move(alarm_node));

  alarm_.active = level > high_limit;
  // An alarm that starts inactive counts as acknowledged and confirmed, so nothing is left for a
  // client to do and it isn't retained. One that starts active needs both steps.
  alarm_.acked = alarm_.confirmed = !alarm_.active;
  alarm_.retain = alarm_.active;
  alarm_.message = level_message(alarm_.active, level);
  alarm_.time = now_as_date_time();
  alarm_.event_id = next_event_id();
}

NodeId ConditionManager::tank() const { return NodeId(ns_, String("Tank")); }
NodeId ConditionManager::level() const { return NodeId(ns_, String("Tank.Level")); }
NodeId ConditionManager::condition() const { return NodeId(ns_, String("Tank.LevelAlarm")); }

// Compares the namespace first, so ids of other namespaces are turned away without taking the
// store lock.
bool ConditionManager::owns_node(const NodeId& id) const {
  if (id.namespace_index != ns_) return false;
  std::shared_lock lock(store_->mutex);
  return store_->store.find(id) != nullptr;
}

// The methods have namespace 0 ids, which owns_node rejects, so they are claimed here by number. A
// number added here also needs handling in call(), which sends everything but the refresh to
// acknowledge_or_confirm.
bool ConditionManager::claims_method(const NodeId& method_id) const {
  const auto n = ns0_number(method_id);
  return n && (*n == condition_refresh || *n == add_comment || *n == acknowledge || *n == confirm);
}

void ConditionManager::init(TypeTree& types, const ServerContext& context) {
  MemoryNodeManager::init(types, context);
  // The standard ConditionId clause (ConditionType, empty path, attribute NodeId) has its place.
  types.add_property(event_types::condition, {}, NodeId(ns_, String("ConditionId")));
}

// Advances event_counter_, so every caller but the constructor holds mutex_.
ByteString ConditionManager::next_event_id() {
  // The seed (when the manager was made) and a counter: unique within a run and across runs.
  const std::uint64_t n = event_counter_++;
  std::vector<std::uint8_t> bytes(16);
  for (int i = 0; i < 8; ++i) {
    // Both halves are written with the highest byte first. For n = 258, i = 6 shifts by 8 and
    // stores 1 in byte 14, and i = 7 shifts by 0 and stores 2 in byte 15.
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(event_seed_ >> (56 - 8 * i));
    bytes[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(n >> (56 - 8 * i));
  }
  return ByteString(std::move(bytes));
}

// Takes no lock itself: callers pass alarm_ while holding mutex_, which isn't to be locked again
// here. The result is a separate object filled from the alarm, so it can be used after the lock is
// gone.
std::shared_ptr<StandardEvent> ConditionManager::event_of(const TankAlarm& a) const {
  auto e = std::make_shared<StandardEvent>(event_types::exclusive_limit_alarm);
  e->set("EventId", Variant(BuiltinType::ByteString, a.event_id));
  e->set("Message", text(a.message));
  e->set("Time", Variant(BuiltinType::DateTime, a.time));
  e->set("ReceiveTime", Variant(BuiltinType::DateTime, a.time));
  e->set("SourceNode", Variant(BuiltinType::NodeId, tank()));
  e->set("SourceName", Variant(BuiltinType::String, String("Tank")));
  e->set("Severity", Variant(BuiltinType::UInt16, std::uint16_t{700}));
  e->set("ConditionName", Variant(BuiltinType::String, String("LevelAlarm")));
  e->set("Retain", Variant(BuiltinType::Boolean, a.retain));
  e->set("ClientUserId", Variant(BuiltinType::String, String(a.client_user)));
  e->set("Comment", text(a.comment));
  e->set("InputNode", Variant(BuiltinType::NodeId, level()));
  e->set("HighLimit", Variant(BuiltinType::Double, high_limit));
  e->set_two_state("EnabledState", true, a.time);
  e->set_two_state("AckedState", a.acked, a.time);
  e->set_two_state("ConfirmedState", a.confirmed, a.time);
  e->set_two_state("ActiveState", a.active, a.time);
  e->condition_id = condition();
  return e;
}

TankAlarm ConditionManager::alarm() const {
  std::lock_guard lock(mutex_);
  return alarm_;
}

std::shared_ptr<StandardEvent> ConditionManager::alarm_event() const {
  std::lock_guard lock(mutex_);
  return event_of(alarm_);
}

// Called without mutex_ held. refresh() takes the subscription lock first and mutex_ second, so
// calling out to the event sink under mutex_ could set up the opposite order and a deadlock.
void ConditionManager::raise(std::shared_ptr<const EventRecord> event) {
  // Recording passes a copy of the pointer and has to precede the std::move below. It happens even
  // when there is no event sink.
  history_.record(event);
  if (context_.events) context_.events->notify_event(tank(), std::move(event));
}

// Moves the alarm but doesn't touch the value stored in the Level node; write() reaches this after
// the base class has handled that value.
void ConditionManager::set_level(double level) {
  std::shared_ptr<StandardEvent> event;
  {
    std::lock_guard lock(mutex_);
    const bool active = level > high_limit;
    // A level exactly at the limit is not active. Moving about on one side of the limit ends here,
    // so the event id clients hold stays valid and no event is raised.
    if (active == alarm_.active) return;
    alarm_.active = active;
    // Each new activation asks for acknowledgement and confirmation again. Going back to normal
    // leaves both flags as they are.
    if (active) alarm_.acked = alarm_.confirmed = false;
    // An alarm that has gone back to normal stays retained while either step is open. Active and
    // unacknowledged, then normal: false || true || true keeps it in later refreshes.
    alarm_.retain = active || !alarm_.acked || !alarm_.confirmed;
    alarm_.message = level_message(active, level);
    alarm_.time = now_as_date_time();
    alarm_.event_id = next_event_id();
    event = event_of(alarm_);
  }
  raise(std::move(event));
}

asio::awaitable<void> ConditionManager::write(const RequestContext& ctx, std::span<WriteItem> items) {
  co_await MemoryNodeManager::write(ctx, items);
  for (const auto& item : items) {
    // The base class has filled in the results by now, so a rejected write can't move the alarm.
    if (*item.result != status::Good || item.request->node_id != level() || item.request->attribute_id != attribute::Value)
      continue;
    const auto& v = item.request->value.value;
    // A value that is missing or isn't a double leaves the alarm alone.
    if (const auto* d = v ? v->get<double>() : nullptr) set_level(*d);
  }
}

asio::awaitable<void> ConditionManager::call(const RequestContext& ctx, std::span<CallItem> items) {
  for (auto& item : items) {
    const auto method = ns0_number(item.request->method_id);
    auto& result = *item.result;
    // The test of method comes first because *method is read further down.
    if (!method || !claims_method(item.request->method_id)) {
      result.status_code = status::BadMethodInvalid;
      continue;
    }
    result.output_arguments = Array<Variant>();
    result.status_code = *method == condition_refresh ? refresh(ctx, *item.request)
                                                      : acknowledge_or_confirm(ctx, *method, *item.request, result);
  }
  co_return;
}

asio::awaitable<void> ConditionManager::history_read_events(const RequestContext&, const ReadEventDetails& details,
                                                            const HistoryRequest&, std::span<HistoryItem> items) {
  // A named NodeId: GCC 12 destroys a temporary twice inside a coroutine.
  const NodeId source = tank();
  for (auto& item : items) {
    // Events are recorded for the tank alone. Without a type tree the history can't be queried, so
    // that case gets the same status.
    if (item.request->node_id != source || !context_.types) item.result->status_code = status::BadHistoryOperationUnsupported;
    else history_.read(details, *context_.types, item);
  }
  co_return;
}

// Replays the alarm to the event items of one subscription, between a start and an end event.
// These go straight to the items and not through raise(), so a refresh adds nothing to the history
// and the alarm keeps its event id.
StatusCode ConditionManager::refresh(const RequestContext& ctx, const CallMethodRequest& call) {
  const auto& in = call.input_arguments;
  if (in.empty()) return status::BadArgumentsMissing;
  const auto* subscription_id = in.size() == 1 && in[0].type == BuiltinType::UInt32 ? in[0].get<std::uint32_t>() : nullptr;
  if (!subscription_id) return status::BadInvalidArgument;
  if (call.object_id != event_types::condition && call.object_id != server_object) return status::BadNodeIdInvalid;
  if (!ctx.subscriptions) return status::BadSessionIdInvalid;
  // Held until the return, so that the lookup of the items and the offers to them happen under one
  // lock.
  auto held = ctx.subscriptions->lock();
  auto monitored = ctx.subscriptions->monitored_items(*subscription_id);
  if (!monitored) return status::BadSubscriptionIdInvalid;
  std::vector<std::uint32_t> event_items;
  for (const auto& m : *monitored)
    if (m.attribute_id == event_notifier_attribute) event_items.push_back(m.id);
  if (event_items.empty()) return status::BadNothingToDo;
  std::vector<std::shared_ptr<StandardEvent>> conditions;
  ByteString start_id, end_id;
  {
    std::lock_guard lock(mutex_);
    // The copy carries the alarm's current event id, so a client that learns of the alarm through
    // a refresh can acknowledge it with that id.
    if (alarm_.retain) conditions.push_back(event_of(alarm_));
    start_id = next_event_id();
    end_id = next_event_id();
  }
  auto start = refresh_event(event_types::refresh_start,
                             "ConditionRefresh started for subscription " + std::to_string(*subscription_id), start_id);
  auto end = refresh_event(event_types::refresh_end,
                           "ConditionRefresh finished: " + std::to_string(conditions.size()) + " retained conditions",
                           end_id);
  // Every event item gets its own complete sequence: start, the retained alarm if there is one,
  // end.
  for (auto item : event_items) {
    ctx.subscriptions->offer_event(*subscription_id, item, *start);
    for (const auto& c : conditions) ctx.subscriptions->offer_event(*subscription_id, item, *c);
    ctx.subscriptions->offer_event(*subscription_id, item, *end);
  }
  return status::Good;
}

// Checks the arguments, then object, event id and state under mutex_, and changes the alarm only
// after all of them pass. A call for add_comment matches neither method branch, so it leaves both
// flags alone but still stores the comment and raises an event.
StatusCode ConditionManager::acknowledge_or_confirm(const RequestContext& ctx, std::uint32_t method,
                                                    const CallMethodRequest& call, CallMethodResult& result) {
  const auto& in = call.input_arguments;
  if (in.size() < 2) return status::BadArgumentsMissing;
  if (in.size() > 2) return status::BadTooManyArguments;
  const bool id_ok = in[0].type == BuiltinType::ByteString && !in[0].is_array;
  const bool comment_ok = in[1].type == BuiltinType::LocalizedText && !in[1].is_array;
  if (!id_ok || !comment_ok) {
    // Tells the client which argument was wrong: a ByteString followed by a plain String gives
    // Good and BadTypeMismatch.
    result.input_argument_results = Array<StatusCode>(std::vector<StatusCode>{
        id_ok ? status::Good : status::BadTypeMismatch, comment_ok ? status::Good : status::BadTypeMismatch});
    return status::BadInvalidArgument;
  }
  const auto* given_id = in[0].get<ByteString>();
  const auto* comment = in[1].get<LocalizedText>();
  std::shared_ptr<StandardEvent> event;
  {
    std::lock_guard lock(mutex_);
    // Kept apart from alarm_.event_id, which is still needed for the comparison below. A call
    // refused after this point uses up a counter value, so gaps in the ids are normal.
    const ByteString fresh = next_event_id();
    if (call.object_id != condition()) return status::BadNodeIdUnknown;
    const auto given = given_id ? given_id->bytes() : std::vector<std::uint8_t>{};
    // Only the id of the latest event is accepted. If the alarm was raised with id A,
    // acknowledging with A replaces it by B, and the confirm must then carry B; A is now unknown.
    // A missing id becomes empty bytes and can't match the 16 of a real one.
    if (given != alarm_.event_id.bytes()) return status::BadEventIdUnknown;
    if (method == acknowledge) {
      if (alarm_.acked) return status::BadConditionBranchAlreadyAcked;
      alarm_.acked = true;
    } else if (method == confirm) {
      // Confirming comes after acknowledging; the reverse order is refused and changes nothing.
      if (!alarm_.acked) return status::BadInvalidState;
      if (alarm_.confirmed) return status::BadConditionBranchAlreadyConfirmed;
      alarm_.confirmed = true;
    }
    alarm_.comment = comment && !comment->text.is_null() ? comment->text.str() : std::string();
    alarm_.client_user = ctx.user_key;
    alarm_.event_id = fresh;
    alarm_.time = now_as_date_time();
    // Worked out after the flags change. Confirming an acknowledged alarm whose level is back to
    // normal gives false || false || false, so the event raised here says Retain is false and
    // later refreshes leave the alarm out. While the level is still high it stays retained.
    alarm_.retain = alarm_.active || !alarm_.acked || !alarm_.confirmed;
    event = event_of(alarm_);
  }
  raise(std::move(event));
  return status::Good;
}

}  // namespace ua_test
