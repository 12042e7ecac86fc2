// The subscription task against the stack's scripted server, for the answers node-opcua will not
// give: fewer CreateMonitoredItems results than items, a DeleteSubscriptions refused, and
// sequence numbers that roll over after 4294967295.
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>

#include "engine/sub/sub.hpp"
#include "harness/connected.hpp"
#include "harness/run.hpp"
#include "harness/script_server.hpp"
#include "korv_test/temp_dir.hpp"
#include "stack/connect.hpp"
#include "ua/codec/message.hpp"

namespace {

using namespace opc;
using ua::SecureChannel;
using ua_test::respond;
using ua_test::run;
using ua_test::ScriptServer;

constexpr ConnId conn{1};
constexpr std::uint32_t server_sub = 7;
constexpr std::uint32_t bad_subscription_id_invalid = 0x80280000;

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

// A server that grants subscription 7, answers one of two items, publishes the numbers in
// `sequence` one per Publish (holding the Publish requests after them), republishes what is
// asked and refuses every DeleteSubscriptions.
struct SubscriptionServer {
  asio::io_context io;
  ScriptServer server{io};
  std::vector<std::uint32_t> sequence;
  std::size_t published = 0;
  std::vector<std::uint32_t> republished, create_items_sizes;
  std::uint32_t deletes = 0;

  SubscriptionServer() {
    server.set_script([this](SecureChannel& ch, std::uint32_t id, const SecureChannel::Message& m) {
      const auto type = ua::read_message_type(m.body);
      const auto handle = ua_test::request_header_of(m).request_handle;
      if (type.id == ua::CreateSubscriptionRequest::binary_encoding_id) {
        ua::CreateSubscriptionResponse r;
        r.response_header.request_handle = handle;
        r.subscription_id = server_sub;
        r.revised_publishing_interval = 100.9;
        r.revised_lifetime_count = 30;
        r.revised_max_keep_alive_count = 10;
        respond(ch, id, r);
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
        if (published >= sequence.size()) return true;  // held
        ua::PublishResponse r;
        r.response_header.request_handle = handle;
        r.subscription_id = server_sub;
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
        r.notification_message = data_message(request->retransmit_sequence_number, -1, ua::now_as_date_time() - 36'000'000'000);
        respond(ch, id, r);
        return true;
      }
      if (type.id == ua::DeleteSubscriptionsRequest::binary_encoding_id) {
        ++deletes;
        ua::DeleteSubscriptionsResponse r;
        r.response_header.request_handle = handle;
        r.results.push_back(bad_subscription_id_invalid);
        respond(ch, id, r);
        return true;
      }
      return false;
    });
  }
};

struct Engine {
  std::shared_ptr<EngineShared> shared = std::make_shared<EngineShared>();
  std::shared_ptr<Watch<SessionState>> state = std::make_shared<Watch<SessionState>>();
  std::shared_ptr<korv::CommandQueue<OpcEngineCommand>> commands = std::make_shared<korv::CommandQueue<OpcEngineCommand>>();
  Engine() {
    shared->write([](EngineModel& m, std::uint64_t) {
      ConnectionRecord r;
      r.conn = conn;
      r.state = state_connected;
      m.connections.push_back(std::move(r));
    });
  }
  template <class F>
  auto read(F&& f) {
    return shared->read([&](const EngineModel& m) { return f(*m.find(conn)); });
  }
};

asio::awaitable<bool> wait_until(std::function<bool()> done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) co_return true;
    co_await ua_test::sleep_for(std::chrono::milliseconds(10));
  }
  co_return done();
}

