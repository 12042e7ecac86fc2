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
      SubscriptionPageCtx ctx{model, actions, store, NodeNotation::Index, publishing, nullptr, ui.now()};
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
                           "1 of 3 items are not Good.", "2 s", "Read now", "Pause", "Add items",
                           "Save as watch list", "Display name, NodeId, status"})
    EXPECT_TRUE(vantry::kit_find_text(text)) << text;
  EXPECT_FALSE(vantry::kit_find_text("Publishing is paused."));
  EXPECT_FALSE(vantry::kit_find_text("The server restarted: subscriptions were created again"));
  run.publishing = false;
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Publishing is paused."));
  // Created again after the server restarted: one note above the items while a value is the
  // one of before, gone once the server has sent every value again.
  auto& sub = run.model.connections[0].subscriptions[0];
  sub.recreated = true;
  const std::uint32_t speed_status = sub.rows[0].status;
  sub.rows[0].status = 0x40900000u;  // Uncertain_LastUsableValue
  run.frame();
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("The server restarted: subscriptions were created again"));
  EXPECT_TRUE(vantry::kit_find_text("Resume"));
  sub.rows[0].status = speed_status;
  run.frame();
  EXPECT_FALSE(vantry::kit_find_text("The server restarted: subscriptions were created again"));
  // Created again in the same session after the link was lost: the note says that instead.
  sub.recreated_after = opc::SubscriptionRecreation::LinkLost;
  sub.rows[0].status = 0x40900000u;
  run.frame();
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("The link to the server was lost: subscriptions were created again"));
  EXPECT_FALSE(vantry::kit_find_text("The server restarted: subscriptions were created again"));
}

// A Bad value is struck through with a 1-point line in the danger colour at 60 %, the text itself
// in the danger colour.
TEST(OpcPagesFrames, ABadValueIsStruckInDangerAt60Percent) {
  PageRun run;
  run.frame();
  run.frame();
  const vantry::Palette theme = vantry::kit_theme();
  const vantry::DrawRecord* value = nullptr;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.role == "cell" && r.color == theme[vantry::Role::danger] &&
        r.text != "Bad_SensorFailure")
      value = &r;
  }
  ASSERT_TRUE(value);
  const vantry::DrawRecord* line = nullptr;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::line && r.min.y > value->min.y && r.max.y < value->max.y &&
        r.min.x >= value->min.x - 0.5f && r.max.x <= value->max.x + 0.5f)
      line = &r;
  }
  ASSERT_TRUE(line);
  EXPECT_EQ(line->color, vantry::kit_color_scale(theme[vantry::Role::danger], 0.6f));
}

// The information strip's notation chip: the current notation at 11 points in a 22-point chip
// as wide as its text and 30 points, framed, with the chevron inside its right end and the hash
// mark after it; its menu sets the notation.
TEST(OpcPagesFrames, NotationChipItsChevronHashAndMenu) {
  PageRun run;
  run.frame();
  run.frame();
  const vantry::Palette theme = vantry::kit_theme();
  const vantry::DrawRecord* name = vantry::kit_find_text("Namespace index");
  ASSERT_TRUE(name);
  const vantry::DrawRecord* chevron = nullptr;  // the chip's, after the name
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text && r.text == vantry::icon_glyph("chevron-down").view() && r.min.x > name->max.x)
      chevron = &r;
  }
  const vantry::DrawRecord* hash = vantry::kit_find_text(vantry::icon_glyph("hash").view());
  ASSERT_TRUE(chevron && hash);
  const vantry::DrawRecord* frame = nullptr;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::stroke && r.min.x < name->min.x && r.max.x > chevron->max.x && r.min.y < name->min.y &&
        r.max.y > name->max.y)
      frame = &r;
  }
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->color, theme[vantry::Role::separator]);
  EXPECT_FLOAT_EQ(frame->rounding, 4);
  EXPECT_FLOAT_EQ(frame->max.y - frame->min.y, 22);
  EXPECT_NEAR(frame->max.x - frame->min.x, name->max.x - name->min.x + 30, 1.0f);
  EXPECT_NEAR(name->min.x - frame->min.x, 7, 1.0f);
  EXPECT_NEAR(frame->max.x - (chevron->min.x + chevron->max.x) / 2, 11, 1.0f);
  EXPECT_EQ(name->color, theme[vantry::Role::text_muted]);
  EXPECT_EQ(chevron->color, theme[vantry::Role::text_muted]);
  EXPECT_EQ(hash->color, theme[vantry::Role::text_faint]);
  EXPECT_GT(hash->min.x, frame->max.x);
  const ImVec2 at{(frame->min.x + frame->max.x) / 2, (frame->min.y + frame->max.y) / 2};
  run.ui.click(at, run.body());
  run.frame();
  ASSERT_TRUE(vantry::kit_find_text("Browse path"));
  const vantry::DrawRecord* path = vantry::kit_find_text("Browse path");
  run.ui.click({(path->min.x + path->max.x) / 2, (path->min.y + path->max.y) / 2}, run.body());
  ASSERT_TRUE(run.has<action::SetNotation>());
}

