// The dispatcher's handlers against a fake engine: each guard in its order with its notice and
// nothing posted, what is posted when the guards pass, and the queue's own order.
#include <gtest/gtest.h>

#include <filesystem>

#include "action_bench.hpp"
#include "actions/walk.hpp"
#include "korv_test/process.hpp"

namespace opc::ui {
namespace {

using testing::ActionBench;
using testing::on_sub;

// Builds an Acknowledge, or a Confirm when `confirm` is set. `confirmed` is a different thing: the
// user's yes to the live-plant question. So condition(false, true) is an Acknowledge that has
// already been agreed to, not a Confirm.
action::ConditionMethod condition(bool confirm, bool confirmed = false) {
  action::ConditionMethod a;
  a.connection = "line1";
  ConditionMethodRequest r;
  r.conn = "line1";
  r.comment = "checked";
  r.name = "TemperatureHigh";
  r.condition = NodeId::string(2, "Line1.P101.TemperatureHigh");
  r.confirm = confirm;
  a.call = r;
  // The answer sits on the action and not in the request, so condition(false) and condition(false,
  // true) carry the same call. The live-plant test relies on that when it compares the prompt's
  // call with a freshly built one.
  a.confirmed = confirmed;
  return a;
}

// The bench's subscription 4 already publishes at 500 ms: the cases below expect with_ms(4, 250)
// to post one command and with_ms(4, 500) to post none.
OpcUiAction with_ms(std::uint32_t sub, std::uint32_t ms) {
  auto a = on_sub<action::SetPublishingInterval>(sub);
  a.publishing_ms = ms;
  return a;
}

// Leaves the sampling interval at the action's default; a test that needs another one sets
// sampling_ms on the result. Without nodes the subscription is created empty.
action::CreateSubscription create(std::string name, std::uint32_t ms, std::vector<NodeId> nodes = {}) {
  action::CreateSubscription a;
  a.connection = "line1";
  a.name = std::move(name);
  a.publishing_ms = ms;
  a.nodes = std::move(nodes);
  return a;
}

// Aims at subscription 4, whose three default items have the handles 10, 11 and 12, so a handle of
// 11 names its middle item.
OpcUiAction queue_size(std::uint32_t handle, std::uint32_t size) {
  auto a = on_sub<action::SetItemQueueSize>(4);
  a.handle = handle;
  a.queue_size = size;
  return a;
}

// The node goes in as text and is parsed by the handler, which is why a malformed id such as
// "ns=2;q=X" can be given here at all.
OpcUiAction add_node(std::string node, std::string label, std::uint32_t sub = 4) {
  auto a = on_sub<action::AddToSubscription>(sub);
  a.node_text = std::move(node);
  a.label = std::move(label);
  return a;
}

// One row of the guard table. The defaults describe a bench on which the guards pass, so a row
// names what it breaks. Rows are filled by position: to change `events`, a row must spell out each
// field before it, and a new field belongs at the end, or the values of existing rows shift into
// the wrong members.
struct Case {
  std::string name;
  OpcUiAction action;
  std::string notices;  // "title / text" lines, "" for none
  std::size_t posted = 0;
  // False makes it a fixture run, where there is no session behind the model.
  bool live = true;
  bool engine = true;
  // The entry can be missing while the engine still holds its own record of the connection; the
  // two are looked up separately.
  bool entry = true;          // the live entry of "line1" exists
  // The state in the engine's record. `row_state` below is the one in the model, and a case can
  // make the two disagree.
  std::uint32_t state = state_connected;
  WriteGuard write_guard = WriteGuard::None;
  // Items in subscription 4; 0 gives the "Nothing to read" case.
  std::size_t items = 3;
  // Id of the event subscription that a ConditionRefresh is sent for; 0 stands for a server that
  // has none.
  std::uint32_t events = 9;
  StateCode row_state = StateCode::Connected;  // the model's session state of "line1"
};

// Order is proven by breaking several things at once. "read nothing, even without a session" has
// no items, no live run, no engine and no entry, and still expects "Nothing to read", so the item
// check must come first. In the same way a read-only connection refuses an Acknowledge that is
// already confirmed, so the write guard is not bypassed by the flag.
TEST(OpcuaActionsDispatch, EachGuardInOrderWithItsNoticeAndNothingPosted) {
  // The bytes \xC2\xB7 are the UTF-8 middle dot; the space after them also ends the hex escape,
  // which would otherwise swallow a following hex digit. The create rows pin how intervals are
  // worded: 1500 becomes "1.5 s" and 60000 becomes "1 min". In the last row the engine's state
  // stays connected and just the model's row is Connecting, so the refusal there comes from the
  // model.
  const std::vector<Case> cases = {
      {"read now", on_sub<action::ReadNow>(4), "", 1},
      {"read nothing, even without a session", on_sub<action::ReadNow>(4),
       "Nothing to read / The subscription has no items.\n", 0, false, false, false, state_connected, WriteGuard::None, 0},
      {"read on the fixture", on_sub<action::ReadNow>(4),
       "Cannot read / This run shows the fixture: there is no session to ask.\n", 0, false},
      {"read, engine down", on_sub<action::ReadNow>(4), "Cannot read / The engine is not running.\n", 0, true, false},
      {"read, no entry", on_sub<action::ReadNow>(4), "Cannot read / That server has no connection.\n", 0, true, true,
       false},
      {"read, unknown subscription", on_sub<action::ReadNow>(5), "", 0},
      {"interval", with_ms(4, 250), "", 1},
      {"interval unchanged", with_ms(4, 500), "", 0},
      {"interval on the fixture", with_ms(4, 250),
       "Cannot change the interval / This run shows the fixture: there is no session to ask.\n", 0, false},
      {"interval, engine down", with_ms(4, 250),
       "Cannot change the interval / The engine is not running.\n", 0, true, false},
      {"interval, no entry", with_ms(4, 250),
       "Cannot change the interval / That server has no connection.\n", 0, true, true, false},
      {"refresh", action::ConditionRefresh{"line1"}, "", 1},
      {"refresh on the fixture", action::ConditionRefresh{"line1"},
       "ConditionRefresh was not sent / This run shows the fixture: nothing is sent.\n", 0, false},
      {"refresh, engine down", action::ConditionRefresh{"line1"},
       "ConditionRefresh was not sent / The engine is not running.\n", 0, true, false},
      {"refresh, no entry", action::ConditionRefresh{"line1"},
       "ConditionRefresh was not sent / That server is not connected.\n", 0, true, true, false},
      {"refresh, no event subscription", action::ConditionRefresh{"line1"},
       "ConditionRefresh was not sent / This server has no event subscription.\n", 0, true, true, true, state_connected,
       WriteGuard::None, 3, 0},
      {"acknowledge", condition(false), "", 1},
      {"confirm", condition(true), "", 1},
      {"acknowledge on the fixture", condition(false),
       "Acknowledge was not sent / This run shows the fixture: nothing is sent.\n", 0, false},
      {"acknowledge read-only", condition(false),
       "Acknowledge was not sent / Line 1 bench is read-only: acknowledgements are hidden for this connection.\n", 0,
       true, true, true, state_connected, WriteGuard::ReadOnly},
      {"acknowledge read-only, already confirmed", condition(false, true),
       "Acknowledge was not sent / Line 1 bench is read-only: acknowledgements are hidden for this connection.\n", 0,
       true, true, true, state_connected, WriteGuard::ReadOnly},
      {"acknowledge live plant asks first", condition(false), "", 0, true, true, true, state_connected,
       WriteGuard::LivePlant},
      {"acknowledge live plant once confirmed", condition(false, true), "", 1, true, true, true, state_connected,
       WriteGuard::LivePlant},
      {"confirm, no entry", condition(true), "Confirm was not sent / That server is not connected.\n", 0, true, true,
       false},
      {"create", create("Intake", 1500), "Intake created / CreateSubscription \xC2\xB7 1.5 s requested\n", 1},
      {"create on the fixture", create("Intake", 500),
       "Cannot create the subscription / The fixture has no server to subscribe on.\n", 0, false},
      {"create, engine down", create("Intake", 500),
       "Cannot create the subscription / The engine is not running.\n", 0, true, false},
      {"create, no entry", create("Intake", 500), "Cannot create the subscription / That server is not connected.\n", 0,
       true, true, false},
      {"create, session connecting", create("Intake", 500),
       "Cannot create the subscription / That server is not connected.\n", 0, true, true, true, 0},
      {"create for a minute", create("Slow", 60000), "Slow created / CreateSubscription \xC2\xB7 1 min requested\n", 1},
      {"queue size", queue_size(11, 5),
       "Queue size 5 sent / ModifyMonitoredItems \xC2\xB7 item 11 of subscription 4\n", 1},
      {"queue size on the fixture", queue_size(11, 5),
       "Queue size not sent / This run shows the fixture: nothing is sent.\n", 0, false},
      {"queue size, engine down", queue_size(11, 5), "Queue size not sent / The engine is not running.\n", 0, true,
       false},
      {"queue size, no entry", queue_size(11, 5), "Queue size not sent / That server is not connected.\n", 0, true,
       true, false},
      {"add node", add_node("ns=2;s=Line1.P102.Speed", "Speed"), "Speed added to Project tags / ns=2;s=Line1.P102.Speed\n",
       1},
      {"add node already there", add_node("ns=2;s=Line1.P101.T1", "T1"),
       "T1 is already in Project tags / ns=2;s=Line1.P101.T1\n", 0},
      {"add node of another namespace", add_node("ns=3;s=Line1.P101.T1", "T1"),
       "T1 added to Project tags / ns=3;s=Line1.P101.T1\n", 1},
      {"add node on the fixture shows it", add_node("ns=2;s=X", "X"), "X added to Project tags / ns=2;s=X\n", 0, false},
      {"add node, engine down", add_node("ns=2;s=X", "X"), "Cannot add items / The engine is not running.\n", 0, true,
       false},
      {"add node, no entry", add_node("ns=2;s=X", "X"), "Cannot add items / That server is not connected.\n", 0, true,
       true, false},
      {"add node that does not parse", add_node("ns=2;q=X", "X"), "", 0},
      {"delete", on_sub<action::DeleteSubscription>(4),
       "Project tags deleted / DeleteSubscriptions \xC2\xB7 subscription 4\n", 1},
      {"delete on the fixture", on_sub<action::DeleteSubscription>(4),
       "Could not delete Project tags / This run shows the fixture: there is no session to ask.\n", 0, false},
      {"delete, engine down", on_sub<action::DeleteSubscription>(4),
       "Could not delete Project tags / The engine is not running.\n", 0, true, false},
      {"delete, no entry", on_sub<action::DeleteSubscription>(4),
       "Could not delete Project tags / That server is not connected.\n", 0, true, true, false},
      {"delete an unknown subscription", on_sub<action::DeleteSubscription>(8),
       "Could not delete Subscription 8 / That subscription is gone.\n", 0},
      {"search", action::SearchServer{"line1"}, "", 0},
      {"search on the fixture", action::SearchServer{"line1"},
       "Cannot search the server / The fixture has no session to browse.\n", 0, false},
      {"search, engine down", action::SearchServer{"line1"},
       "Cannot search the server / The engine is not running.\n", 0, true, false},
      {"search, session not active", action::SearchServer{"line1"},
       "Cannot search the server / That server is not connected.\n", 0, true, true, true, 5},
      {"new subscription on the fixture", action::NewSubscription{"line1"},
       "No session to subscribe on / Connect to an OPC UA server first.\n", 0, false},
      {"new subscription without an active connection", action::NewSubscription{std::nullopt},
       "No session to subscribe on / Connect to an OPC UA server first.\n", 0, true, true, true, state_connected, WriteGuard::None, 3,
       9, StateCode::Connecting},
  };
  for (const Case& c : cases) {
    // Puts the row's name into a failure message. The checks below are EXPECTs, so one failing row
    // does not keep the later ones from running.
    SCOPED_TRACE(c.name);
    // A new bench per row, since notices and posted commands add up over the life of a bench.
    ActionBench bench(c.items, c.write_guard);
    bench.live = c.live;
    bench.with_engine = c.engine;
    // Drops the live entry but leaves engine.model.connections[0] in place, which the next line
    // still needs.
    if (!c.entry) bench.sessions.clear();
    // Engine and model are set separately, so a handler that consults the wrong one shows up as a
    // wrong notice.
    bench.engine.model.connections[0].state = c.state;
    bench.drive.events.id = c.events;
    bench.model.connections[0].state = c.row_state;
    bench.run(c.action);
    // Compares the whole text, so an extra notice fails the row just as a missing one does.
    EXPECT_EQ(bench.notices(), c.notices);
    // A count is enough for the guards; what the commands contain is checked in the tests that
    // follow.
    EXPECT_EQ(bench.engine.posted.size(), c.posted);
  }
}

// Two reads asked for in one run give one posted Read: the first has had no answer when the second
// is handled, and a read in flight holds back the next for that subscription.
TEST(OpcuaActionsDispatch, ReadNowPostsOneReadOfTheValuesAndWaitsForIt) {
  ActionBench bench;
  bench.run({on_sub<action::ReadNow>(4), on_sub<action::ReadNow>(4)});
  const auto reads = bench.engine.taken<cmd::Read>();
  ASSERT_EQ(reads.size(), 1u);
  // 7 is the id under which the engine knows "line1"; commands carry it in place of the name.
  EXPECT_EQ(reads[0].conn.value, 7u);
  // The extra parentheses keep the commas inside the braces from being taken as separators of the
  // macro's arguments.
  EXPECT_EQ(reads[0].nodes, (std::vector<NodeId>{NodeId::string(2, "Line1.P101.T0"), NodeId::string(2, "Line1.P101.T1"),
                                                 NodeId::string(2, "Line1.P101.T2")}));
  EXPECT_EQ(reads[0].attributes, std::vector<AttributeId>{AttributeId{13}});  // every node's Value
  ASSERT_EQ(bench.flows.reads.size(), 1u);
  // The handles stand in the same order as the nodes in the command: 10 for T0, 11 for T1, 12 for
  // T2. OPC UA returns read results in the order asked, so position is what ties a value back to
  // its item.
  EXPECT_EQ(bench.flows.reads[0].handles, (std::vector<std::uint32_t>{10, 11, 12}));
  EXPECT_EQ(bench.flows.reads[0].subscription, 4u);
}

// Each condition call leaves a record in the drive with the request number of its command, which
// is what a later answer can be matched by.
TEST(OpcuaActionsDispatch, ConditionCallsAreRecordedForTheirAnswers) {
  ActionBench bench;
  // Unlike two ReadNow actions, two refreshes in one run are not merged; both go out.
  bench.run({action::ConditionRefresh{"line1"}, action::ConditionRefresh{"line1"},
             condition(false), condition(true)});
  const auto refreshes = bench.engine.taken<cmd::ConditionRefresh>();
  ASSERT_EQ(refreshes.size(), 2u);
  // Equal numbers would make the two answers impossible to tell apart.
  EXPECT_NE(refreshes[0].request, refreshes[1].request);
  // The refresh is aimed at the event subscription, which has id 9 on the bench by default, and
  // not at data subscription 4.
  EXPECT_EQ(refreshes[0].sub.value, 9u);
  const auto acks = bench.engine.taken<cmd::Acknowledge>();
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].comment, "checked");
  EXPECT_EQ(acks[0].condition, NodeId::string(2, "Line1.P101.TemperatureHigh"));
  ASSERT_EQ(bench.engine.taken<cmd::Confirm>().size(), 1u);
  // The records keep the order of sending: two refreshes at 0 and 1, the Acknowledge at 2, the
  // Confirm at 3. The indexes below depend on it.
  ASSERT_EQ(bench.drive.conditions.size(), 4u);
  EXPECT_EQ(bench.drive.conditions[0].method, "ConditionRefresh");
  EXPECT_EQ(bench.drive.conditions[1].request, refreshes[1].request);
  EXPECT_EQ(bench.drive.conditions[2].method, "Acknowledge");
  EXPECT_EQ(bench.drive.conditions[2].request, acks[0].request);
  EXPECT_EQ(bench.drive.conditions[3].method, "Confirm");
}

