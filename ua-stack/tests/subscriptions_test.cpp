// Subscriptions against the server-role harness: the publish loop's outstanding requests and
// acknowledgements, delivery in order, the refusals that change the loop, the calls refused
// without a request, result counts, Republish, undecodable bodies, the transfer to a new
// session; and the event filter structures byte for byte against node-opcua's fixtures.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

#include "harness/alarm_filter.hpp"
#include "korv/log.hpp"
#include "korv_test/ua_connected.hpp"
#include "korv_test/ua_run.hpp"
#include "korv_test/ua_script_server.hpp"
#include "ua/codec/message.hpp"
#include "ua/session.hpp"
#include "ua/subscription.hpp"
#include "ua/types/extension_registry.hpp"

namespace ua_test {
namespace {

using namespace ua;
using namespace std::chrono_literals;
using Kind = SessionEvent::Kind;

// ---- fixtures -------------------------------------------------------------------------------

std::vector<std::uint8_t> hex(std::string_view text) {
  // Each pair of digits becomes one byte, so "0a1f" gives 10 and 31. The bound i + 1 < size drops
  // an odd last digit. std::stoi throws when a pair does not begin with a hex digit, so a damaged
  // fixture ends the test with an exception.
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  return out;
}

// The body (TypeId and structure) of a fixture's chunk.
std::vector<std::uint8_t> fixture_body(const std::string& name) {
  // A missing file is not reported here: the read loop never runs, the chunk stays empty and the
  // caller gets an empty vector, which it has to check for.
  std::ifstream in(std::filesystem::path(KORVEL_SOURCE_DIR) / "ua-stack/tests/fixtures" / (name + ".txt"));
  std::string line, chunk;
  // Each match overwrites the one before, so the last line starting with "chunk " counts and the
  // other lines of the fixture are ignored.
  while (std::getline(in, line))
    if (line.starts_with("chunk ")) chunk = line.substr(6);
  auto bytes = hex(chunk);
  // The body starts at byte 24 of the chunk. A shorter chunk returns early, because begin() + 24
  // would otherwise point past the end.
  if (bytes.size() < 24) return {};
  return std::vector<std::uint8_t>(bytes.begin() + 24, bytes.end());
}

// Compares the element list of of_any_type() with a table, for zero to three types. Operands of an
// Or are positions in the same list, so the order of the elements is tested as well as their
// content.
TEST(EventFilterShape, OfAnyTypeIsARightLeaningOrChain) {
  struct Case {
    std::vector<std::uint32_t> types;
    // operator, then operand: ElementOperand index or the OfType's type id
    std::vector<std::pair<FilterOperator, std::vector<std::uint32_t>>> elements;
  };
  // From two types on, n types need n - 1 Or elements and n OfType elements. For three that makes
  // five: element 0 joins 1 and 2, element 2 joins 3 and 4. Each Or points only to elements after
  // itself, its left operand being a type and its right one either the next Or or the last type.
  const Case cases[] = {
      {{}, {}},
      {{9341}, {{FilterOperator::OfType, {9341}}}},
      {{9341, 2787}, {{FilterOperator::Or, {1, 2}}, {FilterOperator::OfType, {9341}}, {FilterOperator::OfType, {2787}}}},
      {{9341, 2787, 2788},
       {{FilterOperator::Or, {1, 2}},
        {FilterOperator::OfType, {9341}},
        {FilterOperator::Or, {3, 4}},
        {FilterOperator::OfType, {2787}},
        {FilterOperator::OfType, {2788}}}},
  };
  for (const auto& c : cases) {
    std::vector<NodeId> types;
    for (auto t : c.types) types.push_back(NodeId::numeric(t));
    const auto filter = of_any_type(types);
    // Has to stop the test on a mismatch, since the loop below indexes filter.elements by the
    // expected count.
    ASSERT_EQ(filter.elements.size(), c.elements.size()) << c.types.size() << " types";
    for (std::size_t i = 0; i < c.elements.size(); ++i) {
      const auto& e = filter.elements[i];
      EXPECT_EQ(e.filter_operator, static_cast<std::int32_t>(c.elements[i].first)) << i;
      ASSERT_EQ(e.filter_operands.size(), c.elements[i].second.size()) << i;
      for (std::size_t k = 0; k < e.filter_operands.size(); ++k) {
        // The operator decides the operand's type: an Or refers to other elements by index, an
        // OfType carries its type id as a literal. as<>() gives null for another type, hence the
        // assertion before each dereference.
        if (c.elements[i].first == FilterOperator::Or) {
          const auto* o = e.filter_operands[k].as<ElementOperand>();
          ASSERT_TRUE(o) << i;
          EXPECT_EQ(o->index, c.elements[i].second[k]);
        } else {
          const auto* o = e.filter_operands[k].as<LiteralOperand>();
          ASSERT_TRUE(o) << i;
          // The id has to be a Variant of type NodeId; the bare number in a Variant would not
          // compare equal.
          EXPECT_EQ(o->value, Variant(BuiltinType::NodeId, NodeId::numeric(c.elements[i].second[k])));
        }
      }
    }
  }
}

// Each stack-only fixture: what we build encodes to node-opcua's bytes, and those bytes decode
// to what we built.
TEST(StackFixtures, EncodeAndDecodeByteForByte) {
  // The two std::function members hide the message type, so structures of different types fit in
  // one table and go through one loop.
  struct Case {
    const char* file;
    std::function<std::vector<std::uint8_t>()> ours;
    std::function<bool(std::span<const std::uint8_t>)> decodes_back;
  };
  // Builds the decoding test for one value. The inner lambda keeps its own copy and takes the
  // message type from it. It passes when the type id in the bytes is that of the type, decoding
  // succeeds, and the result equals the copy; the && order keeps *back from being read after a
  // failed decode.
  auto check = [](auto value) {
    return [value](std::span<const std::uint8_t> body) {
      const auto tid = read_message_type(body);
      auto back = decode_message_body<decltype(value)>(body, tid.body_start);
      return tid.id == decltype(value)::binary_encoding_id && back && *back == value;
    };
  };
  const auto filter = alarm_filter();

  // The values set here, request handle and timeout hint included, end up in the encoded bytes. A
  // change to any of them has to be matched by a new fixture.
  CreateMonitoredItemsRequest create;
  create.request_header.request_handle = 7;
  create.request_header.timeout_hint = 10000;
  create.subscription_id = 3;
  create.timestamps_to_return = TimestampsToReturn::Both;
  MonitoredItemCreateRequest data_item;
  data_item.item_to_monitor.node_id = NodeId(2, String("Var0"));
  data_item.item_to_monitor.attribute_id = 13;
  data_item.monitoring_mode = MonitoringMode::Reporting;
  data_item.requested_parameters.client_handle = 1;
  data_item.requested_parameters.sampling_interval = 100;
  data_item.requested_parameters.queue_size = 1;
  data_item.requested_parameters.discard_oldest = true;
  DataChangeFilter dcf;
  dcf.trigger = DataChangeTrigger::StatusValue;
  data_item.requested_parameters.filter = ExtensionObject::from(dcf);
  // The second item takes its content from the alarm harness, so the fixture also pins down that
  // helper's output. With the data item before it, one request covers a data change filter and an
  // event filter.
  const auto event_item = alarm_item(2);
  create.items_to_create = {data_item, event_item};

  EventFilterResult result;
  // The one bad code stands in the middle of the five, so a decoder that shifted or reordered the
  // array would be caught.
  result.select_clause_results = Array<StatusCode>({status::Good, status::Good, 0x80340000, status::Good, status::Good});
  ContentFilterElementResult er;
  er.status_code = status::Good;
  er.operand_status_codes = Array<StatusCode>({status::Good, 0x80AB0000});
  // The same element result is used twice, which checks that the second one starts right where the
  // first one's operand codes end.
  result.where_clause_result.element_results = {er, er};

  TransferSubscriptionsRequest transfer;
  transfer.request_header.request_handle = 9;
  transfer.request_header.timeout_hint = 10000;
  transfer.subscription_ids = Array<std::uint32_t>({11, 12, 13});
  transfer.send_initial_values = true;

  TransferSubscriptionsResponse transferred;
  transferred.response_header.request_handle = 9;
  // Only the sequence numbers are set in the first result and only the status in the second, so
  // each leaves the other's field at its default and both shapes are encoded.
  TransferResult good;
  good.available_sequence_numbers = Array<std::uint32_t>({4, 5});
  TransferResult refused;
  refused.status_code = 0x80280000;
  transferred.results = {good, refused};

  // The encoding lambdas hold references to the locals above, which are therefore left alone until
  // the loop is done. check() has copied its value already.
  const Case cases[] = {
      {"EventFilter", [&] { return encode_message(filter); }, check(filter)},
      {"CreateMonitoredItemsRequest", [&] { return encode_message(create); }, check(create)},
      {"EventFilterResult", [&] { return encode_message(result); }, check(result)},
      {"TransferSubscriptionsRequest", [&] { return encode_message(transfer); }, check(transfer)},
      {"TransferSubscriptionsResponse", [&] { return encode_message(transferred); }, check(transferred)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Fixture files are named after the message with "stack-" in front, so the first row reads
    // stack-EventFilter.txt.
    const auto theirs = fixture_body(std::string("stack-") + c.file);
    ASSERT_FALSE(theirs.empty()) << "no fixture";
    // Both directions are EXPECTs, so a failed encoding still lets the decoding be reported.
    // Decoding starts from the fixture's bytes and not from ours, so an error made the same way in
    // both directions cannot cancel out.
    EXPECT_EQ(c.ours(), theirs);
    EXPECT_TRUE(c.decodes_back(theirs));
  }
}

// A round trip through our own codec, without a fixture: the filter result sits in an
// ExtensionObject inside a create result and has to come out as a typed structure.
TEST(StackFixtures, AFilterResultInACreateResultDecodesIntoItsParts) {
  CreateMonitoredItemsResponse r;
  MonitoredItemCreateResult item;
  EventFilterResult fr;
  fr.select_clause_results = Array<StatusCode>({status::Good, 0x80340000});
  ContentFilterElementResult er;
  er.status_code = 0x80AB0000;
  fr.where_clause_result.element_results.push_back(er);
  item.filter_result = ExtensionObject::from(fr);
  r.results.push_back(item);
  auto body = encode_message(r);
  // The standard registry is passed so that the nested ExtensionObject can be decoded to its own
  // type, which as<EventFilterResult>() below depends on.
  auto back = decode_message_body<CreateMonitoredItemsResponse>(body, read_message_type(body).body_start,
                                                                &ExtensionRegistry::standard());
  ASSERT_TRUE(back);
  const auto* decoded = back->results[0].filter_result.as<EventFilterResult>();
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->select_clause_results, fr.select_clause_results);
  ASSERT_EQ(decoded->where_clause_result.element_results.size(), 1u);
  EXPECT_EQ(decoded->where_clause_result.element_results[0].status_code, 0x80AB0000u);
}

// ---- the publish loop against the harness ---------------------------------------------------

struct Received {
  std::uint32_t subscription_id;
  std::uint32_t sequence_number;
  // Zero for a keep-alive, which carries a sequence number but no notification data.
  std::size_t bodies;
  // Set only when one of the bodies was a StatusChangeNotification.
  std::optional<StatusCode> status_change;
};

// Notes down each message in the order of the calls. Only plain values are taken from it, so
// nothing in the list depends on the message after the callback returns.
class Recorder final : public SubscriptionCallback {
 public:
  void on_notification(std::uint32_t id, NotificationMessage& m) override {
    std::optional<StatusCode> change;
    // Other kinds of body leave the status unset. If a message held several status changes, the
    // last one would be kept.
    for (const auto& body : m.notification_data)
      if (const auto* s = body.as<StatusChangeNotification>()) change = s->status;
    got.push_back({id, m.sequence_number, m.notification_data.size(), change});
  }
  std::vector<Received> got;
};

// A server that creates subscriptions 1, 2, ... and keeps every PublishRequest until the test
// answers it.
struct PublishServer {
  // The script captures this, so the object has to stay at its address for as long as the server
  // may call it. The script returns true for a request it has dealt with and false to leave it to
  // the harness.
  explicit PublishServer(asio::io_context& io) : server(io) {
    server.set_script([this](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
      const auto tid = read_message_type(m.body);
      const auto handle = request_header_of(m).request_handle;
      if (tid.id == CreateSubscriptionRequest::binary_encoding_id) {
        auto req = decode_message_body<CreateSubscriptionRequest>(m.body, tid.body_start);
        CreateSubscriptionResponse r;
        // Each reply carries the handle of its request, here and in the other answers of these
        // tests.
        r.response_header.request_handle = handle;
        r.subscription_id = ++created;
        // The requested values are granted unchanged, so the timeouts the tests expect can be
        // worked out from the arguments of subscription_request().
        r.revised_publishing_interval = req->requested_publishing_interval;
        r.revised_max_keep_alive_count = req->requested_max_keep_alive_count;
        r.revised_lifetime_count = req->requested_lifetime_count;
        respond(ch, id, r);
        return true;
      }
      if (tid.id == PublishRequest::binary_encoding_id) {
        auto req = decode_message_body<PublishRequest>(m.body, tid.body_start);
        // No reply is sent, which keeps the request outstanding at the client. The copy in held
        // goes away when a test answers it, while all_publish keeps the full history for tests
        // that look back at the acknowledgements.
        held.push_back({id, handle, *req});
        all_publish.push_back(*req);
        return true;
      }
      // Asked last, so a test's own script never sees the create and publish requests handled
      // above.
      if (other) return other(ch, id, m);
      return false;
    });
  }
  struct Held {
    // The request id ties the reply to its request on the channel; the handle goes into the
    // response header. An answer sent later needs both.
    std::uint32_t request_id;
    std::uint32_t handle;
    PublishRequest request;
  };
  // Answers the oldest held PublishRequest.
  void answer(std::uint32_t subscription, std::uint32_t sequence, bool data) {
    // There has to be a held request, as front() on an empty deque is undefined. The entry leaves
    // the queue before the call returns, so right afterwards held is one shorter until the client
    // sends a replacement.
    auto h = held.front();
    held.pop_front();
    PublishResponse r;
    r.response_header.request_handle = h.handle;
    r.subscription_id = subscription;
    r.notification_message.sequence_number = sequence;
    // Without data the notification list stays empty, which makes the message a keep-alive.
    if (data) {
      DataChangeNotification d;
      MonitoredItemNotification n;
      n.client_handle = 1;
      // The value follows the sequence number, so message 3 carries 3.0.
      n.value.value = Variant(BuiltinType::Double, 1.0 * sequence);
      d.monitored_items.push_back(n);
      r.notification_message.notification_data.push_back(ExtensionObject::from(d));
    }
    // The channel is looked up at the time of the answer, so after a reconnect the reply is not
    // tied to the channel known when the object was made.
    respond(*server.channel(), h.request_id, r);
  }
  // Takes the oldest held request as answer() does, with the same need for a non-empty queue, but
  // replies with a ServiceFault that holds the status.
  void refuse(StatusCode s) {
    auto h = held.front();
    held.pop_front();
    ServiceFault f;
    f.response_header.request_handle = h.handle;
    f.response_header.service_result = s;
    respond(*server.channel(), h.request_id, f);
  }
  ScriptServer server;
  // Raised before use, so the first subscription gets id 1 and the number equals the count created
  // so far.
  std::uint32_t created = 0;
  std::deque<Held> held;
  std::vector<PublishRequest> all_publish;
  // Set by a test after construction. While it is empty, requests not handled above go back to the
  // harness.
  ScriptServer::Script other;
};

// Interval times keep-alive count is the keep-alive period that the publish timeout is built on:
// 100 ms x 10 = 1 s with the defaults.
CreateSubscriptionRequest subscription_request(double interval = 100, std::uint32_t keep_alive = 10) {
  CreateSubscriptionRequest r;
  r.requested_publishing_interval = interval;
  r.requested_lifetime_count = 100;
  r.requested_max_keep_alive_count = keep_alive;
  r.publishing_enabled = true;
  return r;
}

// Waits up to 2 s for `cond`.
template <class F>
asio::awaitable<bool> eventually(F cond) {
  // 200 rounds of 10 ms make the 2 s. The condition is tested before the first sleep, so one that
  // already holds costs no time, and once more on return, so a change during the last sleep still
  // counts. Each sleep suspends the coroutine and lets client and server run.
  for (int i = 0; i < 200 && !cond(); ++i) co_await sleep_for(10ms);
  co_return cond();
}

// Keeps the order of the acknowledgements, so comparing with an Acks list checks order as well as
// content.
std::vector<std::pair<std::uint32_t, std::uint32_t>> acks_of(const PublishRequest& r) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (const auto& a : r.subscription_acknowledgements) out.emplace_back(a.subscription_id, a.sequence_number);
  return out;
}

using Acks = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// One session goes through the life of the loop in order. Later steps build on the counts, the
// recorded messages and the lowered limit left by earlier ones, so a step cannot be moved or
// removed alone.
TEST(PublishLoop, OutstandingRequestsAcknowledgementsAndOrder) {
  asio::io_context io;
  PublishServer ps(io);
  run(io, [&]() -> asio::awaitable<void> {
    const ClientConfig config;
    auto session = co_await connected(io, ps.server, config);
    // The CO_ forms are needed inside these coroutines: gtest's own ASSERT macros leave with a
    // plain return, which a coroutine does not allow.
    CO_ASSERT_TRUE(session);
    auto a = std::make_shared<Recorder>();
    // Without a subscription nothing is published.
    co_await sleep_for(50ms);
    EXPECT_TRUE(ps.held.empty());

    // The count rises to min(2 + n, 5).
    const std::size_t expected_outstanding[] = {3, 4, 5, 5};
    // The cap first takes effect at the fourth subscription, where 2 + 4 = 6 is held at 5.
    for (std::size_t n = 1; n <= 4; ++n) {
      // (Named: GCC 12 destroys a temporary of a conditional inside a co_await expression twice.)
      std::shared_ptr<SubscriptionCallback> callback = a;
      // Only subscription 1 reports to the recorder a, so the counts of a->got below are not
      // disturbed by the other three.
      if (n > 1) callback = std::make_shared<Recorder>();
      auto c = co_await session->create_subscription(subscription_request(1000, 10), callback);
      CO_ASSERT_TRUE(c) << c.error().message();
      EXPECT_EQ(c->subscription_id, n);
      const auto want = expected_outstanding[n - 1];
      EXPECT_TRUE(co_await eventually([&] { return ps.held.size() == want; })) << n << ": " << ps.held.size();
      EXPECT_EQ(session->publish_state(), (PublishState{want, want}));
    }
    // TimeoutHint: a keep-alive period of 10 s for each of the five requests outstanding and one
    // more, beyond the request timeout.
    EXPECT_EQ(ps.held.back().request.request_header.timeout_hint, 60'000u);

    // A data message is acknowledged in the next request, a keep-alive is not.
    ps.answer(1, 1, true);
    // Waiting for five held requests as well as the message makes sure that the replacement has
    // arrived, so held.back() is the request sent after the answer.
    CO_ASSERT_TRUE(co_await eventually([&] { return a->got.size() == 1 && ps.held.size() == 5; }));
    EXPECT_EQ(acks_of(ps.held.back().request), (Acks{{1, 1}}));
    ps.answer(1, 2, false);
    CO_ASSERT_TRUE(co_await eventually([&] { return a->got.size() == 2 && ps.held.size() == 5; }));
    EXPECT_EQ(acks_of(ps.held.back().request), Acks{});
    EXPECT_EQ(a->got[1].bodies, 0u);
    EXPECT_EQ(a->got[1].sequence_number, 2u);

    // Messages answered back to back reach the callback in that order, each acknowledged.
    const auto before = ps.all_publish.size();
    // Starts at 2 again: a keep-alive carries the number of the next message without using it up,
    // so the first data message after it has the same number.
    for (std::uint32_t s = 2; s <= 5; ++s) ps.answer(1, s, true);
    CO_ASSERT_TRUE(co_await eventually([&] { return a->got.size() == 6 && ps.held.size() == 5; }));
    // Index and sequence number agree because entry 0 is message 1 and entry 1 is the keep-alive,
    // which puts messages 2 to 5 at entries 2 to 5.
    for (std::uint32_t s = 2; s <= 5; ++s) EXPECT_EQ(a->got[s].sequence_number, s);
    Acks acked;
    // Collects from every request sent since the burst, since how the four acknowledgements are
    // spread over the replacements is not fixed; only their order is.
    for (std::size_t i = before; i < ps.all_publish.size(); ++i)
      for (auto x : acks_of(ps.all_publish[i])) acked.push_back(x);
    EXPECT_EQ(acked, (Acks{{1, 2}, {1, 3}, {1, 4}, {1, 5}}));

    // A message of an unknown subscription is acknowledged and dropped.
    ps.answer(99, 7, true);
    // The answer has just brought the count down to four, so five means that the replacement is
    // there.
    CO_ASSERT_TRUE(co_await eventually([&] { return ps.held.size() == 5; }));
    EXPECT_EQ(acks_of(ps.held.back().request), (Acks{{99, 7}}));
    EXPECT_EQ(a->got.size(), 6u);

    // Bad_TooManyPublishRequests: one fewer for the rest of the session, not below one.
    ps.refuse(0x80780000);
    // A fixed wait and not eventually(): four is already true right after the refusal, and the
    // point is that no fifth request follows.
    co_await sleep_for(100ms);
    EXPECT_EQ(ps.held.size(), 4u);
    EXPECT_EQ(session->publish_state(), (PublishState{4, 4}));
    // The last two steps both expect 1: a refusal at one outstanding request does not lower the
    // limit further, and the refused request is replaced.
    for (std::size_t want : {3, 2, 1, 1}) {
      ps.refuse(0x80780000);
      co_await sleep_for(50ms);
      EXPECT_EQ(ps.held.size(), want);
    }
    // The one request left goes on being replaced.
    ps.answer(1, 6, true);
    CO_ASSERT_TRUE(co_await eventually([&] { return a->got.size() == 7 && ps.held.size() == 1; }));

    // Bad_NoSubscription stops the loop until a subscription is made.
    ps.refuse(0x80790000);
    // Zero held requests is true at once here too, so the wait gives a wrongly sent replacement
    // time to show up.
    co_await sleep_for(100ms);
    EXPECT_TRUE(ps.held.empty());
    EXPECT_EQ(session->publish_state(), (PublishState{0, 0}));
    auto again = co_await session->create_subscription(subscription_request(), std::make_shared<Recorder>());
    CO_ASSERT_TRUE(again);
    // One request and not five, although the session has more than three subscriptions by now: the
    // lowered limit outlives the stop of the loop.
    EXPECT_TRUE(co_await eventually([&] { return ps.held.size() == 1; }));
    co_await session->disconnect();
  });
}

TEST(PublishLoop, ATimedOutPublishIsReplaced) {
  asio::io_context io;
  PublishServer ps(io);
  run(io, [&]() -> asio::awaitable<void> {
    ClientConfig config;
    config.request_timeout_ms = 200;
    auto session = co_await connected(io, ps.server, config);
    CO_ASSERT_TRUE(session);
    // A keep-alive period of 10 ms x 2: the request timeout rules.
    auto c = co_await session->create_subscription(subscription_request(10, 2), std::make_shared<Recorder>());
    CO_ASSERT_TRUE(c);
    CO_ASSERT_TRUE(co_await eventually([&] { return ps.held.size() == 3; }));
    // The keep-alive period is 20 ms, and even four times that, for three requests and one more,
    // is 80 ms, which is below the 200 ms request timeout.
    EXPECT_EQ(ps.held.front().request.request_header.timeout_hint, 200u);
    // Longer than one timeout of 200 ms and shorter than two, so the first three requests have
    // expired once and their replacements are still waiting.
    co_await sleep_for(350ms);
    // The first three timed out and were replaced: the server holds six, three answered by nobody.
    EXPECT_GE(ps.all_publish.size(), 6u);
    // This is the client's own count. The server's queue cannot show it, because expired requests
    // are never taken out of held.
    EXPECT_EQ(session->publish_state().outstanding, 3u);
    co_await session->disconnect();
  });
}

// Tells apart calls the session refuses by itself, which must not reach the server, and calls
// whose answer it rejects because the number of results does not match the request.
TEST(SubscriptionServices, RefusedWithoutARequestAndResultCountsChecked) {
  asio::io_context io;
  PublishServer ps(io);
  std::size_t results = 0;  // how many results the server gives
  ps.other = [&](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
    const auto tid = read_message_type(m.body);
    const auto handle = request_header_of(m).request_handle;
    // A response of type R to a request of type Q, with `results` results.
    auto answer = [&]<class Q, class R>(std::type_identity<Q>, std::type_identity<R>) {
      // Returning false on another request type lets the || chain below try the next pair. The
      // first pair that matches sends the reply and ends the chain.
      if (tid.id != Q::binary_encoding_id) return false;
      R r;
      r.response_header.request_handle = handle;
      r.results.resize(results);
      respond(ch, id, r);
      return true;
    };
    // The empty branch is meant: the reply has already gone out while the condition was evaluated,
    // and control goes on to return true.
    if (answer(std::type_identity<CreateMonitoredItemsRequest>{}, std::type_identity<CreateMonitoredItemsResponse>{}) ||
        answer(std::type_identity<ModifyMonitoredItemsRequest>{}, std::type_identity<ModifyMonitoredItemsResponse>{}) ||
        answer(std::type_identity<DeleteMonitoredItemsRequest>{}, std::type_identity<DeleteMonitoredItemsResponse>{}) ||
        answer(std::type_identity<SetPublishingModeRequest>{}, std::type_identity<SetPublishingModeResponse>{}) ||
        answer(std::type_identity<DeleteSubscriptionsRequest>{}, std::type_identity<DeleteSubscriptionsResponse>{})) {
    } else if (tid.id == RepublishRequest::binary_encoding_id) {
      ServiceFault f;
      f.response_header.request_handle = handle;
      f.response_header.service_result = 0x807B0000;
      respond(ch, id, f);
    } else {
      return false;
    }
    return true;
  };
  run(io, [&]() -> asio::awaitable<void> {
    const ClientConfig config;
    auto session = co_await connected(io, ps.server, config);
    CO_ASSERT_TRUE(session);
    for (int i = 0; i < 2; ++i) {
      auto c = co_await session->create_subscription(subscription_request(), std::make_shared<Recorder>());
      CO_ASSERT_TRUE(c);
    }
    // Unknown ids: nothing is sent.
    const auto seen = ps.server.seen().size() - ps.all_publish.size();
    ModifySubscriptionRequest modify;
    modify.subscription_id = 9;
    auto m = co_await session->modify_subscription(modify);
    CO_ASSERT_FALSE(m);
    EXPECT_EQ(m.error().message(), "Bad_InvalidArgument: the session has no subscription 9");
    SetPublishingModeRequest mode;
    // Subscription 1 exists and 9 does not. One unknown id is enough to refuse the whole call, and
    // the error names that id.
    mode.subscription_ids = Array<std::uint32_t>({1, 9});
    auto p = co_await session->set_publishing_mode(mode);
    CO_ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message(), "Bad_InvalidArgument: the session has no subscription 9");
    DeleteSubscriptionsRequest del;
    del.subscription_ids = Array<std::uint32_t>({9});
    auto d = co_await session->delete_subscriptions(del);
    CO_ASSERT_FALSE(d);
    EXPECT_EQ(d.error().message(), "Bad_InvalidArgument: the session has no subscription 9");
    EXPECT_EQ(ps.server.seen().size() - ps.all_publish.size(), seen);

    // Result counts: 3 for 4.
    results = 3;
    CreateMonitoredItemsRequest create;
    create.subscription_id = 1;
    create.items_to_create.resize(4);
    auto cr = co_await session->create_monitored_items(create);
    CO_ASSERT_FALSE(cr);
    EXPECT_EQ(cr.error().message(), "Bad_UnknownResponse: the CreateMonitoredItemsResponse has 3 results for 4 items");
    // No subscription id is set here, nor in the delete request below, and both calls still go
    // out: the count in each error comes from the server's response.
    ModifyMonitoredItemsRequest mm;
    mm.items_to_modify.resize(4);
    auto mr = co_await session->modify_monitored_items(mm);
    CO_ASSERT_FALSE(mr);
    EXPECT_EQ(mr.error().message(), "Bad_UnknownResponse: the ModifyMonitoredItemsResponse has 3 results for 4 items");
    DeleteMonitoredItemsRequest dm;
    dm.monitored_item_ids = Array<std::uint32_t>({1, 2, 3, 4});
    auto dr = co_await session->delete_monitored_items(dm);
    CO_ASSERT_FALSE(dr);
    EXPECT_EQ(dr.error().message(), "Bad_UnknownResponse: the DeleteMonitoredItemsResponse has 3 results for 4 items");
    results = 1;
    mode.subscription_ids = Array<std::uint32_t>({1, 2});
    p = co_await session->set_publishing_mode(mode);
    CO_ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message(),
              "Bad_UnknownResponse: the SetPublishingModeResponse has 1 results for 2 subscriptions");
    // The same request with a matching count is accepted, which shows that the refusal before it
    // came from the count alone.
    results = 2;
    p = co_await session->set_publishing_mode(mode);
    EXPECT_TRUE(p) << p.error().message();

    // The server answers with a ServiceFault, whose status becomes the status of the error.
    auto rp = co_await session->republish(1, 4);
    CO_ASSERT_FALSE(rp);
    EXPECT_EQ(rp.error().message(), "Bad_MessageNotAvailable: the server refused the RepublishRequest");

    // Deleted subscriptions are forgotten even when the answer is wrong; their later messages
    // are dropped without an acknowledgement.
    results = 0;
    del.subscription_ids = Array<std::uint32_t>({1, 2});
    d = co_await session->delete_subscriptions(del);
    CO_ASSERT_FALSE(d);
    EXPECT_EQ(d.error().message(),
              "Bad_UnknownResponse: the DeleteSubscriptionsResponse has 0 results for 2 subscriptions");
    modify.subscription_id = 1;
    // Subscription 1 is now refused like the unknown 9 above, which shows that the session has
    // forgotten it despite the failed delete.
    m = co_await session->modify_subscription(modify);
    CO_ASSERT_FALSE(m);
    EXPECT_EQ(m.error().status, status::BadInvalidArgument);
    // answer() takes the front of the queue and so needs a held request.
    CO_ASSERT_FALSE(ps.held.empty());
    ps.answer(1, 3, true);
    co_await sleep_for(50ms);
    // An id the session never had, like 99 in the first test, is acknowledged; one it has deleted
    // is not.
    for (const auto& h : ps.held) EXPECT_EQ(acks_of(h.request), Acks{});
    co_await session->disconnect();
  });
}

