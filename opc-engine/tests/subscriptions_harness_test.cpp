// The subscription task against the stack's scripted server, for the answers node-opcua will not
// give: fewer CreateMonitoredItems results than items, a DeleteSubscriptions refused, sequence
// numbers that roll over after 4294967295, a CreateMonitoredItems call refused in the middle,
// and item changes refused one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "engine/alarms/alarms.hpp"
#include "engine/sub/sub.hpp"
#include "korv_test/temp_dir.hpp"
#include "korv_test/ua_connected.hpp"
#include "korv_test/ua_run.hpp"
#include "korv_test/ua_script_server.hpp"
#include "stack/connect.hpp"
#include "ua/codec/message.hpp"

namespace {

using namespace opc;
using ua::SecureChannel;
using ua_test::respond;
using ua_test::run;
using ua_test::ScriptServer;

// Id of the single connection record that Engine puts into the model. Every command in these tests
// carries it, and Engine::read looks the record up by it.
constexpr ConnId conn{1};
// Subscription id the scripted servers grant. The two forgetful servers add their creation count
// to it, so a first subscription is 8 and its replacement 9, which lets a test tell them apart in
// the record.
constexpr std::uint32_t server_sub = 7;
constexpr std::uint32_t bad_subscription_id_invalid = 0x80280000;

// Builds a message with one Double for client handle 1, so the value lands on the first item of a
// test's subscription. The caller gives the server timestamp apart from the publish time, which is
// how a republished value can be made older than one already delivered.
ua::NotificationMessage data_message(std::uint32_t seq, double value, ua::DateTime server_time) {
  ua::NotificationMessage m;
  m.sequence_number = seq;
  m.publish_time = ua::now_as_date_time();
  ua::DataChangeNotification change;
  ua::MonitoredItemNotification item;
  item.client_handle = 1;
  item.value.value = ua::Variant(ua::BuiltinType::Double, value);
  item.value.server_timestamp = server_time;
  change.monitored_items.push_back(item);
  m.notification_data.push_back(ua::ExtensionObject::from(change));
  return m;
}

// The answers every scripted server here gives: a granted subscription and a ServiceFault.
void grant_subscription(SecureChannel& ch, std::uint32_t id, std::uint32_t handle, std::uint32_t subscription_id,
                        double publishing_ms) {
  ua::CreateSubscriptionResponse r;
  r.response_header.request_handle = handle;
  r.subscription_id = subscription_id;
  r.revised_publishing_interval = publishing_ms;
  r.revised_lifetime_count = 30;
  // With 10 intervals per keep-alive, a revised interval of 500 ms means a keep-alive every 5 s;
  // the publish hint test counts on that product.
  r.revised_max_keep_alive_count = 10;
  respond(ch, id, r);
}
// Items 100 + their client handle, granted as asked, with the status `status_of` gives a handle.
void items_created(SecureChannel& ch, std::uint32_t id, std::uint32_t handle, const ua::CreateMonitoredItemsRequest& request,
                   const std::function<std::uint32_t(std::uint32_t)>& status_of) {
  ua::CreateMonitoredItemsResponse r;
  r.response_header.request_handle = handle;
  for (const auto& item : request.items_to_create) {
    // The result is built from the client handle in the request, not from the position, so item
    // ids stay predictable when the items arrive over several calls: handle 5 alone in the third
    // call still gets id 105.
    const std::uint32_t h = item.requested_parameters.client_handle;
    ua::MonitoredItemCreateResult result;
    result.status_code = status_of(h);
    // The id is filled in even when the status is Bad, so a test can only see the item as refused
    // through its status code.
    result.monitored_item_id = 100 + h;
    result.revised_sampling_interval = item.requested_parameters.sampling_interval;
    result.revised_queue_size = item.requested_parameters.queue_size;
    r.results.push_back(result);
  }
  respond(ch, id, r);
}
// Refuses a whole service call. That is a different path from a normal response whose results hold
// a Bad status for single items, and the tests use both.
void fault(SecureChannel& ch, std::uint32_t id, std::uint32_t handle, std::uint32_t status) {
  ua::ServiceFault f;
  f.response_header.request_handle = handle;
  f.response_header.service_result = status;
  respond(ch, id, f);
}

// A server that grants subscription 7, answers one of two items, publishes the numbers in
// `sequence` one per Publish (holding the Publish requests after them), republishes what is
// asked and refuses every DeleteSubscriptions.
struct SubscriptionServer {
  // The io_context stands before the server because the server is constructed from it; members are
  // built in this order and destroyed in reverse, so the server never outlives its context.
  asio::io_context io;
  ScriptServer server{io};
  std::vector<std::uint32_t> sequence;
  std::size_t published = 0;
  // What the client asked for, in the order it arrived: the sequence numbers it wanted again and
  // the item count of each create call.
  std::vector<std::uint32_t> republished, create_items_sizes;
  std::uint32_t deletes = 0;