// The second switch has to see what the first one wrote: publishing goes from true to false and
// back to true. Were both to decide from the state at the start of the frame, both would pause and
// the view would end up paused.
TEST(OpcuaActionsDispatch, TwoPublishingSwitchesInOneFrameLeaveItAsItWas) {
  for (bool live : {true, false}) {
    SCOPED_TRACE(live ? "live" : "fixture");
    ActionBench bench;
    bench.live = live;
    bench.run({action::TogglePublishing{}, action::TogglePublishing{}});
    EXPECT_TRUE(bench.views.publishing);
    // Adjacent literals are joined before the conditional operator applies, so each branch is one
    // string of two notice lines. The fixture wording says that the change is for display only.
    EXPECT_EQ(bench.notices(), live ? "Publishing paused / SetPublishingMode false \xC2\xB7 items keep sampling on the server\n"
                                      "Publishing resumed / SetPublishingMode true\n"
                                    : "Publishing paused (display only) / The fixture has no session to ask\n"
                                      "Publishing resumed / The fixture has no session\n");
    EXPECT_TRUE(bench.engine.posted.empty());
  }
}

// Follows one create through everything it touches: the command to the engine, the session's
// entry, the record kept for the next connect, the new tab and the explorer rows. The results have
// to agree on one subscription id.
TEST(OpcuaActionsDispatch, CreatedSubscriptionIsRecordedOpenedAndRevealed) {
  ActionBench bench;
  auto a = create("Intake overview", 500, {NodeId::string(2, "A"), NodeId::string(2, "B")});
  // Differs from the publishing interval of 500, so mixing up the two would be noticed below.
  a.sampling_ms = 250;
  bench.run(a);
  const auto created = bench.engine.taken<cmd::CreateSubscription>();
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].conn.value, 7u);
  EXPECT_EQ(created[0].publishing_ms, 500.0);
  ASSERT_EQ(created[0].items.size(), 2u);
  // Handles rise in node order; each item asks for a queue of 2.
  EXPECT_LT(created[0].items[0].handle.value, created[0].items[1].handle.value);
  EXPECT_EQ(created[0].items[1].node, NodeId::string(2, "B"));
  EXPECT_EQ(created[0].items[0].queue_size, 2u);
  EXPECT_EQ(created[0].items[0].sampling_ms, 250.0);
  // The id is already in the posted command and no answer from the engine is awaited, which is how
  // the entry and the tab can exist in the same run.
  const std::uint32_t id = created[0].sub.value;
  // The bench starts with subscription 4, so the new one is the second entry.
  ASSERT_EQ(bench.sessions[0].subscriptions.size(), 2u);
  EXPECT_EQ(bench.sessions[0].subscriptions[1].name, "Intake overview");
  // One record for the subscription, holding both of its items.
  ASSERT_EQ(bench.drive.saved.size(), 1u);
  EXPECT_EQ(bench.drive.saved[0].items.size(), 2u);
  ASSERT_EQ(bench.tabs.tabs.size(), 1u);
  // The page must carry the id from the command; with another one the tab would point at a
  // subscription that does not exist.
  EXPECT_EQ(bench.tabs.tabs[0], (Page{SubscriptionPage{"line1", id}}));
  EXPECT_EQ(bench.reveal, (std::vector<std::string>{"line1"}));
  EXPECT_EQ(bench.rows, (std::set<std::string>{"c:line1", "s:plant-a"}));
  // Without items nothing is kept to restore.
  bench.run(create("Empty", 500));
  // Still the one record from "Intake overview".
  EXPECT_EQ(bench.drive.saved.size(), 1u);
}

