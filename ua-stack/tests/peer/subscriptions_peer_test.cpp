// Subscriptions against node-opcua: 1,000 items for 30 s without a gap, the server's limit of
// monitored items per call, a message emptied on its way (seen as a keep-alive, then fetched
// with Republish), an alarm's events with ConditionRefresh and Acknowledge, and subscriptions
// kept through a cut connection or reported when a restarted server cannot take them over. Run
// as root, tshark counts the services on the wire.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "harness/alarm_filter.hpp"
#include "korv_test/ua_run.hpp"
#include "peer/lossy_proxy.hpp"
#include "peer/peer_session.hpp"
#include "peer/peer_support.hpp"
#include "ua/codec/builtins_codec.hpp"
#include "ua/codec/message.hpp"

namespace ua_test {
namespace {

using namespace ua;
using namespace std::chrono_literals;
using Kind = SessionEvent::Kind;

// Binary encoding ids, the same kind of number as PublishRequest::binary_encoding_id. They are
// used to count requests in what the session sent and in the capture.
constexpr std::uint32_t transfer_subscriptions_id = 841;
constexpr std::uint32_t republish_id = 832;
// The first is what each subscription must hear after the server's restart, the second the refusal
// of a call with too many items.
constexpr StatusCode subscription_id_invalid = 0x80280000;
constexpr StatusCode too_many_operations = 0x80100000;

// Every message of a subscription, kept whole.
class Keeper final : public SubscriptionCallback {
 public:
  // Takes the message by moving it out of the caller's reference. Collecting the ids lets a test
  // check that a keeper heard exactly one subscription and that its id stayed the same through a
  // reconnect.
  void on_notification(std::uint32_t id, NotificationMessage& m) override {
    ids.insert(id);
    messages.push_back(std::move(m));
  }
  // The pointers lead into messages, so they are meant for use at once and not for keeping while
  // further notifications arrive. A keep-alive gives an empty list.
  std::vector<const DataChangeNotification*> data(std::size_t i) const {
    std::vector<const DataChangeNotification*> out;
    for (const auto& b : messages[i].notification_data)
      if (const auto* d = b.as<DataChangeNotification>()) out.push_back(d);
    return out;
  }
  // Each message adds 1 if it holds at least one data change and 0 otherwise, so keep-alives,
  // events and status changes are not counted.
  std::size_t data_messages() const {
    std::size_t n = 0;
    for (std::size_t i = 0; i < messages.size(); ++i) n += !data(i).empty();
    return n;
  }
  // Flattens messages, their notifications and their events in order of arrival. The list only
  // grows at its end, so a size taken earlier marks where later events begin.
  std::vector<const EventFieldList*> events() const {
    std::vector<const EventFieldList*> out;
    for (const auto& m : messages)
      for (const auto& b : m.notification_data)
        if (const auto* e = b.as<EventNotificationList>())
          for (const auto& f : e->events) out.push_back(&f);
    return out;
  }
  std::vector<StatusCode> status_changes() const {
    std::vector<StatusCode> out;
    for (const auto& m : messages)
      for (const auto& b : m.notification_data)
        if (const auto* s = b.as<StatusChangeNotification>()) out.push_back(s->status);
    return out;
  }
  std::set<std::uint32_t> ids;
  // In order of arrival, with keep-alives included as messages whose notification_data is empty.
  std::vector<NotificationMessage> messages;
};

// The two counts are multiples of the publishing interval. At 100 ms they ask for a keep-alive
// after 10 quiet intervals, about 1 s, and for a lifetime of 100 intervals, about 10 s. The server
// may revise all three.
CreateSubscriptionRequest subscription(double interval_ms) {
  CreateSubscriptionRequest r;
  r.requested_publishing_interval = interval_ms;
  r.requested_lifetime_count = 100;
  r.requested_max_keep_alive_count = 10;
  r.publishing_enabled = true;
  return r;
}

// With a queue of one that drops the oldest, a server that falls behind sends the newest value
// instead of a backlog.
MonitoredItemCreateRequest data_item(NodeId node, std::uint32_t handle, double sampling_ms) {
  MonitoredItemCreateRequest item;
  item.item_to_monitor.node_id = std::move(node);
  item.item_to_monitor.attribute_id = 13;
  item.monitoring_mode = MonitoringMode::Reporting;
  item.requested_parameters.client_handle = handle;
  item.requested_parameters.sampling_interval = sampling_ms;
  item.requested_parameters.queue_size = 1;
  item.requested_parameters.discard_oldest = true;
  return item;
}

// The client handle is the variable's own number, so a notification can be traced to its variable.
// first 100 with count 50 asks for Var100 to Var149 under the handles 100 to 149.
CreateMonitoredItemsRequest var_items(std::uint32_t subscription_id, std::uint32_t first, std::uint32_t count) {
  CreateMonitoredItemsRequest r;
  r.subscription_id = subscription_id;
  r.timestamps_to_return = TimestampsToReturn::Both;
  for (std::uint32_t i = first; i < first + count; ++i)
    r.items_to_create.push_back(data_item(NodeId(2, String("Var" + std::to_string(i))), i, 100));
  return r;
}

// Checks cond every 20 ms until it holds or the limit has passed. The wait suspends the coroutine,
// so the io_context goes on delivering the notifications that cond looks at. The final check also
// catches a condition that came true during the last sleep. What cond captures by reference must
// outlive the wait.
template <class F>
asio::awaitable<bool> eventually(F cond, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!cond() && std::chrono::steady_clock::now() < end) co_await sleep_for(20ms);
  co_return cond();
}

// The (subscription id, sequence number) of each PublishResponse the tap saw arrive, read from
// the first chunk of the response.
struct TappedPublishes {
  // A set, so a pair that arrives twice is held once. Keep-alives are entered as well, since they
  // are PublishResponses with a number too.
  std::set<std::pair<std::uint32_t, std::uint32_t>> seen;
  std::set<std::uint32_t> continuing;  // request ids of messages whose first chunk has passed
  std::vector<PublishRequest> sent;    // the PublishRequests sent, decoded
  // The callback holds this object's address, so the object must stay in place for as long as the
  // session uses the tap.
  TapCallback tap() {
    return [this](const TapChunk& c) {
      if (c.message_type != "MSG" || !c.request_id) return;
      const auto body = c.chunk.subspan(c.body_start, c.body_end - c.body_start);
      // Has to be worked out before the set is updated. For request id 7 arriving as chunks C, C,
      // F, the first C finds no entry and counts as first, the second C and the F find one and are
      // skipped, and the F removes it so that the id starts afresh.
      const bool first = !continuing.contains(*c.request_id);
      if (c.chunk_type == 'C') continuing.insert(*c.request_id);
      else continuing.erase(*c.request_id);
      if (!first) return;
      // Only the first chunk starts with the encoding id that tells the message type; later chunks
      // continue the body in the middle.
      const auto tid = read_message_type(body);
      if (c.direction == TapDirection::Sent) {
        // A request is decoded whole, so only one that fits in a single final chunk is taken.
        if (tid.id != PublishRequest::binary_encoding_id || c.chunk_type != 'F') return;
        if (auto r = decode_message_body<PublishRequest>(body, tid.body_start)) sent.push_back(*r);
        return;
      }
      if (tid.id != PublishResponse::binary_encoding_id) return;
      // Reads just the leading fields, in the order in which they are encoded: header,
      // subscription id, available sequence numbers, the more flag, then the sequence number that
      // opens the notification message. The notifications after it may reach into later chunks and
      // are not touched. If the chunk ends before the number, ok() is false and nothing is
      // recorded.
      BinaryReader r(body.subspan(tid.body_start));
      ResponseHeader header;
      std::uint32_t subscription_id = 0, sequence = 0;
      Array<std::uint32_t> available;
      bool more = false;
      decode(r, header);
      decode(r, subscription_id);
      decode(r, available);
      decode(r, more);
      decode(r, sequence);
      if (r.ok()) seen.emplace(subscription_id, sequence);
    };
  }
  // Looks through the acknowledgements carried by all the PublishRequests decoded so far, so the
  // answer can change from false to true while the session runs.
  bool acknowledged(std::uint32_t subscription_id, std::uint32_t sequence) const {
    for (const auto& p : sent)
      for (const auto& a : p.subscription_acknowledgements)
        if (a.subscription_id == subscription_id && a.sequence_number == sequence) return true;
    return false;
  }
};

// Ends a test's capture: `expected` messages of the service on the wire, or the skip line.
void expect_on_wire(std::optional<LiveCapture>& capture, std::uint16_t port, std::uint32_t type, std::size_t expected) {
  // Without a capture the count is not checked: the skip line is printed and the test's other
  // checks decide its outcome.
  if (!capture) {
    std::cout << live_capture_skip << "\n";
    return;
  }
  // The capture is ended before its messages are counted. A failure here returns from this helper
  // only, so the tests call it as their last step.
  ASSERT_TRUE(capture->finish()) << capture->problem();
  EXPECT_EQ(wire_count(*capture, port, type), expected);
}

// A session on the None endpoint at `port` (a server or a relay in front of one).
asio::awaitable<std::optional<Session>> plain_session(asio::io_context& io, std::uint16_t port,
                                                      const ClientConfig& config, TapCallback tap = {}) {
  auto endpoint = co_await endpoint_of(url_of(port), "None", MessageSecurityMode::None);
  if (!endpoint) co_return std::nullopt;
  // The endpoint description names the address the server knows for itself. Behind a relay that
  // would lead the session past the relay, so the URL is replaced with that of the port asked for.
  endpoint->endpoint_url = String(url_of(port));
  co_return co_await connected_session(io, config, *endpoint, std::move(tap));
}

TEST(SubscriptionsPeer, AThousandItemsForThirtySecondsWithoutAGap) {
  OwnServer server({"--vars", "1000", "--vars-period", "100", "--children", "10"});
  ASSERT_TRUE(server.ready()) << server.log();
  // Counted in the callback without keeping the messages.
  struct Counter final : SubscriptionCallback {
    void on_notification(std::uint32_t id, NotificationMessage& m) override {
      // Recorded before keep-alives are sorted out, so that every message, empty or not, is later
      // looked up in the tap's record.
      received.emplace_back(id, m.sequence_number);
      if (m.notification_data.empty()) return;
      // Keep-alives are left out because they carry the number the next message will use: with
      // them in the list, that number would appear twice and break the check for steps of one.
      data_sequences.push_back(m.sequence_number);
      for (const auto& b : m.notification_data)
        if (const auto* d = b.as<DataChangeNotification>())
          for (const auto& n : d->monitored_items) ++values[n.client_handle];
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> received;
    std::vector<std::uint32_t> data_sequences;
    std::map<std::uint32_t, std::size_t> values;
  };
  // Shared with the session and read after run() has returned, when the session is gone and the
  // counts no longer change.
  auto counter = std::make_shared<Counter>();
  TappedPublishes tapped;
  asio::io_context io;
  run(io, [&]() -> asio::awaitable<void> {
    const ClientConfig config;
    auto session = co_await plain_session(io, server.port(), config, tapped.tap());
    CO_ASSERT_TRUE(session);
    auto s = co_await session->create_subscription(subscription(100), counter);
    CO_ASSERT_TRUE(s) << s.error().message();
    EXPECT_EQ(s->revised_publishing_interval, 100);
    auto items = co_await session->create_monitored_items(var_items(s->subscription_id, 0, 1000));
    CO_ASSERT_TRUE(items) << items.error().message();
    // A refused item shows only in its own result, not as a failed call, so every one of the 1,000
    // results is checked.
    CO_ASSERT_EQ(items->results.size(), 1000u);
    for (const auto& r : items->results) EXPECT_EQ(r.status_code, status::Good);
    co_await sleep_for(30s);
    // Thirty seconds at least, and on until every item was heard 250 times: a loaded machine's
    // server samples late, which is no gap.
    co_await eventually(
        [&] {
          // An item that was never heard has no entry in the map, so the loop alone would overlook
          // it. The size is therefore checked first.
          if (counter->values.size() < 1000) return false;
          for (const auto& [handle, n] : counter->values)
            if (n < 250) return false;
          return true;
        },
        60s);
    co_await session->disconnect();
  }, 150s);
  ASSERT_FALSE(counter->data_sequences.empty());
  // Each data message must carry the number of the one before plus 1. The list is asserted not to
  // be empty first, because this loop passes on an empty list.
  for (std::size_t i = 1; i < counter->data_sequences.size(); ++i)
    ASSERT_EQ(counter->data_sequences[i], counter->data_sequences[i - 1] + 1) << "a gap after message " << i;
  ASSERT_EQ(counter->values.size(), 1000u);
  std::size_t fewest = SIZE_MAX;
  for (const auto& [handle, n] : counter->values) fewest = std::min(fewest, n);
  // A value every 100 ms for 30 s comes to about 300 per item, so 250 leaves room for late
  // samples.
  EXPECT_GE(fewest, 250u);
  // Every message handed to the callback must also have been seen on the connection under the same
  // subscription id and number. The opposite direction is not checked.
  for (const auto& r : counter->received) EXPECT_TRUE(tapped.seen.contains(r)) << r.first << "/" << r.second;
}

TEST(SubscriptionsPeer, TheServersLimitOfItemsPerCall) {
  OwnServer server({"--vars", "250", "--max-mi-per-call", "100", "--children", "10"});
  ASSERT_TRUE(server.ready()) << server.log();
  std::optional<LiveCapture> capture;
  // Started before the session connects, so that the count at the end of the test includes the
  // refused call. Without root the optional stays empty.
  if (running_as_root()) capture.emplace(server.port());
  asio::io_context io;
  run(io, [&]() -> asio::awaitable<void> {
    const ClientConfig config;
    auto session = co_await plain_session(io, server.port(), config);
    CO_ASSERT_TRUE(session);
    // The server must report the 100 given on its command line before the test goes over that
    // limit.
    auto limit = co_await session->read(read_one(NodeId::numeric(11714)));
    CO_ASSERT_TRUE(limit) << limit.error().message();
    CO_ASSERT_TRUE(limit->results.at(0).value);
    EXPECT_EQ(*limit->results[0].value, Variant(BuiltinType::UInt32, std::uint32_t{100}));
    auto s = co_await session->create_subscription(subscription(100), std::make_shared<Keeper>());
    CO_ASSERT_TRUE(s) << s.error().message();
    auto all = co_await session->create_monitored_items(var_items(s->subscription_id, 0, 250));
    // 250 items are over the limit, so the service as a whole fails: there are no results per
    // item, only the error with its status.
    CO_ASSERT_FALSE(all);
    EXPECT_EQ(all.error().status, too_many_operations);
    EXPECT_EQ(all.error().message(), "Bad_TooManyOperations: the server refused the CreateMonitoredItemsRequest");
    std::uint32_t first = 0;
    // first moves through 0, 100 and 200, so the parts cover Var0 to Var249 once each, and two of
    // them use the limit to the full.
    for (std::uint32_t count : {100u, 100u, 50u}) {
      auto part = co_await session->create_monitored_items(var_items(s->subscription_id, first, count));
      CO_ASSERT_TRUE(part) << part.error().message();
      CO_ASSERT_EQ(part->results.size(), count);
      for (const auto& r : part->results) EXPECT_EQ(r.status_code, status::Good);
      first += count;
    }
    co_await session->disconnect();
  }, 60s);
  // The refused call and the three that succeeded.
  expect_on_wire(capture, server.port(), CreateMonitoredItemsRequest::binary_encoding_id, 4);
}

TEST(SubscriptionsPeer, AnEmptiedMessageIsAKeepAliveAndRepublishFetchesIt) {
  OwnServer server({"--vars", "10", "--vars-period", "100", "--children", "10"});
  ASSERT_TRUE(server.ready()) << server.log();
  // The relay empties the fifth data message. The session and the capture both use the relay's
  // port, so they see the traffic after the change.
  LossyProxy proxy(server.port(), {"--drop-publish", "5"});
  ASSERT_TRUE(proxy.ready()) << proxy.output();
  std::optional<LiveCapture> capture;
  if (running_as_root()) capture.emplace(proxy.port());
  auto keeper = std::make_shared<Keeper>();
  TappedPublishes tapped;
  asio::io_context io;
  std::uint32_t emptied = 0;
  run(io, [&]() -> asio::awaitable<void> {
    const ClientConfig config;
    auto session = co_await plain_session(io, proxy.port(), config, tapped.tap());
    CO_ASSERT_TRUE(session);
    auto s = co_await session->create_subscription(subscription(100), keeper);
    CO_ASSERT_TRUE(s) << s.error().message();
    const auto id = s->subscription_id;
    auto items = co_await session->create_monitored_items(var_items(id, 0, 1));
    CO_ASSERT_TRUE(items) << items.error().message();
    // The fifth message arrives empty and does not count, so six data messages mean four before it
    // and two after it. The message that follows the emptied one has then arrived for certain.
    CO_ASSERT_TRUE(co_await eventually([&] { return keeper->data_messages() >= 6; }));
    const auto out = proxy.output();
    const auto at = out.find("emptied ");
    CO_ASSERT_NE(at, std::string::npos) << out;
    // "emptied " is eight characters long, so the sequence number starts at at + 8; stoul stops at
    // the first character that is not a digit.
    emptied = static_cast<std::uint32_t>(std::stoul(out.substr(at + 8)));
    // The fifth data message came as a keep-alive announcing its number, the next one further.
    std::size_t data_seen = 0, keep_alive_at = SIZE_MAX;
    // Finds the first empty message that comes after exactly four data messages. Keep-alives sent
    // earlier, while the subscription was starting, are passed over because data_seen is still
    // below 4.
    for (std::size_t i = 0; i < keeper->messages.size(); ++i) {
      if (keeper->messages[i].notification_data.empty()) {
        if (data_seen == 4 && keep_alive_at == SIZE_MAX) keep_alive_at = i;
        continue;
      }
      ++data_seen;
    }
    CO_ASSERT_NE(keep_alive_at, SIZE_MAX);
    EXPECT_EQ(keeper->messages[keep_alive_at].sequence_number, emptied);
    CO_ASSERT_TRUE(keep_alive_at + 1 < keeper->messages.size());
    // A true keep-alive announces the number of the next message, so data would follow under the
    // same number. If the emptied one announced 5 and the next data message has 6, then message 5
    // existed and was lost.
    EXPECT_EQ(keeper->messages[keep_alive_at + 1].sequence_number, emptied + 1);
    EXPECT_FALSE(keeper->data(keep_alive_at + 1).empty());

    // Asks for the lost message by its number. One item is monitored with a queue of one, so the
    // answer must hold one notification with one value.
    auto again = co_await session->republish(id, emptied);
    CO_ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(again->sequence_number, emptied);
    CO_ASSERT_EQ(again->notification_data.size(), 1u);
    const auto* d = again->notification_data[0].as<DataChangeNotification>();
    CO_ASSERT_TRUE(d);
    CO_ASSERT_EQ(d->monitored_items.size(), 1u);
    EXPECT_TRUE(d->monitored_items[0].value.value);
    // Acknowledgements travel in PublishRequests. Right after the Republish none can name this
    // number yet; it has to turn up in a later request, for which the next line allows 5 s.
    EXPECT_FALSE(tapped.acknowledged(id, emptied));
    EXPECT_TRUE(co_await eventually([&] { return tapped.acknowledged(id, emptied); }, 5s));
    co_await session->disconnect();
  }, 60s);
  // Exactly one Republish on the wire, the one this test made: the session did not fetch the
  // message by itself.
  expect_on_wire(capture, proxy.port(), republish_id, 1);
}

// Empty when the event has too few fields, when the type field is null or when it holds something
// other than a NodeId. Callers can thus compare the result with a number directly.
std::optional<std::uint32_t> event_type_of(const EventFieldList& e) {
  if (e.event_fields.size() <= EventTypeField || !e.event_fields[EventTypeField].values.size()) return std::nullopt;
  const auto* id = std::get_if<NodeId>(&e.event_fields[EventTypeField].values[0]);
  if (!id) return std::nullopt;
  return id->ns0_numeric();
}

// The object and the method are named separately: Acknowledge below is called on the alarm's own
// node while the method is given by a plain numeric id.
CallMethodRequest method(NodeId object, std::uint32_t id, std::vector<Variant> args) {
  CallMethodRequest m;
  m.object_id = std::move(object);
  m.method_id = NodeId::numeric(id);
  m.input_arguments = Array<Variant>(std::move(args));
  return m;
}

TEST(SubscriptionsPeer, AlarmEventsRefreshAndAcknowledge) {
  OwnServer server({"--alarms", "--children", "10"});
  ASSERT_TRUE(server.ready()) << server.log();
  auto keeper = std::make_shared<Keeper>();
  asio::io_context io;
  run(io, [&]() -> asio::awaitable<void> {
    const ClientConfig config;
    auto session = co_await plain_session(io, server.port(), config);
    CO_ASSERT_TRUE(session);
    auto s = co_await session->create_subscription(subscription(100), keeper);
    CO_ASSERT_TRUE(s) << s.error().message();
    CreateMonitoredItemsRequest create;
    create.subscription_id = s->subscription_id;
    create.timestamps_to_return = TimestampsToReturn::Both;
    create.items_to_create.push_back(alarm_item(5));
    auto created = co_await session->create_monitored_items(create);
    CO_ASSERT_TRUE(created) << created.error().message();
    CO_ASSERT_EQ(created->results.size(), 1u);
    EXPECT_EQ(created->results[0].status_code, status::Good);
    // node-opcua marks the ConditionId clause (the empty path) Bad_NothingToDo in its result,
    // yet fills that field in every event.
    const auto* fr = created->results[0].filter_result.as<EventFilterResult>();
    CO_ASSERT_TRUE(fr);
    CO_ASSERT_EQ(fr->select_clause_results.size(), 5u);
    // ConditionIdField is left out of the list for the reason given above; the size check before
    // the loop still covers its result.
    for (std::size_t i : {EventIdField, EventTypeField, AckedStateField, RetainField}) {
      EXPECT_EQ(fr->select_clause_results[i], status::Good) << "select clause " << i;
    }

    // Over the high limit: an event of the alarm, retained.
    WriteRequest w;
    WriteValue v;
    v.node_id = NodeId(2, String("Tank.Level"));
    v.attribute_id = 13;
    v.value.value = Variant(BuiltinType::Double, 8.0);
    w.nodes_to_write.push_back(v);
    auto written = co_await session->write(w);
    CO_ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(written->results.at(0), status::Good);
    // Goes through all the events again at each poll. The size check comes before the Retain field
    // is indexed, because an event may have fewer fields.
    auto retained = [&] {
      for (const auto* e : keeper->events())
        if (event_type_of(*e) == 9341u && e->event_fields.size() > RetainField &&
            e->event_fields[RetainField] == Variant(BuiltinType::Boolean, true))
          return true;
      return false;
    };
    CO_ASSERT_TRUE(co_await eventually(retained));

    // ConditionRefresh: RefreshStart, the condition's event, RefreshEnd.
    const auto before = keeper->events().size();
    CallRequest refresh;
    refresh.methods_to_call.push_back(
        method(NodeId::numeric(2782), 3875, {Variant(BuiltinType::UInt32, s->subscription_id)}));
    auto refreshed = co_await session->call_methods(refresh);
    CO_ASSERT_TRUE(refreshed) << refreshed.error().message();
    EXPECT_EQ(refreshed->results.at(0).status_code, status::Good);
    // Waits for the closing event and not just for any new one, because the three events may come
    // in separate messages. The size check keeps an older event from being taken for the end.
    CO_ASSERT_TRUE(co_await eventually([&] {
      auto all = keeper->events();
      return all.size() > before && event_type_of(*all.back()) == 2788u;
    }));
    std::vector<std::uint32_t> types;
    const auto all = keeper->events();
    // An event without a readable type enters the list as 0, so it fails the comparison instead of
    // disappearing.
    for (std::size_t i = before; i < all.size(); ++i) types.push_back(event_type_of(*all[i]).value_or(0));
    EXPECT_EQ(types, (std::vector<std::uint32_t>{2787, 9341, 2788}));
    // The comparison above does not stop the test, so the size is asserted before the middle event
    // at before + 1 is used.
    CO_ASSERT_EQ(types.size(), 3u);
    const auto& condition = *all[before + 1];
    // Both pointers lead into the keeper's messages. Their targets are copied into the request
    // below before the coroutine suspends again, so no new notification can come in between.
    const auto* event_id = std::get_if<ByteString>(&condition.event_fields[EventIdField].values.at(0));
    const auto* condition_id = std::get_if<NodeId>(&condition.event_fields[ConditionIdField].values.at(0));
    CO_ASSERT_TRUE(event_id && condition_id);
    EXPECT_EQ(*condition_id, NodeId(2, String("Tank.LevelAlarm")));

    // Acknowledge with that EventId and a comment.
    LocalizedText comment;
    comment.text = String("ok");
    CallRequest ack;
    // Acknowledge applies to one particular event of the condition, so it needs the EventId from
    // the refreshed event, and the condition's own node as the object.
    ack.methods_to_call.push_back(method(*condition_id, 9111,
                                         {Variant(BuiltinType::ByteString, *event_id),
                                          Variant(BuiltinType::LocalizedText, comment)}));
    auto acked = co_await session->call_methods(ack);
    CO_ASSERT_TRUE(acked) << acked.error().message();
    EXPECT_EQ(acked->results.at(0).status_code, status::Good);
    co_await session->disconnect();
  }, 60s);
  // A second client in its own process reads the state once this session has closed, which shows
  // that the server itself holds the acknowledgement and the comment.
  const auto out = nlohmann::json::parse(node_script("ua-condition.mjs", {url_of(server.port()), "ns=2;s=Tank.LevelAlarm"}),
                                         nullptr, false);
  ASSERT_TRUE(out.is_object()) << out;
  EXPECT_EQ(out["ackedState"], true);
  EXPECT_EQ(out["comment"], "ok");
}

// A session on `port` with two subscriptions of one changing item each, once both delivered
// data; `ids` gets their server ids.
asio::awaitable<std::optional<Session>> two_flowing(asio::io_context& io, std::uint16_t port, const ClientConfig& config,
                                                    SentServices& sent,
                                                    const std::vector<std::shared_ptr<Keeper>>& keepers,
                                                    std::vector<std::uint32_t>& ids) {
  // Failures are reported with EXPECT and an explicit co_return of nullopt, because this coroutine
  // has a value to return. The caller's assert on the session then stops the test.
  auto session = co_await plain_session(io, port, config, sent.tap());
  if (!session) co_return std::nullopt;
  for (std::uint32_t i = 0; i < keepers.size(); ++i) {
    auto s = co_await session->create_subscription(subscription(100), keepers[i]);
    EXPECT_TRUE(s) << s.error().message();
    if (!s) co_return std::nullopt;
    // Subscription i watches only Var i, under the handle i.
    auto items = co_await session->create_monitored_items(var_items(s->subscription_id, i, 1));
    EXPECT_TRUE(items) << items.error().message();
    // Kept in the order of keepers, so ids[i] always belongs to keepers[i].
    ids.push_back(s->subscription_id);
  }
  const bool flowing = co_await eventually([&] {
    // More than one data message is required, because the first may be just the initial value; the
    // second shows that changes are flowing.
    return std::all_of(keepers.begin(), keepers.end(), [](const auto& k) { return k->data_messages() > 1; });
  });
  EXPECT_TRUE(flowing);
  if (!flowing) co_return std::nullopt;
  co_return std::move(*session);
}

TEST(SubscriptionsPeer, ACutKeepsTheServersSubscriptions) {
  OwnServer server({"--vars", "10", "--vars-period", "100", "--children", "10"});
  ASSERT_TRUE(server.ready()) << server.log();
  LossyProxy proxy(server.port());
  ASSERT_TRUE(proxy.ready()) << proxy.output();
  std::optional<LiveCapture> capture;
  if (running_as_root()) capture.emplace(proxy.port());
  std::vector<std::shared_ptr<Keeper>> keepers{std::make_shared<Keeper>(), std::make_shared<Keeper>()};
  SentServices sent;
  asio::io_context io;
  run(io, [&]() -> asio::awaitable<void> {
    const ClientConfig config;
    std::vector<std::uint32_t> ids;
    auto session = co_await two_flowing(io, proxy.port(), config, sent, keepers, ids);
    CO_ASSERT_TRUE(session);
    // Breaks the connection at the relay while the server runs on, so the server's subscriptions
    // are still there when the client returns.
    proxy.cut();
    // The three events must come in exactly this order: any other event in between, or the end of
    // the session, fails the test.
    for (auto want : {Kind::ConnectionLost, Kind::Connecting, Kind::Connected}) {
      auto e = co_await session->next_event();
      CO_ASSERT_TRUE(e && e->kind == want) << (e ? e->error.message() : "no event");
    }
    // Counted after the reconnect, so the growth checked below comes from the new connection and
    // not from messages delivered before the cut.
    const std::size_t after[] = {keepers[0]->messages.size(), keepers[1]->messages.size()};
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_TRUE(co_await eventually([&] { return keepers[i]->messages.size() > after[i] + 3; })) << i;
      // A single id, equal to the one from creation, shows that the subscription was carried on
      // and not replaced by a new one behind the same callback.
      EXPECT_EQ(keepers[i]->ids, std::set<std::uint32_t>{ids[i]});
      EXPECT_TRUE(keepers[i]->status_changes().empty());
    }
    // The subscriptions went on without being transferred to another session. The count from the
    // tap needs no root; the capture checks the same on the wire.
    EXPECT_EQ(sent.count(transfer_subscriptions_id), 0u);
    co_await session->disconnect();
  }, 60s);
  expect_on_wire(capture, proxy.port(), transfer_subscriptions_id, 0);
}

TEST(SubscriptionsPeer, ARestartedServerRefusesTheTransferAndEachSubscriptionHearsIt) {
  OwnServer server({"--vars", "10", "--vars-period", "100", "--children", "10"}, {}, restart_ports);
  ASSERT_TRUE(server.ready()) << server.log();
  std::optional<LiveCapture> capture;
  if (running_as_root()) capture.emplace(server.port());
  std::vector<std::shared_ptr<Keeper>> keepers{std::make_shared<Keeper>(), std::make_shared<Keeper>()};
  SentServices sent;
  asio::io_context io;
  run(io, [&]() -> asio::awaitable<void> {
    ClientConfig config;
    config.reconnect_initial_ms = 200;
    std::vector<std::uint32_t> ids;
    auto session = co_await two_flowing(io, server.port(), config, sent, keepers, ids);
    CO_ASSERT_TRUE(session);
    // A new server process knows neither the old session nor its subscriptions, in contrast to the
    // cut in the test before.
    CO_ASSERT_TRUE(server.restart(false)) << server.log();
    // Events on the way to Connected may come in any number, since attempts can fail while the
    // server is starting. Only Ended, after which no reconnect would follow, fails the test.
    while (auto e = co_await session->next_event()) {
      if (e->kind == Kind::Connected) break;
      CO_ASSERT_NE(e->kind, Kind::Ended) << e->error.message();
    }
    // One CreateSession for the first connection and one after the restart. The single
    // TransferSubscriptions stands for both subscriptions together, not one request each.
    EXPECT_EQ(sent.count(CreateSessionRequest::binary_encoding_id), 2u);
    EXPECT_EQ(sent.count(transfer_subscriptions_id), 1u);
    for (std::size_t i = 0; i < 2; ++i) {
      // Exactly one status change per subscription, delivered to its own callback under the id it
      // had before the restart.
      EXPECT_EQ(keepers[i]->status_changes(), std::vector<StatusCode>{subscription_id_invalid}) << i;
      EXPECT_EQ(keepers[i]->ids, std::set<std::uint32_t>{ids[i]});
    }
    // Equal to a default-constructed state: with both subscriptions gone, nothing may be left of
    // the publishing.
    EXPECT_EQ(session->publish_state(), PublishState{});
    co_await session->disconnect();
  }, 90s);
  expect_on_wire(capture, server.port(), transfer_subscriptions_id, 1);
}

}  // namespace
}  // namespace ua_test