// The count of the shown items is written in plain decimal digits, as the other pages' counts.
TEST(OpcPagesFrames, ItemCountIsNotGrouped) {
  PageRun run;
  auto& rows = run.model.connections[0].subscriptions[0].rows;
  rows.clear();
  for (std::uint32_t h = 1; h <= 1000; ++h) rows.push_back(number_row(h, "Tag " + std::to_string(h), h, ""));
  run.frame();
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("items"));
  EXPECT_TRUE(vantry::kit_find_text("1000"));
  EXPECT_FALSE(vantry::kit_find_text("1,000"));
}

// An array item's cell lists its elements as their own cells would show them: a Double[] its
// numbers, a StatusCode[] the names, a DateTime[] the times, never "..." or the type's name.
TEST(OpcPagesFrames, ArrayItemsShowTheirElements) {
  PageRun run;
  using W = WireValue;
  const auto array_row = [](std::uint32_t handle, std::string name, std::uint32_t type, std::vector<W> values) {
    SubscriptionRow r = testing::number_row(handle, std::move(name), 0);
    VariantArray a;
    a.element_type = type;
    a.values = std::move(values);
    r.value = VariantValue::array(std::move(a));
    return r;
  };
  auto& rows = run.model.connections[0].subscriptions[0].rows;
  rows = {array_row(1, "Profile", 11, {W::make<W::Double>(1.5), W::make<W::Double>(2.25)}),
          array_row(2, "Results", 19, {W::make<W::StatusCode>(StatusCode{0}), W::make<W::StatusCode>(StatusCode{0x80340000u})}),
          array_row(3, "Stamps", 13, {W::make<W::DateTime>(DateTime{133'537'545'302'500'000}), W::make<W::DateTime>(DateTime{5})}),
          array_row(4, "Names", 20, {W::make<W::QualifiedName>(QualifiedName{2, std::string("Pump")})})};
  run.frame();
  run.frame();
  const auto cell_starting = [](std::string_view start) {
    for (const vantry::DrawRecord& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text.starts_with(start)) return true;
    return false;
  };
  // The value column cuts the longer ones after their first characters.
  for (const char* start : {"[1.5, 2.25]", "[Good, B", "[2024-03", "[2:Pump]"})
    EXPECT_TRUE(cell_starting(start)) << start;
  for (const char* shown : {"...", "[StatusCode, StatusCode]", "[DateTime, DateTime]", "[QualifiedName]"})
    EXPECT_FALSE(vantry::kit_find_text(shown)) << shown;
  // Resting on a cut value shows it whole; an uncut one gets no tooltip.
  const vantry::DrawRecord* cut = nullptr;
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with("[Good, B")) cut = &r;
  ASSERT_NE(cut, nullptr);
  run.ui.move({(cut->min.x + cut->max.x) / 2, (cut->min.y + cut->max.y) / 2});
  for (int i = 0; i < 10 && !vantry::kit_find_text("[Good, Bad_NodeIdUnknown]"); ++i) {
    run.ui.advance(0.1);
    run.frame();
  }
  EXPECT_TRUE(vantry::kit_find_text("[Good, Bad_NodeIdUnknown]"));
  const vantry::DrawRecord* whole = vantry::kit_find_text("[1.5, 2.25]");
  ASSERT_NE(whole, nullptr);
  run.ui.move({(whole->min.x + whole->max.x) / 2, (whole->min.y + whole->max.y) / 2});
  for (int i = 0; i < 10; ++i) {
    run.ui.advance(0.1);
    run.frame();
  }
  EXPECT_FALSE(vantry::kit_find_text("[Good, Bad_NodeIdUnknown]"));
  int shown = 0;
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == "[1.5, 2.25]") ++shown;
  EXPECT_EQ(shown, 1);
}

// During an outage the page says its values are the last ones received, and a Good value's
// check is no longer green.
TEST(OpcPagesFrames, AnOutageMarksTheValuesStale) {
  PageRun run;
  run.frame();
  EXPECT_FALSE(vantry::kit_find_text("Reconnecting: the values are the last ones received."));
  LiveConnection& c = run.model.connections[0];
  c.connected = false;
  c.state = StateCode::Connecting;
  c.state_label = "Reconnecting";
  run.frame();
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Reconnecting: the values are the last ones received."));
  EXPECT_EQ(status_icon(c.subscriptions[0].rows[0], values_stale(c)).colour, vantry::Role::text_faint);
  c.connected = true;
  c.state = StateCode::Connected;
  run.frame();
  EXPECT_FALSE(vantry::kit_find_text("Reconnecting: the values are the last ones received."));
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

// The items the chart cannot draw are named as the picker names the others: the object above
// the item, then its name.
TEST(OpcPagesFrames, ChartTabNamesItsNonNumbersLikeItsSeries) {
  PageRun run;
  run.store.preferred_tab = SubscriptionTab::Chart;
  auto& rows = run.model.connections[0].subscriptions[0].rows;
  rows[0].caption = "Intake.P101";
  SubscriptionRow mode = testing::text_row(9, "Mode", "Auto");
  mode.caption = "Intake.P101";
  rows.push_back(mode);
  run.frame();
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Not charted"));
  EXPECT_TRUE(vantry::kit_find_text("Intake.P101 Speed"));
  EXPECT_TRUE(vantry::kit_find_text("Intake.P101 Mode"));
  EXPECT_FALSE(vantry::kit_find_text("Mode"));
}

TEST(OpcPagesFrames, ChartTabLegend) {
  PageRun run;
  run.store.preferred_tab = SubscriptionTab::Chart;
  run.frame();
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Series"));
  EXPECT_TRUE(vantry::kit_find_text("Speed, Setpoint"));  // the first item and the next with its unit
  EXPECT_TRUE(vantry::kit_find_text("now"));
  constexpr std::string_view mixed =
      "Mixed units(r/min, %) share one axis. Pick items with one unit for a readable scale.";
  EXPECT_FALSE(vantry::kit_find_text(mixed));

  // Speed and Sensor chosen: two units on one axis; a text item is listed as not charted.
  run.store.state_for({"line1", 7}).chart.chosen = std::vector<std::uint32_t>{1, 2};
  run.model.connections[0].subscriptions[0].rows.push_back(testing::text_row(4, "Mode", "auto"));
  run.frame();
  // The notice is one banner line: its title, then its text.
  EXPECT_TRUE(vantry::kit_find_text(mixed));
  EXPECT_TRUE(vantry::kit_find_text("Not charted"));
  EXPECT_TRUE(vantry::kit_find_text("1 item is Boolean, enumerations, text or arrays and are not charted."));
  EXPECT_TRUE(vantry::kit_find_text("Speed"));
}

// Wide value labels of the chart's axis stand whole inside the chart: the plot starts past them.
TEST(OpcPagesFrames, ChartAxisLabelsAreNotCut) {
  PageRun run;
  run.store.preferred_tab = SubscriptionTab::Chart;
  auto& rows = run.model.connections[0].subscriptions[0].rows;
  rows[0].decimals = 2;
  rows[0].history = testing::history_of({{1000, 0.0}, {2000, 30000.0}});
  run.store.state_for({"line1", 7}).chart.chosen = std::vector<std::uint32_t>{1};
  run.frame();
  run.frame();
  std::size_t wide = 0;
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text || !r.text.ends_with(",000.00")) continue;
    ++wide;
    EXPECT_GE(r.min.x, 0.0f) << r.text;
  }
  EXPECT_GT(wide, 0u);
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

// The alarms page of the plant with its Event log tab open.
struct EventLogRun {
  LiveModel model = plant();
  std::vector<OpcUiAction> actions;
  vantry::HeadlessUi ui{{1400, 900}};
  std::function<void()> body = [this] { alarms_events_page(model, "line1", actions); };

  // The event list holds `held` events of `received`.
  void hold(std::size_t held, std::uint64_t received) {
    auto alarms = std::make_shared<AlarmSnapshot>(*model.connections[0].alarms);
    alarms->events.clear();
    for (std::size_t i = 0; i < held; ++i) alarms->events.push_back(std::make_shared<const EventRow>());
    alarms->event_total = received;
    model.connections[0].alarms = alarms;
  }
  void open() {
    ui.frame(body);
    const vantry::DrawRecord* tab = vantry::kit_find_text("Event log");
    ASSERT_TRUE(tab);
    ui.click({(tab->min.x + tab->max.x) / 2, (tab->min.y + tab->max.y) / 2}, body);
    ui.frame(body);
  }
};

// The inspector's message stands 4 points of lead and a 10-point margin below the 36-point title
// band (the subtitle is centred in the band).
TEST(OpcPagesFrames, AlarmsInspectorMessageMargins) {
  EventLogRun run;  // on its first tab, Conditions
  run.ui.frame(run.body);
  run.ui.frame(run.body);
  const vantry::DrawRecord* message = nullptr;
  const vantry::DrawRecord* key = nullptr;
  const vantry::DrawRecord* subtitle = nullptr;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text) continue;
    if (r.text == "Pump P-101 temperature high" && (message == nullptr || r.min.x > message->min.x)) message = &r;
    if (r.text == "ConditionId") key = &r;
    if (r.text == "ExclusiveLimitAlarmType" && (subtitle == nullptr || r.min.x > subtitle->min.x)) subtitle = &r;
  }
  ASSERT_TRUE(message && key && subtitle);
  const float band_bottom = (subtitle->min.y + subtitle->max.y) / 2 + 18;
  EXPECT_GE(message->min.y - band_bottom, 14.0f);
  EXPECT_GT(key->min.y, message->max.y + 8);
}