// Tabs, labels and settings are keyed by connection and subscription id together. Subscription 5
// on the same connection is there to catch a cleanup that matches on the connection alone.
TEST(OpcuaActionsDispatch, DeletingClosesOnlyThatSubscriptionsTab) {
  ActionBench bench;
  bench.tabs.tabs = {ServerPage{"line1"}, SubscriptionPage{"line1", 4}, SubscriptionPage{"line1", 5}, AlarmsPage{"line1"}};
  // Index 3 is the alarms page. Closing the tab at index 1 shifts it to 2, so the active index has
  // to move down with it or it would run past the three tabs left.
  bench.tabs.active_tab = 3;
  bench.labels[{"line1", 4}] = "/plant/intake.uawatch.yaml";
  bench.labels[{"line1", 5}] = "/plant/trend.uawatch.yaml";
  bench.flows.watch_settings[{"line1", 4}] = {};
  bench.run(on_sub<action::DeleteSubscription>(4));
  // Its watch-list label and settings go with it; the other subscription keeps its own.
  EXPECT_EQ(bench.labels, (std::map<std::pair<std::string, std::uint32_t>, std::string>{
                              {{"line1", 5}, "/plant/trend.uawatch.yaml"}}));
  // A leftover entry would be picked up by a later lookup under the same key.
  EXPECT_FALSE(bench.flows.watch_settings.contains({"line1", 4}));
  EXPECT_EQ(bench.tabs.tabs, (std::vector<Page>{ServerPage{"line1"}, SubscriptionPage{"line1", 5}, AlarmsPage{"line1"}}));
  // Still the alarms page, now one place further left.
  EXPECT_EQ(bench.tabs.active_tab, 2u);
  const auto deleted = bench.engine.taken<cmd::DeleteSubscription>();
  ASSERT_EQ(deleted.size(), 1u);
  EXPECT_EQ(deleted[0].sub.value, 4u);
  // The deleted id is remembered apart from the session's list, which no longer has it.
  EXPECT_TRUE(bench.deleted.contains({"line1", 4}));
  EXPECT_TRUE(bench.sessions[0].subscriptions.empty());
  // A refused delete keeps the tabs.
  bench.run(on_sub<action::DeleteSubscription>(5));
  // Subscription 5 has a tab but no entry in the session, so its delete is refused; the tab must
  // not be closed before that is known.
  EXPECT_EQ(bench.tabs.tabs.size(), 3u);
}