TEST(PublishLoop, RepublishedMessagesAreAcknowledgedAndBadBodiesDropped) {
  // The process id in the name keeps test processes running at the same time from writing to one
  // file.
  const auto log = std::filesystem::temp_directory_path() / ("ua-subscriptions-" + std::to_string(::getpid()) + ".log");
  // The level has to be debug, or the line about the unknown subscription that is looked for at
  // the end would not be written.
  ASSERT_TRUE(korv::install_logger(*korv::LogFilter::parse("ua.stack=debug"), log));
  asio::io_context io;
  PublishServer ps(io);
  ps.other = [&](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
    if (read_message_type(m.body).id != RepublishRequest::binary_encoding_id) return false;
    auto req = decode_message_body<RepublishRequest>(m.body, read_message_type(m.body).body_start);
    RepublishResponse r;
    r.response_header.request_handle = request_header_of(m).request_handle;
    // The requested number is returned as it came, so the caller's check for 5 covers the request
    // as well as the response.
    r.notification_message.sequence_number = req->retransmit_sequence_number;
    DataChangeNotification d;
    d.monitored_items.resize(2);
    r.notification_message.notification_data.push_back(ExtensionObject::from(d));
    respond(ch, id, r);
    return true;
  };
  run(io, [&]() -> asio::awaitable<void> {
    const ClientConfig config;
    auto session = co_await connected(io, ps.server, config);
    CO_ASSERT_TRUE(session);
    auto rec = std::make_shared<Recorder>();
    auto c = co_await session->create_subscription(subscription_request(), rec);
    CO_ASSERT_TRUE(c);
    CO_ASSERT_TRUE(co_await eventually([&] { return ps.held.size() == 3; }));
    auto r = co_await session->republish(1, 5);
    CO_ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->sequence_number, 5u);
    CO_ASSERT_EQ(r->notification_data.size(), 1u);
    EXPECT_EQ(r->notification_data[0].as<DataChangeNotification>()->monitored_items.size(), 2u);
    // The next PublishRequest acknowledges it.
    ps.answer(1, 6, false);
    // Message 6 is a keep-alive and needs no acknowledgement itself, so the only entry in the
    // replacement is the republished message 5.
    CO_ASSERT_TRUE(co_await eventually([&] { return ps.held.size() == 3; }));
    EXPECT_EQ(acks_of(ps.held.back().request), (Acks{{1, 5}}));

    // A DataChangeNotification whose body is cut short: the message comes without it.
    auto h = ps.held.front();
    ps.held.pop_front();
    PublishResponse bad;
    bad.response_header.request_handle = h.handle;
    bad.subscription_id = 1;
    bad.notification_message.sequence_number = 7;
    ExtensionObject broken;
    // The type id is a known one, so decoding is attempted and fails on the content, which is a
    // different path from an unknown type.
    broken.type_id = NodeId::numeric(DataChangeNotification::binary_encoding_id);
    broken.encoding = ExtensionObject::Encoding::Binary;
    broken.raw = ByteString(std::vector<std::uint8_t>{5, 0, 0, 0, 1});
    bad.notification_message.notification_data.push_back(broken);
    // A sound body placed after the broken one shows that decoding goes on past a failure.
    StatusChangeNotification ok;
    ok.status = 0x80280000;
    bad.notification_message.notification_data.push_back(ExtensionObject::from(ok));
    respond(*ps.server.channel(), h.request_id, bad);
    // The two messages are keep-alive 6 and message 7. The republished message 5 is not among
    // them: it goes to the caller of republish() and not to the callback.
    CO_ASSERT_TRUE(co_await eventually([&] { return rec->got.size() == 2; }));
    EXPECT_EQ(rec->got[1].sequence_number, 7u);
    EXPECT_EQ(rec->got[1].bodies, 1u);
    EXPECT_EQ(rec->got[1].status_change, std::optional<StatusCode>(0x80280000));
    // The loop goes on and acknowledges the message.
    CO_ASSERT_TRUE(co_await eventually([&] { return ps.held.size() == 3; }));
    // A message that lost a body is still acknowledged. Under OPC UA the server keeps an
    // unacknowledged message for retransmission, and sending the same bytes again would not help.
    EXPECT_EQ(acks_of(ps.held.back().request), (Acks{{1, 7}}));
    // A message of a subscription the session does not know leaves a debug line.
    ps.answer(9, 2, true);
    CO_ASSERT_TRUE(co_await eventually([&] { return ps.held.size() == 3; }));
    EXPECT_EQ(acks_of(ps.held.back().request), (Acks{{9, 2}}));
    co_await session->disconnect();
  });
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // The id is that of the binary encoding of DataChangeNotification, set on the broken object
  // above. The text stops at the colon, so the reason that follows may change freely.
  EXPECT_NE(text.find("a notification body of type ns=0;i=811 could not be decoded: "), std::string::npos) << text;
  EXPECT_NE(text.find("a notification for unknown subscription 9 was dropped"), std::string::npos) << text;
  std::filesystem::remove(log);
}