// The Event log without events: the header with its subscription line and the empty state only;
// once fewer events are held than were received, the line says how many of how many.
TEST(OpcPagesFrames, EventLogEmptyStateAndTheHeldOfReceivedLine) {
  EventLogRun run;
  run.hold(0, 0);
  run.open();
  const std::string line = "subscription 12 \xC2\xB7 EventNotifier on i=2253 (Server) \xC2\xB7 newest received first";
  EXPECT_TRUE(vantry::kit_find_text(line));
  EXPECT_TRUE(vantry::kit_find_text("No events yet"));
  std::string texts;  // the empty state's text wraps over several rows
  for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
    if (r.kind == vantry::DrawKind::text) texts += r.text + " ";
  }
  EXPECT_NE(texts.find("Events the filter lets through appear"), std::string::npos) << texts;
  EXPECT_FALSE(vantry::kit_find_text("severity"));
  run.hold(3, 1000);
  run.ui.frame(run.body);
  run.ui.frame(run.body);
  EXPECT_TRUE(vantry::kit_find_text(line + " \xC2\xB7 the last 3 of 1000"));
  EXPECT_FALSE(vantry::kit_find_text("No events yet"));
  EXPECT_TRUE(vantry::kit_find_text("severity"));
}

// The event log counts its events in plain decimal, as the conditions tab counts its own.
TEST(OpcPagesFrames, EventLogCountIsNotGrouped) {
  EventLogRun run;
  run.hold(1234, 0);
  run.open();
  EXPECT_TRUE(vantry::kit_find_text("events"));
  EXPECT_TRUE(vantry::kit_find_text("1234"));
  EXPECT_FALSE(vantry::kit_find_text("1,234"));
}