// One AddItems command goes out for each accepted action and holds one item per node, so three
// nodes and then one node give two commands with 3 and 1 items.
TEST(OpcuaActionsDispatch, AddItemsPostsOneRequestPerNodeWithItsNotice) {
  ActionBench bench;
  auto a = on_sub<action::AddItems>(4);
  a.nodes = {NodeId::string(2, "A"), NodeId::numeric(0, 2258), NodeId::string(3, "C")};
  // A fraction, to show that the notice prints "0.5 ms" while 250 appears without decimals.
  a.sampling_ms = 0.5;
  a.queue_size = 1;
  // Copied after the queue size is set, so both variants inherit queue 1 and differ just in what
  // is changed below.
  auto one = a;
  one.nodes.resize(1);
  one.sampling_ms = 250;
  auto none = a;
  // An action without nodes is refused with a notice and posts nothing, though the run is live and
  // the subscription exists.
  none.nodes.clear();
  bench.run({a, one, none});
  EXPECT_EQ(bench.notices(),
            "3 items added to Project tags / CreateMonitoredItems \xC2\xB7 sampling 0.5 ms \xC2\xB7 queue 1\n"
            "1 item added to Project tags / CreateMonitoredItems \xC2\xB7 sampling 250 ms \xC2\xB7 queue 1\n"
            "Cannot add items / This run shows the fixture, or the subscription is gone.\n");
  const auto added = bench.engine.taken<cmd::AddItems>();
  // Three actions, two commands: the one without nodes is missing.
  ASSERT_EQ(added.size(), 2u);
  ASSERT_EQ(added[0].items.size(), 3u);
  EXPECT_LT(added[0].items[0].handle.value, added[0].items[1].handle.value);
  // Handles go on rising from one command to the next. Starting over for each command would give
  // two items of the same subscription one handle.
  EXPECT_LT(added[0].items[2].handle.value, added[1].items[0].handle.value);
  EXPECT_EQ(added[0].items[1].node, NodeId::numeric(0, 2258));
  EXPECT_EQ(added[0].items[2].queue_size, 1u);
}

// Items added by hand join the details pass of their session: their access levels, EU range and
// unit are read as those of a restored subscription are.
TEST(OpcuaActionsDispatch, AddedItemsJoinTheDetailsPass) {
  ActionBench bench;
  // Starts from a finished pass, the case in which new nodes would be left out if adding did not
  // start it again.
  bench.drive.phase = DetailsPhase::Done;
  // Takes both ways of adding: parsed ids through AddItems and typed text through
  // AddToSubscription. Each must feed the same list.
  auto a = on_sub<action::AddItems>(4);
  a.nodes = {NodeId::string(2, "A"), NodeId::string(3, "C")};
  auto b = on_sub<action::AddToSubscription>(4);
  b.node_text = "ns=2;s=B";
  b.label = "B";
  bench.run({a, b});
  // In queue order: A and C from the first action, then B parsed from its text.
  EXPECT_EQ(bench.drive.added_nodes,
            (std::vector<NodeId>{NodeId::string(2, "A"), NodeId::string(3, "C"), NodeId::string(2, "B")}));
  // Done has to go back to Locate, the phase from which the pass takes up the added nodes.
  EXPECT_EQ(bench.drive.phase, DetailsPhase::Locate);
  // Nothing was saved on this bench, so the nodes to look at are exactly the added ones.
  EXPECT_EQ(details_nodes(bench.drive), bench.drive.added_nodes);
}

