// Conditions served by a node manager that claims the standard condition methods: how Calls and
// the other services of those methods are routed, ConditionRefresh through the calling
// session's subscription record, Acknowledge and Confirm with their refusals, and the alarm's
// events after a write of the tank's level, over the test server's tank.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include "korv_test/temp_dir.hpp"
#include "korv_test/ua_run.hpp"
#include "server/condition_manager.hpp"
#include "server/plant_manager.hpp"
#include "server/server_core.hpp"
#include "server/services/services.hpp"
#include "ua/server/builder.hpp"
#include "ua/server/session_records.hpp"
#include "ua/server/status_codes.hpp"
#include "ua/subscription.hpp"

namespace {

using namespace ua;
using namespace ua::server;

// NodeId::numeric with one argument gives a namespace 0 id, so these five are nodes of the
// standard address space, while the tank's own nodes below carry string ids in namespace 2. The
// tests turn on this split, since a Call can name an object of one namespace and a method of the
// other.
const NodeId server_object = NodeId::numeric(2253);
const NodeId condition_type = NodeId::numeric(2782);
const NodeId refresh_method = NodeId::numeric(3875);
const NodeId acknowledge_method = NodeId::numeric(9111);
const NodeId confirm_method = NodeId::numeric(9113);
const NodeId tank_alarm(2, String("Tank.LevelAlarm"));
const NodeId tank_level(2, String("Tank.Level"));

// These wrappers fit a service that returns a response to ua_test::run, which is handed a
// coroutine without a result. The request is taken by value so that the coroutine's frame holds
// its own copy across suspensions. The response goes out through a pointer, so the caller's
// variable must outlive the run.
asio::awaitable<void> call_into(ServerCore* core, Session* session, CallRequest request, CallResponse* out) {
  *out = co_await serve_call(*core, *session, request);
}
asio::awaitable<void> write_into(ServerCore* core, Session* session, WriteRequest request, WriteResponse* out) {
  *out = co_await serve_write(*core, *session, request);
}
asio::awaitable<void> read_into(ServerCore* core, Session* session, ReadRequest request, ReadResponse* out) {
  *out = co_await serve_read(*core, *session, request);
}
asio::awaitable<void> translate_into(ServerCore* core, Session* session, TranslateBrowsePathsToNodeIdsRequest request,
                                     TranslateBrowsePathsToNodeIdsResponse* out) {
  *out = co_await serve_translate(*core, *session, request);
}
asio::awaitable<void> history_into(ServerCore* core, Session* session, HistoryReadRequest request,
                                   HistoryReadResponse* out) {
  *out = co_await serve_history_read(*core, *session, request);
}
// Goes straight to the core's subscriptions instead of through a serve function, and takes the
// request context rather than the session.
asio::awaitable<void> monitor_into(ServerCore* core, RequestContext ctx, CreateMonitoredItemsRequest request,
                                   CreateMonitoredItemsResponse* out) {
  *out = co_await core->subscriptions->create_items(*core, ctx, request);
}

// Builds one select clause. The default attribute 13 is Value, which fits a path to a property or
// state variable such as AckedState/Id. An empty path with attribute 1 (NodeId) selects the NodeId
// of the condition itself, as subscribe does for its fifth field.
SimpleAttributeOperand clause(const NodeId& type, std::vector<std::string> path, std::uint32_t attribute = 13) {
  SimpleAttributeOperand c;
  c.type_definition_id = type;
  // Each path element gets namespace 0, so only standard browse names can be selected this way.
  for (auto& p : path) c.browse_path.push_back(QualifiedName{0, String(p)});
  c.attribute_id = attribute;
  return c;
}

Variant text(const std::string& s) { return Variant(BuiltinType::LocalizedText, LocalizedText{String(), String(s)}); }
Variant bytes(const ByteString& b) { return Variant(BuiltinType::ByteString, b); }

// The test server's managers (core, diagnostics, the tank, the plant) and two activated sessions.
class Conditions : public ::testing::Test {
 protected:
  // Builds a real server core on a temporary folder but opens the sessions by hand, so the tests
  // can call the services directly without a client or a secure channel.
  void SetUp() override {
    ServerBuilder builder;
    builder.pki_folder(dir_.path() / "pki").port(4840);
    builder.add_endpoint({"none", "", std::string(security_policy_none_uri), MessageSecurityMode::None,
                          {std::string(anonymous_token_id)}, std::nullopt});
    builder.add_node_manager([this](const ServerContext& c) {
      // The factory keeps a second reference to the manager it returns, which lets the tests
      // compare what the services answer with the alarm's actual state.
      tank_ = std::make_shared<ua_test::ConditionManager>(c);
      return tank_;
    });
    ua_test::PlantOptions options;
    options.children = 0;
    options.vars = 1;
    builder.add_node_manager([options](const ServerContext& c) { return std::make_shared<ua_test::PlantManager>(c, options); });
    auto built = builder.build(io_.get_executor());
    // A fatal failure here leaves SetUp before built_ is filled, and GoogleTest then skips the
    // test body, so no test runs with a null core_.
    ASSERT_TRUE(built) << built.error();
    built_ = std::move(*built);
    // A plain pointer that does not keep the core alive; it is usable only while the core behind
    // built_ exists.
    core_ = built_.handle->core().get();
    // Iterates over the addresses of the two members so that the loop assigns the members
    // themselves. Activation and the user key are set directly in place of an ActivateSession
    // exchange, and the context is bound once both are in place. The key "operator" shows up again
    // as the alarm's client_user after an acknowledge.
    for (auto* s : {&session_, &other_}) {
      *s = *core_->sessions.create(60000);
      (*s)->activated = true;
      (*s)->context.user_key = "operator";
      core_->bind_context(**s);
    }
  }

