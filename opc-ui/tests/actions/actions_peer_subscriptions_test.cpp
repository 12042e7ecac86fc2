// Subscription and alarm actions against node-opcua: each reaches the server once, a deleted
// subscription closes only its own tab, and a read-only connection sends no acknowledgement.
#include <gtest/gtest.h>

#include <algorithm>

#include "actions_peer.hpp"
#include "views/alarms/alarms_model.hpp"

namespace opc::ui {
namespace {

using testing::ActionsPeerRun;

// Searches the live model's "line1" for a subscription by name. Null covers both a missing
// connection and a missing subscription, so the result works as a wait condition. The pointer
// leads into the live model, which is why the test looks it up again after running frames instead
// of keeping it.
const SubscriptionModel* named(const OpcModule& m, std::string_view name) {
  const LiveConnection* c = find_connection(m.live_model(), "line1");
  if (c == nullptr) return nullptr;
  for (const SubscriptionModel& s : c->subscriptions)
    if (s.name == name) return &s;
  return nullptr;
}

TEST(OpcuaActionsPeerSubscriptions, CreateAddQueueSizeAndDeleteEachReachTheServerOnce) {
  ActionsPeerRun run;
  ASSERT_TRUE(run.connect()) << run.notices();
  // The driver's own event subscription goes out first; the counts start after it.
  ASSERT_TRUE(run.frames_until([&] {
    for (const auto& j : run.log("request", "CreateMonitoredItems"))
      if (j["items"][0]["node"] == "ns=0;i=2253") return true;
    return false;
  }));
  // Baselines for the two services already used while connecting; later checks ask for exactly one
  // more than these.
  const std::size_t creates = run.log("request", "CreateSubscription").size();
  const std::size_t adds = run.log("request", "CreateMonitoredItems").size();

  action::CreateSubscription create;
  create.connection = std::string("line1");
  create.name = "Intake";
  create.publishing_ms = 500;
  ASSERT_TRUE(run.act(create, [&] { return named(*run.module, "Intake") != nullptr; })) << run.notices();
  // The model and the server's log file are filled independently, so seeing "Intake" in the model
  // does not mean its request can be read from the log yet. This second wait closes that gap.
  ASSERT_TRUE(run.frames_until([&] { return run.log("request", "CreateSubscription").size() == creates + 1; }));
  const std::uint32_t sub = named(*run.module, "Intake")->id;
  // The bytes C2 B7 are the UTF-8 middle dot between the service and its detail.
  EXPECT_NE(run.notices().find("Intake created / CreateSubscription \xC2\xB7 500 ms requested"), std::string::npos);

  action::AddItems add;
  add.connection = std::string("line1");
  add.subscription = sub;
  add.nodes = {NodeId::string(2, "Tank.Level")};
  add.sampling_ms = 250;
  add.queue_size = 1;
  ASSERT_TRUE(run.act(add, [&] {
    const SubscriptionModel* s = named(*run.module, "Intake");
    return s != nullptr && !s->rows.empty();
  })) << run.notices();
  ASSERT_TRUE(run.frames_until([&] { return run.log("request", "CreateMonitoredItems").size() == adds + 1; }));
  const auto monitored = run.log("request", "CreateMonitoredItems").back();
  EXPECT_EQ(monitored["items"][0]["node"], "ns=2;s=Tank.Level");
  EXPECT_EQ(monitored["items"][0]["queue"], 1);

  action::SetItemQueueSize queue;
  queue.connection = std::string("line1");
  queue.subscription = sub;
  queue.handle = named(*run.module, "Intake")->rows[0].handle;
  queue.queue_size = 5;
  // Modify and delete requests are compared with 1 outright, without a baseline: the test expects
  // none of either before its own action.
  ASSERT_TRUE(run.act(queue, [&] { return run.log("request", "ModifyMonitoredItems").size() == 1; })) << run.notices();
  EXPECT_NE(run.notices().find("Queue size 5 sent"), std::string::npos);

  // Two pages of the connection are open; the delete closes only the subscription's.
  run.module->queued_actions().push_back(action::OpenPage{SubscriptionPage{"line1", sub}});
  run.module->queued_actions().push_back(action::OpenPage{ServerPage{"line1"}});
  // Both queued opens have to be handled within this single frame for the tab count below to hold.
  run.frame();
  ASSERT_EQ(run.module->tabs().tabs.size(), 2u);
  action::DeleteSubscription del;
  del.connection = std::string("line1");
  del.subscription = sub;
  ASSERT_TRUE(run.act(del, [&] { return run.log("request", "DeleteSubscriptions").size() == 1; })) << run.notices();
  EXPECT_EQ(run.module->tabs().tabs, (std::vector<Page>{ServerPage{"line1"}}));
  EXPECT_NE(run.notices().find("Intake deleted / DeleteSubscriptions \xC2\xB7 subscription "), std::string::npos);
  // Nothing went out twice.
  run.frames_until([] { return false; }, std::chrono::milliseconds(500));
  // The condition just above never holds, so frames ran for the whole 500 ms. A repeated request
  // had that long to reach the log before these exact counts are taken.
  EXPECT_EQ(run.log("request", "CreateSubscription").size(), creates + 1);
  EXPECT_EQ(run.log("request", "CreateMonitoredItems").size(), adds + 1);
  EXPECT_EQ(run.log("request", "ModifyMonitoredItems").size(), 1u);
  EXPECT_EQ(run.log("request", "DeleteSubscriptions").size(), 1u);
}

// Writes the tank level high and waits for the alarm's condition row.
const ConditionRow* raise_level_alarm(ActionsPeerRun& run) {
  // Null is returned when "line1" has no session, and also when the frames run out before a
  // matching row appears.
  const LiveSession* session = nullptr;
  for (const LiveSession& s : run.module->link().sessions)
    if (s.profile_id == "line1") session = &s;
  if (session == nullptr) return nullptr;
  // Written through the engine directly rather than as a queued action. The read-only test uses
  // this helper too and needs the alarm raised on its connection.
  run.module->link().engine.handle()->write(session->conn, NodeId::string(2, "Tank.Level"),
                                   VariantValue::scalar(WireValue::make<WireValue::Double>(8.0)), std::nullopt, false);
  const ConditionRow* found = nullptr;
  run.frames_until([&] {
    const LiveConnection* c = find_connection(run.module->live_model(), "line1");
    if (c == nullptr || !c->alarms) return false;
    // A row counts once it is active and has an event id, which an acknowledgement needs to name
    // the event. The loop does not stop at a match, so the last matching row is kept. The pointer
    // leads into the live model.
    for (const ConditionRow& row : c->alarms->conditions)
      if (!row.event_id.empty() && row.active == TriState::True) found = &row;
    return found != nullptr;
  });
  return found;
}

TEST(OpcuaActionsPeerAlarms, RefreshAndAcknowledgeReachTheServer) {
  ActionsPeerRun run;
  ASSERT_TRUE(run.connect()) << run.notices();
  const ConditionRow* row = raise_level_alarm(run);
  ASSERT_NE(row, nullptr) << run.notices();
  // Built before more frames run, because the row belongs to a model that those frames may
  // rebuild.
  const ConditionMethodRequest request = views::condition_request(*row, "line1", "seen", false);
  ASSERT_TRUE(run.act(action::ConditionRefresh{"line1"}, [&] {
    const auto m = run.called_methods();
    return std::find(m.begin(), m.end(), "ns=0;i=3875") != m.end();
  })) << run.notices();
  action::ConditionMethod ack{"line1", request, false};
  // Done when the Call shows up in the server's log, which proves that it arrived, not what the
  // server answered.
  ASSERT_TRUE(run.act(ack, [&] {
    const auto m = run.called_methods();
    return std::find(m.begin(), m.end(), "ns=0;i=9111") != m.end();
  })) << run.notices();
  EXPECT_EQ(run.notices().find("was not sent"), std::string::npos) << run.notices();
}

TEST(OpcuaActionsPeerAlarms, AReadOnlyConnectionSendsNoAcknowledgement) {
  ActionsPeerRun run;
  ASSERT_TRUE(run.connect(true)) << run.notices();
  const ConditionRow* row = raise_level_alarm(run);
  ASSERT_NE(row, nullptr) << run.notices();
  action::ConditionMethod ack{"line1", views::condition_request(*row, "line1", "", false), false};
  // Waiting for the refusal notice shows that the action was handled. Without it, a missing Call
  // could just mean that the action was still queued.
  ASSERT_TRUE(run.act(ack, [&] {
    return run.notices().find("Acknowledge was not sent / Line 1 bench is read-only: acknowledgements are hidden for "
                              "this connection.") != std::string::npos;
  })) << run.notices();
  // Gives a Call that was sent despite the notice 500 ms to reach the log before its absence is
  // checked.
  run.frames_until([] { return false; }, std::chrono::milliseconds(500));
  const auto m = run.called_methods();
  EXPECT_EQ(std::find(m.begin(), m.end(), "ns=0;i=9111"), m.end());
}

}  // namespace
}  // namespace opc::ui