// The handlers that keep something beside a session ask the module for its drive record; where
// the module keeps none for the connection, the action is refused or leaves the record out.
TEST(OpcuaActionsDispatch, TheSessionsDriveRecordIsTheModules) {
  auto created = create("Intake", 500, {NodeId::string(2, "A")});
  // Sampling and queue size are left at their defaults, which is why the notice below reads
  // "sampling -1 ms" and "queue 0".
  auto added = on_sub<action::AddItems>(4);
  added.nodes = {NodeId::string(2, "A")};
  const std::string made = "Intake created / CreateSubscription \xC2\xB7 500 ms requested\n";
  const std::string added_notice =
      "1 item added to Project tags / CreateMonitoredItems \xC2\xB7 sampling -1 ms \xC2\xB7 queue 0\n";
  // The three counts at the end tell which list of the drive record an action touched; a row
  // expects zero in the lists it should leave alone.
  struct DriveCase {
    std::string name;
    OpcUiAction action;
    bool drive;
    std::string notices;
    std::size_t posted;
    std::size_t conditions;  // pending condition calls the drive record holds afterwards
    std::size_t saved;       // subscriptions the drive record restores on the next connect
    std::size_t added;       // nodes waiting for the details pass
  };
  // The rows come in pairs, with and without a record. Condition calls are refused without one, as
  // their answer would have nowhere to be matched. Creating and adding still post and still give
  // their notice; what is lost is the restore record (saved 0) or the place in the details pass
  // (added 0).
  const std::vector<DriveCase> cases = {
      {"refresh", action::ConditionRefresh{"line1"}, true, "", 1, 1, 0, 0},
      {"refresh, no record", action::ConditionRefresh{"line1"}, false,
       "ConditionRefresh was not sent / That server is not connected.\n", 0, 0, 0, 0},
      {"acknowledge", condition(false), true, "", 1, 1, 0, 0},
      {"acknowledge, no record", condition(false), false, "Acknowledge was not sent / That server is not connected.\n",
       0, 0, 0, 0},
      {"create with items", created, true, made, 1, 0, 1, 0},
      {"create with items, no record", created, false, made, 1, 0, 0, 0},
      {"add items", added, true, added_notice, 1, 0, 0, 1},
      {"add items, no record", added, false, added_notice, 1, 0, 0, 0},
  };
  for (const DriveCase& c : cases) {
    SCOPED_TRACE(c.name);
    ActionBench bench;
    // Makes the module answer that it keeps no record. bench.drive itself is still there, so the
    // counts below can show that nothing was written to it.
    bench.with_drive = c.drive;
    bench.run(c.action);
    EXPECT_EQ(bench.notices(), c.notices);
    EXPECT_EQ(bench.engine.posted.size(), c.posted);
    // One lookup per action, by the engine's id 7, in the refused cases as well.
    EXPECT_EQ(bench.hooks.drive_lookups, std::vector<std::uint32_t>{7});
    EXPECT_EQ(bench.drive.conditions.size(), c.conditions);
    EXPECT_EQ(bench.drive.saved.size(), c.saved);
    EXPECT_EQ(bench.drive.added_nodes.size(), c.added);
  }
}

// A watch list read on a worker, for its page or to subscribe it: the answer waits when the
// worker asks the module, from its own thread, for the frame that takes it.
TEST(OpcuaActionsDispatch, AWatchListReadOnAWorkerAsksTheModuleForAFrame) {
  // Built from the source directory, so the test does not depend on the directory it is started
  // in.
  const std::string tanks =
      (std::filesystem::path(KORVEL_SOURCE_DIR) / "opc-ui/tests/actions/tanks.uawatch.yaml").string();
  struct ReadCase {
    std::string name;
    OpcUiAction action;
    // Whether the list is read to be subscribed or just to show its page; both go through the same
    // kind of job.
    bool subscribe;
  };
  const std::vector<ReadCase> cases = {
      {"load to subscribe", action::LoadWatchList{tanks}, true},
      {"open its page", action::OpenPage{WatchListPage{tanks}}, false},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ActionBench bench;
    bench.run(c.action);
    EXPECT_EQ(bench.hooks.notifiers_handed, 1u);
    ASSERT_EQ(bench.flows.watch_jobs.size(), 1u);
    // A reference into the bench's job list, because the answer arrives in that very object.
    // std::get throws if the job is of another kind.
    auto& job = std::get<WatchOpenJob>(bench.flows.watch_jobs[0]);
    EXPECT_EQ(job.subscribe, c.subscribe);
    // The count is raised from the worker's thread, so it is read atomically and waited for. The
    // order matters: try_pop does not wait, and the check after it holds only if the worker stores
    // its answer before it asks for a frame.
    ASSERT_TRUE(korv_test::wait_until([&] { return bench.hooks.repaints->load() > 0; }, std::chrono::seconds(30)));
    auto answer = job.answer.try_pop();
    ASSERT_TRUE(answer.has_value());
    ASSERT_TRUE(answer->list.has_value()) << answer->list.error();
    // `whole` is filled when the list is to be subscribed and stays empty when just the page is
    // opened.
    EXPECT_EQ(answer->whole.has_value(), c.subscribe);
    // One answer asks for one frame; a repeated request would show here as 2.
    EXPECT_EQ(bench.hooks.repaints->load(), 1);
  }
}

// A subscription's tab entry opens its page, revealed, on the tab it names; the same page opened
// again on another tab stays one tab.
TEST(OpcuaActionsDispatch, ASubscriptionTabOpensItsPageOnThatTab) {
  ActionBench bench;
  // The page is identified by connection and subscription id; the chosen tab is kept beside it in
  // subscription_pages. That is why a change of tab does not make a new page.
  const SubscriptionPage page{"line1", 4};
  // Runs on one bench on purpose, so that the later rounds open a page that is already there.
  for (SubscriptionTab tab :
       {SubscriptionTab::Chart, SubscriptionTab::Trace, SubscriptionTab::Items, SubscriptionTab::Publishing}) {
    bench.run(action::OpenSubscriptionTab{"line1", 4, tab});
    EXPECT_EQ(bench.subscription_pages.chosen_tab(page), tab);
  }
  EXPECT_EQ(bench.tabs.tabs, std::vector<Page>{page});
  // The parentheses pick the constructor for four copies of "line1". Each opening reveals the
  // connection, including the three that find the tab already open.
  EXPECT_EQ(bench.reveal, (std::vector<std::string>(4, "line1")));
}

TEST(OpcuaActionsDispatch, ActionsQueuedDuringARunWaitForTheNext) {
  ActionBench bench;
  // Two page opens and a row toggle run in queue order within one call.
  action::ToggleExplorerRow row;
  row.row = "s:plant-a";
  // The same row is toggled twice between the two opens, so other actions stand between them in
  // the queue.
  bench.run({action::OpenPage{ServerPage{"line1"}}, row, row, action::OpenPage{AlarmsPage{"line1"}}});
  EXPECT_EQ(bench.tabs.tabs, (std::vector<Page>{ServerPage{"line1"}, AlarmsPage{"line1"}}));
  // The page opened last is the active one.
  EXPECT_EQ(bench.tabs.active_tab, 1u);
  // One entry per opened page; the row toggles add none.
  EXPECT_EQ(bench.reveal, (std::vector<std::string>{"line1", "line1"}));
  // The run empties the queue, so the next one does not repeat these actions.
  EXPECT_TRUE(bench.queue.empty());
  // An empty queue changes nothing.
  const auto before = bench.requests.size();
  bench.run(std::vector<OpcUiAction>{});
  EXPECT_EQ(bench.requests.size(), before);
}

// The Browse panel's tree is the module's: a node browses when it opens, the Objects folder is
// opened once, and a refresh browses every open node again.
TEST(OpcuaActionsDispatch, TheTreeActionsAskTheModule) {
  ActionBench bench;
  const NodeId pump = NodeId::string(2, "P101");
  // Traced against the calls below, where i=85 is the standard Objects folder. The first
  // BrowseSpace opens it and browses, the second just browses. Opening P101 adds a toggle and a
  // browse, so the refresh after it browses both nodes. The second toggle closes P101 without a
  // browse, and the last refresh asks for i=85 alone.
  bench.run({action::BrowseSpace{"line1"}, action::BrowseSpace{"line1"}, action::ToggleTreeNode{"line1", pump},
             action::RefreshSpace{"line1"}, action::ToggleTreeNode{"line1", pump}, action::RefreshSpace{"line1"}});
  EXPECT_EQ(bench.hooks.calls, (std::vector<std::string>{"toggle line1 i=85", "browse line1 i=85", "browse line1 i=85",
                                                         "toggle line1 ns=2;s=P101", "browse line1 ns=2;s=P101",
                                                         "browse line1 i=85", "browse line1 ns=2;s=P101",
                                                         "toggle line1 ns=2;s=P101", "browse line1 i=85"}));
}