  // A subscription of `session` with one event item on `node` per entry of `nodes`.
  std::uint32_t subscribe(Session& session, std::vector<NodeId> nodes) {
    // The numbers are requests to the server, and nothing in these tests reads the revised values
    // back. Events are not fetched by Publish either: they are taken from the items' queues with
    // take.
    CreateSubscriptionRequest r;
    r.requested_publishing_interval = 100;
    r.requested_lifetime_count = 100;
    r.requested_max_keep_alive_count = 3;
    r.publishing_enabled = true;
    const auto id = core_->subscriptions->create(session.context, r).subscription_id;
    EventFilter f;
    // The order here fixes the index of each event field: 0 EventType, 1 EventId, 2 AckedState/Id,
    // 3 Message, 4 the condition's NodeId, 5 ConfirmedState/Id. type_of, message_of and the tests
    // read the fields by these positions, so a new clause belongs at the end.
    f.select_clauses = {clause(event_types::base, {"EventType"}), clause(event_types::base, {"EventId"}),
                        clause(event_types::base, {"AckedState", "Id"}), clause(event_types::base, {"Message"}),
                        clause(condition_type, {}, 1), clause(event_types::base, {"ConfirmedState", "Id"})};
    CreateMonitoredItemsRequest m;
    m.subscription_id = id;
    m.timestamps_to_return = TimestampsToReturn::Both;
    // Client handles count from 1 in the order of `nodes`. With {server_object, Tank} the Server
    // item has handle 1 and the Tank item handle 2, and take finds them by those numbers.
    std::uint32_t handle = 1;
    for (auto& node : nodes) {
      MonitoredItemCreateRequest item;
      item.item_to_monitor.node_id = node;
      // Attribute 12 is EventNotifier, which makes this an item for events instead of values and
      // calls for an EventFilter.
      item.item_to_monitor.attribute_id = 12;
      item.monitoring_mode = MonitoringMode::Reporting;
      item.requested_parameters.client_handle = handle++;
      // Far more than any test raises between two calls of take, so the counts the tests check are
      // not cut short by a full queue.
      item.requested_parameters.queue_size = 100;
      item.requested_parameters.filter = ExtensionObject::from(f);
      m.items_to_create.push_back(item);
    }
    CreateMonitoredItemsResponse response;
    ua_test::run(io_, [&] { return monitor_into(core_, session.context, m, &response); });
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns one.
    for (const auto& r2 : response.results) EXPECT_EQ(r2.status_code, status::Good);
    return id;
  }

