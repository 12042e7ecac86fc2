// Headless frames of the pages: the subscription page's tabs, rows, notes and strips, Enter in
// the filter and elsewhere, the repaints it asks for, the chart's legend, the alarms page's
// tabs, rows and Acknowledge press, and the watch-list page's chips and error banner.
#include <gtest/gtest.h>

#include "views/alarms/alarms_page.hpp"
#include "views/items/subscription_page.hpp"
#include "views/watch/watch_page.hpp"
#include "page_rows.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "vantry/repaint.hpp"

#include <GLFW/glfw3.h>

namespace opc::ui::views {
namespace {

using testing::number_row;
using testing::sensor_failure;

LiveModel plant() {
  LiveModel model;
  LiveConnection c;
  c.id = "line1";
  c.name = "Line 1 bench";
  c.connected = true;
  c.endpoint_url = "opc.tcp://127.0.0.1:4841";
  c.namespaces = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"http://opcfoundation.org/UA/", "urn:korvel:test:plant"});
  SubscriptionModel sub = testing::subscription_of(
      {number_row(1, "Speed", 1480, "r/min"), number_row(2, "Sensor", 0, "%", sensor_failure),
       number_row(3, "Setpoint", 1500, "r/min")});
  sub.publishing_ms = 2000;
  sub.revised_publishing_ms = 2000;
  sub.last_sequence = 4;
  for (auto& r : sub.rows) r.history = testing::history_of({{1000, 1.0}, {2000, 2.0}});
  c.subscriptions.push_back(sub);
  auto alarms = std::make_shared<AlarmSnapshot>();
  alarms->notifier = "i=2253";
  alarms->notifier_name = "Server";
  alarms->subscription_id = 12;
  alarms->subscription_state.kind = EventSubscriptionState::Active;
  ConditionRow cond;
  cond.condition_id = NodeId::string(2, "Line1.P101.TemperatureHigh");
  cond.source_name = "P-101";
  cond.type_name = "ExclusiveLimitAlarmType";
  cond.message = "Pump P-101 temperature high";
  cond.event_id = {1, 2, 3, 4, 5};
  cond.severity = 700;
  cond.active = TriState::True;
  cond.acknowledged = TriState::False;
  cond.confirmed = TriState::False;
  cond.high_limit = 90;
  alarms->conditions.push_back(cond);
  c.alarms = alarms;
  model.connections.push_back(c);
  return model;
}

struct PageRun {
  LiveModel model = plant();
  std::vector<OpcUiAction> actions;
  SubscriptionPageStore store;
  vantry::HeadlessUi ui{{1400, 900}};
  bool publishing = true;

  std::function<void()> body() {
    return [this] {
      SubscriptionPageCtx ctx{model, actions, store, 0, publishing, nullptr, ui.now()};
      subscription_page({"line1", 7}, ctx);
    };
  }
  void frame() { ui.frame(body()); }
  template <class T>
  bool has() const {
    for (const auto& a : actions)
      if (holds_action<T>(a)) return true;
    return false;
  }
};

TEST(OpcPagesFrames, SubscriptionPageTabsRowsAndNotes) {
  PageRun run;
  run.frame();
  run.frame();
  for (const char* text : {"Items", "Chart", "Publishing", "Trace", "Speed", "Sensor", "Bad_SensorFailure",
                           "1 of 3 items are not Good.", "500 ms", "Read now", "Pause", "Add items",
                           "Save as watch list", "Display name, NodeId, status"})
    EXPECT_TRUE(vantry::kit_find_text(text)) << text;
  EXPECT_FALSE(vantry::kit_find_text("Publishing is paused."));
  EXPECT_FALSE(vantry::kit_find_text("The server restarted: subscriptions were created again"));
  run.publishing = false;
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Publishing is paused."));
  // Created again after the server restarted: one note above the items.
  run.model.connections[0].subscriptions[0].recreated = true;
  run.frame();
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("The server restarted: subscriptions were created again"));
  EXPECT_TRUE(vantry::kit_find_text("Resume"));
}

TEST(OpcPagesFrames, EnterInTheFilterQueuesNoRead) {
  PageRun run;
  run.frame();
  run.ui.key(GLFW_KEY_ENTER);
  run.frame();
  EXPECT_TRUE(run.has<action::ReadNow>());
  run.actions.clear();
  const vantry::DrawRecord* hint = vantry::kit_find_text("Display name, NodeId, status");
  ASSERT_TRUE(hint);
  run.ui.click({hint->min.x + 4, (hint->min.y + hint->max.y) / 2}, run.body());
  run.frame();
  run.ui.key(GLFW_KEY_ENTER);
  run.frame();
  run.frame();
  EXPECT_FALSE(run.has<action::ReadNow>());
}

