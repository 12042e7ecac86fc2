// node-opcua's client against the subscriptions of this stack's server: ua_test_server with its
// value timer and its tank's alarm, ua-server-check.mjs running the subscription, event and
// alarm suites against it.
#include <gtest/gtest.h>

#include "korv_test/ua_run.hpp"
#include "peer/lossy_proxy.hpp"
#include "peer/peer_session.hpp"
#include "peer/server_suite.hpp"

namespace {

using namespace std::chrono_literals;
using namespace ua_server_suite;

constexpr int first_port = 48621;
// The servers with the tank and its alarm.
constexpr int alarm_port = 48641;
// The server behind the lossy relay.
constexpr int relayed_port = 48661;

std::vector<std::string> timed_args() {
  return {"--min-publishing-ms", "250", "--min-sampling-ms", "1000", "--vars", "10", "--vars-period", "100",
          "--user", "alice:alice-pw"};
}

TEST(ServerSubscriptionsPeer, RevisedIntervalsDeadbandsPublishingModeAndTransfers) {
  TestServer server(timed_args(), first_port);
  ASSERT_NE(server.port(), 0) << server.log();
  auto r = run_suite(server, "subscriptions", {"--user", "alice:alice-pw"});
  EXPECT_TRUE(r.ok) << r.out << server.log();
  EXPECT_TRUE(server.running());
}

TEST(ServerSubscriptionsPeer, UnacknowledgedMessagesAreRepublished) {
  TestServer server(timed_args(), first_port);
  ASSERT_NE(server.port(), 0) << server.log();
  auto r = run_suite(server, "republish", {"--user", "alice:alice-pw"});
  EXPECT_TRUE(r.ok) << r.out << server.log();
}

TEST(ServerSubscriptionsPeer, EventItemsGetTheAlarmsEventsWithTheirFields) {
  TestServer server({"--alarms"}, alarm_port);
  ASSERT_NE(server.port(), 0) << server.log();
  auto r = run_suite(server, "events");
  EXPECT_TRUE(r.ok) << r.out << server.log();
}

TEST(ServerSubscriptionsPeer, ConditionRefreshAcknowledgeAndConfirmAnswerNodeOpcuasHelpers) {
  TestServer server({"--alarms", "--user", "alice:alice-pw"}, alarm_port);
  ASSERT_NE(server.port(), 0) << server.log();
  auto r = run_suite(server, "alarms", {"--user", "alice:alice-pw"});
  EXPECT_TRUE(r.ok) << r.out << server.log();
}

// Our own client reads the tank's alarm events back with HistoryRead.
TEST(ServerSubscriptionsPeer, OurClientReadsTheAlarmsEventHistory) {
  TestServer server({"--alarms", "--policies", "None"}, alarm_port);
  ASSERT_NE(server.port(), 0) << server.log();
  asio::io_context io;
  ua_test::run(io, [&]() -> asio::awaitable<void> {
    const ua::ClientConfig config;
    const auto url = server.url();
    auto endpoint = co_await ua_test::endpoint_of(url, "None", ua::MessageSecurityMode::None);
    CO_ASSERT_TRUE(endpoint);
    auto session = co_await ua_test::connected_session(io, config, *endpoint);
    CO_ASSERT_TRUE(session);
    for (double level : {8.0, 5.0}) {
      ua::WriteRequest w;
      ua::WriteValue v;
      v.node_id = ua::NodeId(2, ua::String("Tank.Level"));
      v.attribute_id = 13;
      v.value.value = ua::Variant(ua::BuiltinType::Double, level);
      w.nodes_to_write.push_back(v);
      auto written = co_await session->write(w);
      CO_ASSERT_TRUE(written) << written.error().message();
      CO_ASSERT_EQ(written->results.at(0), ua::status::Good);
    }
    ua::ReadEventDetails details;
    const ua::DateTime now = ua::now_as_date_time(), minute = 60 * 10'000'000LL;
    details.start_time = now - minute;
    details.end_time = now + minute;
    for (const char* name : {"Message", "ActiveState"}) {
      ua::SimpleAttributeOperand c;
      c.type_definition_id = ua::NodeId::numeric(2041);
      c.browse_path.push_back(ua::QualifiedName{0, ua::String(name)});
      if (std::string_view(name) == "ActiveState") c.browse_path.push_back(ua::QualifiedName{0, ua::String("Id")});
      c.attribute_id = 13;
      details.filter.select_clauses.push_back(c);
    }
    ua::HistoryReadRequest request;
    request.history_read_details = ua::ExtensionObject::from(details);
    request.timestamps_to_return = ua::TimestampsToReturn::Neither;
    ua::HistoryReadValueId node;
    node.node_id = ua::NodeId(2, ua::String("Tank"));
    request.nodes_to_read.push_back(node);
    auto read = co_await session->history_read(request);
    CO_ASSERT_TRUE(read) << read.error().message();
    CO_ASSERT_EQ(read->results.size(), 1u);
    EXPECT_EQ(read->results[0].status_code, ua::status::Good);
    const auto* events = read->results[0].history_data.as<ua::HistoryEvent>();
    CO_ASSERT_TRUE(events);
    CO_ASSERT_EQ(events->events.size(), 2u);
    std::vector<bool> active;
    for (const auto& e : events->events) {
      CO_ASSERT_EQ(e.event_fields.size(), 2u);
      const auto* message = e.event_fields[0].get<ua::LocalizedText>();
      CO_ASSERT_TRUE(message);
      EXPECT_TRUE(message->text.str().starts_with("Tank level ")) << message->text.str();
      active.push_back(*e.event_fields[1].get<bool>());
    }
    EXPECT_EQ(active, (std::vector<bool>{true, false}));
    co_await session->disconnect();
  }, 60s);
}

// Our own client through tests/peers/lossy-proxy.mjs, which empties the fifth data message on its
// way as the simulator's TCP front does: the message kept for Republish still holds its values.
TEST(ServerSubscriptionsPeer, RepublishBringsBackTheMessageARelayEmptied) {
  TestServer server({"--vars", "10", "--vars-period", "100", "--policies", "None"}, relayed_port);
  ASSERT_NE(server.port(), 0) << server.log();
  ua_test::LossyProxy proxy(server.port(), {"--drop-publish", "5"});
  ASSERT_TRUE(proxy.ready()) << proxy.output();
  struct Keeper final : ua::SubscriptionCallback {
    void on_notification(std::uint32_t, ua::NotificationMessage& m) override { messages.push_back(m); }
    std::vector<ua::NotificationMessage> messages;
  };
  auto keeper = std::make_shared<Keeper>();
  asio::io_context io;
  ua_test::run(io, [&]() -> asio::awaitable<void> {
    const ua::ClientConfig config;
    const auto url = ua_test::url_of(proxy.port());
    auto endpoint = co_await ua_test::endpoint_of(url, "None", ua::MessageSecurityMode::None);
    CO_ASSERT_TRUE(endpoint);
    endpoint->endpoint_url = ua::String(url);
    auto session = co_await ua_test::connected_session(io, config, *endpoint);
    CO_ASSERT_TRUE(session);
    ua::CreateSubscriptionRequest create;
    create.requested_publishing_interval = 100;
    create.requested_lifetime_count = 100;
    create.requested_max_keep_alive_count = 10;
    create.publishing_enabled = true;
    auto s = co_await session->create_subscription(create, keeper);
    CO_ASSERT_TRUE(s) << s.error().message();
    ua::CreateMonitoredItemsRequest items;
    items.subscription_id = s->subscription_id;
    items.timestamps_to_return = ua::TimestampsToReturn::Both;
    ua::MonitoredItemCreateRequest item;
    item.item_to_monitor.node_id = ua::NodeId(2, ua::String("Var0"));
    item.item_to_monitor.attribute_id = 13;
    item.monitoring_mode = ua::MonitoringMode::Reporting;
    item.requested_parameters.client_handle = 1;
    item.requested_parameters.sampling_interval = 100;
    item.requested_parameters.queue_size = 1;
    items.items_to_create.push_back(item);
    auto made = co_await session->create_monitored_items(items);
    CO_ASSERT_TRUE(made) << made.error().message();
    std::uint32_t emptied = 0;
    for (int i = 0; i < 200 && emptied == 0; ++i) {
      co_await ua_test::sleep_for(50ms);
      const auto out = proxy.output();
      if (const auto at = out.find("emptied "); at != std::string::npos)
        emptied = static_cast<std::uint32_t>(std::stoul(out.substr(at + 8)));
    }
    CO_ASSERT_NE(emptied, 0u) << proxy.output();
    co_await ua_test::sleep_for(300ms);
    // It arrived as a keep-alive announcing its number.
    bool seen_empty = false;
    for (const auto& m : keeper->messages)
      if (m.sequence_number == emptied) seen_empty = m.notification_data.empty();
    EXPECT_TRUE(seen_empty);
    auto again = co_await session->republish(s->subscription_id, emptied);
    CO_ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(again->sequence_number, emptied);
    CO_ASSERT_EQ(again->notification_data.size(), 1u);
    const auto* d = again->notification_data[0].as<ua::DataChangeNotification>();
    CO_ASSERT_TRUE(d);
    CO_ASSERT_EQ(d->monitored_items.size(), 1u);
    EXPECT_EQ(d->monitored_items[0].client_handle, 1u);
    CO_ASSERT_TRUE(d->monitored_items[0].value.value);
    EXPECT_TRUE(d->monitored_items[0].value.value->get<double>());
    co_await session->disconnect();
  }, 60s);
}

}  // namespace
