// Headless frames of the Sparkplug page: the header and its Rebirth button by the connection's
// safety, the empty state, the notice's Show button, the inspector's template tables and the
// STATE pane of a primary host.
#include <gtest/gtest.h>

#include <algorithm>

#include "module/mqtt_module.hpp"
#include "dialogs_fixture.hpp"
#include "headless_clicks.hpp"
#include "sparkplug_fixture.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "views/sparkplug/sparkplug_view.hpp"

namespace mqtt::ui {
namespace {

using mqtt::sparkplug::MetricValue;
using mqtt_ui_test::metric;
using mqtt_ui_test::payload;

// Milliseconds since the epoch, 22:13:20 UTC on 2023-11-14. The clock texts expected below, such
// as 22:13:22.000 for an event at t0 + 2000, depend on this value.
constexpr std::uint64_t t0 = 1'700'000'000'000;

// A test feeds messages into the feed's session, paints the page and reads the painted texts back
// from the kit's record. The page state and the actions live here and not in a frame, so a
// selection or a request outlasts the frame that made it.
struct SparkplugFrames : ::testing::Test {
  vantry::HeadlessUi ui{{1440, 900}};
  MqttProfile profile;
  mqtt_ui_test::SparkplugFeed feed;
  SparkplugPageState state;
  // Requests pile up over all frames of a test. A test that counts those of one click has to clear
  // the list first.
  std::vector<MqttUiRequest> actions;
  std::vector<PairResult> findings;
  bool with_session = true;