TEST(OpcPagesFrames, EnterOnAButtonTabFocusedIsThatButtonsAloneNotARead) {
  PageRun run;
  run.frame();
  run.frame();
  // Tab until the "Export CSV" button, drawn after the toolbar, holds the focus with its ring.
  auto export_focused = [] {
    const vantry::DrawRecord* label = vantry::kit_find_text("Export CSV");
    if (label == nullptr) return false;
    for (const vantry::DrawRecord& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::focus && r.min.x <= label->min.x && r.max.x >= label->max.x &&
          r.min.y <= label->min.y && r.max.y >= label->max.y)
        return true;
    return false;
  };
  for (int i = 0; i < 60 && !export_focused(); ++i) {
    run.ui.key(GLFW_KEY_TAB);
    run.frame();
  }
  ASSERT_TRUE(export_focused());
  run.actions.clear();
  run.ui.key(GLFW_KEY_ENTER);
  run.frame();
  run.frame();
  EXPECT_TRUE(run.has<action::ExportItemsCsv>()) << "Enter activates the focused button";
  EXPECT_FALSE(run.has<action::ReadNow>()) << "and is not also the page's Read now";
}

TEST(OpcPagesFrames, RepaintsOnlyForHighlightStepsAndOverlay) {
  PageRun run;
  run.frame();
  run.ui.advance(1.0);  // the kit's own start-up animations are over
  run.frame();
  run.frame();
  (void)vantry::kit_take_repaint_deadline();
  run.frame();
  EXPECT_FALSE(vantry::kit_take_repaint_deadline()) << "an unchanged page asks for no repaint";
  auto& row = run.model.connections[0].subscriptions[0].rows[0];
  row.revision = 9;
  row.value = VariantValue::scalar(WireValue::make<WireValue::Double>(1490));
  run.frame();
  auto deadline = vantry::kit_take_repaint_deadline();
  ASSERT_TRUE(deadline);
  EXPECT_GT(*deadline - run.ui.now(), 0.25);
  EXPECT_LT(*deadline - run.ui.now(), 0.4);
  run.ui.advance(1.0);
  run.frame();
  EXPECT_FALSE(vantry::kit_take_repaint_deadline());

  ReadOverEntry e;
  e.handle = 1;
  e.value = VariantValue::scalar(WireValue::make<WireValue::Double>(7));
  e.received_at = run.ui.now();
  run.store.state_for({"line1", 7}).read_over[1] = e;
  run.frame();
  deadline = vantry::kit_take_repaint_deadline();
  ASSERT_TRUE(deadline);
  EXPECT_TRUE(vantry::kit_find_text("7.00"));
  run.ui.advance(5.0);
  run.frame();
  EXPECT_FALSE(vantry::kit_find_text("7.00"));
  EXPECT_TRUE(run.store.state_for({"line1", 7}).read_over.empty());
}

TEST(OpcPagesFrames, ChartTabLegend) {
  PageRun run;
  run.store.preferred_tab = 1;
  run.frame();
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Series"));
  EXPECT_TRUE(vantry::kit_find_text("Speed, Setpoint"));  // the first item and the next with its unit
  EXPECT_TRUE(vantry::kit_find_text("now"));
  EXPECT_FALSE(vantry::kit_find_text("Mixed units"));

  // Speed and Sensor chosen: two units on one axis; a text item is listed as not charted.
  run.store.state_for({"line1", 7}).chart.chosen = std::vector<std::uint32_t>{1, 2};
  run.model.connections[0].subscriptions[0].rows.push_back(testing::text_row(4, "Mode", "auto"));
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Mixed units"));
  EXPECT_TRUE(vantry::kit_find_text("(r/min, %) share one axis. Pick items with one unit for a readable scale."));
  EXPECT_TRUE(vantry::kit_find_text("Not charted"));
  EXPECT_TRUE(vantry::kit_find_text("1 item is Boolean, enumerations, text or arrays and are not charted."));
  EXPECT_TRUE(vantry::kit_find_text("Speed"));
}

TEST(OpcPagesFrames, AlarmsPageAcknowledge) {
  LiveModel model = plant();
  std::vector<OpcUiAction> actions;
  vantry::HeadlessUi ui{{1400, 900}};
  auto body = [&] { alarms_events_page(model, "line1", actions); };
  ui.frame(body);
  ui.frame(body);
  for (const char* text : {"Conditions", "Event log", "Pump P-101 temperature high", "Unacked", "ConditionRefresh",
                           "Acknowledge", "Comment (optional)", "1 unacknowledged \xC2\xB7 1 active"})
    EXPECT_TRUE(vantry::kit_find_text(text)) << text;
  const vantry::DrawRecord* button = nullptr;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == "Acknowledge" && r.role == "button") button = &r;
  ASSERT_TRUE(button);
  const ImVec2 at{(button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2};
  ui.click(at, body);
  ASSERT_EQ(actions.size(), 1u);
  const auto* method = action_if<action::ConditionMethod>(actions[0]);
  ASSERT_NE(method, nullptr);
  EXPECT_FALSE(method->call.confirm);
  EXPECT_EQ(method->call.event_id, (ByteString{1, 2, 3, 4, 5}));

  model.connections[0].write_guard = WriteGuard::ReadOnly;
  actions.clear();
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("Read-only connection."));
  EXPECT_FALSE(vantry::kit_find_text("Comment (optional)"));
}