  SubscriptionServer() {
    // The script returns true when it has dealt with a request, even if it sends no answer, and
    // false to leave the request to the harness. It captures `this`, so the struct must stay where
    // it was constructed.
    server.set_script([this](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
      const auto type = ua::read_message_type(m.body);
      const auto handle = ua_test::request_header_of(m).request_handle;
      if (type.id == ua::CreateSubscriptionRequest::binary_encoding_id) {
        // The fraction is deliberate input: the test expects the record to hold 100 for a granted
        // 100.9, so the interval is cut, not rounded to 101.
        grant_subscription(ch, id, handle, server_sub, 100.9);
        return true;
      }
      if (type.id == ua::CreateMonitoredItemsRequest::binary_encoding_id) {
        auto request = ua::decode_message_body<ua::CreateMonitoredItemsRequest>(m.body, type.body_start);
        create_items_sizes.push_back(static_cast<std::uint32_t>(request->items_to_create.size()));
        ua::CreateMonitoredItemsResponse r;
        r.response_header.request_handle = handle;
        ua::MonitoredItemCreateResult result;
        result.monitored_item_id = 100;
        result.revised_sampling_interval = 250;
        result.revised_queue_size = 4;
        r.results.push_back(result);  // one result, whatever was asked
        respond(ch, id, r);
        return true;
      }
      if (type.id == ua::PublishRequest::binary_encoding_id) {
        // Returning true without responding leaves the request outstanding. Once the four listed
        // numbers are sent, later Publish requests wait here and no further message disturbs the
        // test's counts.
        if (published >= sequence.size()) return true;  // held
        ua::PublishResponse r;
        r.response_header.request_handle = handle;
        r.subscription_id = server_sub;
        // The value is the index of the message, so the four messages carry 0, 1, 2 and 3 and the
        // newest value the item can show is 3.
        r.notification_message = data_message(sequence[published], static_cast<double>(published), ua::now_as_date_time());
        ++published;
        respond(ch, id, r);
        return true;
      }
      if (type.id == ua::RepublishRequest::binary_encoding_id) {
        auto request = ua::decode_message_body<ua::RepublishRequest>(m.body, type.body_start);
        republished.push_back(request->retransmit_sequence_number);
        ua::RepublishResponse r;
        r.response_header.request_handle = handle;
        // 36,000,000,000 ticks of 100 ns are 3600 s, so the republished value is stamped an hour
        // in the past. It also carries -1, which would show up in the item if an older value
        // replaced a newer one.
        r.notification_message = data_message(request->retransmit_sequence_number, -1, ua::now_as_date_time() - 36'000'000'000);
        respond(ch, id, r);
        return true;
      }
      if (type.id == ua::DeleteSubscriptionsRequest::binary_encoding_id) {
        ++deletes;
        ua::DeleteSubscriptionsResponse r;
        r.response_header.request_handle = handle;
        // The refusal sits in the results of an otherwise good response, so the client has to look
        // at the result for the subscription and not only at the service result.
        r.results.push_back(bad_subscription_id_invalid);
        respond(ch, id, r);
        return true;
      }
      return false;
    });
  }
};

// Holds what the subscription code shares with the rest of the engine: the model it writes records
// and events to, the watch that hands it a session, and the queue it takes commands from. Tests
// drive the queue and read the model.
struct Engine {
  std::shared_ptr<EngineShared> shared = std::make_shared<EngineShared>();
  std::shared_ptr<Watch<SessionState>> state = std::make_shared<Watch<SessionState>>();
  std::shared_ptr<korv::CommandQueue<OpcEngineCommand>> commands = std::make_shared<korv::CommandQueue<OpcEngineCommand>>();
  Engine() {
    // The connection record has to exist before anything runs, because `read` dereferences the
    // result of the lookup without a check.
    shared->write([](EngineModel& m, std::uint64_t) {
      ConnectionRecord r;
      r.conn = conn;
      r.state = state_connected;
      m.connections.push_back(std::move(r));
    });
  }
  // Runs `f` on the connection record inside the shared read. The plain `auto` return type drops
  // references, so callers get a copy and can examine one fixed snapshot while the task goes on
  // changing the model.
  template <class F>
  auto read(F&& f) {
    return shared->read([&](const EngineModel& m) { return f(*m.find(conn)); });
  }
};

// A session on the scripted server, handed to the engine, with the subscription task on it.
struct RunningTask {
  std::shared_ptr<ua::Session> session;
  std::shared_ptr<SessionHandle> handle;
};

// Connects a session, publishes it and only then starts the subscription task, so the task finds a
// session on the watch from the start. Gives nullopt when the connection fails, which each caller
// asserts on before using the result.
asio::awaitable<std::optional<RunningTask>> start_task(asio::io_context& io, ScriptServer& server, Engine& e,
                                                       const korv_test::TempDir& dir) {
  const ua::ClientConfig config;
  auto session = co_await ua_test::connected(io, server, config);
  if (!session) co_return std::nullopt;
  RunningTask t;
  // The session is shared between the handle and RunningTask, so stop_task can still disconnect it
  // after the handle has been dropped.
  t.session = std::make_shared<ua::Session>(std::move(*session));
  t.handle = std::make_shared<SessionHandle>(WorkDirGuard(dir / "work"), t.session, nullptr);
  e.state->publish(t.handle);
  SubscriptionTaskContext context{conn, e.shared, e.state, 1000, 10, 100, e.commands, std::nullopt, std::nullopt};
  auto executor = co_await asio::this_coro::executor;
  // The task is detached and runs on the executor of the test's own coroutine. Nothing waits for
  // its end; the only hold a test has on it is the command queue and the state watch, which
  // stop_task closes.
  asio::co_spawn(executor, run_subscription_task(std::move(context)), asio::detached);
  co_return t;
}

// Closes the queue and the watch before the session is disconnected, so that the task is told to
// stop first and does not see the disconnect as a lost session. The handle goes before the
// disconnect; the separate session pointer keeps the session itself alive until then.
asio::awaitable<void> stop_task(Engine& e, RunningTask& t) {
  e.commands->close();
  e.state->close();
  t.handle.reset();
  co_await t.session->disconnect();
}

// Polls `done` every 10 ms for up to 500 rounds, about 5 s, and checks once more after the last
// sleep. It returns false on a timeout and does not fail by itself, so each caller has to assert
// on the result. The predicate is taken by value and so lives in the coroutine's frame across the
// sleeps.
asio::awaitable<bool> wait_until(std::function<bool()> done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) co_return true;
    co_await ua_test::sleep_for(std::chrono::milliseconds(10));
  }
  co_return done();
}