  SparkplugFrames() {
    // The requests and the gateway findings name their connection by this id, so the tests compare
    // with "e2e".
    profile.id = "e2e";
    profile.name = "E2E broker";
  }
  // The births take seq 0 and 1, so a test that goes on without a gap feeds seq 2 next. Alias 1 is
  // bound to temp_room here, and the birth value 21.5 differs from the later 22.25 so that the two
  // columns can be told apart by their text.
  void born() {
    feed.feed("spBv1.0/Bench/NBIRTH/edge1", payload(0, {metric("bdSeq", std::nullopt, 4, MetricValue::of_long(3))}), t0);
    feed.feed("spBv1.0/Bench/DBIRTH/edge1/pump-1", payload(1, {metric("temp_room", 1, 9, MetricValue::of_float(21.5))}), t0);
  }
  // The context is built anew in each frame, so a change to the profile or to with_session shows
  // at the next one. The page's clock stands at t0 + 5000: an event fed at t0 + 1000 reads "4 s
  // ago". The closure holds this fixture by pointer and must not outlive it.
  std::function<void()> body() {
    return [this] {
      MqttViewContext ctx{profile, actions, with_session ? &feed.session : nullptr, static_cast<std::int64_t>(t0) + 5000};
      sparkplug_view(ctx, state, findings);
    };
  }
  void frames(int n = 3) {
    for (int i = 0; i < n; ++i) ui.frame(body());
  }
  // Looks for a part of a painted text, so one sentence of a longer line is enough. Line breaks
  // are erased and not turned into spaces: a text broken after a space still matches, while a
  // break without one would join two words.
  static bool painted_with(std::string_view part) {
    for (const auto& r : vantry::kit_recorded()) {
      if (r.kind != vantry::DrawKind::text) continue;
      std::string line = r.text;
      std::erase(line, '\n');
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // The colour of the topmost fill under the painted text `label`.
  static std::optional<vantry::Color> fill_under(std::string_view label) {
    // Takes the centre of the text and walks the fills in painting order. A later fill covers an
    // earlier one, so the last match is the visible one. None comes back both when the text is not
    // painted and when no fill lies under it.
    const vantry::DrawRecord* t = vantry::kit_find_text(label);
    if (!t) return std::nullopt;
    const ImVec2 c{(t->min.x + t->max.x) / 2, (t->min.y + t->max.y) / 2};
    std::optional<vantry::Color> out;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::fill && r.min.x <= c.x && c.x <= r.max.x && r.min.y <= c.y && c.y <= r.max.y) out = r.color;
    return out;
  }
  bool click(std::string_view label) { return mqtt_ui_test::click_painted(ui, label, body()); }
};

TEST_F(SparkplugFrames, NoSessionAndNothingBorn) {
  // Without a session the page shows neither the empty state nor a group, as it cannot claim that
  // no traffic came.
  with_session = false;
  frames();
  EXPECT_FALSE(painted_with("No Sparkplug traffic"));
  EXPECT_FALSE(painted_with("Group "));
  // The session is there now but has been fed nothing, which is the empty state: counts of zero,
  // the Packets button, and no Rebirth since there is no node to ask.
  with_session = true;
  frames();
  EXPECT_TRUE(vantry::kit_find_text("No Sparkplug traffic"));
  EXPECT_TRUE(painted_with("No edge node was born on this session's subscriptions (spBv1.0/#)."));
  EXPECT_TRUE(painted_with("0 edge nodes \u00b7 0 devices \u00b7 no primary host"));
  EXPECT_TRUE(vantry::kit_find_text("Packets"));
  EXPECT_FALSE(painted_with("Rebirth"));
}

TEST_F(SparkplugFrames, RebirthFollowsTheConnectionsSafety) {
  born();
  const vantry::Palette pal = vantry::palette_dark();
  struct Case {
    SafetyLevel safety;
    std::optional<vantry::Role> fill;  // none: no button anywhere
  };
  for (const Case& c : {Case{SafetyLevel::bench, vantry::Role::accent}, Case{SafetyLevel::live, vantry::Role::danger},
                        Case{SafetyLevel::read_only, std::nullopt}}) {
    profile.safety = c.safety;
    // With the node selected the inspector paints its own Rebirth button next to the header's,
    // which gives the two counted below.
    state.selected = "edge1";
    frames();
    if (!c.fill) {
      // The text is searched without its ellipsis, so a button with a slightly different ending
      // would be caught too.
      EXPECT_FALSE(painted_with("Rebirth edge1")) << "neither the header nor the inspector offers it";
      continue;
    }
    EXPECT_EQ(fill_under("Rebirth edge1\u2026"), pal[*c.fill]) << static_cast<int>(c.safety);
    int shown = 0;
    // Each comparison adds 0 or 1. Three frames were painted, yet the expected count is 2, so the
    // record must hold the last frame and not the sum of them.
    for (const auto& r : vantry::kit_recorded()) shown += r.kind == vantry::DrawKind::text && r.text == "Rebirth edge1\u2026";
    EXPECT_EQ(shown, 2) << "the header's and the inspector's";
  }
  // The loop ends with the read-only case, so the profile is put back to bench before the click.
  profile.safety = SafetyLevel::bench;
  ASSERT_TRUE(click("Packets"));
  bool packets = false;
  // The preset is optional and is tested before its text is read. Its text "spBv1.0/" limits the
  // packets page to the Sparkplug topics.
  for (const auto& a : actions)
    if (const auto* p = std::get_if<ui_request::OpenPage>(&a))
      packets = p->page == PageKind::packets && p->preset && p->preset->text == "spBv1.0/";
  EXPECT_TRUE(packets);
}

TEST_F(SparkplugFrames, ANodeSeenWithoutItsBirthIsUnknownNeverDeadAndOffersARebirth) {
  // The session subscribed after the NBIRTH and DBIRTH: only data arrives.
  feed.feed("spBv1.0/Bench/NDATA/edge1", payload(5, {metric("", 1, 9, MetricValue::of_float(1.5))}), t0 + 1000);
  // The metrics carry an alias and no name. With no birth fed, nothing binds alias 1 to a name,
  // and the page has to show the node and the device all the same.
  feed.feed("spBv1.0/Bench/DDATA/edge1/pump-1", payload(6, {metric("", 1, 9, MetricValue::of_float(21.5))}), t0 + 2000);
  state.selected = "edge1";
  frames();
  EXPECT_FALSE(painted_with("Dead"));
  EXPECT_FALSE(painted_with("DDEATH"));
  EXPECT_FALSE(painted_with("is dead"));
  EXPECT_TRUE(painted_with("Unknown"));
  EXPECT_TRUE(painted_with("unknown: no birth seen yet"));
  EXPECT_TRUE(painted_with("edge1: no birth seen yet."));
  EXPECT_TRUE(painted_with("A rebirth is due."));
  // The click leaves a request to open the rebirth dialog in the actions; the test looks for that
  // request and not for a sent command.
  ASSERT_TRUE(click("Rebirth edge1\u2026"));
  bool rebirth = false;
  for (const auto& a : actions)
    if (const auto* r = std::get_if<ui_request::OpenRebirthDialog>(&a)) rebirth = r->connection == "e2e" && r->node == "edge1";
  EXPECT_TRUE(rebirth);
  // The device has no DBIRTH either, so its own inspector must say unknown as well.
  state.selected = "pump-1";
  frames();
  EXPECT_TRUE(painted_with("unknown: no birth seen yet"));
  EXPECT_FALSE(painted_with("Dead"));

  // A death certificate says so.
  feed.feed("spBv1.0/Bench/NDEATH/edge1", payload(std::nullopt, {metric("bdSeq", std::nullopt, 4, MetricValue::of_long(3))}),
            t0 + 3000);
  // The selection still names pump-1 from the step before, and the NDEATH texts expected here
  // belong to the node.
  state.selected = "edge1";
  frames();
  EXPECT_TRUE(painted_with("\u2620 Dead"));
  EXPECT_FALSE(painted_with("no birth seen yet"));
  EXPECT_FALSE(painted_with("next ?")) << "a dead node expects its NBIRTH";
  EXPECT_TRUE(painted_with("the next NBIRTH starts at 0"));
}

TEST_F(SparkplugFrames, TheBannersRebirthButtonAsksTheRebirthAsTheHeadersDoes) {
  feed.feed("spBv1.0/Bench/NDATA/edge1", payload(5, {metric("", 1, 9, MetricValue::of_float(1.5))}), t0 + 1000);
  state.selected = "edge1";
  frames();
  ASSERT_TRUE(painted_with("A rebirth is due."));
  // Copies and not pointers, since the loop below paints more frames and the positions must
  // outlast them.
  std::vector<vantry::DrawRecord> buttons;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == "Rebirth edge1\u2026") buttons.push_back(r);
  ASSERT_GE(buttons.size(), 2u) << "the header's and the banner's";
  // From top to bottom the first is the header's button and the second the banner's. The inspector
  // may paint a third, which is why the check above asks for at least two and the loop stops after
  // two.
  std::ranges::sort(buttons, {}, [](const vantry::DrawRecord& r) { return r.min.y; });
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "the header's" : "the banner's");
    // Emptied for each button, so the one request counted below belongs to this click and not to
    // the one before.
    actions.clear();
    frames(1);
    ASSERT_TRUE(mqtt_ui_test::click_record(ui, &buttons[i], body()));
    // A count and not a flag: a click that asked for the rebirth twice would fail.
    std::size_t asked = 0;
    for (const auto& a : actions)
      if (const auto* r = std::get_if<ui_request::OpenRebirthDialog>(&a)) asked += r->connection == "e2e" && r->node == "edge1";
    EXPECT_EQ(asked, 1u);
  }
}