// Eight actions share one run, and their traces are read back in three places: the views, the
// requests and the calls to the module's hooks.
TEST(OpcuaActionsDispatch, PageAndExplorerSwitches) {
  ActionBench bench;
  action::ShowSideView side;
  side.view = korv::SideView::project;
  action::SetNotation notation;
  notation.notation = NodeNotation::BrowsePath;
  action::SetSpaceSearch search;
  search.text = "Pump";
  action::CopyText copy;
  copy.label = "NodeId";
  action::DecodeHex bad_hex;
  // "zz" is not hexadecimal, so the whole text is dropped: it leaves neither a request nor a
  // decode call below.
  bad_hex.hex = "48 45 zz";
  action::DecodeHex hex;
  // Dashes and colons are accepted between bytes, even mixed.
  hex.hex = "48-45:4C";
  std::string copied = "unset";
  // The browse comes last so that it can be seen to override the project view chosen by the first
  // action.
  bench.run({side, notation, search, action::ToggleVariableProperties{}, copy, bad_hex, hex,
             action::BrowseSpace{"line1"}});
  EXPECT_EQ(bench.views.notation, NodeNotation::BrowsePath);
  EXPECT_EQ(bench.views.space_search, "Pump");
  EXPECT_TRUE(bench.views.variable_properties);
  EXPECT_EQ(bench.views.side_view, korv::SideView::browse);  // the browse shows the address space
  EXPECT_EQ(bench.views.current_connection, "line1");
  // Four of the eight ask something of the application: the side view, the copy's notice, the
  // valid hex and the browse. Notation, search and the properties switch change the views alone,
  // and the bad hex does nothing.
  ASSERT_EQ(bench.requests.size(), 4u);
  EXPECT_EQ(std::get<korv::request::ShowSideView>(bench.requests[0]).view, korv::SideView::project);
  const auto& notice = std::get<korv::request::Notice>(bench.requests[1]);
  EXPECT_EQ(notice.title, "NodeId copied");
  EXPECT_EQ(notice.detail, "");
  EXPECT_EQ(std::get<korv::request::OpenDecoder>(bench.requests[2]).bytes, (std::vector<std::uint8_t>{0x48, 0x45, 0x4C}));
  EXPECT_EQ(std::get<korv::request::OpenDecoder>(bench.requests[2]).format, "ua");
  EXPECT_EQ(std::get<korv::request::BrowseConnection>(bench.requests[3]).connection, "line1");
  // The hook is given the hex as it was typed, while the request above carries the parsed bytes.
  EXPECT_EQ(bench.hooks.calls,
            (std::vector<std::string>{"clipboard ", "decode 48-45:4C", "toggle line1 i=85", "browse line1 i=85"}));
  action::CloseAllTabs close;
  bench.run({action::OpenPage{ServerPage{"line1"}}, close});
  EXPECT_TRUE(bench.tabs.tabs.empty());
  // With no tabs left the index returns to 0 and does not keep a position that is gone.
  EXPECT_EQ(bench.tabs.active_tab, 0u);
}

// The two outcomes of asking for a review: without one waiting, a live run and a fixture run give
// the same notice; with one, the module is asked to open it and no notice appears.
TEST(OpcuaActionsDispatch, ReviewCertificateOpensTheWaitingReviewOrSaysThereIsNone) {
  const std::string nothing = "Nothing to review / The server has no certificate waiting for a decision.\n";
  for (bool live : {true, false}) {
    ActionBench bench;
    bench.live = live;
    bench.run(action::ReviewCertificate{"line1"});
    EXPECT_EQ(bench.notices(), nothing);
  }
  ActionBench bench;
  // The waiting review is put into the engine's record of the connection; the line after makes the
  // hook report that the review did open.
  bench.engine.model.connections[0].trust_review.emplace();
  bench.hooks.review_opens = true;
  bench.run(action::ReviewCertificate{"line1"});
  EXPECT_EQ(bench.hooks.calls, (std::vector<std::string>{"review line1"}));
  EXPECT_EQ(bench.notices(), "");
}