// Runs one subscription through its life on SubscriptionServer: creation with too few item
// results, a gap in the sequence numbers, deletion against the server's refusal, and finally
// commands that no longer fit.
TEST(SubscriptionsHarness, FewerResultsTheRollOverAndARefusedDelete) {
  SubscriptionServer s;
  // 4294967294 and 4294967295, then 1 (the roll-over, nothing lost), then 3: 2 went missing.
  s.sequence = {4294967294u, 4294967295u, 1, 3};
  Engine e;
  korv_test::TempDir dir("subscriptions-harness");
  run(s.io, [&]() -> asio::awaitable<void> {
    auto task = co_await start_task(s.io, s.server, e, dir);
    // The CO_ form is needed in these bodies because gtest's own ASSERT macros leave with a plain
    // `return`, which a coroutine does not allow.
    CO_ASSERT_TRUE(task);
    // The first item has no label and the second brings one, so both ways a label is settled can
    // be checked below.
    std::vector<ItemRequest> items{{ItemHandle{1}, NodeId::string(2, "A"), std::nullopt, 250, 4, true},
                                   {ItemHandle{2}, NodeId::string(2, "B"), std::string("Given"), 250, 4, true}};
    e.commands->send(cmd::CreateSubscription{conn, SubId{1}, 100.0, items, std::nullopt, std::nullopt});
    const bool applied = co_await wait_until([&] {
      return e.read([](const ConnectionRecord& r) {
        // Four published messages and one republished make five log entries. The republished count
        // is awaited as well, so the snapshot taken next includes the recovery of number 2.
        return !r.subscriptions.empty() && r.subscriptions[0].republished_count == 1 && r.subscriptions[0].message_log.size() >= 5;
      });
    });
    CO_ASSERT_TRUE(applied) << "the four messages and the republished one";
    // All checks up to the deletion use this one copy, so they describe a single moment of the
    // record.
    const SubscriptionRecord sub = e.read([](const ConnectionRecord& r) { return r.subscriptions[0]; });
    EXPECT_EQ(sub.state.kind, SubscriptionState::Active);
    EXPECT_EQ(sub.server_id, std::optional<std::uint32_t>(server_sub));
    EXPECT_EQ(sub.revised_publishing_ms, std::optional<double>(100));
    EXPECT_EQ(sub.revised_keep_alive, std::optional<std::uint32_t>(10));
    // The stack refuses an answer with fewer results than items, so the chunk fails as a whole.
    for (const auto& item : sub.items) {
      // 0x80090000 is Bad_UnknownResponse. Both items carry it, including the one the server did
      // answer, and neither gets a server item id; the subscription itself stays Active.
      EXPECT_EQ(item.state, (SubscriptionState{SubscriptionState::Failed, 0x80090000u}));
      EXPECT_FALSE(item.server_item_id);
    }
    // Events are copied out of the model in order, so the front one is the earliest report, here
    // the failed create call.
    const auto first_events = e.shared->read([](const EngineModel& m) { return std::vector(m.events.begin(), m.events.end()); });
    CO_ASSERT_TRUE(!first_events.empty());
    EXPECT_EQ(first_events.front().error.status, std::optional<std::uint32_t>(0x80090000u));
    EXPECT_TRUE(first_events.front().error.message.starts_with("Bad_UnknownResponse")) << first_events.front().error.message;
    EXPECT_EQ(sub.items[1].label, "Given");
    EXPECT_EQ(sub.items[0].label, "ns=2;s=A") << "the DisplayName read gave no text";
    EXPECT_EQ(e.read([](const ConnectionRecord& r) { return r.max_monitored_items_per_call; }),
              std::optional<std::uint32_t>(0))
        << "the harness answers i=11714 with a Double";
    // Both items went out in one call although the recorded limit is 0, so a limit of 0 does not
    // split or block the creation.
    EXPECT_EQ(s.create_items_sizes, std::vector<std::uint32_t>{2});
    EXPECT_EQ(s.republished, std::vector<std::uint32_t>{2}) << "only 2 is missing: there is no 0";
    // Number 2 was asked for again and delivered, so it does not count as lost.
    EXPECT_EQ(sub.lost_count, 0u);
    bool saw_republished_two = false;
    // Looks for an entry that is both marked as republished and numbered 2. The number alone would
    // not show how the message came in.
    for (const auto& entry : sub.message_log) saw_republished_two |= entry.republished && entry.sequence_number == 2;
    EXPECT_TRUE(saw_republished_two);
    EXPECT_EQ(sub.items[0].value.value, VariantValue::scalar(WireValue::make<WireValue::Double>(3))) << "the republished value is older";

    e.commands->send(cmd::DeleteSubscription{conn, SubId{1}});
    const bool gone = co_await wait_until([&] { return e.read([](const ConnectionRecord& r) { return r.subscriptions.empty(); }); });
    CO_ASSERT_TRUE(gone) << "removed although the server refused";
    EXPECT_EQ(s.deletes, 1u);
    // A second copy, taken after the deletion. Its size is also the starting point for counting
    // the two reports awaited below.
    const auto events = e.shared->read([](const EngineModel& m) { return std::vector(m.events.begin(), m.events.end()); });
    bool refused = false;
    for (const auto& ev : events)
      refused |= ev.error.message == "DeleteSubscriptions refused for sub-1" &&
                 ev.error.status == std::optional<std::uint32_t>(bad_subscription_id_invalid) && ev.kind == 1;
    EXPECT_TRUE(refused);

    // Both commands are wrong on purpose: the first names the subscription just removed, the
    // second is not one the subscription task handles. Each must give an event and leave the task
    // running.
    e.commands->send(cmd::SetPublishing{conn, SubId{1}, false});
    e.commands->send(cmd::Write{conn, RequestId{1}, NodeId::string(2, "A"), VariantValue::null(), std::nullopt, false});
    const bool reported = co_await wait_until([&] {
      // Waits for two events more than in the copy taken after the deletion. The checks that
      // follow take the last two by position, which relies on the task handling the commands in
      // the order they were sent.
      return e.shared->read([](const EngineModel& m) { return m.events.size(); }) >= events.size() + 2;
    });
    CO_ASSERT_TRUE(reported);
    const auto later = e.shared->read([](const EngineModel& m) { return std::vector(m.events.begin(), m.events.end()); });
    EXPECT_EQ(later[later.size() - 2].error.message, "unknown subscription: sub-1");
    EXPECT_TRUE(later.back().error.message.starts_with("not a subscription command: Write {")) << later.back().error.message;
    co_await stop_task(e, *task);
  }, std::chrono::seconds(60));
}

// A server that takes 2 monitored items per call, refuses the second CreateMonitoredItems call
// as a whole, answers handle 2 Uncertain and handle 5 Bad, and names the nodes "Name 1", "Name 2"...
// in the order it is asked.
struct ChunkingServer {
  asio::io_context io;
  ScriptServer server{io};
  // `limit_reads` shows how often the client asked for the limit, and `create_calls` selects the
  // one call that is refused.
  std::uint32_t limit_reads = 0, create_calls = 0;
  bool refuse_limit = false;  // the Read of MaxMonitoredItemsPerCall answered with a ServiceFault
  std::vector<std::size_t> create_sizes;
  std::vector<ua::NodeId> named;  // the nodes whose DisplayName was read, in order

  ChunkingServer() {
    server.set_script([this](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
      const auto type = ua::read_message_type(m.body);
      const auto handle = ua_test::request_header_of(m).request_handle;
      if (type.id == ua::CreateSubscriptionRequest::binary_encoding_id) {
        grant_subscription(ch, id, handle, server_sub, 100);
        return true;
      }
      if (type.id == ua::ReadRequest::binary_encoding_id) {
        auto request = ua::decode_message_body<ua::ReadRequest>(m.body, type.body_start);
        // A lone read of i=2255 is left to the harness, which gives its own answer; the generic
        // answers below would be of the wrong type for it.
        if (request->nodes_to_read.size() == 1 && request->nodes_to_read[0].node_id == ua::NodeId::numeric(2255))
          return false;
        // Only the first node of the request is looked at here. When `refuse_limit` is set, the
        // whole Read fails and `limit_reads` is not raised.
        if (refuse_limit && request->nodes_to_read[0].node_id == ua::NodeId::numeric(11714)) {
          fault(ch, id, handle, 0x80010000);  // Bad_UnexpectedError
          return true;
        }
        ua::ReadResponse r;
        r.response_header.request_handle = handle;
        for (const auto& n : request->nodes_to_read) {
          ua::DataValue v;
          if (n.node_id == ua::NodeId::numeric(11714)) {
            // The limit is answered as UInt32 2, the smallest value that makes five items need
            // three calls with a short last one.
            ++limit_reads;
            v.value = ua::Variant(ua::BuiltinType::UInt32, std::uint32_t{2});
          } else if (n.attribute_id == 4) {
            // The node is recorded before the name is built from the list's size, so the first
            // node asked for is called "Name 1" and the fourth "Name 4".
            named.push_back(n.node_id);
            v.value = ua::Variant(ua::BuiltinType::LocalizedText,
                                  ua::LocalizedText{ua::String("en"), ua::String("Name " + std::to_string(named.size()))});
          } else {
            // Every other attribute is answered with i=11, which the tests expect to find as each
            // item's data type.
            v.value = ua::Variant(ua::BuiltinType::NodeId, ua::NodeId::numeric(11));
          }
          r.results.push_back(std::move(v));
        }
        respond(ch, id, r);
        return true;
      }
      if (type.id == ua::CreateMonitoredItemsRequest::binary_encoding_id) {
        auto request = ua::decode_message_body<ua::CreateMonitoredItemsRequest>(m.body, type.body_start);
        // Sizes are noted before the decision to refuse, so the refused call is part of the
        // expected list too.
        create_sizes.push_back(request->items_to_create.size());
        // The counter goes up with each call and only the second one matches. The third chunk and
        // the later AddItems call are answered normally, which shows that one refused chunk does
        // not stop the ones after it.
        if (++create_calls == 2) {
          fault(ch, id, handle, 0x80DB0000);  // Bad_TooManyMonitoredItems
          return true;
        }
        // Handle 2 gets the Uncertain status 0x40000000 and handle 5 the Bad status 0x80340000;
        // the others get 0. Severity sits in the top two bits, so a client that takes everything
        // but 0 as a failure would get handle 2 wrong.
        items_created(ch, id, handle, *request, [](std::uint32_t h) { return h == 2 ? 0x40000000u : h == 5 ? 0x80340000u : 0u; });
        return true;
      }
      // True holds a Publish request without an answer; false passes whatever is left to the
      // harness.
      return type.id == ua::PublishRequest::binary_encoding_id;  // held
    });
  }
};