// A cut connection: reactivated, the session keeps its subscriptions without a transfer; made
// anew, it transfers them and each refused one hears its status once.
TEST(Transfer, ReactivatedSessionsKeepSubscriptionsNewOnesTransferThem) {
  struct Case {
    const char* name;
    // True makes the server refuse the reactivation, which forces the client to make a new
    // session.
    bool new_session;
    // Null only in the row where no transfer is expected; calling it there would throw
    // std::bad_function_call.
    std::function<void(SecureChannel&, std::uint32_t, std::uint32_t, const TransferSubscriptionsRequest&)> answer;
    std::vector<std::optional<StatusCode>> heard;  // per subscription 1, 2: the status change it hears
    // Follows the rule of two plus the number of subscriptions left: 4 for two, 3 for one, and 0
    // when none is left.
    std::size_t outstanding_after;
  };
  const Case cases[] = {
      {"reactivated", false, nullptr, {std::nullopt, std::nullopt}, 4},
      {"one refused", true,
       [](SecureChannel& ch, std::uint32_t id, std::uint32_t handle, const TransferSubscriptionsRequest& req) {
         TransferSubscriptionsResponse r;
         r.response_header.request_handle = handle;
         r.results.resize(req.subscription_ids.size());
         // Results go by position and the request lists 1 and 2, so index 1 refuses subscription 2
         // and leaves subscription 1 transferred.
         r.results[1].status_code = 0x80280000;
         respond(ch, id, r);
       },
       {std::nullopt, 0x80280000}, 3},
      {"refused as a whole", true,
       [](SecureChannel& ch, std::uint32_t id, std::uint32_t handle, const TransferSubscriptionsRequest&) {
         ServiceFault f;
         f.response_header.request_handle = handle;
         f.response_header.service_result = 0x800F0000;
         respond(ch, id, f);
       },
       {0x800F0000, 0x800F0000}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context io;
    PublishServer ps(io);
    int activations = 0;
    std::vector<TransferSubscriptionsRequest> transfers;
    ps.other = [&](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
      const auto tid = read_message_type(m.body);
      const auto handle = request_header_of(m).request_handle;
      if (tid.id == ActivateSessionRequest::binary_encoding_id) {
        // The count rises on every activation. The first belongs to the initial connect, the
        // second is the attempt to reactivate after the cut and is the only one refused, and the
        // third, on the new session, goes through to the harness.
        if (++activations != 2 || !c.new_session) return false;
        ServiceFault f;
        f.response_header.request_handle = handle;
        f.response_header.service_result = status::BadSessionIdInvalid;
        respond(ch, id, f);
        return true;
      }
      if (tid.id == TransferSubscriptionsRequest::binary_encoding_id) {
        // Stored before it is answered, so the test can check how often and with what the client
        // asked, whatever the reply was.
        transfers.push_back(*decode_message_body<TransferSubscriptionsRequest>(m.body, tid.body_start));
        c.answer(ch, id, handle, transfers.back());
        return true;
      }
      return false;
    };
    ClientConfig config;
    // A short first delay before reconnecting keeps the test quick.
    config.reconnect_initial_ms = 50;
    run(io, [&]() -> asio::awaitable<void> {
      auto session = co_await connected(io, ps.server, config);
      CO_ASSERT_TRUE(session);
      std::vector<std::shared_ptr<Recorder>> recs;
      for (int i = 0; i < 2; ++i) {
        // One recorder for each subscription, so recs[i] lines up with heard[i].
        recs.push_back(std::make_shared<Recorder>());
        auto s = co_await session->create_subscription(subscription_request(), recs.back());
        CO_ASSERT_TRUE(s);
      }
      CO_ASSERT_TRUE(co_await eventually([&] { return ps.held.size() == 4; }));
      // The old requests came over the channel about to be cut. Without clearing them, the count
      // after the reconnect would include them and answer() would pick one of them first.
      ps.held.clear();
      ps.server.channel()->drop(Error{status::BadConnectionClosed, "cut"});
      // The events have to come in this order. The checks below follow Connected without any wait,
      // so the transfer and its status changes have to be finished before that event is delivered.
      for (auto want : {Kind::ConnectionLost, Kind::Connecting, Kind::Connected}) {
        auto e = co_await session->next_event();
        CO_ASSERT_TRUE(e && e->kind == want) << (e ? e->error.message() : "no event");
      }
      if (c.new_session) {
        CO_ASSERT_EQ(transfers.size(), 1u);
        EXPECT_EQ(transfers[0].subscription_ids, (Array<std::uint32_t>({1, 2})));
        EXPECT_TRUE(transfers[0].send_initial_values);
      } else {
        EXPECT_TRUE(transfers.empty());
      }
      for (std::size_t i = 0; i < 2; ++i) {
        if (c.heard[i]) {
          // Exactly one entry: a refused subscription must not hear its status a second time.
          CO_ASSERT_EQ(recs[i]->got.size(), 1u) << i;
          EXPECT_EQ(recs[i]->got[0].status_change, c.heard[i]);
        } else {
          EXPECT_TRUE(recs[i]->got.empty()) << i;
        }
      }
      // Publishing resumes for what is left.
      EXPECT_TRUE(co_await eventually([&] { return ps.held.size() == c.outstanding_after; })) << ps.held.size();
      if (c.outstanding_after > 0) {
        // Subscription 1 is kept in both rows that get here, and its recorder is still empty, so
        // message 9 has to be its first entry.
        ps.answer(1, 9, true);
        EXPECT_TRUE(co_await eventually([&] { return recs[0]->got.size() == 1 && recs[0]->got[0].sequence_number == 9; }));
      }
      co_await session->disconnect();
    });
  }
}

}  // namespace
}  // namespace ua_test