// The arrows move the items' selection among the shown rows and stop at the ends; a filter in
// capitals with blanks around it shows the rows it matches, and the inspector follows.
// The arrows the items table takes are taken from the frame's input: what the frame draws after
// the page sees no arrow press, also when the selection cannot move.
TEST(OpcPagesFrames, ItemArrowsAreTakenFromTheFrame) {
  PageRun run;
  std::optional<bool> left_over;
  const auto body = [&] {
    run.body()();
    left_over = vantry::kit_events().key_pressed(GLFW_KEY_DOWN) || vantry::kit_events().key_pressed(GLFW_KEY_UP);
  };
  run.ui.frame(body);
  run.ui.frame(body);
  SubscriptionPageState& state = run.store.pages.begin()->second;
  for (const auto& [key, selected] : {std::pair{GLFW_KEY_DOWN, 1u}, std::pair{GLFW_KEY_UP, 0u}, std::pair{GLFW_KEY_UP, 0u}}) {
    run.ui.key(key);
    run.ui.frame(body);
    EXPECT_EQ(left_over, false) << key;
    run.ui.frame(body);
    EXPECT_EQ(state.selected, selected) << key;
  }
}

TEST(OpcPagesFrames, ItemArrowsWalkTheShownRowsOfTheFilter) {
  PageRun run;
  run.frame();
  run.frame();
  SubscriptionPageState& state = run.store.pages.begin()->second;
  ASSERT_EQ(state.selected, 0u);
  const std::pair<int, std::size_t> steps[] = {{GLFW_KEY_DOWN, 1}, {GLFW_KEY_DOWN, 2}, {GLFW_KEY_DOWN, 2},
                                               {GLFW_KEY_UP, 1},   {GLFW_KEY_UP, 0},   {GLFW_KEY_UP, 0}};
  for (const auto& [key, selected] : steps) {
    run.ui.key(key);
    run.frame();
    run.frame();
    EXPECT_EQ(state.selected, selected) << key;
  }
  state.filter = "  SPEED ";
  run.frame();
  run.frame();
  EXPECT_TRUE(vantry::kit_find_text("Speed"));
  EXPECT_FALSE(vantry::kit_find_text("Setpoint"));
  run.ui.key(GLFW_KEY_DOWN);  // the one shown row: nothing moves
  run.frame();
  run.frame();
  EXPECT_EQ(state.selected, 0u);
  state.filter = "setp";
  run.frame();
  run.ui.key(GLFW_KEY_DOWN);  // the selection is hidden: Down takes the first shown row
  run.frame();
  run.frame();
  EXPECT_EQ(state.selected, 2u);
  EXPECT_TRUE(vantry::kit_find_text("Setpoint"));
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
  // The banner names the line; below it only the file view, the text the error points to.
  EXPECT_TRUE(vantry::kit_find_text("line 2: `node`: not a node"));
  EXPECT_TRUE(vantry::kit_find_text("tanks.uawatch.yaml"));
  EXPECT_TRUE(vantry::kit_find_text("the file on disk"));
  for (const char* text : {"Resolve", "1 of 1 nodes resolve on Line 1 bench"})
    EXPECT_FALSE(vantry::kit_find_text(text)) << text;
  // A path without a file name part is its own title.
  ui.frame([&] { watch_list_page(page, model, "/w/"); });
  EXPECT_TRUE(vantry::kit_find_text("/w/"));
}

}  // namespace
}  // namespace opc::ui::views