// With no review waiting there is one more way forward: if the connection failed because its
// certificate was rejected earlier, that rejection is forgotten and a connect is asked for.
TEST(OpcuaActionsDispatch, ReviewingARejectedCertificateForgetsItAndConnectsAgain) {
  const std::string thumb = "AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01";
  const std::string nothing = "Nothing to review / The server has no certificate waiting for a decision.\n";
  struct Case {
    const char* name;
    std::uint32_t state;
    FailureKindCode failure;
    std::string thumbprint;
    bool live;
    bool forgets;  // ForgetRejected posted and Connect handed on
  };
  // Each row after the first breaks one condition: the failure kind, the stored thumbprint, the
  // state, the live run. Any one of them is enough to fall back to the notice.
  const Case cases[] = {
      {"rejected earlier", state_failed, FailureKindCode::RejectedEarlier, thumb, true, true},
      {"failed for another reason", state_failed, FailureKindCode::Unreachable, thumb, true, false},
      {"rejected, no thumbprint kept", state_failed, FailureKindCode::RejectedEarlier, "", true, false},
      {"connected again since", state_connected, FailureKindCode::RejectedEarlier, thumb, true, false},
      {"fixture run", state_failed, FailureKindCode::RejectedEarlier, thumb, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActionBench bench;
    bench.live = c.live;
    ConnectionRecord& record = bench.engine.model.connections[0];
    record.state = c.state;
    // Set in the connected row too: the record can still hold an old failure after a new connect,
    // so the failure kind alone must not decide.
    record.failure = FailureKind{c.failure, 0, {}};
    CertificateSummary certificate;
    certificate.sha1_thumbprint = c.thumbprint;
    record.server_certificate = certificate;
    bench.run(action::ReviewCertificate{"line1"});
    // The dispatcher does not connect by itself. It hands the Connect on in this list, so a test
    // looks here and not among the posted commands.
    const std::vector<OpcUiAction>& handed = bench.handed.connection;
    const auto forgotten = bench.engine.taken<cmd::ForgetRejected>();
    if (c.forgets) {
      // The assertion guards the index on the next line; when it fails, the test returns and the
      // later rows do not run.
      ASSERT_EQ(forgotten.size(), 1u);
      // The rejection is looked up by the SHA-1 thumbprint kept in the connection's record, passed
      // on unchanged.
      EXPECT_EQ(forgotten[0].thumbprint_sha1, thumb);
      EXPECT_EQ(handed, std::vector<OpcUiAction>{action::Connect{"line1"}});
      EXPECT_EQ(bench.notices(), "");
    } else {
      EXPECT_TRUE(forgotten.empty());
      EXPECT_TRUE(handed.empty());
      EXPECT_EQ(bench.notices(), nothing);
    }
  }
}

TEST(OpcuaActionsDispatch, SimulatorFaultsGoOutOnlyInALiveRun) {
  ActionBench bench;
  action::SetSimFault fault;
  fault.fault = 3;
  fault.on = true;
  bench.run(fault);
  const auto sent = bench.engine.taken<cmd::SetSimFault>();
  ASSERT_EQ(sent.size(), 1u);
  // Pins the mapping from the action's plain number to the engine's enum: 3 must go on meaning
  // this fault if the enum is reordered.
  EXPECT_EQ(sent[0].fault, SimFault::LosePublishResponse);
  EXPECT_TRUE(sent[0].enabled);
  bench.live = false;
  bench.run(fault);
  // The same bench is used again, so a count that stays at 1 shows that the fixture run posted
  // nothing. It gives no notice either.
  EXPECT_EQ(bench.engine.posted.size(), 1u);
  EXPECT_EQ(bench.notices(), "");
}

// One row of the recording table. A row that leaves `asked` empty sends the general toggle, one
// that fills it names the connection. `recording` is the id and name of the one already running,
// and `page` becomes the single open tab.
struct RecordCase {
  std::string name;
  std::optional<std::string> asked;
  std::optional<std::pair<std::string, std::string>> recording;
  std::optional<Page> page;
  bool second_connected = false;
  bool first_connected = true;
  // The expected text serves for both results: "line2" for a toggle, "title / detail" for a
  // refusal.
  std::string outcome;  // the toggled connection, or the notice
  std::string second_id = "line2";
};

// The choice runs in steps. A running recording comes first: it is stopped if it was asked for or
// nothing was named, and blocks any other. Then comes the connection named, then the one of the
// current page if it is connected, then the first connected one, and last the notice.
TEST(OpcuaActionsDispatch, RecordingToggleChoosesItsConnectionOrSaysWhyNot) {
  // In "start the asked one" line2 is not connected, yet the toggle goes out for it: a named
  // connection is passed on without a look at its state. "The page's is down" shows the opposite
  // for a connection taken from the page, which gives way to line1.
  const std::vector<RecordCase> cases = {
      {"stop the running one", "line1", std::pair{"line1", "Line 1 bench"}, std::nullopt, false, true, "line1"},
      {"another while one runs", "line2", std::pair{"line1", "Line 1 bench"}, std::nullopt, true, true,
       "A recording is running / Stop Line 1 bench first: one recording at a time."},
      {"stop without asking for one", std::nullopt, std::pair{"line1", "Line 1 bench"}, std::nullopt, false, true,
       "line1"},
      {"start the asked one", "line2", std::nullopt, std::nullopt, false, true, "line2"},
      {"the current page's", std::nullopt, std::nullopt, Page{ServerPage{"line2"}}, true, true, "line2"},
      {"the page's is down: the first connected", std::nullopt, std::nullopt, Page{ServerPage{"line2"}}, false, true,
       "line1"},
      {"the simulator page's: the bench", std::nullopt, std::nullopt, Page{SimulatorPage{}}, true, true, "uasim",
       "uasim"},
      {"none connected", std::nullopt, std::nullopt, std::nullopt, false, false,
       "No session to record / Connect to a server first."},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    ActionBench bench;
    LiveConnection second;
    second.id = c.second_id;
    second.name = "Line 2";
    second.state = c.second_connected ? StateCode::Connected : StateCode::NotConnected;
    bench.model.connections.push_back(second);
    if (!c.first_connected) bench.model.connections[0].state = StateCode::NotConnected;
    bench.recording = c.recording;
    if (c.page) bench.tabs.tabs = {*c.page};
    // Both sides are wrapped in OpcUiAction because the conditional operator needs a common type,
    // and the two actions are unrelated types.
    bench.run(c.asked ? OpcUiAction(action::ToggleRecordingOf{*c.asked}) : OpcUiAction(action::ToggleRecording{}));
    // Either a toggle or a notice, never both.
    ASSERT_EQ(bench.requests.size(), 1u);
    if (const auto* toggle = std::get_if<korv::request::ToggleRecording>(&bench.requests[0])) {
      EXPECT_EQ(toggle->connection.value_or(""), c.outcome);
    } else {
      const auto& n = std::get<korv::request::Notice>(bench.requests[0]);
      EXPECT_EQ(n.title + " / " + n.detail, c.outcome);
    }
  }
}

// There is one dialog at a time and each run below replaces it. A pointer got from bench.dialog is
// therefore good until the next run and must be fetched again after it.
TEST(OpcuaActionsDispatch, DialogsOpenInTheOneSlot) {
  ActionBench bench;
  bench.model.connections[0].subscriptions[0].name = "Subscription 1";
  SubscriptionModel third;
  // With "Subscription 1" and "Subscription 3" taken, the proposed name has to be the free number
  // between them, "Subscription 2".
  third.name = "Subscription 3";
  // Subscription 6 is added to the model and not to the session's entries, so the dialogs for it
  // below take its name from the model.
  third.id = 6;
  bench.model.connections[0].subscriptions.push_back(third);
  Profile saved;
  saved.id = "line1";
  // Expected back as the proposed publishing interval, "1000", in the dialog for this connection.
  saved.advanced.publishing_ms = 1000;
  bench.store.profiles.push_back(saved);

  action::NewSubscription with_node;
  with_node.connection = "line1";
  // Given as text and expected in the dialog as a parsed node.
  with_node.node_text = "ns=2;s=Tank.Level";
  bench.run(with_node);
  auto* created = std::get_if<SubscriptionDialog>(&*bench.dialog);
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->name, "Subscription 2");
  EXPECT_EQ(created->publishing_text, "1000");
  EXPECT_EQ(created->sampling_text, "-1");
  EXPECT_EQ(created->server_name, "Line 1 bench");
  EXPECT_EQ(created->items, (std::vector<NodeId>{NodeId::string(2, "Tank.Level")}));
  EXPECT_EQ(created->mode, SubscriptionDialogMode::Create);

  // The same dialog type as for creating; the mode and the subscription id tell the two uses
  // apart.
  bench.run(on_sub<action::EditSubscription>(6));
  auto* modify = std::get_if<SubscriptionDialog>(&*bench.dialog);
  ASSERT_NE(modify, nullptr);
  EXPECT_EQ(modify->mode, SubscriptionDialogMode::Modify);
  EXPECT_EQ(modify->subscription, 6u);
  EXPECT_EQ(modify->name, "Subscription 3");

  bench.run(on_sub<action::AskDeleteSubscription>(6));
  auto* confirm = std::get_if<ConfirmDialog>(&*bench.dialog);
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->title, "Delete Subscription 3?");
  EXPECT_EQ(confirm->message,
            "DeleteSubscriptions removes Subscription 3 and its monitored items from the server. A watch list file it "
            "was saved to stays.");
  EXPECT_EQ(confirm->button_label, "Delete subscription");
  // The dialog carries the finished delete action for its button. Asking posts nothing, and the
  // server is first involved when that action is run.
  EXPECT_EQ(confirm->action, OpcUiAction(on_sub<action::DeleteSubscription>(6)));
  EXPECT_TRUE(bench.engine.posted.empty());

  auto preset = on_sub<action::OpenAddItems>(4);
  preset.nodes = {NodeId::string(2, "Tank.Level")};
  bench.run(preset);
  auto* add = std::get_if<AddItemsDialog>(&*bench.dialog);
  ASSERT_NE(add, nullptr);
  // The nodes become editable text, the one given here ending in a line break.
  EXPECT_EQ(add->node_text, "ns=2;s=Tank.Level\n");
  EXPECT_EQ(add->queue_text, "1");
  // The dialog knows the subscription's three present items as well as the nodes proposed to it.
  EXPECT_EQ(add->monitored.size(), 3u);
  EXPECT_EQ(add->namespaces.size(), 3u);

  // The bench simulator proposes 500 ms whatever a saved "uasim" says.
  bench.model.connections[0].id = "uasim";
  // The profile still holds 1000 ms, now under the simulator's id, so the 500 below can not have
  // come from it.
  bench.store.profiles[0].id = "uasim";
  bench.run(action::NewSubscription{"uasim"});
  EXPECT_EQ(std::get<SubscriptionDialog>(*bench.dialog).publishing_text, "500");
}