TEST_F(SparkplugFrames, TheInspectorsTopicLineAndRebirthButtonStandAtItsLabelsEdge) {
  born();
  state.selected = "edge1";
  frames();
  // These pointers lead into the kit's record. They are good here because no further frame is
  // painted before the last check.
  const vantry::DrawRecord* caption = vantry::kit_find_text("spBv1.0/Bench/NDATA/edge1");
  const vantry::DrawRecord* label = vantry::kit_find_text("State");
  std::vector<const vantry::DrawRecord*> buttons;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == "Rebirth edge1\u2026") buttons.push_back(&r);
  ASSERT_TRUE(caption && label);
  ASSERT_FALSE(buttons.empty());
  EXPECT_FLOAT_EQ(caption->min.x, label->min.x) << "the topic line starts where the labels do";
  // The header paints a button with the same text, so the rightmost one is taken as the
  // inspector's. The list was checked to be non-empty, as the result of max_element is
  // dereferenced at once.
  const auto* inspector = *std::ranges::max_element(buttons, {}, [](const auto* r) { return r->min.x; });
  EXPECT_GE(inspector->min.x, label->min.x) << "the Rebirth button is inside the pane";
}

TEST_F(SparkplugFrames, ShowSelectsTheDeadDeviceAndItsInspector) {
  born();
  // Seq 2 follows the births' 0 and 1, so the death is the one thing to report and no gap notice
  // comes with it.
  feed.feed("spBv1.0/Bench/DDEATH/edge1/pump-1", payload(2, {}), t0 + 1000);
  frames();
  EXPECT_TRUE(painted_with("pump-1: DDEATH 4 s ago."));
  // The test set no selection; the view itself wrote the default into the state.
  EXPECT_EQ(state.selected, "edge1") << "the first edge node by default";
  ASSERT_TRUE(click("Show"));
  // One more frame, so that the record shows the page with the new selection before its texts are
  // read.
  frames(1);
  EXPECT_EQ(state.selected, "pump-1");
  EXPECT_TRUE(painted_with("\u2620 Dead"));
  EXPECT_TRUE(painted_with("device of edge1"));
  EXPECT_TRUE(painted_with("DDEATH"));
}