  // Sends a single method per request, so the one result belongs to it. Without a session argument
  // the call comes from session_, which makes it the owner check's "own" side in the refresh test.
  CallMethodResult call(const NodeId& object, const NodeId& method, std::vector<Variant> args, Session* session = nullptr) {
    CallRequest req;
    CallMethodRequest c;
    c.object_id = object;
    c.method_id = method;
    c.input_arguments = Array<Variant>(std::move(args));
    req.methods_to_call.push_back(c);
    CallResponse response;
    ua_test::run(io_, [&] { return call_into(core_, session ? session : session_.get(), req, &response); });
    return response.results.at(0);
  }

  // Writes through the Write service instead of setting the tank directly, because the alarm's
  // reaction to a written level is what the tests need. With the limit at 7.00, a write of 8.0
  // raises the alarm and a write of 5.0 brings it back to normal.
  StatusCode write_level(double v) {
    WriteRequest req;
    WriteValue w;
    w.node_id = tank_level;
    w.attribute_id = 13;
    w.value.value = Variant(BuiltinType::Double, v);
    req.nodes_to_write.push_back(w);
    WriteResponse response;
    ua_test::run(io_, [&] { return write_into(core_, session_.get(), req, &response); });
    return response.results.at(0);
  }

  // The events an item queued (each its selected fields), taken from it.
  std::vector<Array<Variant>> take(std::uint32_t subscription, std::uint32_t handle) {
    std::vector<Array<Variant>> out;
    // An id the core does not know gives an empty list.
    auto* s = core_->subscriptions->find(subscription);
    if (!s) return out;
    // The subscription is searched by client handle, the number subscribe gave out, and not by the
    // server's item id that keys this map. Items without an event part are passed over.
    for (auto& [id, item] : s->items)
      if (item->client_handle == handle && item->event()) {
        for (auto& e : item->event()->queue) out.push_back(e.event_fields);
        // Emptying the queue means each call returns only what arrived since the one before. The
        // tests rely on this and sometimes call take just to discard events before the next count.
        item->event()->queue.clear();
      }
    return out;
  }
  // An empty point starts a new read, and a point from an earlier result continues it. With
  // `release` set, the request gives the point up instead of asking for more events.
  HistoryReadResult history(ReadEventDetails details, const NodeId& node, ByteString point = {}, bool release = false) {
    HistoryReadRequest req;
    req.history_read_details = ExtensionObject::from(std::move(details));
    req.timestamps_to_return = TimestampsToReturn::Both;
    req.release_continuation_points = release;
    HistoryReadValueId id;
    id.node_id = node;
    id.continuation_point = std::move(point);
    req.nodes_to_read.push_back(id);
    HistoryReadResponse response;
    ua_test::run(io_, [&] { return history_into(core_, session_.get(), req, &response); });
    EXPECT_EQ(response.response_header.service_result, status::Good);
    // A response without results becomes a default result, so the caller has something to compare
    // instead of an access past the end.
    return response.results.empty() ? HistoryReadResult{} : response.results[0];
  }
  // Yields an empty list when the result holds no HistoryEvent, so cases that expect no data or an
  // error can compare against an empty list too. It reads the message at index 3, which the filter
  // of the history test must therefore keep in that place.
  static std::vector<std::string> messages(const HistoryReadResult& r) {
    std::vector<std::string> out;
    if (const auto* h = r.history_data.as<HistoryEvent>())
      for (const auto& e : h->events) out.push_back(message_of(e.event_fields));
    return out;
  }
  static NodeId type_of(const Array<Variant>& fields) { return *fields.at(0).get<NodeId>(); }
  static std::string message_of(const Array<Variant>& fields) { return fields.at(3).get<LocalizedText>()->text.str(); }