TEST(OpcPagesFrames, AlarmsArrowsMoveTheSelectionAndAreTakenFromTheFrame) {
  LiveModel model = plant();
  auto alarms = std::make_shared<AlarmSnapshot>(*model.connections[0].alarms);
  ConditionRow second = alarms->conditions[0];
  second.condition_id = NodeId::string(2, "Line1.T301.LevelHigh");
  second.source_name = "T-301";
  second.message = "Tank T-301 level high";
  alarms->conditions.push_back(second);
  model.connections[0].alarms = alarms;
  std::vector<OpcUiAction> actions;
  vantry::HeadlessUi ui{{1400, 900}};
  // Whether an arrow press was still there for what the frame draws after the page.
  std::optional<bool> left_over;
  auto body = [&] {
    alarms_events_page(model, "line1", actions);
    left_over = vantry::kit_events().key_pressed(GLFW_KEY_DOWN) || vantry::kit_events().key_pressed(GLFW_KEY_UP);
  };
  ui.frame(body);
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("ns=2;s=Line1.P101.TemperatureHigh"));
  ui.key(GLFW_KEY_DOWN);
  ui.frame(body);
  EXPECT_EQ(left_over, false) << "the Down press is the table's";
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("ns=2;s=Line1.T301.LevelHigh"));
  ui.key(GLFW_KEY_DOWN);  // on the last row: taken, nothing moves
  ui.frame(body);
  EXPECT_EQ(left_over, false);
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("ns=2;s=Line1.T301.LevelHigh"));
  ui.key(GLFW_KEY_UP);
  ui.frame(body);
  EXPECT_EQ(left_over, false);
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("ns=2;s=Line1.P101.TemperatureHigh"));
}

TEST(OpcPagesFrames, WatchPageChipsAndErrorBanner) {
  WatchList list;
  list.namespaces = {{"p", "urn:korvel:test:plant"}};
  WatchItem item;
  item.node.value = WatchNode::Alias{"p", Identifier{std::in_place_index<1>, "Speed"}};
  list.items.push_back(item);
  WatchPageInput page{list, "items:\n  - node: p:s=Speed\n", std::string("line1"), "Line 1 bench", {}, std::nullopt, 1, 1};
  const LiveModel model = plant();
  vantry::HeadlessUi ui{{1400, 900}};
  ui.frame([&] { watch_list_page(page, model, "/w/tanks.uawatch.yaml"); });
  for (const char* text : {"YAML valid", "1 of 1 nodes resolve on Line 1 bench", "Resolve", "tanks.uawatch.yaml",
                           "ns=1 today \xC2\xB7 1 items"})
    EXPECT_TRUE(vantry::kit_find_text(text)) << text;
  page.list = std::unexpected(std::string("line 2: `node`: not a node"));
  ui.frame([&] { watch_list_page(page, model, "/w/tanks.uawatch.yaml"); });
  EXPECT_TRUE(vantry::kit_find_text("The file is not a valid watch list."));
  EXPECT_FALSE(vantry::kit_find_text("YAML valid"));
}

}  // namespace
}  // namespace opc::ui::views

#include "views/page_views.hpp"

