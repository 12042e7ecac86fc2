// The server's subscriptions in process: revisions, the publish cycle with its keep-alives and
// lifetime, the retransmission queue and Republish, sequence numbers, data change filters, item
// queues and values handed over from another thread, over the test plant's variables.
#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <map>
#include <new>
#include <random>
#include <set>
#include <thread>

#include "korv_test/temp_dir.hpp"
#include "korv_test/ua_run.hpp"
#include "server/events/event_filter.hpp"
#include "server/events/operand_compare.hpp"
#include "server/plant_manager.hpp"
#include "server/server_core.hpp"
#include "server/subscriptions/due_wheel.hpp"
#include "server/subscriptions/node_index.hpp"
#include "ua/server/builder.hpp"
#include "ua/server/status_codes.hpp"
#include "ua/subscription.hpp"

// The allocations made on a thread while it counts them, and the bytes they took less those
// freed meanwhile: what a test of memory reads.
namespace {
// Each thread has its own switch and counts, so work on other threads, such as the pushing thread
// of a later test, doesn't disturb a measurement. The counts are not reset when the switch goes
// on: a test sets to zero the one it will read.
thread_local bool counting_allocations = false;
thread_local std::size_t allocations_counted = 0;
// Signed, because a block allocated before counting began and freed during it is subtracted
// without ever having been added. The test of a wheel slot's storage relies on this and expects a
// figure below zero.
thread_local std::ptrdiff_t bytes_counted = 0;
}  // namespace

// Replaces the global operator new for the whole test program, so allocations made inside
// containers and the server's code are seen too. malloc may return null for a size of zero, which
// would look like a failure here, so one byte is asked for instead.
void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  if (counting_allocations) {
    ++allocations_counted;
    // The usable size of the block is added, not the size asked for. operator delete may get no
    // size at all, and both sides must use the same figure for a block made and freed while
    // counting to come out as zero.
    bytes_counted += static_cast<std::ptrdiff_t>(malloc_usable_size(p));
  }
  return p;
}
void operator delete(void* p) noexcept {
  // The size has to be read before the block is freed, since malloc_usable_size needs a live
  // block. A null pointer is skipped in the count, and free accepts it.
  if (counting_allocations && p) bytes_counted -= static_cast<std::ptrdiff_t>(malloc_usable_size(p));
  std::free(p);
}
// The size the compiler passes is ignored: the unsized form reads the usable size itself, so a
// sized delete subtracts exactly what operator new added.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
// Arrays too: a sanitizer's own array forms would not reach the counting ones.
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

namespace {

using namespace ua;
using namespace ua::server;
using namespace std::chrono_literals;

// The context and the request are taken by value, so the coroutine's own frame keeps them while it
// is suspended. The service, the core and the response are pointers, which the caller has to keep
// alive until the coroutine has finished; the tests do so by running it to its end before they
// read the response.
asio::awaitable<void> modify_into(SubscriptionService* service, ServerCore* core, RequestContext ctx,
                                  ModifyMonitoredItemsRequest request, ModifyMonitoredItemsResponse* out) {
  *out = co_await service->modify_items(*core, ctx, request);
}

// Built like modify_into: a coroutine that returns nothing and writes the awaited response through
// a pointer, so one way of running coroutines does for both calls.
asio::awaitable<void> create_into(SubscriptionService* service, ServerCore* core, RequestContext ctx,
                                  CreateMonitoredItemsRequest request, CreateMonitoredItemsResponse* out) {
  *out = co_await service->create_items(*core, ctx, request);
}

// Sets the status explicitly even when it is Good, and gives each value the same source timestamp
// by default. Two numbers made with the defaults therefore differ in their value alone, which is
// what the filter tests need to vary one thing at a time.
DataValue number(double v, StatusCode s = status::Good, DateTime t = 1) {
  DataValue d;
  d.value = Variant(BuiltinType::Double, v);
  d.status = s;
  d.source_timestamp = t;
  return d;
}

// Leaves the status and all the timestamps unset, unlike number and words. The held value tests
// use it to check that an absent member comes back absent.
DataValue of(Variant v) {
  DataValue d;
  d.value = std::move(v);
  return d;
}

// A DataValue with a status and no value, the form in which an error without data is sent.
DataValue status_alone(StatusCode s) {
  DataValue d;
  d.status = s;
  return d;
}

// The String counterpart of number. A String is not held in place by a HeldValue, so tests that
// pair the two helpers cover both forms of storage.
DataValue words(const char* v, StatusCode s = status::Good, DateTime t = 1) {
  DataValue d;
  d.value = Variant(BuiltinType::String, String(v));
  d.status = s;
  d.source_timestamp = t;
  return d;
}

// What a session's Publish requests were answered with.
struct Answers {
  // A request is answered through one callback, which adds to one of these two lists. Their sizes
  // together tell how many requests have been answered, so a test can also check that a request is
  // still waiting.
  std::vector<PublishResponse> responses;
  std::vector<StatusCode> faults;
};

// The server built over the test plant (floors: 250 ms publishing, 1,000 ms sampling), its
// subscription service driven by hand with made-up times.
class Subscriptions : public ::testing::Test {
 protected:
  // Builds the server on io_, which no thread runs: work posted to it waits until a test runs or
  // polls it. Together with the made-up tick times this lets a test decide exactly when a value
  // arrives and when an interval ends.
  void SetUp() override {
    ServerBuilder builder;
    builder.pki_folder(dir_.path() / "pki").port(4840);
    builder.add_endpoint({"none", "", std::string(security_policy_none_uri), MessageSecurityMode::None,
                          {std::string(anonymous_token_id)}, std::nullopt});
    // The floors are the figures the tests calculate with: items asking for 100 ms are sampled at
    // 1,000 ms. The 4 is the most items one CreateMonitoredItems call may carry, which is why
    // tests needing more items make several calls.
    builder.sampling_and_publishing_floors(1000, 250).monitored_item_limits(0, 4);
    ua_test::PlantOptions options;
    options.children = 0;
    options.vars = 3;
    builder.add_node_manager([this, options](const ServerContext& c) {
      plant_ = std::make_shared<ua_test::PlantManager>(c, options);
      return plant_;
    });
    auto built = builder.build(io_.get_executor());
    ASSERT_TRUE(built) << built.error();
    built_ = std::move(*built);
    core_ = built_.handle->core().get();
    service_ = core_->subscriptions.get();
    // This session id is put straight into the context without creating a session, which is enough
    // for calls made directly on the service. The test of a session timing out replaces it with
    // the id of a session it has created.
    ctx_.session_id = NodeId(1, 77);
    ctx_.user_key = "alice";
    // The zero of the made-up clock, taken from the real steady clock. Code that reads the real
    // clock, such as the arrival time of a Publish, therefore gets times close to t0_, and ticks
    // at t0_ plus some milliseconds compare sensibly with them.
    t0_ = std::chrono::steady_clock::now();
  }

  // The defaults are chosen to pass revision unchanged: 250 ms is the publishing floor, and a
  // lifetime of 100 is well above three times a keep-alive count of 3. A test that counts
  // intervals has to keep to this, or the server will count with other numbers than the test does.
  std::uint32_t subscribe(double interval = 250, std::uint32_t lifetime = 100, std::uint32_t keep_alive = 3,
                          std::uint32_t max_notifications = 0) {
    CreateSubscriptionRequest r;
    r.requested_publishing_interval = interval;
    r.requested_lifetime_count = lifetime;
    r.requested_max_keep_alive_count = keep_alive;
    r.max_notifications_per_publish = max_notifications;
    r.publishing_enabled = true;
    const auto id = service_->create(ctx_, r).subscription_id;
    // The made-up clock: the first interval ends one interval after the start.
    auto* s = service_->find(id);
    // The revised interval is used, not the one asked for. With 250 ms the first interval ends at
    // the tick for 250. A test that subscribes again later, with now_ms_ in the thousands, gets a
    // time already past, so its first interval is over from the start.
    s->next_publish = t0_ + std::chrono::milliseconds(static_cast<int>(s->interval_ms));
    return id;
  }

  // Creates the items and then brings their sampling onto the made-up clock. It works on all the
  // items of the subscription, so calling it again also makes items created earlier due at the
  // next tick.
  CreateMonitoredItemsResponse monitor(std::uint32_t subscription, std::vector<MonitoredItemCreateRequest> items) {
    CreateMonitoredItemsRequest r;
    r.subscription_id = subscription;
    r.timestamps_to_return = TimestampsToReturn::Both;
    r.items_to_create = std::move(items);
    CreateMonitoredItemsResponse response;
    // Runs the coroutine on io_ before going on, so the lambda may refer to the local request and
    // response.
    ua_test::run(io_, [&] { return create_into(service_, core_, ctx_, r, &response); });
    // The subscription can be unknown, as when a test asks for one that does not exist; then there
    // is nothing to reschedule and the response carries the error. The minimum moves a sample time
    // earlier but not later, so an item that is already due stays due.
    if (auto* s = service_->find(subscription))
      for (auto& [id, item] : s->items)
        service_->sample_next_at(*item, std::min(item->next_sample, t0_ + std::chrono::milliseconds(now_ms_)));
    return response;
  }

  // Builds a request for the Value attribute, number 13. Tests of events take the same request and
  // change its node and its attribute to 12, EventNotifier. The queue of 10 leaves room for
  // several samples, so tests that are not about overflow don't meet it by accident.
  static MonitoredItemCreateRequest item(const std::string& var, double sampling, std::uint32_t handle = 1,
                                         ExtensionObject filter = {}, std::uint32_t queue = 10) {
    MonitoredItemCreateRequest m;
    m.item_to_monitor.node_id = NodeId(2, String(var));
    m.item_to_monitor.attribute_id = 13;
    m.monitoring_mode = MonitoringMode::Reporting;
    m.requested_parameters.client_handle = handle;
    m.requested_parameters.sampling_interval = sampling;
    m.requested_parameters.queue_size = queue;
    m.requested_parameters.discard_oldest = true;
    m.requested_parameters.filter = std::move(filter);
    return m;
  }

  // Queues one Publish request. The callback may run much later, inside a tick, so it holds a
  // pointer to the fixture's answers_ and nothing local. Tests that start afresh assign an empty
  // Answers to the same object, which keeps that pointer valid.
  void publish(std::vector<SubscriptionAcknowledgement> acks = {}, std::uint32_t timeout_hint = 0) {
    PublishRequest r;
    r.subscription_acknowledgements = std::move(acks);
    r.request_header.timeout_hint = timeout_hint;
    auto* answers = &answers_;
    service_->publish(ctx_, [answers](const PublishResponse* response, StatusCode fault) {
      // A null response means the request ended in a fault. The response is copied, because the
      // test reads it after the callback has returned.
      if (response) answers->responses.push_back(*response);
      else answers->faults.push_back(fault);
      return true;
    }, r);
  }

  // Runs the timer from the last time reached to `ms` after the start, one 10 ms step at a time.
  void advance_to(int ms) {
    // The tick for ms itself is included, and now_ms_ ends one step beyond it: after
    // advance_to(250) it is 260, so the next call repeats no tick. It follows that
    // advance_to(now_ms_) runs exactly one tick, and that a time already passed runs none.
    for (; now_ms_ <= ms; now_ms_ += 10) service_->tick(t0_ + std::chrono::milliseconds(now_ms_));
  }

  // Flattens all the data change notifications of a message into their numbers, in the order they
  // were sent. Each value must be present and hold a Double, since both are dereferenced
  // unchecked; tests sending arrays or bare statuses collect the values themselves.
  static std::vector<double> values(const NotificationMessage& m) {
    std::vector<double> out;
    for (const auto& e : m.notification_data)
      if (auto* c = e.as<DataChangeNotification>())
        for (const auto& n : c->monitored_items) out.push_back(*n.value.value->get<double>());
    return out;
  }