TEST(SubscriptionsHarness, FewerResultsTheRollOverAndARefusedDelete) {
  SubscriptionServer s;
  // 4294967294 and 4294967295, then 1 (the roll-over, nothing lost), then 3: 2 went missing.
  s.sequence = {4294967294u, 4294967295u, 1, 3};
  Engine e;
  korv_test::TempDir dir("subscriptions-harness");
  run(s.io, [&]() -> asio::awaitable<void> {
    const ua::ClientConfig config;
    auto session = co_await ua_test::connected(s.io, s.server, config);
    CO_ASSERT_TRUE(session);
    auto stack_session = std::make_shared<ua::Session>(std::move(*session));
    auto handle = std::make_shared<SessionHandle>(WorkDirGuard(dir / "work"), stack_session, nullptr);
    e.state->publish(handle);
    SubscriptionTaskContext context{conn, e.shared, e.state, 1000, 10, 100, e.commands, std::nullopt};
    auto executor = co_await asio::this_coro::executor;
    asio::co_spawn(executor, run_subscription_task(std::move(context)), asio::detached);
    std::vector<ItemRequest> items{{ItemHandle{1}, NodeId::string(2, "A"), std::nullopt, 250, 4, true},
                                   {ItemHandle{2}, NodeId::string(2, "B"), std::string("Given"), 250, 4, true}};
    e.commands->send(cmd::CreateSubscription{conn, SubId{1}, 100.0, items, std::nullopt, std::nullopt});
    const bool applied = co_await wait_until([&] {
      return e.read([](const ConnectionRecord& r) {
        return !r.subscriptions.empty() && r.subscriptions[0].republished_count == 1 && r.subscriptions[0].message_log.size() >= 5;
      });
    });
    CO_ASSERT_TRUE(applied) << "the four messages and the republished one";
    const SubscriptionRecord sub = e.read([](const ConnectionRecord& r) { return r.subscriptions[0]; });
    EXPECT_EQ(sub.state.kind, SubscriptionState::Active);
    EXPECT_EQ(sub.server_id, std::optional<std::uint32_t>(server_sub));
    EXPECT_EQ(sub.revised_publishing_ms, std::optional<double>(100));
    EXPECT_EQ(sub.revised_keep_alive, std::optional<std::uint32_t>(10));
    // The stack refuses an answer with fewer results than items, so the chunk fails as a whole.
    for (const auto& item : sub.items) {
      EXPECT_EQ(item.state, (SubscriptionState{SubscriptionState::Failed, 0x80090000u}));
      EXPECT_FALSE(item.server_item_id);
    }
    const auto first_events = e.shared->read([](const EngineModel& m) { return std::vector(m.events.begin(), m.events.end()); });
    CO_ASSERT_TRUE(!first_events.empty());
    EXPECT_EQ(first_events.front().error.status, std::optional<std::uint32_t>(0x80090000u));
    EXPECT_TRUE(first_events.front().error.message.starts_with("Bad_UnknownResponse")) << first_events.front().error.message;
    EXPECT_EQ(sub.items[1].label, "Given");
    EXPECT_EQ(sub.items[0].label, "ns=2;s=A") << "the DisplayName read gave no text";
    EXPECT_EQ(e.read([](const ConnectionRecord& r) { return r.max_monitored_items_per_call; }),
              std::optional<std::uint32_t>(0))
        << "the harness answers i=11714 with a Double";
    EXPECT_EQ(s.create_items_sizes, std::vector<std::uint32_t>{2});
    EXPECT_EQ(s.republished, std::vector<std::uint32_t>{2}) << "only 2 is missing: there is no 0";
    EXPECT_EQ(sub.lost_count, 0u);
    bool saw_republished_two = false;
    for (const auto& entry : sub.message_log) saw_republished_two |= entry.republished && entry.sequence_number == 2;
    EXPECT_TRUE(saw_republished_two);
    EXPECT_EQ(sub.items[0].value.value, VariantValue::scalar(WireValue::make<WireValue::Double>(3))) << "the republished value is older";

    e.commands->send(cmd::DeleteSubscription{conn, SubId{1}});
    const bool gone = co_await wait_until([&] { return e.read([](const ConnectionRecord& r) { return r.subscriptions.empty(); }); });
    CO_ASSERT_TRUE(gone) << "removed although the server refused";
    EXPECT_EQ(s.deletes, 1u);
    const auto events = e.shared->read([](const EngineModel& m) { return std::vector(m.events.begin(), m.events.end()); });
    bool refused = false;
    for (const auto& ev : events)
      refused |= ev.error.message == "DeleteSubscriptions refused for sub-1" &&
                 ev.error.status == std::optional<std::uint32_t>(bad_subscription_id_invalid) && ev.kind == 1;
    EXPECT_TRUE(refused);

    e.commands->send(cmd::SetPublishing{conn, SubId{1}, false});
    e.commands->send(cmd::Write{conn, RequestId{1}, NodeId::string(2, "A"), VariantValue::null(), std::nullopt, false});
    const bool reported = co_await wait_until([&] {
      return e.shared->read([](const EngineModel& m) { return m.events.size(); }) >= events.size() + 2;
    });
    CO_ASSERT_TRUE(reported);
    const auto later = e.shared->read([](const EngineModel& m) { return std::vector(m.events.begin(), m.events.end()); });
    EXPECT_EQ(later[later.size() - 2].error.message, "unknown subscription: sub-1");
    EXPECT_TRUE(later.back().error.message.starts_with("not a subscription command: Write {")) << later.back().error.message;
    e.commands->close();
    e.state->close();
    handle.reset();
    co_await stack_session->disconnect();
  }, std::chrono::seconds(60));
}

}  // namespace