// With a limit of 2, handles 1 to 5 go out as {1, 2}, {3, 4} and {5}. The middle call is refused
// as a whole and handle 5 by its own result, so the test can tell the failure of a chunk from the
// failure of one item.
TEST(SubscriptionsHarness, ItemsAreCreatedInTheServersChunksAndNamedOncePerNode) {
  ChunkingServer s;
  Engine e;
  korv_test::TempDir dir("subscriptions-chunks");
  run(s.io, [&]() -> asio::awaitable<void> {
    auto task = co_await start_task(s.io, s.server, e, dir);
    CO_ASSERT_TRUE(task);
    const NodeId a = NodeId::string(2, "A");
    // Handles 1 and 3 are on the same node A, in different chunks. That is what shows whether
    // names are read per node or per item.
    std::vector<ItemRequest> items{{ItemHandle{1}, a, std::nullopt, 250, 4, true},
                                   {ItemHandle{2}, NodeId::string(2, "B"), std::string("Mine"), 250, 4, true},
                                   {ItemHandle{3}, a, std::nullopt, 250, 4, true},
                                   {ItemHandle{4}, NodeId::string(2, "C"), std::nullopt, 250, 4, true},
                                   {ItemHandle{5}, NodeId::string(2, "D"), std::nullopt, 250, 4, true}};
    e.commands->send(cmd::CreateSubscription{conn, SubId{1}, 100.0, items, std::nullopt, std::nullopt});
    const bool named = co_await wait_until([&] {
      return e.read([](const ConnectionRecord& r) {
        // The data type of the last item serves as the sign that creating and naming are done; the
        // checks below look at all five items at once.
        return !r.subscriptions.empty() && r.subscriptions[0].items.size() == 5 && r.subscriptions[0].items[4].data_type;
      });
    });
    CO_ASSERT_TRUE(named);
    EXPECT_EQ(s.create_sizes, (std::vector<std::size_t>{2, 2, 1})) << "chunks of the server's MaxMonitoredItemsPerCall";
    EXPECT_EQ(e.read([](const ConnectionRecord& r) { return r.max_monitored_items_per_call; }),
              std::optional<std::uint32_t>(2));
    const SubscriptionRecord sub = e.read([](const ConnectionRecord& r) { return r.subscriptions[0]; });
    EXPECT_EQ(sub.items[0].state, (SubscriptionState{SubscriptionState::Active, 0}));
    EXPECT_EQ(sub.items[0].server_item_id, std::optional<std::uint32_t>(101));
    EXPECT_EQ(sub.items[1].state, (SubscriptionState{SubscriptionState::Active, 0})) << "Uncertain is not a refusal";
    // Positions 2 and 3 are handles 3 and 4, the second chunk. They carry the status of the fault
    // itself, since no results came for them.
    for (std::size_t i : {2u, 3u})
      EXPECT_EQ(sub.items[i].state, (SubscriptionState{SubscriptionState::Failed, 0x80DB0000u})) << "the refused call's chunk";
    EXPECT_EQ(sub.items[4].state, (SubscriptionState{SubscriptionState::Failed, 0x80340000u}));
    EXPECT_EQ(sub.items[0].label, "Name 1");
    EXPECT_EQ(sub.items[1].label, "Mine") << "the front end's label stays";
    EXPECT_EQ(sub.items[2].label, "Name 1");
    // "Name 4" means D was the fourth DisplayName read, which fits A, B, C, D with one read each:
    // B is read as well, although its given label is kept.
    EXPECT_EQ(sub.items[4].label, "Name 4") << "a refused item is named too";
    for (const auto& item : sub.items) {
      // Stops the test when a data type is absent, because the next line dereferences it.
      CO_ASSERT_TRUE(item.data_type);
      EXPECT_EQ(*item.data_type, NodeId::numeric(0, 11));
      EXPECT_EQ(item.data_type, sub.items[0].data_type) << "the items of one DataType share it";
    }
    EXPECT_EQ(std::count(s.named.begin(), s.named.end(), ua::NodeId(2, ua::String("A"))), 1) << "one read per node";
    const auto events = e.shared->read([](const EngineModel& m) { return std::vector(m.events.begin(), m.events.end()); });
    // Counts by status instead of checking for presence, so a report for each of the two items in
    // the chunk would make the test fail.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const EngineEvent& ev) { return ev.error.status == std::optional<std::uint32_t>(0x80DB0000u); }),
              1)
        << "the refused call is reported once; refused items are not";

    // This is the fourth create call, so the server grants it. Adding to an existing subscription
    // must use the limit already known and leave the read count at 1.
    e.commands->send(cmd::AddItems{conn, SubId{1}, {{ItemHandle{6}, NodeId::string(2, "E"), std::nullopt, 250, 4, true}}});
    const bool added = co_await wait_until([&] {
      return e.read([](const ConnectionRecord& r) { return r.subscriptions[0].items.size() == 6 && r.subscriptions[0].items[5].data_type; });
    });
    CO_ASSERT_TRUE(added);
    EXPECT_EQ(s.limit_reads, 1u) << "the limit is read once per session";
    EXPECT_EQ(s.create_sizes.back(), 1u);
    co_await stop_task(e, *task);
  }, std::chrono::seconds(60));
}

// The Read of the limit fails as a whole here. Three items are enough to show that the client does
// not split at the 2 this server would otherwise have given.
TEST(SubscriptionsHarness, AnUnreadableItemLimitGivesChunksOf1000AndNoRecordedLimit) {
  ChunkingServer s;
  // Set before the session exists, so the first read of the limit already meets the refusal.
  s.refuse_limit = true;
  Engine e;
  korv_test::TempDir dir("subscriptions-no-limit");
  run(s.io, [&]() -> asio::awaitable<void> {
    auto task = co_await start_task(s.io, s.server, e, dir);
    CO_ASSERT_TRUE(task);
    std::vector<ItemRequest> items;
    for (std::uint32_t h = 1; h <= 3; ++h) items.push_back({ItemHandle{h}, NodeId::numeric(2, h), std::nullopt, 250, 4, true});
    e.commands->send(cmd::CreateSubscription{conn, SubId{1}, 100.0, items, std::nullopt, std::nullopt});
    const bool created = co_await wait_until([&] {
      return e.read([](const ConnectionRecord& r) { return !r.subscriptions.empty() && r.subscriptions[0].items.size() == 3 &&
                                                           r.subscriptions[0].items[2].data_type; });
    });
    CO_ASSERT_TRUE(created);
    EXPECT_EQ(s.create_sizes, std::vector<std::size_t>{3});
    // A failed read leaves the limit empty, which is kept apart from the 0 recorded when the
    // answer has an unusable type.
    EXPECT_FALSE(e.read([](const ConnectionRecord& r) { return r.max_monitored_items_per_call; }));
    co_await stop_task(e, *task);
  }, std::chrono::seconds(60));
}

