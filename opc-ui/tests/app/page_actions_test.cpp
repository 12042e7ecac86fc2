// The pages' Read now, interval, ConditionRefresh and condition calls against a fake engine:
// what is posted and recorded, and the notice of each refusal with nothing posted.
#include <gtest/gtest.h>

#include <map>

#include "opc/ui/app/page_actions.hpp"

namespace opc::ui {
namespace {

// A flow engine with one session per connection id and the list of posted commands.
class FlowFake final : public FlowEngine {
 public:
  // While this is false, session() finds nothing even for a connection listed in sessions, and
  // read() returns without calling its reader.
  bool is_running = true;
  std::map<std::string, ConnId> sessions;
  EngineModel model;
  // Commands are stored in posting order and never carried out. No answer comes back, so a read
  // that waits for one stays pending for the rest of the test.
  std::vector<OpcEngineCommand> posted;
  std::uint64_t next_request = 0;

  bool running() const override { return is_running; }
  std::optional<ConnId> session(std::string_view connection) const override {
    auto it = sessions.find(std::string(connection));
    if (!is_running || it == sessions.end()) return std::nullopt;
    return it->second;
  }
  // Counts up before returning, so the first id is 1 and no two requests share one. That lets a
  // test match a recorded request to the command posted for it.
  RequestId new_request() override { return {++next_request}; }
  // Unlike request ids, subscription and item ids are the same on each call, so code that needs to
  // tell two new ones apart cannot be tested with this fake.
  SubId new_subscription() override { return {1}; }
  ItemHandle new_item() override { return {1}; }
  void post(OpcEngineCommand command) override { posted.push_back(std::move(command)); }
  void read(const std::function<void(const EngineModel&)>& reader) const override {
    if (is_running) reader(model);
  }
  std::optional<RecordingStatusCopy> recording_status(ConnId) const override { return std::nullopt; }
};

// One connection with one subscription, whose values the tests rely on: id 4 is the known
// subscription and 5 an unknown one, and 500 ms is the interval already in force. With rows = 3
// the nodes are T0, T1 and T2 with handles 10, 11 and 12; with rows = 0 the subscription is there
// but has nothing to read.
LiveModel plant(std::uint8_t write_guard, std::size_t rows) {
  LiveModel model;
  LiveConnection c;
  c.id = "line1";
  c.name = "Line 1 bench";
  c.write_guard = write_guard;
  SubscriptionModel sub;
  sub.name = "Project tags";
  sub.id = 4;
  sub.revised_publishing_ms = 500;
  for (std::size_t i = 0; i < rows; ++i) {
    SubscriptionRow row;
    row.node = NodeId::string(2, "Line1.P101.T" + std::to_string(i));
    row.handle = static_cast<std::uint32_t>(10 + i);
    sub.rows.push_back(std::move(row));
  }
  c.subscriptions.push_back(std::move(sub));
  model.connections.push_back(std::move(c));
  return model;
}

// The state an action works on, kept between calls of run(), so a second run sees the pending
// reads, recorded calls and posted commands of the first.
struct Bench {
  FlowFake engine;
  FlowsState flows;
  SessionDrive drive;
  LiveModel model;
  bool fixture = false;
  bool with_session = true;