  // Members are destroyed in reverse order, so the declarations are ordered on purpose: the built
  // server goes before the io_context whose executor it was given, and the folder that holds its
  // certificates goes last.
  korv_test::TempDir dir_{"ua-server-subscriptions"};
  asio::io_context io_;
  BuiltServer built_;
  // The core and the service are plain pointers into the server held by built_, so they are good
  // only for as long as the fixture holds it.
  ServerCore* core_ = nullptr;
  SubscriptionService* service_ = nullptr;
  std::shared_ptr<ua_test::PlantManager> plant_;
  RequestContext ctx_;
  Answers answers_;
  SteadyTime t0_;
  // The time of the next tick to run, not of the last one run, in milliseconds after t0_.
  int now_ms_ = 0;
};

// Works on a bare Subscription without a server. The rows show an order of rules: the keep-alive
// count is settled first, then the lifetime is raised to three times it. With 10 and 10 asked for,
// the keep-alive stays 10 and the lifetime becomes 30.
TEST(SubscriptionRevision, IntervalsAndCountsAreRevisedToTheFloorsAndEachOther) {
  struct Case {
    double interval;
    std::uint32_t lifetime, keep_alive;
    double want_interval;
    std::uint32_t want_lifetime, want_keep_alive;
  } cases[] = {
      {100, 30, 10, 250, 30, 10},    // the publishing floor
      {1000, 10, 10, 1000, 30, 10},  // the lifetime is at least three keep-alive periods
      {-5, 0, 0, 250, 30, 10},       // negative and zero take the floor and the default
      {std::numeric_limits<double>::quiet_NaN(), 600, 5, 250, 600, 5},
      {500, 1'000'000, 20'000, 500, 100'000, 10'000},  // capped
  };
  // Only the floor is set. The default keep-alive count of 10 and the caps of 10,000 and 100,000
  // that the table expects come from the defaults of SubscriptionLimits, so changing those
  // defaults changes this table.
  SubscriptionLimits limits;
  limits.min_publishing_ms = 250;
  for (const auto& c : cases) {
    Subscription s;
    // A NaN compares false with every number, so a plain test for being below the floor would let
    // it through. The fourth row requires it to come out as the floor of 250 like any interval
    // that is too small.
    s.revise(c.interval, c.lifetime, c.keep_alive, limits);
    EXPECT_EQ(s.interval_ms, c.want_interval) << c.interval;
    EXPECT_EQ(s.lifetime_count, c.want_lifetime) << c.interval;
    EXPECT_EQ(s.max_keep_alive, c.want_keep_alive) << c.interval;
  }
}

TEST_F(Subscriptions, SamplingIsRevisedToTheFloorAndTheItemLimitHolds) {
  // The publishing interval is set to 2,000 so that it differs from the sampling floor of 1,000.
  // Otherwise the item asking for -1, which takes the publishing interval, could not be told from
  // one that was raised to the floor.
  const auto id = subscribe(2000);
  auto r = monitor(id, {item("Var0", 100), item("Var1", 2000), item("Var2", -1), item("Nope", 100)});
  // An item that fails does not fail the call: the service result is Good although the fourth item
  // names an unknown node, and that item carries its own status.
  ASSERT_EQ(r.response_header.service_result, status::Good);
  ASSERT_EQ(r.results.size(), 4u);
  EXPECT_EQ(r.results[0].revised_sampling_interval, 1000);
  EXPECT_EQ(r.results[1].revised_sampling_interval, 2000);
  EXPECT_EQ(r.results[2].revised_sampling_interval, 2000);  // the publishing interval
  EXPECT_EQ(r.results[3].status_code, status::BadNodeIdUnknown);
  auto many = monitor(id, {item("Var0", 1), item("Var0", 1), item("Var0", 1), item("Var0", 1), item("Var0", 1)});
  // Five items are one more than a call may carry, so the whole call is refused through the
  // service result, without looking at the items one by one.
  EXPECT_EQ(many.response_header.service_result, status::BadTooManyOperations);
  EXPECT_EQ(monitor(id + 50, {item("Var0", 1)}).response_header.service_result, status::BadSubscriptionIdInvalid);
}

TEST_F(Subscriptions, FiltersTheItemCannotUseAreRefused) {
  const auto id = subscribe();
  // The second member is the deadband type, 1 for absolute and 2 for percent; the third is its
  // size. A percent deadband needs the EURange of the node to be turned into a number, which Var0
  // does not have.
  DataChangeFilter absolute{DataChangeTrigger::StatusValue, 1, 0.5};
  DataChangeFilter percent{DataChangeTrigger::StatusValue, 2, 10};
  auto on_string = item("Var0", 100, 1, ExtensionObject::from(absolute));
  on_string.item_to_monitor.node_id = NodeId(0, 2261);  // the server's ProductName, a String
  auto r = monitor(id, {item("Var0", 100, 1, ExtensionObject::from(absolute)), on_string,
                        item("Var0", 100, 1, ExtensionObject::from(percent)),
                        item("Var0", 100, 1, ExtensionObject::from(EventFilter{}))});
  ASSERT_EQ(r.results.size(), 4u);
  EXPECT_EQ(r.results[0].status_code, status::Good);
  EXPECT_EQ(r.results[1].status_code, status::BadMonitoredItemFilterInvalid);  // not numeric
  EXPECT_EQ(r.results[2].status_code, status::BadMonitoredItemFilterInvalid);  // no EURange
  EXPECT_EQ(r.results[3].status_code, status::BadAttributeIdInvalid);  // an event filter on Value

  // Makes an item for events on the Server object, which is node 2253 in namespace 0. A queue size
  // of 0 asks for the server's default, and the last check expects that to be revised to 1,000.
  auto on_events = [](ExtensionObject filter) {
    auto m = item("Var0", 0, 1, std::move(filter));
    m.item_to_monitor.node_id = NodeId::numeric(2253);
    m.item_to_monitor.attribute_id = 12;
    m.requested_parameters.queue_size = 0;  // the event queue's default
    return m;
  };
  // Left without select clauses, so its events would carry no fields. This is refused as an
  // invalid filter, while one valid clause is enough to be accepted.
  EventFilter no_select;
  EventFilter one;
  one.select_clauses.push_back(SimpleAttributeOperand{event_types::base, {QualifiedName{0, String("EventId")}}, 13, {}});
  auto events = monitor(id, {on_events(ExtensionObject::from(absolute)), on_events(ExtensionObject::from(no_select)),
                             on_events(ExtensionObject::from(one))});
  ASSERT_EQ(events.results.size(), 3u);
  // The error depends on which side does not fit. A data change filter on an event item gives
  // BadFilterNotAllowed, whereas an event filter on a Value item, checked above, gives
  // BadAttributeIdInvalid.
  EXPECT_EQ(events.results[0].status_code, status::BadFilterNotAllowed);
  EXPECT_EQ(events.results[1].status_code, status::BadEventFilterInvalid);
  EXPECT_EQ(events.results[2].status_code, status::Good);
  EXPECT_EQ(events.results[2].revised_queue_size, 1000u);
}

// Builds an operand that selects an event field by its path from the event type, with names in
// namespace 0. An empty path with attribute 1, NodeId, selects the id of the condition itself and
// not one of its fields.
SimpleAttributeOperand clause(NodeId type, std::vector<std::string> path, std::uint32_t attribute = 13) {
  SimpleAttributeOperand o;
  o.type_definition_id = std::move(type);
  for (auto& p : path) o.browse_path.push_back(QualifiedName{0, String(p)});
  o.attribute_id = attribute;
  return o;
}

// The order of the operands matters, since operators such as InList and Between take the first one
// as the value to test and the others as what to test it against.
ContentFilterElement element(FilterOperator op, std::vector<ExtensionObject> operands) {
  ContentFilterElement e;
  e.filter_operator = static_cast<std::int32_t>(op);
  e.filter_operands = Array<ExtensionObject>(std::move(operands));
  return e;
}
ExtensionObject of_type(const NodeId& t) { return ExtensionObject::from(LiteralOperand{Variant(BuiltinType::NodeId, t)}); }
// Refers to another element of the same where clause by its index. The clause is a tree written as
// a list: element 0 is the root, and an operand has to point to a later element. One that points
// back or to itself could make evaluation go round without end, and is refused.
ExtensionObject at(std::uint32_t i) { return ExtensionObject::from(ElementOperand{i}); }

TEST_F(Subscriptions, EventFiltersAreCheckedAgainstTheTypeTreeAndEvaluated) {
  EventFilter f;
  // Six clauses mixing good and bad ones, as each must get its own result in its own place.
  // AckedState/Id is accepted through the base type although it belongs to conditions, and
  // LocalTime is accepted although an event may not hold it; an unknown type and an unknown field
  // name get different errors.
  f.select_clauses = {clause(event_types::base, {"EventId"}), clause(event_types::base, {"AckedState", "Id"}),
                      clause(NodeId(3, 999), {"EventId"}), clause(event_types::condition, {"NoSuchField"}),
                      clause(event_types::condition, {}, 1), clause(event_types::base, {"LocalTime"})};
  f.where_clause.elements = {element(FilterOperator::InView, {of_type(event_types::base)})};
  StatusCode st = status::Good;
  auto result = check_event_filter(f, *core_->types, st);
  // The status of the filter as a whole comes from the where clause here, with its unsupported
  // operator. The two bad select clauses show up in their own results.
  EXPECT_EQ(st, status::BadMonitoredItemFilterUnsupported);
  EXPECT_EQ(result.select_clause_results,
            (Array<StatusCode>{status::Good, status::Good, status::BadNodeIdUnknown, status::BadBrowseNameInvalid,
                               status::Good, status::Good}));
  ASSERT_EQ(result.where_clause_result.element_results.size(), 1u);
  EXPECT_EQ(result.where_clause_result.element_results[0].status_code, status::BadFilterOperatorUnsupported);

  StandardEvent alarm(event_types::exclusive_limit_alarm);
  // The fields set here are what the select clauses are read against later: clause 1 must find the
  // acknowledged state as true, and clause 4, with its empty path, must find the condition id.
  alarm.set_two_state("AckedState", true, 5);
  alarm.condition_id = NodeId(2, String("Tank.LevelAlarm"));
  StandardEvent refresh(event_types::refresh_start);
  const auto& types = *core_->types;
  // Each where clause is tried on both events, so a row shows what passes and what is held back.
  // In the Or of three types, element 0 joins 1 and 2, and element 2 joins 3 and 4: the alarm
  // passes through element 1, and the refresh event through elements 2 and 3. A clause that can't
  // be evaluated lets neither event through.
  struct Case {
    const char* name;
    std::vector<ContentFilterElement> where;
    bool alarm, refresh;
  } cases[] = {
      {"empty", {}, true, true},
      {"OfType ConditionType", {element(FilterOperator::OfType, {of_type(event_types::condition)})}, true, false},
      {"Or of three types",
       {element(FilterOperator::Or, {at(1), at(2)}), element(FilterOperator::OfType, {of_type(event_types::condition)}),
        element(FilterOperator::Or, {at(3), at(4)}), element(FilterOperator::OfType, {of_type(event_types::refresh_start)}),
        element(FilterOperator::OfType, {of_type(event_types::refresh_end)})},
       true, true},
      {"And", {element(FilterOperator::And, {at(1), at(2)}), element(FilterOperator::OfType, {of_type(event_types::base)}),
               element(FilterOperator::OfType, {of_type(event_types::alarm_condition)})}, true, false},
      {"Not", {element(FilterOperator::Not, {at(1)}), element(FilterOperator::OfType, {of_type(event_types::condition)})},
       false, true},
      {"an unsupported operator", {element(FilterOperator::InView, {of_type(event_types::base)})}, false, false},
      {"an unknown type", {element(FilterOperator::OfType, {of_type(NodeId(3, 999))})}, false, false},
  };
  for (const auto& c : cases) {
    // An empty list of elements is no condition at all, so both events pass it. An operator or a
    // type the server doesn't know is the opposite case: it passes nothing and doesn't raise an
    // error.
    ContentFilter where;
    where.elements = c.where;
    EXPECT_EQ(where_passes(where, alarm, types), c.alarm) << c.name;
    EXPECT_EQ(where_passes(where, refresh, types), c.refresh) << c.name;
  }
  // Gives one Variant for each select clause, in clause order, with a null for whatever the event
  // doesn't have. The client finds fields by position, so a bad clause must leave a gap and not
  // shorten the list. The where clause of the filter plays no part here.
  auto fields = select_fields(f, alarm);
  ASSERT_EQ(fields.size(), 6u);
  EXPECT_EQ(fields[0].type, BuiltinType::ByteString);
  EXPECT_EQ(*fields[1].get<bool>(), true);  // AckedState/Id through a BaseEventType clause
  EXPECT_TRUE(fields[3].is_null());
  EXPECT_EQ(*fields[4].get<NodeId>(), NodeId(2, String("Tank.LevelAlarm")));
  EXPECT_TRUE(fields[5].is_null());  // an optional field the event does not hold
  EXPECT_TRUE(select_fields(f, refresh)[1].is_null());
}

// Wraps a constant as an operand. The helpers below it for nodes, numbers and text go through it,
// so their operands differ only in the type of the Variant.
ExtensionObject literal(Variant v) { return ExtensionObject::from(LiteralOperand{std::move(v)}); }
// Names no event type: the operand is made with a null type id, so the field is looked up by its
// path alone on whatever event is being tested.
ExtensionObject field(std::vector<std::string> path) {
  return ExtensionObject::from(clause(NodeId(), std::move(path)));
}
ExtensionObject node(const NodeId& n) { return literal(Variant(BuiltinType::NodeId, n)); }
ExtensionObject u16(std::uint16_t v) { return literal(Variant(BuiltinType::UInt16, v)); }
ExtensionObject text(const char* t) { return literal(Variant(BuiltinType::String, String(t))); }

// The where clauses other clients send: asyncua's InList of an event type and its subtypes,
// Equals on EventType, and the rest of the basic operators over the event's fields.
TEST_F(Subscriptions, WhereClausesOfOtherClientsAreEvaluated) {
  // The alarm gets fixed values for the fields the clauses compare. AckedState and ActiveState are
  // not set here, yet the rows on IsNull expect the alarm to hold both of them and the refresh
  // event neither.
  StandardEvent alarm(event_types::exclusive_limit_alarm);
  alarm.set("Severity", Variant(BuiltinType::UInt16, std::uint16_t{700}));
  alarm.set("SourceName", Variant(BuiltinType::String, String("Tank.Level")));
  alarm.set("Message", Variant(BuiltinType::LocalizedText, LocalizedText{String("en"), String("Level high")}));
  // Nothing is set on this event, but it does have a Severity, one below 500. The LessThan row
  // depends on it: a missing field would make the comparison null, and the event would not pass.
  StandardEvent refresh(event_types::refresh_start);
  const auto& types = *core_->types;
  using Op = FilterOperator;
  // A comparison with a missing field gives null, not false, and Not of null is null again, which
  // does not pass. In the last row the refresh event is held back for that reason, while the alarm
  // passes because its AckedState/Id is there and is false.
  struct Case {
    const char* name;
    // The bitwise rows work on the Severity of 700, which is 0x2BC: its low four bits are 0xC, so
    // And with 0x0F gives 12, and Or with 3 fills the two lowest bits and gives 703. The Cast row
    // turns 700 into a Double, node id 11, before comparing it with 700.0.
    std::vector<ContentFilterElement> where;
    bool alarm, refresh;
  } cases[] = {
      {"InList of the type and its subtypes",
       {element(Op::InList, {field({"EventType"}), node(event_types::base), node(event_types::system),
                             node(event_types::refresh_start), node(event_types::refresh_end),
                             node(event_types::exclusive_limit_alarm)})},
       true, true},
      {"InList without the alarm's type",
       {element(Op::InList, {field({"EventType"}), node(event_types::refresh_start), node(event_types::refresh_end)})},
       false, true},
      {"Equals on EventType", {element(Op::Equals, {field({"EventType"}), node(event_types::exclusive_limit_alarm)})},
       true, false},
      {"Equals with the literal first", {element(Op::Equals, {node(event_types::refresh_start), field({"EventType"})})},
       false, true},
      {"Or of two Equals",
       {element(Op::Or, {at(1), at(2)}), element(Op::Equals, {field({"EventType"}), node(event_types::refresh_start)}),
        element(Op::Equals, {field({"EventType"}), node(event_types::exclusive_limit_alarm)})},
       true, true},
      {"GreaterThanOrEqual on Severity across integer types",
       {element(Op::GreaterThanOrEqual, {field({"Severity"}), literal(Variant(BuiltinType::Int32, std::int32_t{500}))})},
       true, false},
      {"LessThan", {element(Op::LessThan, {field({"Severity"}), u16(700)})}, false, true},
      {"GreaterThan", {element(Op::GreaterThan, {field({"Severity"}), u16(699)})}, true, false},
      {"LessThanOrEqual", {element(Op::LessThanOrEqual, {field({"Severity"}), u16(700)})}, true, true},
      {"Between", {element(Op::Between, {field({"Severity"}), u16(600), u16(800)})}, true, false},
      {"Like on a String", {element(Op::Like, {field({"SourceName"}), text("Tank.%")})}, true, false},
      {"Like on a LocalizedText with _ and a set", {element(Op::Like, {field({"Message"}), text("Level [gh]i_h")})},
       true, false},
      {"IsNull of a field the event lacks", {element(Op::IsNull, {field({"AckedState", "Id"})})}, false, true},
      {"Not of IsNull",
       {element(Op::Not, {at(1)}), element(Op::IsNull, {field({"ActiveState"})})}, true, false},
      {"Cast of Severity to Double",
       {element(Op::Equals, {at(1), literal(Variant(BuiltinType::Double, 700.0))}),
        element(Op::Cast, {field({"Severity"}), node(NodeId::numeric(11))})},
       true, false},
      {"BitwiseAnd of Severity",
       {element(Op::Equals, {at(1), u16(0x0C)}), element(Op::BitwiseAnd, {field({"Severity"}), u16(0x0F)})}, true, false},
      {"BitwiseOr of Severity",
       {element(Op::Equals, {at(1), u16(703)}), element(Op::BitwiseOr, {field({"Severity"}), u16(3)})}, true, false},
      {"a comparison with a missing field is null, and Not of null too",
       {element(Op::Not, {at(1)}), element(Op::Equals, {field({"AckedState", "Id"}), literal(Variant(BuiltinType::Boolean, true))})},
       true, false},
  };
  for (const auto& c : cases) {
    ContentFilter where;
    where.elements = c.where;
    // The clause must be accepted before it is evaluated. Otherwise a malformed clause, which
    // passes no event, would look like a correct one wherever the table expects false.
    const auto checked = check_where_clause(where);
    EXPECT_EQ(where_clause_status(checked), status::Good) << c.name;
    EXPECT_EQ(where_passes(where, alarm, types), c.alarm) << c.name;
    EXPECT_EQ(where_passes(where, refresh, types), c.refresh) << c.name;
  }
}

TEST(LikePattern, RunsSingleCharactersSetsAndEscapes) {
  // A pattern has to match the whole text, so "Tank" does not match "Tank.Level". The underscore
  // stands for one character and not one byte, which the ü shows since it takes two bytes in
  // UTF-8. An opening bracket that isn't closed stands for itself.
  struct Case {
    // The long row of letters is there for its cost. The pattern has many runs and ends in a
    // letter the text lacks, so a matcher that tries each way of dividing the text among the runs
    // would hardly finish.
    const char* text;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"Tank.Level", "Tank%", true},     {"Tank.Level", "%Level", true},  {"Tank.Level", "%.%", true},
      {"Tank.Level", "Tank", false},     {"", "%", true},                 {"", "_", false},
      {"Kühler 2", "K_hler _", true},    {"B7", "[A-C][0-9]", true},      {"D7", "[A-C][0-9]", false},
      {"D7", "[^A-C]7", true},           {"100%", "100\\%", true},       {"1000", "100\\%", false},
      {"a[b", "a[b", true},              {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "%a%a%a%a%a%a%a%a%a%a%b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(like_matches(c.text, c.pattern), c.matches) << c.text << " " << c.pattern;
}

// A where clause the server cannot evaluate fails the item with the element results, so the
// client learns why no event will come.
TEST_F(Subscriptions, WhereClausesTheServerCannotEvaluateFailTheItem) {
  using Op = FilterOperator;
  // Two kinds of refusal are kept apart. An operator that exists but isn't supported, such as
  // InView, makes the item's status Unsupported; an unknown operator, a wrong number of operands
  // or an operand of the wrong kind makes it Invalid.
  struct Case {
    const char* name;
    std::vector<ContentFilterElement> where;
    StatusCode item;
    // One status for each element in list order, Good ones included, so a client can tell which
    // element is at fault. In the RelatedTo row the first two elements are Good and the third
    // isn't.
    std::vector<StatusCode> elements;
  } cases[] = {
      {"InView", {element(Op::InView, {node(NodeId::numeric(85))})}, status::BadMonitoredItemFilterUnsupported,
       {status::BadFilterOperatorUnsupported}},
      {"RelatedTo beside InList",
       {element(Op::Or, {at(1), at(2)}), element(Op::InList, {field({"EventType"}), node(event_types::base)}),
        element(Op::RelatedTo, {node(event_types::base), node(event_types::base), node(NodeId::numeric(33)), u16(1)})},
       status::BadMonitoredItemFilterUnsupported, {status::Good, status::Good, status::BadFilterOperatorUnsupported}},
      {"an unknown operator", {ContentFilterElement{99, {}}}, status::BadMonitoredItemFilterInvalid,
       {status::BadFilterOperatorInvalid}},
      {"Equals with one operand", {element(Op::Equals, {field({"EventType"})})}, status::BadMonitoredItemFilterInvalid,
       {status::BadFilterOperandCountMismatch}},
      {"an element operand pointing back", {element(Op::Not, {at(0)})}, status::BadMonitoredItemFilterInvalid,
       {status::BadFilterOperandInvalid}},
      {"OfType of a String", {element(Op::OfType, {text("AlarmConditionType")})}, status::BadMonitoredItemFilterInvalid,
       {status::BadFilterOperandInvalid}},
  };
  const auto id = subscribe();
  for (const auto& c : cases) {
    EventFilter f;
    // The select clause is a valid one, so whatever goes wrong comes from the where clause of the
    // row.
    f.select_clauses = {clause(event_types::base, {"EventType"})};
    f.where_clause.elements = c.where;
    auto m = item("Var0", 0, 1, ExtensionObject::from(f));
    m.item_to_monitor.node_id = NodeId::numeric(2253);
    m.item_to_monitor.attribute_id = 12;
    auto r = monitor(id, {m});
    ASSERT_EQ(r.results.size(), 1u) << c.name;
    EXPECT_EQ(r.results[0].status_code, c.item) << c.name;
    const auto* result = r.results[0].filter_result.as<EventFilterResult>();
    ASSERT_NE(result, nullptr) << c.name;
    std::vector<StatusCode> got;
    for (const auto& e : result->where_clause_result.element_results) got.push_back(e.status_code);
    EXPECT_EQ(got, c.elements) << c.name;
  }
  // Checked after all the rows: an item refused for its filter must not stay in the subscription,
  // where it would take up room and send nothing.
  EXPECT_TRUE(service_->find(id)->items.empty());
}

TEST_F(Subscriptions, EventsReachItemsOnTheEmittingNodeAndTheServerObjectOnly) {
  const auto id = subscribe();
  EventFilter f;
  f.select_clauses = {clause(event_types::base, {"EventType"})};
  // The parameter shadows the helper function called node within this lambda, and it is moved into
  // the request. The handle tells the three items apart.
  auto on = [&](NodeId node, std::uint32_t handle) {
    auto m = item("Var0", 0, handle, ExtensionObject::from(f));
    m.item_to_monitor.node_id = std::move(node);
    m.item_to_monitor.attribute_id = 12;
    return m;
  };
  auto r = monitor(id, {on(NodeId::numeric(2253), 1), on(NodeId(2, String("Pump 1")), 2), on(NodeId(2, String("Bench")), 3)});
  for (const auto& x : r.results) ASSERT_EQ(x.status_code, status::Good);
  auto event = std::make_shared<StandardEvent>(event_types::alarm_condition);
  // The event comes from Pump 1. The item on the Server object hears it as well, because that
  // object hears the events of the whole server, and the item on Bench doesn't: hence queues of 1,
  // 1 and 0.
  service_->deliver_event(NodeId(2, String("Pump 1")), *event);
  auto* s = service_->find(id);
  std::vector<std::size_t> counts;
  for (auto& [item_id, item] : s->items) counts.push_back(item->event()->queue.size());
  EXPECT_EQ(counts, (std::vector<std::size_t>{1, 1, 0}));
  bool more = false;
  // Taking a message empties the event queues it sends. Both events go into a single
  // EventNotificationList, so the message has one entry of notification data holding two events.
  auto m = s->take_message(0, more);
  ASSERT_EQ(m.notification_data.size(), 1u);
  auto* list = m.notification_data[0].as<EventNotificationList>();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->events.size(), 2u);
  EXPECT_EQ(*list->events[0].event_fields[0].get<NodeId>(), event_types::alarm_condition);
  // Another session must not be able to put events into this subscription, so the offer returns
  // false. The counts below confirm it: one event in each queue comes from the accepted offer
  // alone.
  EXPECT_FALSE(service_->offer_to_subscription(NodeId(1, 1), id, *event));  // another session's
  EXPECT_TRUE(service_->offer_to_subscription(ctx_.session_id, id, *event));
  counts.clear();
  for (auto& [item_id, item] : s->items) counts.push_back(item->event()->queue.size());
  // Offering to a subscription goes past the choice by emitting node. All three items get the
  // event, the one on Bench too, which is how an event meant for one subscriber reaches it
  // whatever node its items watch.
  EXPECT_EQ(counts, (std::vector<std::size_t>{1, 1, 1}));
}

TEST_F(Subscriptions, KeepAlivesComeAfterTheKeepAliveCountAndCarryTheNextNumber) {
  subscribe(250, 100, 3);
  // Three requests are enough for the three answers expected, so a missing answer can't be put
  // down to an empty queue of requests.
  for (int i = 0; i < 3; ++i) publish();
  advance_to(250);
  ASSERT_EQ(answers_.responses.size(), 1u);  // the first interval answers at once
  EXPECT_EQ(answers_.responses[0].notification_message.sequence_number, 1u);
  EXPECT_TRUE(answers_.responses[0].notification_message.notification_data.empty());
  // The first interval ended at 250 and was answered. Those ending at 500 and 750 are empty and
  // are counted, and at 1,000 the count reaches 3 and the next keep-alive goes out. The same three
  // intervals then lead to the one at 1,750.
  advance_to(250 * 3);
  EXPECT_EQ(answers_.responses.size(), 1u);  // two empty intervals
  advance_to(250 * 4);
  ASSERT_EQ(answers_.responses.size(), 2u);  // the third: a keep-alive
  // A keep-alive carries the number the next real message will have and does not use it up, so the
  // second one carries 1 again. Counting it up would make the client believe it had missed a
  // message.
  EXPECT_EQ(answers_.responses[1].notification_message.sequence_number, 1u);
  advance_to(250 * 7);
  EXPECT_EQ(answers_.responses.size(), 3u);
}

TEST_F(Subscriptions, ALifetimeRunningOutEndsTheSubscriptionWithBadTimeout) {
  // A lifetime of 3 with a keep-alive count of 1 just satisfies the rule of three keep-alive
  // periods, so neither is revised. With no Publish sent, the intervals ending at 250, 500 and 750
  // use the lifetime up.
  const auto id = subscribe(250, 3, 1);
  // The last tick run here is at 740, one step before the third interval ends, so the test fixes
  // the exact interval at which the subscription goes and not just that it goes.
  advance_to(250 * 3 - 10);
  EXPECT_NE(service_->find(id), nullptr);
  advance_to(250 * 3);
  EXPECT_EQ(service_->find(id), nullptr);
  // The subscription is gone, but the news of it waits for a request to carry it. The first
  // Publish gets the status change, and the second finds neither a message nor a subscription and
  // is answered with a fault.
  publish();
  ASSERT_EQ(answers_.responses.size(), 1u);
  const auto& m = answers_.responses[0].notification_message;
  EXPECT_EQ(answers_.responses[0].subscription_id, id);
  ASSERT_EQ(m.notification_data.size(), 1u);
  auto* change = m.notification_data[0].as<StatusChangeNotification>();
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(change->status, status::BadTimeout);
  publish();
  ASSERT_EQ(answers_.faults.size(), 1u);
  EXPECT_EQ(answers_.faults[0], status::BadNoSubscription);
}

TEST_F(Subscriptions, APublishStillQueuedAfterItsTimeoutHintIsAnsweredWithBadTimeout) {
  // A long keep-alive: after the first keep-alive nothing takes the queued requests.
  const auto id = subscribe(250, 1000, 100);
  // Three requests, each with a different end: the first takes the keep-alive at 250, the second
  // runs out after its 600 ms, and the third has no time limit and waits for data. A hint of 0
  // means no limit.
  publish({}, 0);
  publish({}, 600);
  publish({}, 0);
  advance_to(300);
  ASSERT_EQ(answers_.responses.size(), 1u);  // the first keep-alive, to the oldest request
  EXPECT_TRUE(answers_.faults.empty());
  // Measured from when the request came, on the steady clock the test's times start from.
  advance_to(2000);
  ASSERT_EQ(answers_.faults.size(), 1u);
  EXPECT_EQ(answers_.faults[0], status::BadTimeout);
  // The request without a hint stays queued and answers the next message.
  CreateMonitoredItemsResponse created = monitor(id, {item("Var0", 0)});
  ASSERT_EQ(created.results.at(0).status_code, status::Good);
  // The item was made with now_ms_ at 2,010, so it is sampled by that tick and sent when the
  // interval ends at 2,250. That takes the last waiting request, so no further answer can follow
  // by 3,500.
  advance_to(3500);
  ASSERT_EQ(answers_.responses.size(), 2u);
  EXPECT_FALSE(values(answers_.responses[1].notification_message).empty());
  EXPECT_EQ(answers_.faults.size(), 1u);
}

TEST_F(Subscriptions, ATimedOutSessionsSubscriptionsStayUntilTheirLifetimeRunsOut) {
  // A session that the core really knows is needed here, since expire_sessions has to find it. Its
  // id goes into the context before subscribing, so that the subscription belongs to it.
  auto session = *core_->sessions.create(10'000);
  ctx_.session_id = session->id;
  const auto id = subscribe(250, 12, 3);
  publish();
  // The session times out before the first interval: its queued Publish goes with it.
  EXPECT_EQ(core_->expire_sessions(std::chrono::steady_clock::now() + 11s), 1u);
  EXPECT_EQ(core_->sessions.find(session->authentication_token), nullptr);
  // If the request were still queued, the first interval would have answered it at 250. Neither a
  // response nor a fault arrives, so it was dropped with the session. With no request the lifetime
  // runs from the start, and the twelfth interval ends it at 3,000.
  advance_to(250 * 11);
  EXPECT_TRUE(answers_.responses.empty());
  EXPECT_TRUE(answers_.faults.empty());
  EXPECT_NE(service_->find(id), nullptr);  // still there for a transfer
  advance_to(250 * 12);
  EXPECT_EQ(service_->find(id), nullptr);
}

TEST_F(Subscriptions, PublishLimitsAndAcknowledgementsAreChecked) {
  // Without a subscription there is nothing a request could wait for, so it is answered with a
  // fault at once and not queued.
  publish();
  ASSERT_EQ(answers_.faults.size(), 1u);
  EXPECT_EQ(answers_.faults[0], status::BadNoSubscription);
  const auto id = subscribe();
  // Eleven requests are one more than a session may have waiting: exactly one is refused at once
  // and ten stay queued. Each carries the same two acknowledgements, one with a number that was
  // not sent and one for a subscription that doesn't exist.
  for (int i = 0; i < 11; ++i) publish({{id, 99}, {id + 5, 1}});
  ASSERT_EQ(answers_.faults.size(), 2u);
  EXPECT_EQ(answers_.faults[1], status::BadTooManyPublishRequests);
  advance_to(250);
  ASSERT_EQ(answers_.responses.size(), 1u);
  // The results of acknowledgements travel back with the answer to the request that carried them,
  // one for each and in the same order. Bad acknowledgements don't make the request itself fail.
  ASSERT_EQ(answers_.responses[0].results.size(), 2u);
  EXPECT_EQ(answers_.responses[0].results[0], status::BadSequenceNumberUnknown);
  EXPECT_EQ(answers_.responses[0].results[1], status::BadSubscriptionIdInvalid);
}

TEST_F(Subscriptions, UnacknowledgedMessagesAreListedAndRepublished) {
  const auto id = subscribe(250, 100, 10);
  // The item asks for 100 ms and gets the floor of 1,000, so the loop moves on by a whole second
  // each time to have each value sampled.
  ASSERT_EQ(monitor(id, {item("Var0", 100)}).results[0].status_code, status::Good);
  for (int k = 1; k <= 3; ++k) {
    publish();
    core_->context.notifier->notify(NodeId(2, String("Var0")), 13, number(k));
    // An io_context that has run out of work stays stopped, and poll would then return without
    // doing anything. It has to be restarted before each poll for the posted value to be
    // delivered.
    io_.restart();
    io_.poll();  // not run on the server's thread: the value was posted there
    advance_to(1000 * k + 250);
  }
  ASSERT_EQ(answers_.responses.size(), 3u);
  EXPECT_EQ(values(answers_.responses[2].notification_message), std::vector<double>{3});
  EXPECT_EQ(answers_.responses[2].available_sequence_numbers, (Array<std::uint32_t>{1, 2, 3}));
  RepublishRequest again;
  // Asking for message 2 again must give the same message that the second response carried.
  // Republishing doesn't acknowledge it: the Publish further down can still do so and gets Good
  // for it.
  again.subscription_id = id;
  again.retransmit_sequence_number = 2;
  auto r = service_->republish(ctx_, again);
  EXPECT_EQ(r.response_header.service_result, status::Good);
  EXPECT_EQ(r.notification_message, answers_.responses[1].notification_message);
  // The acknowledgement takes 2 out of the queue, so the list in the next response jumps from 1 to
  // 3. The same Republish that worked before now finds nothing, which is a different error from an
  // unknown subscription.
  publish({{id, 2}});
  core_->context.notifier->notify(NodeId(2, String("Var0")), 13, number(4));
  io_.restart();
  io_.poll();
  advance_to(1000 * 4 + 250);
  ASSERT_EQ(answers_.responses.size(), 4u);
  EXPECT_EQ(answers_.responses[3].results, (Array<StatusCode>{status::Good}));
  EXPECT_EQ(answers_.responses[3].available_sequence_numbers, (Array<std::uint32_t>{1, 3, 4}));
  EXPECT_EQ(service_->republish(ctx_, again).response_header.service_result, status::BadMessageNotAvailable);
  again.subscription_id = id + 1;
  EXPECT_EQ(service_->republish(ctx_, again).response_header.service_result, status::BadSubscriptionIdInvalid);
}

TEST(RetransmissionQueue, TheThirtyThirdMessagePushesOutTheOldest) {
  // The queue keeps 32 messages. The 33rd pushes out number 1, which leaves 2 to 33. A message
  // that was pushed out and one acknowledged before are treated alike: acknowledging either
  // returns false.
  RetransmissionQueue q;
  for (std::uint32_t n = 1; n <= 33; ++n) {
    NotificationMessage m;
    m.sequence_number = n;
    q.add(m);
  }
  auto available = q.available();
  ASSERT_EQ(available.size(), 32u);
  EXPECT_EQ(available.front(), 2u);
  EXPECT_EQ(available.back(), 33u);
  EXPECT_EQ(q.find(1), nullptr);
  EXPECT_TRUE(q.acknowledge(17));
  EXPECT_FALSE(q.acknowledge(17));
  EXPECT_FALSE(q.acknowledge(1));
  EXPECT_EQ(q.find(17), nullptr);
  EXPECT_NE(q.find(18), nullptr);
}

TEST(SequenceNumbers, TheRollOverSkipsZero) {
  // Zero is not a valid sequence number, so the number after the largest 32-bit value is 1. Plain
  // unsigned arithmetic would give 0.
  EXPECT_EQ(next_sequence_number(1), 2u);
  EXPECT_EQ(next_sequence_number(0xFFFFFFFEu), 0xFFFFFFFFu);
  EXPECT_EQ(next_sequence_number(0xFFFFFFFFu), 1u);
  Subscription s;
  // Starts at the last number before the roll-over. The message takes it, the keep-alive then
  // shows 1 without using it, the next message really takes 1, and the counter ends at 2.
  s.next_sequence = 0xFFFFFFFFu;
  auto* item = &s.items.add(1, MonitoredItem{});
  bool more = false;
  item->enqueue(number(1));
  EXPECT_EQ(s.take_message(0, more).sequence_number, 0xFFFFFFFFu);
  EXPECT_EQ(s.keep_alive(0).sequence_number, 1u);
  item->enqueue(number(2));
  EXPECT_EQ(s.take_message(0, more).sequence_number, 1u);
  EXPECT_EQ(s.next_sequence, 2u);
}

// Items that are sampled again before all the others were sent do not keep the rest waiting:
// each message starts where the last one stopped, so every item is heard in turn.
TEST(MessageLimit, EachMessageGoesOnWhereTheLastOneStopped) {
  Subscription s;
  // Seven items and three to a message don't divide evenly, so the starting point moves through
  // the list and each message that passes the end has to go on from the front.
  s.max_notifications = 3;
  std::vector<MonitoredItem*> items;
  for (std::uint32_t id = 1; id <= 7; ++id) {
    MonitoredItem item;
    item.client_handle = 100 + id;
    item.queue_size = 2;
    items.push_back(&s.items.add(id, std::move(item)));
  }
  auto handles = [](const NotificationMessage& m) {
    std::vector<std::uint32_t> out;
    for (const auto& e : m.notification_data)
      if (auto* c = e.as<DataChangeNotification>())
        for (const auto& n : c->monitored_items) out.push_back(n.client_handle);
    return out;
  };
  // Every item has a value; before each later message every item is sampled again.
  for (auto& item : items) item->enqueue(number(1));
  bool more = false;
  std::vector<std::vector<std::uint32_t>> seen;
  for (int round = 0; round < 5; ++round) {
    seen.push_back(handles(s.take_message(0, more)));
    // Each message takes three of the seven waiting values, so four are still waiting and the flag
    // must be set. It is checked before the items are refilled.
    EXPECT_TRUE(more) << round;
    // Refills the items that were just sent, as if they were sampled again. If each message began
    // at the first item, 101 to 103 would be sent in each round and 104 to 107 would not be heard
    // at all.
    for (auto& item : items)
      if (item->queue.empty()) item->enqueue(number(2 + round));
  }
  const std::vector<std::vector<std::uint32_t>> want = {
      {101, 102, 103}, {104, 105, 106}, {107, 101, 102}, {103, 104, 105}, {106, 107, 101}};
  EXPECT_EQ(seen, want);
  // An item deleted where the next message would have started: it starts at the one after.
  s.items.erase(2);
  // The fifth message ended with 101, so the sixth would begin at item 2, which has been deleted.
  // The place must be kept in a way that survives this: the message begins at 103, neither back at
  // the front nor one item too far.
  EXPECT_EQ(handles(s.take_message(0, more)), (std::vector<std::uint32_t>{103, 104, 105}));
}

TEST(DataChangeFilter, TriggersAndDeadbands) {
  const auto bad = StatusCode{0x80000000};
  struct Case {
    const char* name;
    std::optional<DataChangeFilter> filter;
    // The size of the deadband comes separately from the filter, already turned into units of the
    // value. In the percent row the filter says 10 but the range made of it is 2.0, so a step from
    // 1 to 2.5 stays within it.
    double deadband;
    // A change has to exceed the deadband, in either direction. With 0.5 and a last value of 1,
    // the value 1.5 is a change of exactly 0.5 and is held back, while 0.4 is a change of 0.6 and
    // passes.
    DataValue last, next;
    bool passes;
  } cases[] = {
      {"no filter, same value", std::nullopt, 0, number(1), number(1), false},
      {"no filter, new value", std::nullopt, 0, number(1), number(2), true},
      {"Status ignores the value", DataChangeFilter{DataChangeTrigger::Status, 0, 0}, 0, number(1), number(2), false},
      {"Status sees the status", DataChangeFilter{DataChangeTrigger::Status, 0, 0}, 0, number(1), number(1, bad), true},
      {"StatusValue ignores the timestamp", DataChangeFilter{DataChangeTrigger::StatusValue, 0, 0}, 0, number(1, 0, 1),
       number(1, 0, 2), false},
      {"StatusValueTimestamp sees it", DataChangeFilter{DataChangeTrigger::StatusValueTimestamp, 0, 0}, 0,
       number(1, 0, 1), number(1, 0, 2), true},
      {"within the deadband", DataChangeFilter{DataChangeTrigger::StatusValue, 1, 0.5}, 0.5, number(1), number(1.4), false},
      {"on the deadband", DataChangeFilter{DataChangeTrigger::StatusValue, 1, 0.5}, 0.5, number(1), number(1.5), false},
      {"beyond the deadband", DataChangeFilter{DataChangeTrigger::StatusValue, 1, 0.5}, 0.5, number(1), number(0.4), true},
      {"a resolved percent deadband", DataChangeFilter{DataChangeTrigger::StatusValue, 2, 10}, 2.0, number(1),
       number(2.5), false},
      {"a status change passes any deadband", DataChangeFilter{DataChangeTrigger::StatusValue, 1, 5}, 5, number(1),
       number(1, bad), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(passes_data_change_filter(c.filter, c.deadband, c.last, c.next), c.passes) << c.name;
    // The same over the values an item holds: these numbers are held in place.
    ValueFilter held;
    // The shorter form of the filter that items keep: the trigger, whether there is a deadband,
    // and its resolved size. Without a filter it keeps its defaults, which must behave like no
    // filter at all. Both functions have to agree on each row.
    if (c.filter) held = {c.filter->trigger, c.filter->deadband_type != 0, c.deadband};
    EXPECT_EQ(passes_value_filter(held, HeldValue(c.last), HeldValue(c.next)), c.passes) << c.name << " (held)";
  }
  // There is nothing to compare the first value with, so it passes whatever the filter. The held
  // form says the same with an empty HeldValue as the last value.
  EXPECT_TRUE(passes_data_change_filter(std::nullopt, 0, std::nullopt, number(1))) << "the first value";
  EXPECT_TRUE(passes_value_filter({}, HeldValue(), HeldValue(number(1)))) << "the first value (held)";
}

// Values held shared (a String) and a value that changes form, against held values.
TEST(DataChangeFilter, HeldValuesOfEitherForm) {
  const auto bad = StatusCode{0x80000000};
  // A deadband of 0.5 can't be applied to text. The rows using it with Strings expect a plain
  // comparison instead: equal text is held back and different text passes.
  const ValueFilter deadband{DataChangeTrigger::StatusValue, true, 0.5};
  struct Case {
    const char* name;
    ValueFilter filter;
    // The values also change form between last and next. A number becoming text, or a value
    // arriving after a bare status, counts as a change even under a deadband, because no distance
    // between the two exists.
    DataValue last, next;
    bool passes;
  } cases[] = {
      {"the same text", {}, words("a"), words("a"), false},
      {"a new text", {}, words("a"), words("b"), true},
      {"the text's status", {DataChangeTrigger::Status}, words("a"), words("a", bad), true},
      {"a deadband compares text as equal or not", deadband, words("a"), words("a"), false},
      {"a deadband sees new text", deadband, words("a"), words("b"), true},
      {"a number becoming text", {}, number(1), words("1"), true},
      {"text becoming a number within a deadband", deadband, words("1"), number(1), true},
      {"the same status without a value", {}, status_alone(bad), status_alone(bad), false},
      {"a value coming after none", {}, status_alone(bad), number(1, bad), true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(passes_value_filter(c.filter, HeldValue(c.last), HeldValue(c.next)), c.passes) << c.name;
}

// A held value gives back the very DataValue it was given, whichever form holds it, and a copy
// taken away leaves the others as they were.
TEST(HeldValue, GivesBackTheValueItWasGiven) {
  // Has each member of a DataValue set, picoseconds included, which is more than the form held in
  // place takes. The copy without picoseconds does fit, so the two rows mark the border between
  // the forms.
  DataValue every = number(2.5, 0x00A00000, 131'000'000'000'000'000);
  every.source_picoseconds = 7;
  every.server_timestamp = 131'000'000'000'000'009;
  every.server_picoseconds = 9;
  DataValue stamped = every;
  stamped.source_picoseconds.reset();
  stamped.server_picoseconds.reset();
  DataValue server_only;
  server_only.server_timestamp = 5;
  struct Case {
    const char* name;
    DataValue value;
    // Which form is expected. Single numbers, Booleans, times and status codes fit in the
    // HeldValue itself; Strings, NodeIds, arrays, null Variants and values with picoseconds are
    // held shared. The item memory tests rest on numbers being held in place.
    bool in_place;
  } cases[] = {
      {"a Double with every member", every, false},
      {"a Double with every member but picoseconds", stamped, true},
      {"a DateTime", of(Variant(BuiltinType::DateTime, std::int64_t{-3})), true},
      {"a StatusCode", of(Variant(BuiltinType::StatusCode, std::uint32_t{0x80AB0000})), true},
      {"a Boolean", of(Variant(BuiltinType::Boolean, true)), true},
      {"an SByte", of(Variant(BuiltinType::SByte, std::int8_t{-100})), true},
      {"a UInt64", of(Variant(BuiltinType::UInt64, std::uint64_t{0xFFFF'FFFF'FFFF'FFFE})), true},
      {"a Float", of(Variant(BuiltinType::Float, 1.25f)), true},
      {"a type that does not name its scalar", of(Variant(BuiltinType::Int32, 4.0)), true},
      {"a status alone", status_alone(0x80340000), true},
      {"a server time stamp alone", server_only, true},
      {"nothing", DataValue{}, true},
      {"a String", words("pump"), false},
      {"a null Variant", of(Variant()), false},
      {"an array of one Double", of(Variant::array(BuiltinType::Double, {2.0})), false},
      {"a NodeId", of(Variant(BuiltinType::NodeId, NodeId(2, 7))), false},
  };
  for (const auto& c : cases) {
    HeldValue held(c.value);
    EXPECT_EQ(held.get(), c.value) << c.name;
    EXPECT_EQ(held.in_place().has_value(), c.in_place) << c.name;
    // A status that is absent reads as Good, but get must still give it back as absent. The
    // comparison of the whole DataValue above covers that.
    EXPECT_EQ(held.status(), c.value.status.value_or(status::Good)) << c.name;
    EXPECT_EQ(held.value_type(), c.value.value ? std::optional(c.value.value->type) : std::nullopt) << c.name;
    // The copy may share its storage with the original. Taking the value out of the copy must
    // therefore not move it from under the original, which is read again afterwards. When a
    // HeldValue is the single holder there is nobody to protect, and the last check covers that
    // path.
    HeldValue copy = held;
    EXPECT_EQ(copy.take(), c.value) << c.name;
    EXPECT_FALSE(copy) << c.name;
    EXPECT_EQ(held.get(), c.value) << c.name << ": after a copy was taken";
    HeldValue alone(c.value);
    EXPECT_EQ(alone.take(), c.value) << c.name << ": taken when alone";
  }
  EXPECT_FALSE(HeldValue());
  EXPECT_EQ(HeldValue().get(), DataValue{});
}

// A node key matches the id it was made from and no other, of any identifier type, and gives
// it back; null Strings and ByteStrings are not empty ones.
TEST(NodeKey, MatchesItsOwnIdOnly) {
  Guid g;
  for (std::uint8_t i = 0; i < 16; ++i) g.bytes[i] = i;
  // The ids come close to one another on purpose: the same number in two namespaces, the same
  // namespace with different kinds of identifier, and null beside empty for Strings and
  // ByteStrings. Each is compared with all of them, itself included.
  const std::vector<NodeId> ids = {
      NodeId(0, 0u),
      NodeId(2, 7u),
      NodeId(3, 7u),
      NodeId(2, String("Var1")),
      NodeId(2, String("Plant/Area 1/Line 3/Motor 12/Speed")),
      NodeId(2, String("")),
      NodeId(2, String::null()),
      NodeId(2, g),
      NodeId(2, ByteString(std::vector<std::uint8_t>{1, 2, 3})),
      NodeId(2, ByteString(std::vector<std::uint8_t>{})),
      NodeId(2, ByteString::null()),
  };
  for (const auto& id : ids) {
    const NodeKey key(id);
    EXPECT_EQ(key.node_id(), id);
    // The hash is worked out in two ways, from the stored key and straight from a NodeId. They
    // must agree, or a lookup by NodeId would search in the wrong place of a table filled with
    // keys.
    EXPECT_EQ(key.hash(), NodeKey::hash_of(id));
    for (const auto& other : ids) EXPECT_EQ(key.matches(other), other == id) << key.node_id().namespace_index;
  }
  EXPECT_TRUE(NodeKey().empty());
  // An empty key marks a place with no node. It matches no id, not even a default NodeId, so an
  // unfiled item can't be mistaken for one filed under that id.
  EXPECT_FALSE(NodeKey().matches(NodeId()));
}

// Items filed and taken out in a shuffled order, on few and on many nodes (the table grows, and
// slots empty in the middle of probe runs): every node lists exactly the items still on it.
// Items filed at random times up to three turns ahead, some taken out while filed: each one left
// is handed over by the first tick at or after its time, the ones taken out never, and every
// item handed over before its time is filed again.
TEST(DueWheel, HandsEachItemOverByTheFirstTickAtOrAfterItsTime) {
  const auto start = std::chrono::steady_clock::time_point{} + 1000h;
  const auto tick = 10ms;
  DueWheel wheel(tick, start);
  // A fixed seed, so a failure comes back with the same items and times on each run.
  std::mt19937 random(7);
  // Three full turns of the wheel. An item due more than one turn ahead lies in the same slot as
  // nearer ones and comes up early, and these times make that happen often.
  const auto span = tick * static_cast<int>(DueWheel::slot_count) * 3;
  std::vector<std::unique_ptr<MonitoredItem>> items(3000);
  for (auto& item : items) {
    // The items are allocated one by one and keep their addresses, which is what the wheel and the
    // sets below know them by.
    item = std::make_unique<MonitoredItem>();
    // A few are already due when filed.
    item->next_sample = start - tick * 5 + std::chrono::milliseconds(random() % (span / 1ms));
    wheel.add(*item);
  }
  std::set<const MonitoredItem*> taken_out;
  for (std::size_t i = 0; i < items.size(); i += 7) {
    wheel.remove(*items[i]);
    taken_out.insert(items[i].get());
  }
  EXPECT_EQ(wheel.size(), items.size() - taken_out.size());
  std::map<const MonitoredItem*, std::chrono::steady_clock::time_point> handed;
  // Goes one tick beyond the span, so the last item has had its turn by the end and the wheel must
  // be empty.
  for (auto now = start; now <= start + span + tick; now += tick)
    wheel.reach(now, [&](MonitoredItem& item) {
      // An item that comes up before its time is filed again from within the callback, so reach
      // has to allow adding while it goes through a slot. An item handed over at its time is not
      // filed again, so meeting it a second time would be an error.
      if (now < item.next_sample) wheel.add(item);
      else EXPECT_TRUE(handed.emplace(&item, now).second) << "handed over twice";
    });
  EXPECT_EQ(wheel.size(), 0u);
  for (const auto& item : items) {
    const auto it = handed.find(item.get());
    if (taken_out.contains(item.get())) {
      EXPECT_EQ(it, handed.end());
      continue;
    }
    ASSERT_NE(it, handed.end());
    EXPECT_GE(it->second, item->next_sample);
    // The delay is less than one tick. For an overdue item it is measured from the start, as the
    // first tick could not have come any earlier.
    EXPECT_LT(it->second - std::max(item->next_sample, start), tick);
  }
}

// A slot gives up its storage with its items: once a plant-sized subscription's items were all
// handed over and none was filed again, the wheel holds no room for them.
TEST(DueWheel, ASlotHoldsRoomForTheItemsFiledInItNowOnly) {
  const auto start = std::chrono::steady_clock::now();
  const auto tick = std::chrono::milliseconds(10);
  DueWheel wheel(tick, start);
  // The vector is made at its full size and does not grow, so the addresses given to the wheel
  // stay valid.
  std::vector<MonitoredItem> items(10'000);
  for (auto& item : items) {
    // The same time for all the items puts them into one slot, which then has to hold 10,000
    // pointers.
    item.next_sample = start;
    wheel.add(item);
  }
  std::size_t handed = 0;
  // Counting begins after the slot has been filled, so its storage was not added and shows as a
  // negative amount when freed. With pointers of 8 bytes the test asks for at least 80,000 bytes
  // back.
  counting_allocations = true;
  bytes_counted = 0;
  wheel.reach(start + tick, [&](MonitoredItem&) { ++handed; });
  counting_allocations = false;
  EXPECT_EQ(handed, items.size());
  EXPECT_EQ(wheel.size(), 0u);
  EXPECT_LE(bytes_counted, -static_cast<std::ptrdiff_t>(items.size() * sizeof(MonitoredItem*)));
}

TEST(NodeIndex, ListsTheItemsLeftOnEachNodeWhateverTheOrder) {
  // With 3 nodes a few items share long lists; with 700 nodes there are 2,100 items, and the table
  // has to grow several times while they are being filed.
  for (const int nodes : {3, 700}) {
    std::mt19937 random(static_cast<unsigned>(nodes));
    std::vector<std::unique_ptr<MonitoredItem>> items;
    std::vector<int> node_of;
    for (int k = 0; k < nodes * 3; ++k) {
      items.push_back(std::make_unique<MonitoredItem>());
      node_of.push_back(static_cast<int>(random() % static_cast<unsigned>(nodes)));
    }
    // Odd nodes get String ids and even ones numeric ids, so keys of both kinds lie side by side
    // in one table.
    auto id_of = [](int n) { return n % 2 ? NodeId(2, String("N" + std::to_string(n))) : NodeId(2, static_cast<std::uint32_t>(n)); };
    NodeIndex index;
    std::map<int, std::set<const MonitoredItem*>> want;
    auto check = [&](const char* when) {
      for (int n = 0; n < nodes; ++n) {
        std::set<const MonitoredItem*> got;
        // Walks a node's items through their next_on_node links. The insert fails for an item met
        // twice, so a wrong link shows up as well as a missing item. The order within a node is
        // not checked.
        for (auto* item = index.first(id_of(n)); item; item = item->next_on_node) EXPECT_TRUE(got.insert(item).second);
        EXPECT_EQ(got, want[n]) << when << ", node " << n << " of " << nodes;
      }
      EXPECT_EQ(index.first(NodeId(2, String("elsewhere"))), nullptr);
    };
    std::vector<std::size_t> order(items.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::shuffle(order.begin(), order.end(), random);
    for (auto k : order) {
      index.insert(*items[k], id_of(node_of[k]));
      want[node_of[k]].insert(items[k].get());
    }
    check("all filed");
    // Shuffled again, so items leave in an order that has nothing to do with the one they were
    // filed in: from the front, the middle and the end of their lists.
    std::shuffle(order.begin(), order.end(), random);
    for (std::size_t step = 0; step < order.size(); ++step) {
      const auto k = order[step];
      // Erasing needs only the item, which knows the node it is filed under. Its key is cleared
      // afterwards, so the same item can be filed again, as happens below under another node.
      index.erase(*items[k]);
      EXPECT_TRUE(items[k]->node.empty());
      want[node_of[k]].erase(items[k].get());
      if (step == order.size() / 2) {
        check("half taken out");
        // Filed again under another node, then taken out again.
        index.insert(*items[k], id_of(0));
        want[0].insert(items[k].get());
        check("one filed again");
        index.erase(*items[k]);
        want[0].erase(items[k].get());
      }
    }
    check("all taken out");
    // Nodes without items must not remain in the table, or it would grow with each node that had
    // ever been watched.
    EXPECT_EQ(index.node_count(), 0u);
  }
}

// The items of one node share the bytes of its id, as a plant's list puts thousands of items on
// one pump's speed: filing more items under a String node allocates nothing, and the bytes stay
// for the items left whichever ones go first.
TEST(NodeIndex, TheItemsOfANodeShareTheBytesOfItsId) {
  const NodeId node(2, String("Intake.P101.Speed"));
  std::vector<MonitoredItem> items(1000);
  NodeIndex index;
  // The first item of the node is filed before counting begins, since storing the id and making
  // room in the table may allocate.
  index.insert(items[0], node);
  counting_allocations = true;
  allocations_counted = 0;
  for (std::size_t k = 1; k < items.size(); ++k) index.insert(items[k], node);
  counting_allocations = false;
  EXPECT_EQ(allocations_counted, 0u);
  // Erases in the order of filing, so the item that brought the bytes of the id goes first. The
  // last item must still match the node and give its id back, which it could not do if the bytes
  // had belonged to the first one.
  for (std::size_t k = 0; k + 1 < items.size(); ++k) index.erase(items[k]);
  EXPECT_EQ(index.first(node), &items.back());
  EXPECT_TRUE(items.back().node.matches(node));
  EXPECT_EQ(items.back().node.node_id(), node);
  EXPECT_EQ(items.back().next_on_node, nullptr);
}

// The overflow mark goes on the queued value only: the value the next sample is compared with
// and the item's newest value keep their status, held in place or shared.
TEST(MonitoredItemQueue, TheOverflowMarkStaysOnTheQueuedValue) {
  const auto t0 = std::chrono::steady_clock::now();
  // Runs once with numbers, held in place, and once with Strings, held shared. The mark is the
  // greater risk for the shared form, where writing it into the value would change it for all the
  // holders.
  for (const auto& [first, second] : {std::pair{number(1), number(2)}, std::pair{words("a"), words("b")}}) {
    const char* form = first.value->type == BuiltinType::Double ? "in place" : "shared";
    MonitoredItem item;
    // With room for one value, the second one is enough to overflow the queue.
    item.queue_size = 1;
    item.next_sample = t0;
    // Does by hand what a new value and a sampling do: puts the value in latest, flags it as fresh
    // and samples the item at a given time.
    auto offer = [&](const DataValue& v, int ms) {
      item.latest = HeldValue(v);
      item.fresh = true;
      item.sample(t0 + std::chrono::milliseconds(ms));
    };
    offer(first, 0);
    offer(second, 1);
    ASSERT_EQ(item.queue.size(), 1u) << form;
    // The status equals the overflow bits and nothing else: the mark is added to a status of Good.
    // The last sampled value and the newest value, checked next, must be equal to what was
    // offered, without the mark.
    EXPECT_EQ(item.queue.at(0).status(), overflow_bits) << form;
    EXPECT_EQ(item.queue.last().get(), second) << form;
    EXPECT_EQ(item.latest.get(), second) << form;
    // The same value again is no change: the filter compares it with the unmarked one.
    offer(second, 2);
    EXPECT_EQ(item.queue.size(), 1u) << form;
    // Taking the value out gives the second one, so the third offer neither replaced it nor added
    // to the queue.
    EXPECT_EQ(item.queue.take_front().take().value, second.value) << form;
  }
}

TEST(MonitoredItemQueue, OverflowDiscardsByDiscardOldestAndMarksTheValueThatRemains) {
  struct Case {
    bool discard_oldest;
    std::uint32_t size;
    std::vector<double> want;
    // The mark goes next to the gap. When the oldest is discarded, the values before the first one
    // are missing, so the first is marked. When the newest is discarded, the last queued value
    // gives way to the incoming one, which is marked at the end.
    std::size_t marked;  // index of the value with the overflow bit
  } cases[] = {
      {true, 3, {2, 3, 4}, 0},
      {false, 3, {1, 2, 4}, 2},
      {true, 2, {3, 4}, 0},
      {false, 2, {1, 4}, 1},
      {true, 1, {4}, 0},
      {false, 1, {4}, 0},
  };
  for (const auto& c : cases) {
    MonitoredItem item;
    item.discard_oldest = c.discard_oldest;
    item.queue_size = c.size;
    // Offers 1, 2, 3 and 4. With room for three, discarding the oldest leaves 2, 3, 4; otherwise 4
    // takes the place of 3 and leaves 1, 2, 4. With room for one, both ways leave 4.
    for (double v = 1; v <= 4; ++v) item.enqueue(number(v));
    ASSERT_EQ(item.queue.size(), c.want.size());
    for (std::size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_EQ(*item.queue.at(i).get().value->get<double>(), c.want[i]) << c.discard_oldest << c.size;
      EXPECT_EQ((*item.queue.at(i).get().status & overflow_bits) == overflow_bits, i == c.marked) << c.discard_oldest << c.size << i;
    }
  }
}

// A queue of one or two, what nearly every item of a plant-sized subscription asks for, holds
// its values in the item: queuing, overflowing and sending them allocates nothing.
TEST(MonitoredItemQueue, AQueueOfTwoHoldsItsValuesInTheItem) {
  // The values are made ahead of the counting, so that only queuing and sending are measured.
  // Being numbers, they need no storage of their own when copied into a queue.
  std::vector<HeldValue> values;
  for (double v = 1; v <= 3; ++v) values.emplace_back(number(v));
  for (const bool discard_oldest : {true, false}) {
    for (const std::uint32_t size : {1u, 2u}) {
      MonitoredItem item;
      item.queue_size = size;
      item.discard_oldest = discard_oldest;
      std::size_t sent = 0;
      counting_allocations = true;
      allocations_counted = 0;
      for (int round = 0; round < 4; ++round) {
        // Three values overflow a queue of one or two in each round. The queue is then emptied, so
        // later rounds also show that its places are used again without an allocation.
        for (const auto& v : values) item.enqueue(v);
        while (!item.queue.empty()) sent += item.queue.take_front() ? 1 : 0;
      }
      counting_allocations = false;
      EXPECT_EQ(allocations_counted, 0u) << discard_oldest << size;
      // Each round leaves exactly as many values as the queue has room for, which makes 4 or 8
      // sent in all. This shows that the queue was really working while it allocated nothing.
      EXPECT_EQ(sent, 4 * size) << discard_oldest << size;
    }
  }
}

// A subscription's items live in blocks of its table: adding many makes an allocation a block
// (and the vector of entries' few), an item keeps its place while others come and go, and the
// place a deleted item left is taken by the next.
TEST(ItemTable, ItemsKeepTheirPlacesInBlocksOfTheTable) {
  ItemTable<MonitoredItem> table;
  constexpr std::uint32_t count = 10 * ItemTable<MonitoredItem>::block_size;
  std::map<std::uint32_t, const MonitoredItem*> placed;
  allocations_counted = 0;
  for (std::uint32_t id = 1; id <= count; ++id) {
    MonitoredItem item;
    item.client_handle = id;
    // Counting is on for the call to add alone. Making the item and noting its address in the map
    // would otherwise be counted too.
    counting_allocations = true;
    auto* added = &table.add(id, std::move(item));
    counting_allocations = false;
    placed[id] = added;
  }
  // Ten full blocks of items account for ten allocations, and 16 more are allowed for the growth
  // of the vector of entries.
  EXPECT_LE(allocations_counted, 10u + 16u);
  std::set<const MonitoredItem*> left;
  for (std::uint32_t id = 3; id <= count; id += 3) {
    // Deleting goes in two steps, marking and then erasing all the marked items together, so a
    // call that deletes many goes through the table once.
    table.mark(table.find(id));
    left.insert(placed[id]);
    placed.erase(id);
  }
  table.erase_marked();
  EXPECT_EQ(table.find(3), table.end());
  for (std::uint32_t id = count + 1; id <= count + 5; ++id) {
    MonitoredItem item;
    item.client_handle = id;
    placed[id] = &table.add(id, std::move(item));
    EXPECT_EQ(placed[id]->client_handle, id);
  }
  std::size_t reused = 0;
  // All five new items must be in places that deleted ones left. Many more places than five were
  // freed, so no new block is needed.
  for (std::uint32_t id = count + 1; id <= count + 5; ++id) reused += left.count(placed[id]);
  EXPECT_EQ(reused, 5u);
  ASSERT_EQ(table.size(), placed.size());
  // The items that stayed are still at the addresses noted when they were added. Other structures
  // point to items, so a table that moved them would leave those pointers dangling.
  for (const auto& [id, item] : table) EXPECT_EQ(item, placed.at(id)) << id;
}

// A plant-sized table holds little room it does not use: as it fills, its items and entries take
// at most 3% more than their own bytes, besides the unused places of its last block.
TEST(ItemTable, APlantSizedTableHoldsLittleSpareRoom) {
  using Table = ItemTable<MonitoredItem>;
  // What one item costs at the least: the item itself and its entry in the table.
  constexpr std::ptrdiff_t each = sizeof(MonitoredItem) + sizeof(Table::Entry);
  Table table;
  counting_allocations = true;
  bytes_counted = 0;
  std::vector<std::pair<std::uint32_t, std::ptrdiff_t>> held;  // the bytes held at a count of items
  for (std::uint32_t id = 1; id <= 20'000; ++id) {
    table.add(id, MonitoredItem{});
    // Read at eight sizes and not just at the end. A vector that doubles has nearly half its room
    // unused right after growing, and a single reading could happen to miss that moment.
    if (id % 2'500 == 0) held.emplace_back(id, bytes_counted);
  }
  counting_allocations = false;
  for (const auto& [count, bytes] : held)
    EXPECT_LE(bytes, count * each * 103 / 100 + static_cast<std::ptrdiff_t>(Table::block_size) * each) << count << " items";
}

// A plant-sized list on few nodes, as the front end asks for it (a queue of two, no filter, no
// index range): once its items are made and have sampled their first values, the subscription
// holds them, their values and its tables in at most 208 bytes an item.
TEST_F(Subscriptions, APlantSizedListHoldsNoMoreThan208BytesAnItem) {
  const auto id = subscribe(250, 1000, 100);
  constexpr std::uint32_t count = 4000;
  std::uint32_t made = 0;
  // Counting stays on through whole calls, requests and responses included. What they allocate for
  // a moment is freed again before the end, so the sum shows what the subscription keeps.
  counting_allocations = true;
  bytes_counted = 0;
  // Four at a time, the most a call may make here.
  for (std::uint32_t k = 0; k < count; k += 4) {
    std::vector<MonitoredItemCreateRequest> items;
    // The items alternate between two nodes, so thousands share one id and its cost hardly counts
    // for each item.
    for (std::uint32_t j = k; j < k + 4; ++j) items.push_back(item(j % 2 ? "Var1" : "Var2", 1000, j, {}, 2));
    for (const auto& x : monitor(id, std::move(items)).results) made += x.status_code == status::Good ? 1 : 0;
  }
  advance_to(now_ms_ + 1000);
  counting_allocations = false;
  // Without this check, and the ones on size and queued values below, items that were refused or
  // not sampled would make the memory figure look good.
  ASSERT_EQ(made, count);
  auto* s = service_->find(id);
  ASSERT_EQ(s->items.size(), count);
  for (auto& [item_id, item] : s->items) ASSERT_EQ(item->queue.size(), 1u);
  // For 4,000 items the limit is 832,000 bytes, with the index of nodes, the due times and the
  // tables counted in.
  EXPECT_LE(bytes_counted, static_cast<std::ptrdiff_t>(count * 208));
}

// Items watching one node each hear its values; a deleted one leaves the others listening, and
// once the last is gone the node's values reach none of them.
TEST_F(Subscriptions, ADeletedItemLeavesTheOthersOnItsNodeListening) {
  const auto id = subscribe();
  auto r = monitor(id, {item("Var0", 1000, 1), item("Var1", 1000, 2), item("Var0", 1000, 3)});
  for (const auto& x : r.results) ASSERT_EQ(x.status_code, status::Good);
  auto* s = service_->find(id);
  std::vector<std::uint32_t> items;
  for (auto& [item_id, item] : s->items) items.push_back(item_id);
  ASSERT_EQ(items.size(), 3u);
  // An item's newest value; 0 for one deleted.
  auto value_of = [&](std::uint32_t item_id) {
    // An item that has been deleted reads as 0, the same as one that heard nothing, so each step
    // can be written as three numbers.
    auto it = s->items.find(item_id);
    return it == s->items.end() ? 0 : *it->second->latest.get().value->get<double>();
  };
  auto remove = [&](std::uint32_t item_id) {
    DeleteMonitoredItemsRequest d;
    d.subscription_id = id;
    d.monitored_item_ids = {item_id};
    EXPECT_EQ(service_->delete_items(ctx_, d).results, (Array<StatusCode>{status::Good}));
  };
  // The value 7 reaches the first and third items, which watch Var0, and the second stays at 0 on
  // Var1. Deleting the first leaves the third alone to hear 8, and after the third is gone nothing
  // hears 9.
  struct Step {
    std::uint32_t removed;  // 0: none
    double value;
    std::vector<double> want;  // each item's newest value, in creation order (0: none came)
  } steps[] = {
      {0, 7, {7, 0, 7}},
      {r.results[0].monitored_item_id, 8, {0, 0, 8}},
      {r.results[2].monitored_item_id, 9, {0, 0, 0}},
  };
  for (const auto& step : steps) {
    if (step.removed) remove(step.removed);
    // Sets the newest value of each item left back to 0, so what is read after the delivery can't
    // be left over from the step before.
    for (auto& [item_id, item] : s->items) item->latest = HeldValue(number(0));
    // Delivery sets an item's newest value at once. No tick is needed, as neither sampling nor the
    // queue is looked at here.
    service_->deliver(NodeId(2, String("Var0")), 13, number(step.value));
    std::vector<double> got;
    for (const auto item_id : items) got.push_back(value_of(item_id));
    EXPECT_EQ(got, step.want) << step.value;
  }
  EXPECT_EQ(s->items.find(items[1])->second->node.node_id(), NodeId(2, String("Var1")));
  EXPECT_EQ(s->items.size(), 1u);
}

// What an item's queue sends, through the service: a queue of one or of more keeps the newest
// values, drops by discardOldest when full and marks the value next to the gap; a queue made
// shorter keeps its newest values and one made longer keeps what it held.
TEST_F(Subscriptions, QueuesKeepTheNewestValuesAsDiscardOldestSays) {
  struct Case {
    const char* name;
    std::uint32_t queue;
    bool discard_oldest;
    // Shortening the queue keeps the newest values: 2, 3, 4 with the mark on 2 becomes 4 alone,
    // unmarked, as the mark goes with the value that bore it. The 5 sampled after that overflows
    // the queue of one, and so is marked.
    std::uint32_t modified_queue;  // 0: not modified
    // In the row ending in 5, 6, 7 the queue of one held a marked 4 when it was made longer. Then
    // 5 and 6 fit, and 7 pushes out the 4, so the mark is now on 5. Discarding the newest, 7
    // replaces 6 instead and both 4 and 7 are marked.
    std::vector<double> later;     // sampled after the modification
    std::vector<double> want;
    std::vector<bool> marked;
  } cases[] = {
      {"one, discarding the oldest", 1, true, 0, {}, {4}, {true}},
      {"one, discarding the newest", 1, false, 0, {}, {4}, {true}},
      {"three, discarding the oldest", 3, true, 0, {}, {2, 3, 4}, {true, false, false}},
      {"three, discarding the newest", 3, false, 0, {}, {0, 1, 4}, {false, false, true}},
      {"room for all", 5, true, 0, {}, {0, 1, 2, 3, 4}, {false, false, false, false, false}},
      {"three made one", 3, true, 1, {}, {4}, {false}},
      {"three made one, then a value", 3, true, 1, {5}, {5}, {true}},
      {"one made three, then two values", 1, true, 3, {5, 6}, {4, 5, 6}, {true, false, false}},
      {"one made three, then three values", 1, true, 3, {5, 6, 7}, {5, 6, 7}, {true, false, false}},
      {"one made three, discarding the newest", 1, false, 3, {5, 6, 7}, {4, 5, 7}, {true, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answers_ = {};
    const auto id = subscribe(250, 1000, 100);
    auto create = item("Var0", 1000, 1, {}, c.queue);
    create.requested_parameters.discard_oldest = c.discard_oldest;
    auto r = monitor(id, {create});
    ASSERT_EQ(r.results[0].status_code, status::Good);
    // Moves on by a full sampling interval after each value, so each is sampled by itself. Two
    // values delivered between two samplings would leave just the later one.
    auto sample = [&](double v) {
      service_->deliver(NodeId(2, String("Var0")), 13, number(v));
      advance_to(now_ms_ + 1000);
    };
    // The plant's Var0 starts at 0, sampled when the item is made.
    advance_to(now_ms_);
    // No Publish is waiting during all this, so intervals end without sending anything and the
    // values pile up in the queue: 0 from the plant and then 1 to 4.
    for (double v : {1, 2, 3, 4}) sample(v);
    if (c.modified_queue != 0) {
      ModifyMonitoredItemsRequest m;
      m.subscription_id = id;
      m.timestamps_to_return = TimestampsToReturn::Both;
      MonitoredItemModifyRequest change;
      change.monitored_item_id = r.results[0].monitored_item_id;
      change.requested_parameters.client_handle = 1;
      change.requested_parameters.sampling_interval = 1000;
      change.requested_parameters.queue_size = c.modified_queue;
      change.requested_parameters.discard_oldest = c.discard_oldest;
      m.items_to_modify = {change};
      ModifyMonitoredItemsResponse response;
      ua_test::run(io_, [&] { return modify_into(service_, core_, ctx_, m, &response); });
      ASSERT_EQ(response.results.size(), 1u);
      ASSERT_EQ(response.results[0].status_code, status::Good);
    }
    for (double v : c.later) sample(v);
    // The subscription has values and has been without a request for several intervals, so the
    // request is answered within this call, with no further tick.
    publish();
    ASSERT_EQ(answers_.responses.size(), 1u);
    const auto& message = answers_.responses[0].notification_message;
    EXPECT_EQ(values(message), c.want);
    std::vector<bool> marked;
    for (const auto& e : message.notification_data)
      if (auto* change = e.as<DataChangeNotification>())
        for (const auto& n : change->monitored_items)
          marked.push_back((n.value.status.value_or(status::Good) & overflow_bits) == overflow_bits);
    EXPECT_EQ(marked, c.marked);
    // The cases share one session. A subscription left over from one case could take the Publish
    // of the next.
    DeleteSubscriptionsRequest d;
    d.subscription_ids = {id};
    service_->remove(ctx_, d);
  }
}

// One DeleteMonitoredItems call with an id twice and an unknown one: each answered in turn, and
// the items left still hear their nodes and are published, in creation order.
TEST_F(Subscriptions, DeletingItemsInOneCallLeavesTheRestInOrder) {
  const auto id = subscribe(250, 1000, 100);
  auto r = monitor(id, {item("Var0", 1000, 1, {}, 1), item("Var1", 1000, 2, {}, 1), item("Var0", 1000, 3, {}, 1),
                        item("Var1", 1000, 4, {}, 1)});
  ASSERT_EQ(r.results.size(), 4u);
  for (const auto& x : r.results) ASSERT_EQ(x.status_code, status::Good);
  DeleteMonitoredItemsRequest d;
  d.subscription_id = id;
  // The second item, the third, the second again and an id that was not given out. By the time the
  // repeated id is reached its item counts as deleted, so it gets the same error as the unknown
  // one.
  d.monitored_item_ids = {r.results[1].monitored_item_id, r.results[2].monitored_item_id, r.results[1].monitored_item_id,
                          r.results[3].monitored_item_id + 100};
  EXPECT_EQ(service_->delete_items(ctx_, d).results,
            (Array<StatusCode>{status::Good, status::Good, status::BadMonitoredItemIdInvalid,
                               status::BadMonitoredItemIdInvalid}));
  std::vector<std::uint32_t> left;
  for (const auto& [item_id, item] : service_->find(id)->items) left.push_back(item_id);
  EXPECT_EQ(left, (std::vector<std::uint32_t>{r.results[0].monitored_item_id, r.results[3].monitored_item_id}));
  // One tick samples the values the items were made with. Each queue holds one value, so 7 and 8
  // then replace these and are the only ones sent.
  advance_to(now_ms_);
  service_->deliver(NodeId(2, String("Var0")), 13, number(7));
  service_->deliver(NodeId(2, String("Var1")), 13, number(8));
  advance_to(now_ms_ + 1000);
  publish();
  ASSERT_EQ(answers_.responses.size(), 1u);
  std::vector<std::uint32_t> handles;
  for (const auto& e : answers_.responses[0].notification_message.notification_data)
    if (auto* change = e.as<DataChangeNotification>())
      for (const auto& n : change->monitored_items) handles.push_back(n.client_handle);
  // The first and the fourth item are left, and each brings the value of its own node: 7 from Var0
  // and 8 from Var1.
  EXPECT_EQ(handles, (std::vector<std::uint32_t>{1, 4}));
  EXPECT_EQ(values(answers_.responses[0].notification_message), (std::vector<double>{7, 8}));
}

// A tick samples only the items holding something new, yet an item that heard nothing for many
// ticks still takes its next value on its own sampling times, not at the tick after it came;
// items and subscriptions taken away while a value waits for their sample are not sampled.
TEST_F(Subscriptions, AnItemIdleForManyTicksSamplesOnItsOwnTimes) {
  const auto id = subscribe(250, 1000, 100);
  auto r = monitor(id, {item("Var0", 100, 1), item("Var1", 100, 2)});
  for (const auto& x : r.results) ASSERT_EQ(x.status_code, status::Good);
  // The items asked for 100 ms but are sampled at the revised interval of 1,000, so the times
  // below are calculated from what the server answered.
  const int period = static_cast<int>(r.results[0].revised_sampling_interval);
  // The check one tick before the sampling time needs a period of more than one tick to mean
  // anything.
  ASSERT_GE(period, 20);
  const int made = now_ms_;
  advance_to(made);  // the values the items were made with
  auto queued = [&] {
    std::vector<std::size_t> sizes;
    for (const auto& [item_id, item] : service_->find(id)->items) sizes.push_back(item->queue.size());
    return sizes;
  };
  ASSERT_EQ(queued(), (std::vector<std::size_t>{1, 1}));
  advance_to(made + 5 * period);
  // Arrives just after the sampling time at five periods. The item has been idle since the first
  // tick, but it has to wait for its next time at six periods, and the tick 10 ms before that must
  // still find one value queued.
  service_->deliver(NodeId(2, String("Var0")), 13, number(7));
  advance_to(made + 6 * period - 10);
  EXPECT_EQ(queued(), (std::vector<std::size_t>{1, 1})) << "sampled before its time";
  advance_to(made + 6 * period);
  EXPECT_EQ(queued(), (std::vector<std::size_t>{2, 1}));

  // Values waiting for their sample when their item, then their subscription, goes.
  service_->deliver(NodeId(2, String("Var0")), 13, number(8));
  service_->deliver(NodeId(2, String("Var1")), 13, number(9));
  DeleteMonitoredItemsRequest d;
  d.subscription_id = id;
  d.monitored_item_ids = {r.results[1].monitored_item_id};
  EXPECT_EQ(service_->delete_items(ctx_, d).results, (Array<StatusCode>{status::Good}));
  // The deleted item had a value waiting when its sampling time came. The tick must pass it by,
  // while the other item, on the same node list of due items or not, takes its third value.
  advance_to(made + 7 * period);
  EXPECT_EQ(queued(), (std::vector<std::size_t>{3}));
  service_->deliver(NodeId(2, String("Var0")), 13, number(10));
  DeleteSubscriptionsRequest gone;
  gone.subscription_ids = {id};
  service_->remove(ctx_, gone);
  // Here the whole subscription went with a sample due. The tick runs over the time its item would
  // have been sampled at, and must not touch an item that no longer exists.
  advance_to(made + 8 * period);
  EXPECT_EQ(service_->find(id), nullptr);
}

// Items on one node made, modified and deleted in different orders: what reaches the node's
// items afterwards goes to each item left, under its handle of the moment, and to no other.
TEST_F(Subscriptions, ItemsOnOneNodeHearItWhateverTheOrderOfChanges) {
  struct Step {
    char op;  // 'd' delete, 'm' modify (the handle becomes 10 more), 'c' create on Var0
    std::uint32_t handle;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    // Items are published in the order they were made and not by node or handle. Item 6 is made
    // after item 5, so it follows it, and a modified item keeps its place under its new handle.
    std::vector<std::uint32_t> want;  // the handles published, on Var0 then the one on Var1
  } cases[] = {
      {"the first deleted", {{'d', 1}}, {2, 3, 4, 5}},
      {"the last deleted", {{'d', 4}}, {1, 2, 3, 5}},
      {"the middle two deleted, the first modified", {{'d', 2}, {'m', 1}, {'d', 3}}, {11, 4, 5}},
      {"all modified, the ends deleted, one made", {{'m', 1}, {'m', 2}, {'m', 3}, {'m', 4}, {'d', 1}, {'d', 4}, {'c', 6}},
       {12, 13, 5, 6}},
      {"all deleted, one made", {{'d', 3}, {'d', 1}, {'d', 4}, {'d', 2}, {'c', 6}}, {5, 6}},
      {"one made, then the first and the made one deleted", {{'c', 6}, {'d', 1}, {'d', 6}}, {2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answers_ = {};
    const auto id = subscribe(250, 1000, 100);
    // The steps name an item by the handle it was made with, even after a modification has changed
    // it: the item made as 1 stays entry 1 here although it is published as 11.
    std::map<std::uint32_t, std::uint32_t> item_of;  // by first handle
    auto made = monitor(id, {item("Var0", 1000, 1, {}, 1), item("Var0", 1000, 2, {}, 1), item("Var0", 1000, 3, {}, 1),
                             item("Var0", 1000, 4, {}, 1)});
    ASSERT_EQ(made.results.size(), 4u);
    for (std::uint32_t k = 0; k < 4; ++k) item_of[k + 1] = made.results[k].monitored_item_id;
    // Needs a call of its own, as the four items before it already fill the most a call may carry.
    item_of[5] = monitor(id, {item("Var1", 1000, 5, {}, 1)}).results.at(0).monitored_item_id;
    for (const auto& step : c.steps) {
      if (step.op == 'c') {
        item_of[step.handle] = monitor(id, {item("Var0", 1000, step.handle, {}, 1)}).results.at(0).monitored_item_id;
      } else if (step.op == 'd') {
        DeleteMonitoredItemsRequest d;
        d.subscription_id = id;
        d.monitored_item_ids = {item_of.at(step.handle)};
        ASSERT_EQ(service_->delete_items(ctx_, d).results, (Array<StatusCode>{status::Good}));
      } else {
        ModifyMonitoredItemsRequest m;
        m.subscription_id = id;
        m.timestamps_to_return = TimestampsToReturn::Both;
        MonitoredItemModifyRequest change;
        change.monitored_item_id = item_of.at(step.handle);
        change.requested_parameters.client_handle = step.handle + 10;
        change.requested_parameters.sampling_interval = 1000;
        change.requested_parameters.queue_size = 1;
        change.requested_parameters.discard_oldest = true;
        m.items_to_modify = {change};
        ModifyMonitoredItemsResponse response;
        ua_test::run(io_, [&] { return modify_into(service_, core_, ctx_, m, &response); });
        ASSERT_EQ(response.results.at(0).status_code, status::Good);
      }
    }
    advance_to(now_ms_);
    service_->deliver(NodeId(2, String("Var0")), 13, number(7));
    service_->deliver(NodeId(2, String("Var1")), 13, number(8));
    // No item watches Var2, so a 9 among the values sent would mean that a delivery had reached
    // the wrong node's items.
    service_->deliver(NodeId(2, String("Var2")), 13, number(9));
    advance_to(now_ms_ + 1000);
    publish();
    ASSERT_EQ(answers_.responses.size(), 1u);
    std::vector<std::uint32_t> handles;
    std::vector<double> want_values;
    for (const auto& e : answers_.responses[0].notification_message.notification_data)
      if (auto* change = e.as<DataChangeNotification>())
        for (const auto& n : change->monitored_items) handles.push_back(n.client_handle);
    // Item 5 is the one on Var1 and gets 8; all the others watch Var0 and get 7.
    for (auto h : c.want) want_values.push_back(h == 5 ? 8 : 7);
    EXPECT_EQ(handles, c.want);
    EXPECT_EQ(values(answers_.responses[0].notification_message), want_values);
    DeleteSubscriptionsRequest d;
    d.subscription_ids = {id};
    service_->remove(ctx_, d);
  }
}

// An item with an index range sends every value cut to it, the first (read with the range) and
// each one after; a value the range finds nothing in comes as Bad_IndexRangeNoData alone.
TEST_F(Subscriptions, AnItemWithAnIndexRangeSendsEveryValueCutToIt) {
  const auto id = subscribe(250, 1000, 100);
  auto create = item("Arr", 1000, 1, {}, 3);
  // A range includes both its ends, so "2:4" takes the three elements with indexes 2, 3 and 4.
  create.item_to_monitor.index_range = String("2:4");
  auto r = monitor(id, {create});
  ASSERT_EQ(r.results.at(0).status_code, status::Good);
  advance_to(now_ms_);
  // Builds an Int32 array both for the values delivered and for the one expected, so the
  // comparison covers the type and the array form as well as the numbers.
  auto int32s = [](std::vector<std::int32_t> v) {
    std::vector<Scalar> out(v.begin(), v.end());
    return Variant::array(BuiltinType::Int32, std::move(out));
  };
  std::vector<std::int32_t> changed;
  for (std::int32_t k = 0; k < 10; ++k) changed.push_back(100 + k);
  // The array runs from 100 to 109, and the range cuts 102, 103 and 104 out of it. If values were
  // cut only when first read, all ten would be sent here.
  service_->deliver(NodeId(2, String("Arr")), 13, of(int32s(changed)));
  advance_to(now_ms_ + 1000);
  // Two elements have the indexes 0 and 1, so the range finds nothing. The item then sends the
  // status without a value, and does not skip the change or send the array whole.
  service_->deliver(NodeId(2, String("Arr")), 13, of(int32s({7, 8})));
  advance_to(now_ms_ + 1000);
  publish();
  ASSERT_EQ(answers_.responses.size(), 1u);
  std::vector<DataValue> sent;
  for (const auto& e : answers_.responses[0].notification_message.notification_data)
    if (auto* change = e.as<DataChangeNotification>())
      for (const auto& n : change->monitored_items) sent.push_back(n.value);
  ASSERT_EQ(sent.size(), 3u);
  ASSERT_TRUE(sent[0].value);
  EXPECT_TRUE(sent[0].value->is_array);
  EXPECT_EQ(sent[0].value->values.size(), 3u) << "the first value";
  ASSERT_TRUE(sent[1].value);
  EXPECT_EQ(*sent[1].value, int32s({102, 103, 104})) << "a value changed after the first sample";
  EXPECT_FALSE(sent[2].value);
  EXPECT_EQ(sent[2].status, std::optional<StatusCode>(status::BadIndexRangeNoData));
}

TEST_F(Subscriptions, ValuesPushedFromAnotherThreadArriveInOrder) {
  const auto id = subscribe(250, 1000, 10);
  auto r = monitor(id, {item("Var0", 1000, 1, {}, 1000)});
  ASSERT_EQ(r.results[0].status_code, status::Good);
  auto* s = service_->find(id);
  // Refers to the item in the subscription's table, where it keeps its place, so the loop can read
  // its queue directly without looking it up again.
  auto& watched = *s->items.begin()->second;
  watched.sampling_ms = 1;  // every tick samples
  auto notifier = built_.handle->notifier();
  // The thread holds its own copy of the notifier and touches nothing else of the fixture. The
  // values reach the items when this thread polls io_, so the queue is read and written on one
  // thread.
  std::thread pusher([notifier] {
    for (int k = 1; k <= 300; ++k) notifier->notify(NodeId(2, String("Var0")), 13, number(1000 + k));
  });
  std::vector<double> seen;
  auto step = [&] {
    io_.restart();
    // Takes at most one piece of posted work before each tick, so that sampling falls between the
    // arriving values. Polling everything at once could leave a single value, the last, to check.
    io_.poll_one();
    now_ms_ += 2;
    service_->tick(t0_ + std::chrono::milliseconds(now_ms_));
  };
  // A limit in real time, so that a lost last value ends in a failed check and not in a test that
  // hangs.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < until && (seen.empty() || seen.back() < 1300)) {
    step();
    while (!watched.queue.empty()) {
      seen.push_back(*watched.queue.take_front().get().value->get<double>());
    }
    if (seen.empty() || seen.back() < 1300) std::this_thread::yield();
  }
  // Joined before the first assertion that can leave the test, since destroying a thread that is
  // still joinable ends the program.
  pusher.join();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 1300);
  // Values may be skipped, as a sample takes the newest one, but the ones seen must rise strictly:
  // a repeated or late value breaks the order. The last value pushed must arrive, since nothing
  // newer could have replaced it.
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]) << i;
  // A value for a node nothing watches is dropped without a word.
  notifier->notify(NodeId(2, String("Nobody")), 13, number(1));
  io_.restart();
  io_.poll();
}

TEST_F(Subscriptions, DeletedSubscriptionsAnswerQueuedPublishesWithBadNoSubscription) {
  const auto id = subscribe();
  // Queued while the subscription exists. Removing the last subscription of the session has to
  // answer it at once, without a tick, as there is nothing left that could.
  publish();
  DeleteSubscriptionsRequest d;
  d.subscription_ids = {id, id + 9};
  auto r = service_->remove(ctx_, d);
  EXPECT_EQ(r.results, (Array<StatusCode>{status::Good, status::BadSubscriptionIdInvalid}));
  ASSERT_EQ(answers_.faults.size(), 1u);
  EXPECT_EQ(answers_.faults[0], status::BadNoSubscription);
}

}  // namespace