// A server whose items are 101, 102 and 103 for handles 1 to 3: it refuses to modify 102 and to
// delete 101, grants twice the sampling interval and one more queue entry, and answers
// SetPublishingMode Uncertain and then Bad_SubscriptionIdInvalid.
struct ChangesServer {
  asio::io_context io;
  ScriptServer server{io};
  // Copies of the modify requests and the deleted ids in order of arrival, so a test can check
  // what was sent as well as what the records say.
  std::vector<ua::MonitoredItemModifyRequest> modified;
  std::vector<std::uint32_t> deleted;
  std::uint32_t set_publishing_calls = 0;

  ChangesServer() {
    server.set_script([this](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
      const auto type = ua::read_message_type(m.body);
      const auto handle = ua_test::request_header_of(m).request_handle;
      if (type.id == ua::CreateSubscriptionRequest::binary_encoding_id) {
        grant_subscription(ch, id, handle, server_sub, 100);
        return true;
      }
      if (type.id == ua::CreateMonitoredItemsRequest::binary_encoding_id) {
        auto request = ua::decode_message_body<ua::CreateMonitoredItemsRequest>(m.body, type.body_start);
        // All items are granted, and items_created adds 100 to the handle, which gives the ids 101
        // to 103 that the refusals below go by.
        items_created(ch, id, handle, *request, [](std::uint32_t) { return 0u; });
        return true;
      }
      if (type.id == ua::ModifyMonitoredItemsRequest::binary_encoding_id) {
        auto request = ua::decode_message_body<ua::ModifyMonitoredItemsRequest>(m.body, type.body_start);
        ua::ModifyMonitoredItemsResponse r;
        r.response_header.request_handle = handle;
        for (const auto& item : request->items_to_modify) {
          modified.push_back(item);
          ua::MonitoredItemModifyResult result;
          // The refused item 102 still gets revised values in its result, 500 and 5 for a request
          // of 250 and 4. A client that copies them without looking at the status would be caught
          // by the test.
          result.status_code = item.monitored_item_id == 102 ? 0x80340000u : 0u;
          result.revised_sampling_interval = item.requested_parameters.sampling_interval * 2;
          result.revised_queue_size = item.requested_parameters.queue_size + 1;
          r.results.push_back(result);
        }
        respond(ch, id, r);
        return true;
      }
      if (type.id == ua::DeleteMonitoredItemsRequest::binary_encoding_id) {
        auto request = ua::decode_message_body<ua::DeleteMonitoredItemsRequest>(m.body, type.body_start);
        ua::DeleteMonitoredItemsResponse r;
        r.response_header.request_handle = handle;
        for (std::uint32_t item : request->monitored_item_ids) {
          deleted.push_back(item);
          r.results.push_back(item == 101 ? 0x80420000u : 0u);  // Bad_MonitoredItemIdInvalid
        }
        respond(ch, id, r);
        return true;
      }
      if (type.id == ua::SetPublishingModeRequest::binary_encoding_id) {
        ua::SetPublishingModeResponse r;
        r.response_header.request_handle = handle;
        // Only the first call gets Uncertain; each later one is refused. The outcome depends on
        // the order of the calls and not on whether publishing is switched on or off.
        r.results.push_back(++set_publishing_calls == 1 ? 0x40000000u : bad_subscription_id_invalid);
        respond(ch, id, r);
        return true;
      }
      return type.id == ua::PublishRequest::binary_encoding_id;  // held
    });
  }
};

// Whether the record's changes since `before` list every item whose version moved since, so
// that a reader visiting only them misses nothing.
::testing::AssertionResult changes_cover(const SubscriptionRecord& before, const SubscriptionRecord& now) {
  // `since` gives the positions changed after the version in `before`, or nothing when that span
  // cannot be told from the changes kept. Nothing means a reader has to visit every item, so it
  // counts as a failure here.
  const auto changed = now.changes.since(before.version);
  if (!changed) return ::testing::AssertionFailure() << "no changes kept since " << before.version;
  // Items are compared by position, which only makes sense while both records have the same number
  // of them.
  if (before.items.size() != now.items.size()) return ::testing::AssertionFailure() << "items added or removed";
  for (std::size_t p = 0; p < now.items.size(); ++p) {
    // A different handle at the same position counts as a change too, because a row drawn for that
    // position would now show another item.
    const bool moved = now.items[p].version != before.items[p].version || now.items[p].handle != before.items[p].handle;
    // Only items that moved but are not listed fail the check. A listed item that did not move
    // costs a reader some work but loses nothing.
    if (moved && std::find(changed->begin(), changed->end(), p) == changed->end())
      return ::testing::AssertionFailure() << "item " << p << " changed unlisted";
  }
  return ::testing::AssertionSuccess();
}