  // Members are destroyed in reverse order, so the order here matters: the sessions and the tank
  // go first, then the server, then the io_context whose executor it was built on, and last the
  // folder that holds its pki files.
  korv_test::TempDir dir_{"ua-server-conditions"};
  asio::io_context io_;
  BuiltServer built_;
  ServerCore* core_ = nullptr;
  std::shared_ptr<ua_test::ConditionManager> tank_;
  std::shared_ptr<Session> session_, other_;
};

// Separates two questions the core answers differently: which manager handles a Call of a method,
// and which manager owns the method's node. A claim changes only the first.
TEST_F(Conditions, AClaimedMethodIsCalledThereWhileItsNodeStaysWithTheCoreNamespace) {
  // The core manager stands first and owns namespace 0; the claim still wins the Call.
  EXPECT_EQ(core_->managers.front()->name(), "core");
  // The call carries no arguments on purpose. The refusal for missing arguments shows that the
  // request reached a handler that knows what Acknowledge takes.
  EXPECT_EQ(call(tank_alarm, acknowledge_method, {}).status_code, status::BadArgumentsMissing);
  // Read and TranslateBrowsePaths of the method go on to the core namespace.
  ReadRequest read;
  ReadValueId r;
  r.node_id = refresh_method;
  // Attribute 3 is BrowseName, hence the QualifiedName read below.
  r.attribute_id = 3;
  read.nodes_to_read.push_back(r);
  ReadResponse read_response;
  ua_test::run(io_, [&] { return read_into(core_, session_.get(), read, &read_response); });
  // The status of a data value is optional, and an absent one counts as Good.
  ASSERT_EQ(read_response.results.at(0).status.value_or(status::Good), status::Good);
  EXPECT_EQ(read_response.results[0].value->get<QualifiedName>()->name.str(), "ConditionRefresh");
  EXPECT_EQ(core_->owner(refresh_method), core_->managers.front().get());
  EXPECT_EQ(core_->owner(tank_alarm), tank_.get());

  TranslateBrowsePathsToNodeIdsRequest t;
  BrowsePath path;
  // The path starts at the condition type because the method is a component of that type, and the
  // target must come out as the same id the Calls use.
  path.starting_node = condition_type;
  RelativePathElement e;
  e.reference_type_id = NodeId::numeric(44);  // Aggregates: HasComponent is a subtype
  e.include_subtypes = true;
  e.target_name = QualifiedName{0, String("ConditionRefresh")};
  path.relative_path.elements.push_back(e);
  t.browse_paths.push_back(path);
  TranslateBrowsePathsToNodeIdsResponse translated;
  ua_test::run(io_, [&] { return translate_into(core_, session_.get(), t, &translated); });
  ASSERT_EQ(translated.results.at(0).status_code, status::Good);
  ASSERT_EQ(translated.results[0].targets.size(), 1u);
  EXPECT_EQ(translated.results[0].targets[0].target_id.node_id, refresh_method);
  // Another namespace-0 method is not claimed and keeps its owner.
  EXPECT_NE(call(server_object, NodeId::numeric(11492), {}).status_code, status::Good);
}

TEST_F(Conditions, ARefreshBringsStartRetainedConditionAndEndToThatSubscriptionOnly) {
  // Four subscriptions separate the cases: the one refreshed with two event items, another of the
  // same session, one of the other session, and one without items. Only the first may receive
  // refresh events.
  const auto first = subscribe(*session_, {server_object, NodeId(2, String("Tank"))});
  const auto second = subscribe(*session_, {server_object});
  const auto theirs = subscribe(*other_, {server_object});
  const auto without_events = core_->subscriptions->create(session_->context, CreateSubscriptionRequest{}).subscription_id;
  const Variant sub(BuiltinType::UInt32, first);

  // Each row changes one thing about a valid call: the number of arguments, their type, the object
  // or the subscription. Another session's subscription gets the same answer as one that does not
  // exist, so a caller cannot tell the two apart.
  struct Refusal {
    const char* name;
    NodeId object;
    std::vector<Variant> args;
    StatusCode expected;
  } refusals[] = {
      {"no argument", condition_type, {}, status::BadArgumentsMissing},
      {"an Int32", condition_type, {Variant(BuiltinType::Int32, std::int32_t{1})}, status::BadInvalidArgument},
      {"two arguments", condition_type, {sub, sub}, status::BadInvalidArgument},
      {"another object", tank_alarm, {sub}, status::BadNodeIdInvalid},
      {"an unknown subscription", condition_type, {Variant(BuiltinType::UInt32, std::uint32_t{999})},
       status::BadSubscriptionIdInvalid},
      {"another session's subscription", condition_type, {Variant(BuiltinType::UInt32, theirs)},
       status::BadSubscriptionIdInvalid},
      {"a subscription without event items", server_object, {Variant(BuiltinType::UInt32, without_events)},
       status::BadNothingToDo},
  };
  // The refusals must also queue nothing. The next take on the first item finds exactly two
  // events, which would fail if any of these calls had started a refresh.
  for (const auto& c : refusals) EXPECT_EQ(call(c.object, refresh_method, c.args).status_code, c.expected) << c.name;

  // Nothing is retained yet: start and end only.
  ASSERT_EQ(call(server_object, refresh_method, {sub}).status_code, status::Good);
  auto events = take(first, 1);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(type_of(events[0]), event_types::refresh_start);
  EXPECT_EQ(message_of(events[0]), "ConditionRefresh started for subscription " + std::to_string(first));
  EXPECT_EQ(message_of(events[1]), "ConditionRefresh finished: 0 retained conditions");
  // Discards the start and end events at the Tank item, so that the count of one after the write
  // holds for both handles.
  take(first, 2);

  ASSERT_EQ(write_level(8.0), status::Good);
  for (auto handle : {1u, 2u}) EXPECT_EQ(take(first, handle).size(), 1u) << handle;  // the alarm's own event
  // Drops the alarm's own event from the other two subscriptions. Without this the checks at the
  // end would find it and could not show that the refresh stayed away from them.
  take(second, 1);
  take(theirs, 1);

  // The earlier refresh was called on the Server object and this one on the condition type; both
  // are accepted as the object of the method.
  ASSERT_EQ(call(condition_type, refresh_method, {sub}).status_code, status::Good);
  // Both items of the subscription get the full bracket of start, retained condition and end, in
  // that order. The alarm was raised but not acknowledged, so its AckedState/Id is false.
  for (auto handle : {1u, 2u}) {
    events = take(first, handle);
    ASSERT_EQ(events.size(), 3u) << handle;
    EXPECT_EQ(type_of(events[0]), event_types::refresh_start);
    EXPECT_EQ(type_of(events[1]), event_types::exclusive_limit_alarm);
    EXPECT_EQ(*events[1].at(4).get<NodeId>(), tank_alarm);
    EXPECT_EQ(*events[1].at(2).get<bool>(), false);
    EXPECT_EQ(type_of(events[2]), event_types::refresh_end);
    EXPECT_EQ(message_of(events[2]), "ConditionRefresh finished: 1 retained conditions");
    // Each refresh event carries an EventId of its own.
    EXPECT_NE(*events[0].at(1).get<ByteString>(), *events[2].at(1).get<ByteString>());
  }
  EXPECT_TRUE(take(second, 1).empty());
  EXPECT_TRUE(take(theirs, 1).empty());
}

TEST_F(Conditions, AcknowledgeAndConfirmFollowTheConditionsState) {
  const auto id = subscribe(*session_, {server_object});
  ASSERT_EQ(write_level(8.0), status::Good);
  auto raised = take(id, 1);
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(message_of(raised[0]), "Tank level high: 8.00 (limit 7.00)");
  const ByteString first_id = *raised[0].at(1).get<ByteString>();
  // The EventId a client receives is the one the alarm holds at that moment, and Acknowledge and
  // Confirm are checked against it.
  EXPECT_EQ(first_id, tank_->alarm().event_id);

  // Each step after the other, on the state the steps before left; `current` names the
  // condition's EventId of the moment.
  struct Step {
    // `input_results` is the per-argument result list, which is expected only where an argument
    // has the wrong type. A String for the EventId gives a mismatch for the first argument and
    // Good for the comment; in the other steps the list is empty.
    const char* name;
    NodeId object, method;
    std::optional<std::vector<Variant>> args;  // none: the current EventId and a comment
    StatusCode expected;
    std::vector<StatusCode> input_results;
  } steps[] = {
      {"confirm before any acknowledge", tank_alarm, confirm_method, std::nullopt, status::BadInvalidState, {}},
      {"one argument", tank_alarm, acknowledge_method, std::vector<Variant>{bytes(first_id)}, status::BadArgumentsMissing, {}},
      {"three arguments", tank_alarm, acknowledge_method, std::vector<Variant>{bytes(first_id), text(""), text("")},
       status::BadTooManyArguments, {}},
      {"a String for the EventId", tank_alarm, acknowledge_method,
       std::vector<Variant>{Variant(BuiltinType::String, String("x")), text("")}, status::BadInvalidArgument,
       {status::BadTypeMismatch, status::Good}},
      {"an unknown condition", NodeId(2, String("Tank")), acknowledge_method, std::nullopt, status::BadNodeIdUnknown, {}},
      {"a wrong EventId", tank_alarm, acknowledge_method, std::vector<Variant>{bytes(ByteString(std::vector<std::uint8_t>(16, 7))), text("")},
       status::BadEventIdUnknown, {}},
      {"acknowledge", tank_alarm, acknowledge_method, std::nullopt, status::Good, {}},
      {"the old EventId", tank_alarm, acknowledge_method, std::vector<Variant>{bytes(first_id), text("")},
       status::BadEventIdUnknown, {}},
      {"acknowledge again", tank_alarm, acknowledge_method, std::nullopt, status::BadConditionBranchAlreadyAcked, {}},
      {"confirm", tank_alarm, confirm_method, std::nullopt, status::Good, {}},
      {"confirm again", tank_alarm, confirm_method, std::nullopt, status::BadConditionBranchAlreadyConfirmed, {}},
  };
  // The order of the steps is part of the test. "The old EventId" is refused because the
  // acknowledge before it gave the alarm a new id, while "acknowledge again" sends the current id
  // and so gets as far as the check for an already acknowledged condition. Moving a step changes
  // what it proves.
  for (const auto& step : steps) {
    // A copy of the alarm from before the call, kept to tell whether the call changed its EventId.
    const auto before = tank_->alarm();
    auto args = step.args ? *step.args : std::vector<Variant>{bytes(before.event_id), text("seen")};
    auto r = call(step.object, step.method, args);
    EXPECT_EQ(r.status_code, step.expected) << step.name;
    EXPECT_EQ(std::vector<StatusCode>(r.input_argument_results.begin(), r.input_argument_results.end()), step.input_results)
        << step.name;
    // Taken in each step, also after a refusal, so that no event is carried over into the count of
    // a later step.
    auto events = take(id, 1);
    // A refused call must leave no trace: no event, and the same EventId as before.
    if (step.expected != status::Good) {
      EXPECT_TRUE(events.empty()) << step.name;
      EXPECT_EQ(tank_->alarm().event_id, before.event_id) << step.name;
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << step.name;
    // Each accepted step gives the alarm a fresh EventId and reports it in its single event. The
    // acknowledged state is true in both, since the confirm comes after the acknowledge.
    EXPECT_NE(*events[0].at(1).get<ByteString>(), before.event_id) << step.name;
    EXPECT_EQ(*events[0].at(1).get<ByteString>(), tank_->alarm().event_id) << step.name;
    EXPECT_TRUE(*events[0].at(2).get<bool>()) << step.name;
  }
  const auto after = tank_->alarm();
  // Retain holds although nothing is left to acknowledge or confirm, because the level is still
  // 8.0, above the limit.
  EXPECT_TRUE(after.acked && after.confirmed && after.retain);  // still active
  EXPECT_EQ(after.comment, "seen");
  EXPECT_EQ(after.client_user, "operator");

  // Back to normal: acknowledged and confirmed, so no longer retained; a refresh brings none.
  ASSERT_EQ(write_level(5.0), status::Good);
  raised = take(id, 1);
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(message_of(raised[0]), "Tank level back to normal: 5.00");
  EXPECT_FALSE(tank_->alarm().retain);
  ASSERT_EQ(call(server_object, refresh_method, {Variant(BuiltinType::UInt32, id)}).status_code, status::Good);
  // Start and end only; a condition still retained would have made it three.
  EXPECT_EQ(take(id, 1).size(), 2u);
}

TEST_F(Conditions, TheSessionRecordListsOnlyItsOwnSubscriptionsAndOffersToOneItem) {
  const auto mine = subscribe(*session_, {server_object, NodeId(2, String("Tank"))});
  const auto theirs = subscribe(*other_, {server_object});
  const auto& records = *session_->context.subscriptions;
  // The lock is taken before the first query and held to the end of the test, so the ids and items
  // read below belong to one consistent state.
  auto held = records.lock();
  EXPECT_EQ(records.subscription_ids(), std::vector<std::uint32_t>{mine});
  // Another session's subscription yields no list at all, which differs from an empty list for a
  // subscription that has no items.
  EXPECT_FALSE(records.monitored_items(theirs));
  auto items = records.monitored_items(mine);
  ASSERT_TRUE(items);
  ASSERT_EQ(items->size(), 2u);
  // Items come in ascending id order, so index 1 is the second one created, the Tank item with
  // client handle 2.
  EXPECT_LT((*items)[0].id, (*items)[1].id);
  EXPECT_EQ((*items)[0].attribute_id, 12u);
  auto event = tank_->alarm_event();
  EXPECT_TRUE(records.offer_event(mine, (*items)[1].id, *event));
  // An item id that is valid in one subscription does not open another: the event is refused
  // because the session does not own `theirs`. The next line tries an unknown item in an owned
  // subscription.
  EXPECT_FALSE(records.offer_event(theirs, (*items)[1].id, *event));
  EXPECT_FALSE(records.offer_event(mine, 12345, *event));
  // The offer reaches just the item it names. The Server item of the same subscription stays
  // empty, unlike with an event the tank raises itself.
  EXPECT_TRUE(take(mine, 1).empty());
  EXPECT_EQ(take(mine, 2).size(), 1u);
  EXPECT_TRUE(take(theirs, 1).empty());
}

// Three steps put three events into the history: raised, acknowledged, back to normal. The
// acknowledge repeats the message of the raised alarm, which is why the high message is expected
// twice.
TEST_F(Conditions, HistoryReadOfEventsGivesTheTanksEventsInRangeFilteredAndPaged) {
  ASSERT_EQ(write_level(8.0), status::Good);
  ASSERT_EQ(call(tank_alarm, acknowledge_method, {bytes(tank_->alarm().event_id), text("ok")}).status_code, status::Good);
  ASSERT_EQ(write_level(5.0), status::Good);
  const std::string high = "Tank level high: 8.00 (limit 7.00)", normal = "Tank level back to normal: 5.00";
  // DateTime counts in units of 100 ns, so a minute is 60 * 10,000,000 = 600,000,000. `now` is
  // read after the events, which therefore lie between now - minute and now + minute.
  const DateTime now = now_as_date_time(), minute = 60 * 10'000'000LL;

  EventFilter f;
  // The same first four clauses in the same order as in subscribe, so type_of and message_of work
  // on history events as well.
  f.select_clauses = {clause(event_types::base, {"EventType"}), clause(event_types::base, {"EventId"}),
                      clause(event_types::base, {"AckedState", "Id"}), clause(event_types::base, {"Message"})};
  // Passes only refresh start events. The tank's history here holds alarm events alone, so this
  // filter leaves nothing and the read answers GoodNoData.
  ContentFilterElement refresh_only;
  refresh_only.filter_operator = static_cast<std::int32_t>(FilterOperator::OfType);
  refresh_only.filter_operands = Array<ExtensionObject>(
      std::vector<ExtensionObject>{ExtensionObject::from(LiteralOperand{Variant(BuiltinType::NodeId, event_types::refresh_start)})});
  // A time of 0 stands for a bound not given, and `per_node` 0 for no limit on the events of one
  // result.
  auto details = [&](DateTime start, DateTime end, std::uint32_t per_node = 0, bool refreshes = false) {
    ReadEventDetails d;
    d.start_time = start;
    d.end_time = end;
    d.num_values_per_node = per_node;
    d.filter = f;
    if (refreshes) d.filter.where_clause.elements = {refresh_only};
    return d;
  };
  // The two times also set the direction. A start before the end, or a start alone, gives the
  // oldest event first; a start after the end, or an end alone, gives the newest first. With
  // neither there is no range to read and the request is refused.
  struct Case {
    const char* name;
    ReadEventDetails details;
    NodeId node;
    StatusCode status;
    std::vector<std::string> messages;
  } cases[] = {
      {"forward", details(now - minute, now + minute), NodeId(2, String("Tank")), status::Good, {high, high, normal}},
      {"only the start", details(now - minute, 0), NodeId(2, String("Tank")), status::Good, {high, high, normal}},
      {"reversed", details(now + minute, now - minute), NodeId(2, String("Tank")), status::Good, {normal, high, high}},
      {"only the end", details(0, now + minute), NodeId(2, String("Tank")), status::Good, {normal, high, high}},
      {"a range after them", details(now + minute, now + 2 * minute), NodeId(2, String("Tank")), status::GoodNoData, {}},
      {"a range before them", details(now - 2 * minute, now - minute), NodeId(2, String("Tank")), status::GoodNoData, {}},
      {"no times", details(0, 0), NodeId(2, String("Tank")), status::BadInvalidTimestampArgument, {}},
      {"a where clause none passes", details(now - minute, now + minute, 0, true), NodeId(2, String("Tank")),
       status::GoodNoData, {}},
      {"a node without event history", details(now - minute, now + minute), NodeId(2, String("Var0")),
       status::BadHistoryOperationUnsupported, {}},
      {"the Server object", details(now - minute, now + minute), server_object, status::BadHistoryOperationUnsupported, {}},
  };
  // None of these reads limits its page, so a continuation point would be an error in each of
  // them.
  for (const auto& c : cases) {
    auto r = history(c.details, c.node);
    EXPECT_EQ(r.status_code, c.status) << c.name;
    EXPECT_EQ(messages(r), c.messages) << c.name;
    EXPECT_EQ(r.continuation_point.size(), 0u) << c.name;
  }
  // The fields are the select clauses' values of each event.
  auto all = history(details(now - minute, now + minute), NodeId(2, String("Tank")));
  // Points into `all`, which has to stay alive while the events are examined.
  const auto* events = all.history_data.as<HistoryEvent>();
  ASSERT_NE(events, nullptr);
  ASSERT_EQ(events->events.size(), 3u);
  EXPECT_EQ(type_of(events->events[0].event_fields), event_types::exclusive_limit_alarm);
  // History keeps the fields as they were when the event was raised: the first event still shows
  // the alarm as unacknowledged, although it was acknowledged afterwards.
  EXPECT_FALSE(*events->events[0].event_fields.at(2).get<bool>());
  EXPECT_TRUE(*events->events[1].event_fields.at(2).get<bool>());

  // A filter without select clauses fails the node before the tank's handler.
  auto no_select = details(now - minute, now + minute);
  no_select.filter.select_clauses = {};
  EXPECT_EQ(history(no_select, NodeId(2, String("Tank"))).status_code, status::BadEventFilterInvalid);

  // Two a page: two, then one with no point further; the used point is gone.
  auto first = history(details(now + minute, now - minute, 2), NodeId(2, String("Tank")));
  EXPECT_EQ(messages(first), (std::vector<std::string>{normal, high}));
  ASSERT_GT(first.continuation_point.size(), 0u);
  auto second = history(details(now + minute, now - minute, 2), NodeId(2, String("Tank")), first.continuation_point);
  EXPECT_EQ(messages(second), std::vector<std::string>{high});
  EXPECT_EQ(second.continuation_point.size(), 0u);
  EXPECT_EQ(history(details(now + minute, now - minute, 2), NodeId(2, String("Tank")), first.continuation_point).status_code,
            status::BadContinuationPointInvalid);
  // A point released is gone as well.
  auto paged = history(details(now - minute, now + minute, 1), NodeId(2, String("Tank")));
  ASSERT_GT(paged.continuation_point.size(), 0u);
  EXPECT_EQ(history(details(now - minute, now + minute, 1), NodeId(2, String("Tank")), paged.continuation_point, true)
                .status_code,
            status::Good);
  EXPECT_EQ(history(details(now - minute, now + minute, 1), NodeId(2, String("Tank")), paged.continuation_point).status_code,
            status::BadContinuationPointInvalid);
}

}  // namespace