#include "trace/view/live_feed.hpp"
#include "views/common/page_views.hpp"
#include "views/router.hpp"

namespace opc::ui::views {
namespace {

// Through the page router: each page is its view while its gate holds, else its placeholder.
TEST(OpcPagesFrames, RouterGates) {
  LiveModel model = plant();
  std::vector<OpcUiAction> actions;
  SubscriptionPageStore store;
  // A file being read for its page: the page is its reading line.
  const std::string reading_line = "Reading a.uawatch.yaml \xC2\xB7 12.3 of 49.0 MB \xC2\xB7 250,000 items";
  const std::map<std::string, std::string> reading{{"/w/a.uawatch.yaml", reading_line}};
  PageViews views{model, actions, store, &reading, nullptr, NodeNotation::Index, true, nullptr, 0};
  std::map<std::string, NodePageState> node_pages;
  std::vector<LiveSession> sessions;
  NodePageCtx node{model, sessions, actions, node_pages};
  std::map<std::string, TraceStore> traces;
  TraceTabCtx trace{actions, traces, false, nullptr, nullptr};
  DecoderState decoder;
  RouterCtx router{views, node, trace, decoder};
  vantry::HeadlessUi ui{{1400, 900}};
  // Draws the page and answers whether the router showed its placeholder.
  auto placeholder_shown = [&](const Page& page) {
    ui.frame([&] { opc_page_router(router, page); });
    return vantry::kit_find_text(placeholder_title(model, page)) != nullptr;
  };
  struct Case {
    Page page;
    std::string shows;  // what the page's view drew; empty: its placeholder
  };
  const Case cases[] = {
      {SubscriptionPage{"line1", 7}, "Speed"},
      {SubscriptionPage{"line1", 8}, ""},
      {SubscriptionPage{"other", 7}, ""},
      {AlarmsPage{"line1"}, "Pump P-101 temperature high"},
      {AlarmsPage{"other"}, ""},
      {WatchListPage{"/w/a.uawatch.yaml"}, reading_line},
      {WatchListPage{"/w/b.uawatch.yaml"}, ""},
      {ServerPage{"line1"}, "Line 1 bench \xC2\xB7 Not connected"},  // no session: the not-open page
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placeholder_shown(c.page), c.shows.empty()) << placeholder_title(model, c.page);
    if (!c.shows.empty()) {
      EXPECT_TRUE(vantry::kit_find_text(c.shows)) << c.shows;
    }
  }
  // A fixture subscription is drawn only for ("wtp", 1); an event subscription never.
  model.connections[0].subscriptions[0].live = false;
  EXPECT_TRUE(placeholder_shown(SubscriptionPage{"line1", 7}));
  model.connections[0].id = "wtp";
  model.connections[0].subscriptions[0].id = 1;
  EXPECT_FALSE(placeholder_shown(SubscriptionPage{"wtp", 1}));
  model.connections[0].subscriptions[0].events = true;
  EXPECT_TRUE(placeholder_shown(SubscriptionPage{"wtp", 1}));
  // The alarms page needs the event subscription record.
  auto alarms = std::make_shared<AlarmSnapshot>(*model.connections[0].alarms);
  alarms->notifier_name.reset();
  model.connections[0].alarms = alarms;
  EXPECT_TRUE(placeholder_shown(AlarmsPage{"wtp"}));
}

TEST(OpcPagesFrames, NoItemsStateQueuesItsActions) {
  LiveModel model = plant();
  model.connections[0].subscriptions[0].rows.clear();
  std::vector<OpcUiAction> actions;
  SubscriptionPageStore store;
  vantry::HeadlessUi ui{{1400, 900}};
  auto body = [&] {
    SubscriptionPageCtx ctx{model, actions, store, NodeNotation::Index, true, nullptr, 0};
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
      SubscriptionPageCtx ctx{model, actions, store, NodeNotation::Index, true, nullptr, 0};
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