// Sends each kind of item change to ChangesServer, with accepted and refused parts in the same
// command, and compares three things: what went over the wire, what the records hold, and which
// events were reported.
TEST(SubscriptionsHarness, ItemChangesTheServerAcceptsOrRefuses) {
  ChangesServer s;
  Engine e;
  korv_test::TempDir dir("subscriptions-changes");
  auto events = [&] { return e.shared->read([](const EngineModel& m) { return std::vector(m.events.begin(), m.events.end()); }); };
  // Counts events that match the text, the status and kind 1 together. Comparing the count with 1
  // catches both a report that never came and one made twice.
  auto reported = [&](const std::string& text, std::optional<std::uint32_t> status) {
    const auto all = events();
    return std::count_if(all.begin(), all.end(), [&](const EngineEvent& ev) {
      return ev.error.message == text && ev.error.status == status && ev.kind == 1;
    });
  };
  run(s.io, [&]() -> asio::awaitable<void> {
    auto task = co_await start_task(s.io, s.server, e, dir);
    CO_ASSERT_TRUE(task);
    std::vector<ItemRequest> items;
    for (std::uint32_t h = 1; h <= 3; ++h) items.push_back({ItemHandle{h}, NodeId::numeric(2, h), std::nullopt, 250, 4, true});
    e.commands->send(cmd::CreateSubscription{conn, SubId{3}, 100.0, items, std::nullopt, std::nullopt});
    CO_ASSERT_TRUE(co_await wait_until([&] {
      return e.read([](const ConnectionRecord& r) {
        // The last item having a server id means the creation was answered; before that, a modify
        // command would find items that do not exist on the server.
        return !r.subscriptions.empty() && r.subscriptions[0].items.size() == 3 && r.subscriptions[0].items[2].server_item_id;
      });
    }));

    // Taken before any change, as the base version for changes_cover.
    const SubscriptionRecord created = e.read([](const ConnectionRecord& r) { return r.subscriptions[0]; });
    // Handle 2 gives neither value: its requested ones are sent again.
    e.commands->send(cmd::ModifyItems{conn, SubId{3},
                                      {{ItemHandle{1}, 500.0, std::nullopt},
                                       {ItemHandle{2}, std::nullopt, std::nullopt},
                                       {ItemHandle{7}, 100.0, std::nullopt},
                                       {ItemHandle{3}, std::nullopt, 7u}}});
    CO_ASSERT_TRUE(co_await wait_until([&] { return reported("the server refused to modify an item of sub-3", 0x80340000u) == 1; }));
    EXPECT_EQ(reported("item-7 is not an item of sub-3 that exists on the server", std::nullopt), 1);
    // Must stop the test on a mismatch, because the loop below indexes the three requests
    // directly.
    CO_ASSERT_TRUE(s.modified.size() == 3u);
    // Each tuple holds the position in the request, the server item id, the sampling interval and
    // the queue size. A value the command leaves out is expected as the item's current one: handle
    // 3 changes only its queue, so it sends 250 and 7.
    for (const auto& [at, item_id, sampling, queue] :
         {std::tuple{0, 101u, 500.0, 4u}, std::tuple{1, 102u, 250.0, 4u}, std::tuple{2, 103u, 250.0, 7u}}) {
      const auto& sent = s.modified[at];
      EXPECT_EQ(sent.monitored_item_id, item_id);
      // The client handle is sent again with every modification, since the request replaces the
      // item's parameters and the handle is what later notifications are matched by.
      EXPECT_EQ(sent.requested_parameters.client_handle, item_id - 100);
      EXPECT_EQ(sent.requested_parameters.sampling_interval, sampling);
      EXPECT_EQ(sent.requested_parameters.queue_size, queue);
      EXPECT_TRUE(sent.requested_parameters.discard_oldest);
    }
    SubscriptionRecord sub = e.read([](const ConnectionRecord& r) { return r.subscriptions[0]; });
    EXPECT_TRUE(changes_cover(created, sub)) << "the modified items are listed for the window's rows";
    EXPECT_EQ(sub.items[0].sampling_ms, 500.0);
    // Asked for 500 and 4, the server grants 500 * 2 = 1000 and 4 + 1 = 5. The requested and the
    // granted values are kept side by side in the record.
    EXPECT_EQ(sub.items[0].revised, (ItemRecord::Revised{1000.0, 5}));
    EXPECT_EQ(sub.items[1].sampling_ms, 250.0);
    EXPECT_EQ(sub.items[1].revised, (ItemRecord::Revised{250.0, 4})) << "the refused item stays as it was";
    EXPECT_EQ(sub.items[2].queue_size, 7u);
    // The interval was not changed, yet the server revises it again: 250 * 2 = 500, and 7 + 1 = 8
    // for the queue.
    EXPECT_EQ(sub.items[2].revised, (ItemRecord::Revised{500.0, 8}));

    // Uncertain is accepted; a Bad result leaves the records as they were.
    e.commands->send(cmd::SetPublishing{conn, SubId{3}, false});
    e.commands->send(cmd::SetPublishing{conn, SubId{3}, true});
    CO_ASSERT_TRUE(co_await wait_until([&] { return reported("SetPublishingMode refused for sub-3", bad_subscription_id_invalid) == 1; }));
    // The first command switched publishing off and was accepted as Uncertain; the second tried to
    // switch it on and was refused. False is therefore right only if both results were judged
    // correctly.
    EXPECT_FALSE(e.read([](const ConnectionRecord& r) { return r.subscriptions[0].publishing_enabled; }));

    // A refused deletion still removes the record; the index follows the items that are left.
    e.commands->send(cmd::RemoveItems{conn, SubId{3}, {ItemHandle{1}, ItemHandle{2}}});
    CO_ASSERT_TRUE(co_await wait_until([&] { return reported("the server refused to delete an item of sub-3", 0x80420000u) == 1; }));
    // The event and the removal are awaited one after the other, so the test does not depend on
    // which of them reaches the model first.
    CO_ASSERT_TRUE(co_await wait_until([&] { return e.read([](const ConnectionRecord& r) { return r.subscriptions[0].items.size() == 1; }); }));
    // Both ids were sent although 101 was refused, and in the order the command named them.
    EXPECT_EQ(s.deleted, (std::vector<std::uint32_t>{101, 102}));
    // Keeps the record from before the removal, because its version is needed to ask for the
    // changes since then.
    const SubscriptionRecord modified = sub;
    sub = e.read([](const ConnectionRecord& r) { return r.subscriptions[0]; });
    EXPECT_FALSE(sub.changes.since(modified.version)) << "items removed: every item is looked at again";
    EXPECT_EQ(sub.items[0].handle, ItemHandle{3});
    // Handle 3 was at position 2 and is now at 0. An index still pointing to the old position
    // would reach past the end of the one item left.
    EXPECT_EQ(sub.handle_index.entries(), (std::vector<HandleIndex::Entry>{{3, 0}}));

    e.commands->send(cmd::ModifyItems{conn, SubId{4}, {{ItemHandle{3}, 100.0, std::nullopt}}});
    CO_ASSERT_TRUE(co_await wait_until([&] { return reported("unknown subscription: sub-4", std::nullopt) == 1; }));
    // The count is still 3, so the command for the unknown subscription was turned down in the
    // engine and no request reached the server.
    EXPECT_EQ(s.modified.size(), 3u);
    co_await stop_task(e, *task);
  }, std::chrono::seconds(60));
}

// A server that forgets the subscription after its first messages (it expired while the
// session was away): Republish is refused with Bad_SubscriptionIdInvalid and Publish with
// Bad_NoSubscription until the subscription is created again, with its items.
struct ForgetfulServer {
  asio::io_context io;
  ScriptServer server{io};
  // `creates` doubles as the state of this script: 1 means the subscription that will be
  // forgotten, 2 its replacement.
  std::uint32_t creates = 0, republishes = 0, no_subscription_faults = 0;
  std::vector<std::size_t> created_items;
  std::size_t published = 0;

  ForgetfulServer() {
    server.set_script([this](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
      const auto type = ua::read_message_type(m.body);
      const auto handle = ua_test::request_header_of(m).request_handle;
      if (type.id == ua::CreateSubscriptionRequest::binary_encoding_id) {
        ++creates;
        // The counter is raised first, so the first grant is 8 and the second 9. Different ids let
        // the test see that the record follows the new subscription.
        grant_subscription(ch, id, handle, server_sub + creates, 100);
        return true;
      }
      if (type.id == ua::CreateMonitoredItemsRequest::binary_encoding_id) {
        auto request = ua::decode_message_body<ua::CreateMonitoredItemsRequest>(m.body, type.body_start);
        created_items.push_back(request->items_to_create.size());
        ua::CreateMonitoredItemsResponse r;
        r.response_header.request_handle = handle;
        for (std::size_t i = 0; i < request->items_to_create.size(); ++i) {
          ua::MonitoredItemCreateResult result;
          // Ids go by position here, so the two items get 100 and 101 in both rounds.
          result.monitored_item_id = static_cast<std::uint32_t>(100 + i);
          result.revised_sampling_interval = 250;
          result.revised_queue_size = 4;
          r.results.push_back(result);
        }
        respond(ch, id, r);
        return true;
      }
      if (type.id == ua::PublishRequest::binary_encoding_id) {
        // Any Publish outside the first subscription's time is left unanswered, so the recreated
        // subscription stays quiet and is not forgotten a second time.
        if (creates != 1) return true;  // held for the new subscription
        // 1, then 3 (2 goes missing and is asked again), then nothing is known any more.
        if (published < 2) {
          ua::PublishResponse r;
          r.response_header.request_handle = handle;
          r.subscription_id = server_sub + 1;
          r.notification_message = data_message(published == 0 ? 1 : 3, 1.0, ua::now_as_date_time());
          ++published;
          respond(ch, id, r);
          return true;
        }
        // Keeps the order fixed: the refused Republish is the first sign of the loss. Without this
        // check a Publish fault could come earlier, and the Republish path might not be taken at
        // all.
        if (republishes == 0) return true;  // held until the Republish has been refused
        ++no_subscription_faults;
        fault(ch, id, handle, 0x80790000);
        return true;
      }
      if (type.id == ua::RepublishRequest::binary_encoding_id) {
        ++republishes;
        // The whole call is refused here, unlike SubscriptionServer, which answers a Republish
        // with the message.
        fault(ch, id, handle, bad_subscription_id_invalid);
        return true;
      }
      return false;
    });
  }
};