// What a device's inspector says of its death: the notice with its time and the age of the last
// data, the Dead state and every latest value in the warning colour; a device alive under a
// dead node is stale too but has no notice. Gateway findings show for this topic and connection.
TEST_F(SparkplugFrames, TheInspectorOfADeadDeviceAndOfOneUnderADeadNode) {
  born();
  feed.feed("spBv1.0/Bench/DDATA/edge1/pump-1", payload(2, {metric("temp_room", 1, 9, MetricValue::of_float(22.25))}), t0 + 1000);
  const std::string topic = "spBv1.0/Bench/DDATA/edge1/pump-1";
  // The second finding differs from the first in the connection alone and the third in the topic
  // alone, so each shows that its own condition is checked.
  findings = {{"e2e", topic, "pump.temp disagrees with plc.temp.", " The gateway check of line says mismatch.", std::nullopt},
              {"other", topic, "not this connection's.", " Hidden.", std::nullopt},
              {"e2e", "spBv1.0/Bench/NDATA/edge1", "not this topic's.", " Hidden.", std::nullopt}};
  const vantry::Palette pal = vantry::palette_dark();
  // The last painting of a value: the table paints its cells left to right.
  auto colour_of = [](std::string_view text) -> std::optional<vantry::Color> {
    const vantry::DrawRecord* r = mqtt_ui_test::last_painted(text);
    return r ? std::optional(r->color) : std::nullopt;
  };
  state.selected = "pump-1";
  frames();
  EXPECT_EQ(colour_of("22.25"), pal[vantry::Role::value2]) << "alive: the latest value in its value colour";
  EXPECT_FALSE(painted_with("DDEATH at"));
  EXPECT_TRUE(painted_with("pump.temp disagrees with plc.temp. The gateway check of line says mismatch."));
  EXPECT_FALSE(painted_with("not this connection's."));
  EXPECT_FALSE(painted_with("not this topic's."));

  feed.feed("spBv1.0/Bench/DDEATH/edge1/pump-1", payload(3, {}), t0 + 2000);
  frames();
  // Two times are at work: the death came at t0 + 2000, hence 22:13:22, while the age is that of
  // the DDATA at t0 + 1000, 4 s before the page's clock. Taking the age from the death would read
  // 3 s.
  EXPECT_TRUE(painted_with("DDEATH at 22:13:22.000. The values below are what the edge node last published 4 s ago; a reader "
                           "must treat them as stale, not as the value now."));
  EXPECT_TRUE(painted_with("\u2620 Dead"));
  EXPECT_EQ(colour_of("22.25"), pal[vantry::Role::warning]) << "stale";
  EXPECT_EQ(colour_of("21.5"), pal[vantry::Role::value2]) << "the birth column keeps its colour";
  EXPECT_FALSE(painted_with("Lag")) << "no lag for a device that is not online";

  // The session is edited directly, to get a device marked online under a node that is not. The
  // feed made one node, so begin() is edge1.
  auto& node = feed.session.sparkplug.nodes.begin()->second;
  node.devices.at("pump-1").online = true;
  node.online = false;
  frames();
  EXPECT_TRUE(painted_with("\u2620 Dead")) << "its node is dead";
  EXPECT_FALSE(painted_with("DDEATH at"));
  EXPECT_EQ(colour_of("22.25"), pal[vantry::Role::warning]);
}