namespace opc::ui::views {
namespace {

TEST(OpcPagesFrames, RouterGates) {
  LiveModel model = plant();
  std::vector<OpcUiAction> actions;
  SubscriptionPageStore store;
  RecentWatchLists recent;
  WatchList list;
  list.namespaces = {{"p", "urn:korvel:test:plant"}};
  recent.lists["/w/a.uawatch.yaml"] = RememberedWatchList{"/w/a.uawatch.yaml", list};
  PageViews views{model, actions, store, &recent, nullptr, 0, true, nullptr, 0};
  vantry::HeadlessUi ui{{1400, 900}};
  struct Case {
    Page page;
    bool drawn;
  };
  std::vector<Case> cases = {
      {SubscriptionPage{"line1", 7}, true},  {SubscriptionPage{"line1", 8}, false},
      {SubscriptionPage{"other", 7}, false}, {AlarmsPage{"line1"}, true},
      {AlarmsPage{"other"}, false},          {WatchListPage{"/w/a.uawatch.yaml"}, true},
      {WatchListPage{"/w/b.uawatch.yaml"}, false}, {ServerPage{"line1"}, false},
  };
  for (const Case& c : cases) {
    bool drawn = false;
    ui.frame([&] { drawn = draw_page_view(c.page, views); });
    EXPECT_EQ(drawn, c.drawn) << c.page.index();
  }
  // A fixture subscription is drawn only for ("wtp", 1); an event subscription never.
  model.connections[0].subscriptions[0].live = false;
  bool drawn = true;
  ui.frame([&] { drawn = draw_page_view(SubscriptionPage{"line1", 7}, views); });
  EXPECT_FALSE(drawn);
  model.connections[0].id = "wtp";
  model.connections[0].subscriptions[0].id = 1;
  ui.frame([&] { drawn = draw_page_view(SubscriptionPage{"wtp", 1}, views); });
  EXPECT_TRUE(drawn);
  model.connections[0].subscriptions[0].events = true;
  ui.frame([&] { drawn = draw_page_view(SubscriptionPage{"wtp", 1}, views); });
  EXPECT_FALSE(drawn);
  // The alarms page needs the event subscription record.
  auto alarms = std::make_shared<AlarmSnapshot>(*model.connections[0].alarms);
  alarms->notifier_name.reset();
  model.connections[0].alarms = alarms;
  ui.frame([&] { drawn = draw_page_view(AlarmsPage{"wtp"}, views); });
  EXPECT_FALSE(drawn);
}

TEST(OpcPagesFrames, NoItemsStateQueuesItsActions) {
  LiveModel model = plant();
  model.connections[0].subscriptions[0].rows.clear();
  std::vector<OpcUiAction> actions;
  SubscriptionPageStore store;
  vantry::HeadlessUi ui{{1400, 900}};
  auto body = [&] {
    SubscriptionPageCtx ctx{model, actions, store, 0, true, nullptr, 0};
    subscription_page({"line1", 7}, ctx);
  };
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("Project tags has no items yet"));
  const vantry::DrawRecord* open = vantry::kit_find_text("Open watch list\xE2\x80\xA6");
  ASSERT_TRUE(open);
  EXPECT_FALSE(vantry::kit_find_text("Items"));
  ui.click({(open->min.x + open->max.x) / 2, (open->min.y + open->max.y) / 2}, body);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_TRUE(holds_action<action::OpenWatchList>(actions[0]));
}

}  // namespace
}  // namespace opc::ui::views

namespace opc::ui::views {
namespace {

TEST(OpcPagesFrames, HeaderNarrowsToIconsThenCompactTabs) {
  struct Case {
    float width;
    bool labels;  // the header buttons show their labels
    bool tab_labels;
  };
  // The inspector takes 380 pt at the right above 960 pt and stands below the grid under it,
  // so the header has the whole width.
  for (const Case c : {Case{1400, true, true}, Case{560, false, true}, Case{380, false, false}}) {
    SCOPED_TRACE(c.width);
    LiveModel model = plant();
    std::vector<OpcUiAction> actions;
    SubscriptionPageStore store;
    vantry::HeadlessUi ui{{c.width, 800}};
    auto body = [&] {
      SubscriptionPageCtx ctx{model, actions, store, 0, true, nullptr, 0};
      subscription_page({"line1", 7}, ctx);
    };
    ui.frame(body);
    ui.frame(body);
    EXPECT_EQ(vantry::kit_find_text("Save as watch list") != nullptr, c.labels);
    EXPECT_EQ(vantry::kit_find_text("Chart") != nullptr, c.tab_labels);
  }
}

TEST(OpcPagesFrames, AlarmsRefreshStateAndButton) {
  LiveModel model = plant();
  auto alarms = std::make_shared<AlarmSnapshot>(*model.connections[0].alarms);
  alarms->refresh_state = {AlarmRefreshState::Done, 0, ""};
  model.connections[0].alarms = alarms;
  std::vector<OpcUiAction> actions;
  vantry::HeadlessUi ui{{1400, 900}};
  auto body = [&] { alarms_events_page(model, "line1", actions); };
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("ConditionRefresh done \xC2\xB7 0 retained"));
  const vantry::DrawRecord* button = vantry::kit_find_text("ConditionRefresh");
  ASSERT_TRUE(button);
  const ImVec2 at{(button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2};
  ui.click(at, body);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0], OpcUiAction(action::ConditionRefresh{"line1"}));
  // Without a session the button takes no click.
  model.connections[0].connected = false;
  actions.clear();
  ui.frame(body);
  ui.click(at, body);
  EXPECT_TRUE(actions.empty());
  EXPECT_TRUE(vantry::kit_find_text("Not connected: nothing can be sent."));
}

}  // namespace
}  // namespace opc::ui::views