// The server no longer knows the subscription while the session goes on: the refused Republish
// (or Publish) has it created again with its items, shown as recreated, for the server's drop.
TEST(SubscriptionsHarness, ASubscriptionTheServerNoLongerKnowsIsCreatedAgain) {
  ForgetfulServer s;
  Engine e;
  korv_test::TempDir dir("subscriptions-harness");
  run(s.io, [&]() -> asio::awaitable<void> {
    auto task = co_await start_task(s.io, s.server, e, dir);
    CO_ASSERT_TRUE(task);
    std::vector<ItemRequest> items{{ItemHandle{1}, NodeId::string(2, "A"), std::nullopt, 250, 4, true},
                                   {ItemHandle{2}, NodeId::string(2, "B"), std::string("Given"), 250, 4, true}};
    e.commands->send(cmd::CreateSubscription{conn, SubId{1}, 100.0, items, std::nullopt, std::nullopt});
    const bool again = co_await wait_until([&] {
      // Checks the server's side and the record together: two calls that created items, and the
      // record already on id 9. Either one alone could be true while the recreation is still under
      // way.
      return s.created_items.size() == 2 && e.read([](const ConnectionRecord& r) {
               return !r.subscriptions.empty() && r.subscriptions[0].server_id == std::optional<std::uint32_t>(server_sub + 2);
             });
    });
    CO_ASSERT_TRUE(again) << "creates " << s.creates << ", republishes " << s.republishes;
    EXPECT_EQ(s.creates, 2u);
    EXPECT_EQ(s.created_items, (std::vector<std::size_t>{2, 2})) << "the items come along";
    const SubscriptionRecord sub = e.read([](const ConnectionRecord& r) { return r.subscriptions[0]; });
    EXPECT_TRUE(sub.recreated);
    EXPECT_EQ(sub.recreated_after, SubscriptionRecreation::DroppedByServer);
    // Nothing is left pending, so the same loss does not lead to a third creation.
    EXPECT_FALSE(sub.recreate_due);
    EXPECT_EQ(sub.state.kind, SubscriptionState::Active);
    EXPECT_EQ(sub.items.size(), 2u);
    // The recreated subscription takes over the existing record instead of being added next to it.
    EXPECT_EQ(e.read([](const ConnectionRecord& r) { return r.subscriptions.size(); }), 1u);
    co_await stop_task(e, *task);
  }, std::chrono::seconds(60));
}

// An idle subscription (500 ms, keep-alive count 10: a keep-alive every 5 s) whose server holds
// every PublishRequest: the hints it was sent.
struct IdleServer {
  asio::io_context io;
  ScriptServer server{io};
  std::vector<std::uint32_t> publish_hints;

  IdleServer() {
    server.set_script([this](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
      const auto type = ua::read_message_type(m.body);
      // The whole header is kept, since this script needs the timeout hint as well as the request
      // handle.
      const auto header = ua_test::request_header_of(m);
      if (type.id == ua::CreateSubscriptionRequest::binary_encoding_id) {
        grant_subscription(ch, id, header.request_handle, server_sub, 500);
        return true;
      }
      if (type.id == ua::CreateMonitoredItemsRequest::binary_encoding_id) {
        ua::CreateMonitoredItemsResponse r;
        r.response_header.request_handle = header.request_handle;
        ua::MonitoredItemCreateResult result;
        // One result matches the single item the test asks for; with more items the stack would
        // refuse the answer.
        result.monitored_item_id = 100;
        r.results.push_back(result);
        respond(ch, id, r);
        return true;
      }
      if (type.id == ua::PublishRequest::binary_encoding_id) {
        publish_hints.push_back(header.timeout_hint);
        return true;  // held: a keep-alive would answer one every 5 s
      }
      return false;
    });
  }
};

