// node-opcua's client against the subscriptions of this stack's server: ua_test_server with its
// value timer and its tank's alarm, ua-server-check.mjs running the subscription, event and
// alarm suites against it.
#include <gtest/gtest.h>

#include "peer/server_suite.hpp"

namespace {

using namespace std::chrono_literals;
using namespace ua_server_suite;

constexpr int first_port = 48621;
// The servers with the tank and its alarm.
constexpr int alarm_port = 48641;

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

}  // namespace