TEST_F(SparkplugFrames, TemplateTablesInTheInspector) {
  born();
  mqtt::sparkplug::Template t;
  t.version = "v2";
  t.template_ref = "Motor";
  mqtt::sparkplug::Parameter p;
  p.name = "rated";
  // Type 10 is Sparkplug's Double, which fits the value 2.5; the member's 7 is UInt32.
  p.type = 10;
  p.value = mqtt::sparkplug::SparkplugValue{2.5};
  t.parameters.push_back(p);
  t.metrics.push_back(metric("rpm", std::nullopt, 7, MetricValue::of_int(1450)));
  // The template goes straight into the session's state and not through an encoded payload, so
  // this tests the painting alone. The device must exist already, since at() throws otherwise.
  auto& device = feed.session.sparkplug.nodes.begin()->second.devices.at("pump-1");
  mqtt::engine::MetricState motor;
  motor.name = "motor";
  motor.datatype = 19;
  // Only the latest value is set, so the template has no birth value to show beside it.
  motor.latest.value = mqtt::sparkplug::SparkplugValue{t};
  device.metrics.push_back(motor);
  state.selected = "pump-1";
  frames();
  for (const char* text : {"Version", "v2", "Definition", "Motor", "parameter", "rated", "2.5", "member", "rpm", "1450"})
    EXPECT_TRUE(vantry::kit_find_text(text)) << text;
  EXPECT_TRUE(painted_with("Template Motor v2"));
}

TEST_F(SparkplugFrames, PrimaryHostStatePane) {
  feed.feed_text("spBv1.0/STATE/scada", R"({"online":true,"timestamp":1700000000000,"n":1.50})", t0, true);
  frames();
  // No edge node was fed, so the default selection falls on the host.
  EXPECT_EQ(state.selected, "scada");
  EXPECT_TRUE(vantry::kit_find_text("primary host application"));
  EXPECT_TRUE(vantry::kit_find_text("\u25cf Online"));
  EXPECT_TRUE(vantry::kit_find_text("QoS 1 \u00b7 retained"));
  EXPECT_TRUE(vantry::kit_find_text("Payload"));
  // A number turned into a double and printed again would read 1.5; the kept zero shows that the
  // pane uses the payload's own text.
  EXPECT_TRUE(vantry::kit_find_text("n:1.50")) << "the number as written";
  EXPECT_TRUE(vantry::kit_find_text("online:true"));
  EXPECT_TRUE(vantry::kit_find_text("2023-11-14 22:13"));
}

}  // namespace
}  // namespace mqtt::ui