// The server answers the queued PublishRequests one per keep-alive, so the last of the three
// outstanding waits three periods (15 s): each hint covers that and a period more, so an idle
// subscription gets keep-alives, not Bad_Timeout.
TEST(SubscriptionsHarness, PublishHintsCoverEveryQueuedRequestsKeepAlive) {
  IdleServer s;
  Engine e;
  korv_test::TempDir dir("subscriptions-harness");
  run(s.io, [&]() -> asio::awaitable<void> {
    auto task = co_await start_task(s.io, s.server, e, dir);
    CO_ASSERT_TRUE(task);
    std::vector<ItemRequest> items{{ItemHandle{1}, NodeId::string(2, "A"), std::nullopt, 250, 4, true}};
    e.commands->send(cmd::CreateSubscription{conn, SubId{1}, 500.0, items, std::nullopt, std::nullopt});
    // No Publish is ever answered here, so reaching three means the client has three outstanding
    // at once, not three in a row.
    const bool sent = co_await wait_until([&] { return s.publish_hints.size() >= 3; });
    CO_ASSERT_TRUE(sent);
    // Hints are in milliseconds. One keep-alive period is 500 * 10 = 5000, and three periods plus
    // one more give 20,000.
    for (const auto hint : s.publish_hints) EXPECT_GE(hint, 20'000u);
    co_await stop_task(e, *task);
  }, std::chrono::seconds(60));
}


// A server whose event subscription is gone after it was made (it expired while the session
// was away): a status change says so, then Publish is refused with Bad_NoSubscription until the
// subscription is made again.
struct ForgetfulEventServer {
  asio::io_context io;
  ScriptServer server{io};
  std::uint32_t creates = 0, item_calls = 0, no_subscription_faults = 0;
  // What is needed to answer a Publish later. The channel is a plain pointer and not owned, so it
  // must still be alive when the held requests are answered.
  struct Held {
    SecureChannel* channel;
    std::uint32_t id, handle;
  };
  std::vector<Held> held;  // Publish requests that came before the first subscription's item

  // The first answer ends the subscription with a Bad_Timeout status change, as a server does
  // when its lifetime ran out; every later one is Bad_NoSubscription.
  bool ended = false;
  // Answers one Publish on behalf of the forgotten subscription. Which of the two answers it gets
  // depends only on whether it is the first.
  void forget(SecureChannel& ch, std::uint32_t id, std::uint32_t handle) {
    // `std::exchange` sets the flag and returns its old value, so this branch is entered exactly
    // once.
    if (!std::exchange(ended, true)) {
      ua::PublishResponse r;
      r.response_header.request_handle = handle;
      // The status change names id 8, the first subscription granted, since the server adds the
      // creation count of 1 to its base id.
      r.subscription_id = server_sub + 1;
      r.notification_message.sequence_number = 1;
      r.notification_message.publish_time = ua::now_as_date_time();
      ua::StatusChangeNotification change;
      change.status = 0x800A0000;
      r.notification_message.notification_data.push_back(ua::ExtensionObject::from(change));
      respond(ch, id, r);
      return;
    }
    ++no_subscription_faults;
    fault(ch, id, handle, 0x80790000);
  }

  ForgetfulEventServer() {
    server.set_script([this](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
      const auto type = ua::read_message_type(m.body);
      const auto handle = ua_test::request_header_of(m).request_handle;
      if (type.id == ua::CreateSubscriptionRequest::binary_encoding_id) {
        ++creates;
        grant_subscription(ch, id, handle, server_sub + creates, 500);
        return true;
      }
      if (type.id == ua::CreateMonitoredItemsRequest::binary_encoding_id) {
        ++item_calls;
        auto request = ua::decode_message_body<ua::CreateMonitoredItemsRequest>(m.body, type.body_start);
        // The item's answer is sent before the held Publish requests are, so the client hears that
        // its item exists before it hears that the subscription is gone.
        items_created(ch, id, handle, *request, [](std::uint32_t) { return 0u; });
        if (creates == 1)
          for (const Held& h : std::exchange(held, {})) forget(*h.channel, h.id, h.handle);
        return true;
      }
      if (type.id == ua::PublishRequest::binary_encoding_id) {
        // A Publish may arrive before the item has been created. It is kept so that the loss comes
        // only after the subscription was fully set up; once the item call has been seen, the next
        // line answers at once.
        if (creates == 1 && item_calls == 0) held.push_back({&ch, id, handle});
        if (creates == 1 && item_calls == 1) forget(ch, id, handle);
        return true;  // the new subscription's are held
      }
      return false;
    });
  }
};

// The server no longer knows the event subscription while the session goes on: the handler
// sends the connection its CreateEventSubscription again, once for the status change and the
// refused Publish requests together, which makes it anew on the server.
TEST(SubscriptionsHarness, AnEventSubscriptionTheServerNoLongerKnowsIsCreatedAgain) {
  ForgetfulEventServer s;
  Engine e;
  korv_test::TempDir dir("subscriptions-harness");
  run(s.io, [&]() -> asio::awaitable<void> {
    const ua::ClientConfig config;
    auto session = co_await ua_test::connected(s.io, s.server, config);
    CO_ASSERT_TRUE(session);
    // A second pointer to the session, needed for the disconnect at the end after the handle has
    // been released.
    auto stack_session = std::make_shared<ua::Session>(std::move(*session));
    auto handle = std::make_shared<SessionHandle>(WorkDirGuard(dir / "work"), stack_session, nullptr);
    e.state->publish(handle);
    auto executor = co_await asio::this_coro::executor;
    const cmd::CreateEventSubscription first{conn, SubId{1}, NodeId::numeric(0, 2253), 500, {}};
    asio::co_spawn(executor, run_event_subscription(RequestContext{e.shared, conn, e.state, RequestId{0}}, first, e.commands),
                   asio::detached);
    // The connection's queue gets the command again, which the session task runs as any other.
    std::optional<OpcEngineCommand> sent;
    const bool asked = co_await wait_until([&] {
      // Takes nothing more once a command has been found, so a second request for the same loss
      // would stay in the queue and be caught by the last check.
      if (!sent) sent = e.commands->try_take();
      return sent.has_value();
    });
    CO_ASSERT_TRUE(asked) << "creates " << s.creates << ", faults " << s.no_subscription_faults;
    // Points into `sent`, which therefore has to stay unchanged for as long as `again` is used.
    const auto* again = std::get_if<cmd::CreateEventSubscription>(&*sent);
    CO_ASSERT_NE(again, nullptr) << command_debug_text(*sent);
    EXPECT_EQ(again->sub, SubId{1});
    EXPECT_EQ(again->notifier, NodeId::numeric(0, 2253));
    EXPECT_EQ(again->publishing_ms, 500);
    EXPECT_FALSE(e.read([](const ConnectionRecord& r) { return r.event_subscriptions[0].recreate_due; }))
        << "a reconnect does not make it a second time";
    // Runs the command exactly as it came from the queue, so this also shows that it carries
    // everything needed to make the subscription anew.
    asio::co_spawn(executor, run_event_subscription(RequestContext{e.shared, conn, e.state, RequestId{0}}, *again, e.commands),
                   asio::detached);
    const bool made = co_await wait_until([&] {
      return e.read([](const ConnectionRecord& r) {
        return r.event_subscriptions.size() == 1 &&
               r.event_subscriptions[0].server_subscription_id == std::optional<std::uint32_t>(server_sub + 2) &&
               r.event_subscriptions[0].status.kind == EventSubscriptionStatus::Active;
      });
    });
    CO_ASSERT_TRUE(made) << "creates " << s.creates;
    EXPECT_EQ(s.creates, 2u);
    EXPECT_EQ(s.item_calls, 2u) << "the event item comes along";
    EXPECT_FALSE(e.commands->try_take().has_value()) << "asked once, however many Publish requests were refused";
    // Follows the same order as stop_task: queue and watch first, then the handle, then the
    // disconnect.
    e.commands->close();
    e.state->close();
    handle.reset();
    co_await stack_session->disconnect();
  }, std::chrono::seconds(60));
}


// A server that ends a subscription says so with a Bad_Timeout status change and then refuses
// the next Publish with Bad_NoSubscription, which the stack reports as another Bad status: the
// data subscription is created again once, not twice.
TEST(SubscriptionsHarness, ALostDataSubscriptionHeardTwiceIsCreatedAgainOnce) {
  Engine e;
  // The record is written by hand as a subscription already running on the server, since the
  // handler is expected to build the new command from it.
  e.shared->write([](EngineModel& m, std::uint64_t) {
    SubscriptionRecord s;
    s.sub = SubId{3};
    s.server_id = server_sub;
    // This is the requested interval and the only one set here, so finding 250 in the command
    // shows that it is taken from the record.
    s.requested_publishing_ms = 250;
    s.state.kind = SubscriptionState::Active;
    m.find(conn)->subscriptions.push_back(std::move(s));
  });
  SubscriptionDataHandler handler(e.shared, std::make_shared<RepublishQueue>(), conn, SubId{3},
                                  std::chrono::seconds(60), e.commands);
  // First the Bad_Timeout status change, then Bad_NoSubscription, both delivered before anything
  // is taken from the queue. The second arrives while the first request is still waiting, which is
  // when a duplicate could be made.
  for (const std::uint32_t status : {0x800A0000u, 0x80790000u}) {
    NotificationBatch batch;
    batch.status_change = status;
    handler.on_data(std::move(batch));
  }
  const std::optional<OpcEngineCommand> first = e.commands->try_take();
  ASSERT_TRUE(first.has_value());
  const auto* again = std::get_if<cmd::CreateSubscription>(&*first);
  ASSERT_NE(again, nullptr) << command_debug_text(*first);
  EXPECT_EQ(again->sub, SubId{3});
  EXPECT_EQ(again->publishing_ms, std::optional<double>(250));
  EXPECT_FALSE(e.commands->try_take().has_value()) << "asked once";
}

}  // namespace