  PageActionOutcome run(const OpcUiAction& a) {
    // The session is added here and never taken away, so with_session must be set to false before
    // the first run to have any effect. The 7 must match the number the lookup below accepts, or
    // the drive would not be found.
    if (with_session) engine.sessions["line1"] = ConnId{7};
    // The context is built anew for each run over the bench's own members. Its time is a fixed
    // time point, so the outcome does not depend on the clock.
    PageActionContext ctx{flows, engine, model, fixture,
                          [this](ConnId conn) { return conn.value == 7 ? &drive : nullptr; },
                          std::chrono::steady_clock::time_point{}};
    return carry_out_page_action(a, ctx);
  }
};

// "sent" means only that there was no refusal. An action that quietly does nothing gives it too,
// which is why the table checks the number of posted commands beside it.
std::string refusal_text(const PageActionOutcome& o) {
  return o.refusal ? o.refusal->title + " / " + o.refusal->text : std::string("sent");
}

OpcUiAction with_sub(UiKind kind, std::uint32_t sub, std::uint32_t ms = 0) {
  OpcUiAction a = OpcUiAction::on(kind, "line1");
  a.subscription = sub;
  a.milliseconds = ms;
  return a;
}

// The flag alone decides which command is expected: false leads to an Acknowledge, true to a
// Confirm, with the same condition and comment.
OpcUiAction acknowledge(bool confirm) {
  OpcUiAction a = OpcUiAction::on(UiKind::ConditionMethod, "line1");
  ConditionMethodRequest r;
  r.conn = "line1";
  r.comment = "checked";
  r.name = "TemperatureHigh";
  r.condition = NodeId::string(2, "Line1.P101.TemperatureHigh");
  r.confirm = confirm;
  a.condition = r;
  return a;
}

// The table fills these members by position. Several neighbours share a type, such as fixture,
// running and session, so swapping them would still compile and silently change what the cases
// mean.
struct Case {
  std::string name;
  OpcUiAction action;
  std::uint8_t write_guard = 0;
  std::size_t rows = 3;
  bool fixture = false;
  bool running = true;
  bool session = true;
  std::uint32_t event_sub = 9;
  std::string outcome;
  std::size_t posted = 0;
};

TEST(OpcFrontendPageActions, SentOrRefusedWithItsNotice) {
  // After the action come write guard, rows, fixture, running, session, event subscription, notice
  // and posted count. Two cases are "sent" with 0 posted: subscription 5 is not in the model, and
  // 500 ms equals the interval in force. Write guard 2 refuses the acknowledgement as read-only,
  // while 1 gives a title with an empty text, so that expected string ends in " / ".
  const std::vector<Case> cases = {
      {"read now", with_sub(UiKind::ReadNow, 4), 0, 3, false, true, true, 9, "sent", 1},
      {"read nothing", with_sub(UiKind::ReadNow, 4), 0, 0, false, true, true, 9,
       "Nothing to read / The subscription has no items.", 0},
      {"read on fixture", with_sub(UiKind::ReadNow, 4), 0, 3, true, true, true, 9,
       "Cannot read / This run shows the fixture: there is no session to ask.", 0},
      {"read, engine down", with_sub(UiKind::ReadNow, 4), 0, 3, false, false, true, 9,
       "Cannot read / The engine is not running.", 0},
      {"read, no session", with_sub(UiKind::ReadNow, 4), 0, 3, false, true, false, 9,
       "Cannot read / That server has no connection.", 0},
      {"read, unknown subscription", with_sub(UiKind::ReadNow, 5), 0, 3, false, true, true, 9, "sent", 0},
      {"interval", with_sub(UiKind::SetPublishingInterval, 4, 250), 0, 3, false, true, true, 9, "sent", 1},
      {"interval already", with_sub(UiKind::SetPublishingInterval, 4, 500), 0, 3, false, true, true, 9, "sent", 0},
      {"interval on fixture", with_sub(UiKind::SetPublishingInterval, 4, 250), 0, 3, true, true, true, 9,
       "Cannot change the interval / This run shows the fixture: there is no session to ask.", 0},
      {"refresh", OpcUiAction::on(UiKind::ConditionRefresh, "line1"), 0, 3, false, true, true, 9, "sent", 1},
      {"refresh on fixture", OpcUiAction::on(UiKind::ConditionRefresh, "line1"), 0, 3, true, true, true, 9,
       "ConditionRefresh was not sent / This run shows the fixture: nothing is sent.", 0},
      {"refresh, engine down", OpcUiAction::on(UiKind::ConditionRefresh, "line1"), 0, 3, false, false, true, 9,
       "ConditionRefresh was not sent / The engine is not running.", 0},
      {"refresh, no session", OpcUiAction::on(UiKind::ConditionRefresh, "line1"), 0, 3, false, true, false, 9,
       "ConditionRefresh was not sent / That server is not connected.", 0},
      {"refresh, no events", OpcUiAction::on(UiKind::ConditionRefresh, "line1"), 0, 3, false, true, true, 0,
       "ConditionRefresh was not sent / This server has no event subscription.", 0},
      {"acknowledge", acknowledge(false), 0, 3, false, true, true, 9, "sent", 1},
      {"confirm", acknowledge(true), 0, 3, false, true, true, 9, "sent", 1},
      {"acknowledge read-only", acknowledge(false), 2, 3, false, true, true, 9,
       "Acknowledge was not sent / Line 1 bench is read-only: acknowledgements are hidden for this connection.", 0},
      {"acknowledge live plant", acknowledge(false), 1, 3, false, true, true, 9, "UI action not carried out yet / ",
       0},
      {"acknowledge, no session", acknowledge(false), 0, 3, false, true, false, 9,
       "Acknowledge was not sent / That server is not connected.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new bench for each case, so posted commands and pending reads do not carry over into the
    // next count.
    Bench bench;
    bench.model = plant(c.write_guard, c.rows);
    bench.fixture = c.fixture;
    bench.engine.is_running = c.running;
    bench.with_session = c.session;
    // An id of 0 counts as having no event subscription, which the "refresh, no events" case uses.
    bench.drive.events.id = c.event_sub;
    const PageActionOutcome outcome = bench.run(c.action);
    // Holds for refusals and for actions that post nothing as well: handled does not tell whether
    // anything was sent.
    EXPECT_TRUE(outcome.handled);
    EXPECT_EQ(refusal_text(outcome), c.outcome);
    EXPECT_EQ(bench.engine.posted.size(), c.posted);
  }
}

TEST(OpcFrontendPageActions, ReadNowPostsOneReadOfTheValuesAndWaitsForIt) {
  Bench bench;
  bench.model = plant(0, 3);
  EXPECT_FALSE(bench.run(with_sub(UiKind::ReadNow, 4)).refusal);
  ASSERT_EQ(bench.engine.posted.size(), 1u);
  const auto* read = std::get_if<cmd::Read>(&bench.engine.posted[0]);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->conn.value, 7u);
  EXPECT_EQ(read->nodes, (std::vector<NodeId>{NodeId::string(2, "Line1.P101.T0"), NodeId::string(2, "Line1.P101.T1"),
                                              NodeId::string(2, "Line1.P101.T2")}));
  EXPECT_EQ(read->attributes, std::vector<AttributeId>{13});  // every node's Value
  ASSERT_EQ(bench.flows.reads.size(), 1u);
  // The handles are recorded in the order of the nodes in the command: 10 goes with T0, 11 with T1
  // and 12 with T2.
  EXPECT_EQ(bench.flows.reads[0].handles, (std::vector<std::uint32_t>{10, 11, 12}));
  EXPECT_EQ(bench.flows.reads[0].subscription, 4u);
  // A second press while the first is pending sends nothing.
  EXPECT_FALSE(bench.run(with_sub(UiKind::ReadNow, 4)).refusal);
  // The count covers both presses, since the bench keeps its posted list.
  EXPECT_EQ(bench.engine.posted.size(), 1u);
}

TEST(OpcFrontendPageActions, IntervalAndConditionCallsAreRecordedForTheirAnswers) {
  Bench bench;
  bench.model = plant(0, 3);
  // Without an event subscription the refresh would be refused, leaving three posted commands
  // instead of four.
  bench.drive.events.id = 9;
  bench.run(with_sub(UiKind::SetPublishingInterval, 4, 250));
  bench.run(OpcUiAction::on(UiKind::ConditionRefresh, "line1"));
  bench.run(acknowledge(false));
  bench.run(acknowledge(true));
  // Must stop the test on failure, because the checks below index the list by the order of the
  // four runs.
  ASSERT_EQ(bench.engine.posted.size(), 4u);
  const auto* modify = std::get_if<cmd::ModifySubscription>(&bench.engine.posted[0]);
  ASSERT_NE(modify, nullptr);
  ASSERT_EQ(bench.flows.modifies.size(), 1u);
  EXPECT_EQ(bench.flows.modifies[0].requested, 250.0);
  EXPECT_EQ(bench.flows.modifies[0].name, "Project tags");
  const auto* refresh = std::get_if<cmd::ConditionRefresh>(&bench.engine.posted[1]);
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(refresh->sub.value, 9u);
  const auto* ack = std::get_if<cmd::Acknowledge>(&bench.engine.posted[2]);
  ASSERT_NE(ack, nullptr);
  EXPECT_EQ(ack->comment, "checked");
  EXPECT_NE(std::get_if<cmd::Confirm>(&bench.engine.posted[3]), nullptr);
  // Three entries for four actions: the interval change is recorded in flows.modifies, and only
  // the condition calls go to the session's drive.
  ASSERT_EQ(bench.drive.conditions.size(), 3u);
  EXPECT_EQ(bench.drive.conditions[0].method, "ConditionRefresh");
  // The entry carries the same request id as the posted command, so an answer can be traced to the
  // call it belongs to.
  EXPECT_EQ(bench.drive.conditions[0].request, refresh->request);
  EXPECT_EQ(bench.drive.conditions[1].method, "Acknowledge");
  EXPECT_EQ(bench.drive.conditions[1].request, ack->request);
  EXPECT_EQ(bench.drive.conditions[2].method, "Confirm");
}

}  // namespace
}  // namespace opc::ui