// The modify and add-items dialogs show the sampling the subscription was made with in this
// run, and saving its settings keeps the sampling typed there for the items added later.
TEST(OpcuaActionsDispatch, EditingASubscriptionKeepsItsSampling) {
  ActionBench bench;
  // Sampling is kept in the session's entry and not in the model, so this is where the dialogs
  // have to find it.
  bench.sessions[0].subscriptions[0].sampling_ms = 250;
  bench.run(on_sub<action::EditSubscription>(4));
  auto* modify = std::get_if<SubscriptionDialog>(&*bench.dialog);
  ASSERT_NE(modify, nullptr);
  EXPECT_EQ(modify->sampling_text, "250");

  auto save = on_sub<action::SaveSubscriptionSettings>(4);
  save.name = "Fast tags";
  save.publishing_ms = 500;
  save.sampling_ms = 100;
  // The name and the sampling are in the entry right after the run, without waiting for an answer,
  // so a dialog opened next already shows them.
  bench.run(save);
  EXPECT_EQ(bench.sessions[0].subscriptions[0].name, "Fast tags");
  EXPECT_EQ(bench.sessions[0].subscriptions[0].sampling_ms, 100);
  bench.run(on_sub<action::EditSubscription>(4));
  EXPECT_EQ(std::get<SubscriptionDialog>(*bench.dialog).sampling_text, "100");

  // The add-items dialog starts from the same sampling.
  bench.run(on_sub<action::OpenAddItems>(4));
  EXPECT_EQ(std::get<AddItemsDialog>(*bench.dialog).sampling_text, "100");

  // Not made in this run (a fixture): the publishing interval's -1.
  bench.live = false;
  // The entry with 100 ms is still in the bench, so the -1 shows that the fixture run itself
  // decides and not a missing entry.
  bench.run(on_sub<action::EditSubscription>(4));
  EXPECT_EQ(std::get<SubscriptionDialog>(*bench.dialog).sampling_text, "-1");
  bench.run(on_sub<action::OpenAddItems>(4));
  EXPECT_EQ(std::get<AddItemsDialog>(*bench.dialog).sampling_text, "-1");
}

// The dialog lists the servers with an active session, and the chosen server is an index into that
// shorter list and not into the model's connections.
TEST(OpcuaActionsDispatch, GoToNodeListsTheActiveServers) {
  ActionBench bench;
  LiveConnection down;
  down.id = "line2";
  // Stands between the two connected ones, so that the dialog's rows and the model's positions
  // differ.
  down.state = StateCode::Failed;
  LiveConnection up;
  up.id = "line3";
  up.name = "Line 3";
  up.state = StateCode::Connected;
  bench.model.connections.push_back(down);
  bench.model.connections.push_back(up);
  bench.run(action::OpenGoToNode{"line3"});
  auto* go = std::get_if<GoToNode>(&*bench.dialog);
  ASSERT_NE(go, nullptr);
  ASSERT_EQ(go->servers.size(), 2u);
  EXPECT_EQ(go->servers[1].connection, "line3");
  // line3 is third in the model but second in the list, since the failed line2 is left out: 1, not
  // 2.
  EXPECT_EQ(go->server, 1u);
  EXPECT_TRUE(go->focus_pending);
  EXPECT_EQ(go->servers[0].namespaces.size(), 3u);
  // Without a connection, tabs or a current connection, the first row.
  bench.run(action::OpenGoToNode{std::nullopt});
  EXPECT_EQ(std::get<GoToNode>(*bench.dialog).server, 0u);
  // The active tab's connection when its session is active.
  bench.tabs.tabs = {ServerPage{"line3"}};
  bench.run(action::OpenGoToNode{std::nullopt});
  EXPECT_EQ(std::get<GoToNode>(*bench.dialog).server, 1u);
}

// Follows the question both ways: unconfirmed, the action ends in a prompt; confirmed, it is
// posted.
TEST(OpcuaActionsDispatch, ALivePlantAsksBeforeTheCallAndSendsOnceConfirmed) {
  ActionBench bench(3, WriteGuard::LivePlant);
  bench.model.connections[0].initials = "L1";
  bench.run(condition(false));
  auto* prompt = std::get_if<AlarmPrompt>(&*bench.dialog);
  ASSERT_NE(prompt, nullptr);
  // The prompt holds the complete request, comment and condition included, so it can be sent later
  // without being put together again.
  EXPECT_EQ(prompt->call, condition(false).call);
  EXPECT_EQ(prompt->connection_name, "Line 1 bench");
  EXPECT_EQ(prompt->initials, "L1");
  // Nothing may reach the plant while the question is open.
  EXPECT_TRUE(bench.engine.posted.empty());
  // The same call with the answer set. One Acknowledge in total shows that the first attempt was
  // not kept back and sent along with it.
  bench.run(condition(false, true));
  EXPECT_EQ(bench.engine.taken<cmd::Acknowledge>().size(), 1u);
}

}  // namespace
}  // namespace opc::ui
