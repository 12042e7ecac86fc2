// Headless frames of the Browse panel over a module with a fake engine: what it draws without a
// saved profile or a session, the caption when no row is drawn, a leaf's click opening the Topics
// page on its topic, a branch's click folding it, the filter trimmed, and the skull on the
// preview of a device that died.
#include <gtest/gtest.h>

#include "views/browse/browse_panel.hpp"
#include "dialogs_fixture.hpp"
#include "harness/module_fixture.hpp"
#include "sparkplug_fixture.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "views/page_key.hpp"

namespace mqtt::ui {
namespace {

using mqtt::sparkplug::MetricValue;
using mqtt_ui_test::metric;
using mqtt_ui_test::painted_holding;
using mqtt_ui_test::payload;

// Draws the Browse panel without a window and checks the texts recorded as painted. BrowseFrames
// holds the module with its fake engine, the headless UI, the frame context and a Sparkplug feed.
// A test feeds messages, calls publish_session to put the feed's session into the shared model,
// draws with frames, and then asks painted or trail_of about the recording. After more messages it
// must publish and draw again before the next check. Folding, filter and view state are read from
// and set on the module directly.
constexpr std::uint64_t t0 = 1'700'000'000'000;

struct BrowseFrames : ::testing::Test {
  mqtt_ui_test::ModuleFixture fx;
  vantry::HeadlessUi ui{{1440, 900}};
  mqtt_ui_test::Frame frame{static_cast<std::int64_t>(t0)};
  mqtt_ui_test::SparkplugFeed feed;
  // The same id as the profile made in SetUp; a test changes it to draw the panel for another
  // connection.
  std::string connection = "e2e";

  void SetUp() override {
    fx.make();
    MqttProfile p;
    p.id = "e2e";
    p.name = "E2E broker";
    p.url = "mqtt://127.0.0.1:1";
    fx.module->profiles().push_back(p);
  }
  void publish_session() {
    fx.engine.shared->publish([&](mqtt::engine::MqttSharedModel& m) {
      // Clearing first keeps one session in the model when a test publishes twice.
      m.sessions.clear();
      m.sessions.push_back(feed.session);
    });
  }
  std::function<void()> body() {
    // Captures this, so the connection is read at the time of drawing and a change takes effect in
    // the next frame.
    return [this] { fx.module->browse_panel(connection, frame.ctx); };
  }
  void frames(int n = 2) {
    for (int i = 0; i < n; ++i) ui.frame(body());
  }
  bool click(std::string_view label) { return mqtt_ui_test::click_painted(ui, label, body()); }
  static bool painted(std::string_view text) { return vantry::kit_find_text(text) != nullptr; }
  // The texts painted on the line of the painted text `label`, right of it, left to right.
  static std::vector<std::string> trail_of(std::string_view label) {
    std::vector<const vantry::DrawRecord*> found;
    const vantry::DrawRecord* at = vantry::kit_find_text(label);
    // A label that was not painted gives an empty list, which then fails the caller's comparison.
    if (!at) return {};
    // Texts count as being on the line when they cross the label's middle height, so icons and
    // text of another size are found too.
    const float mid = (at->min.y + at->max.y) / 2;
    for (const auto& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.min.x > at->max.x && r.min.y <= mid && mid <= r.max.y) found.push_back(&r);
    // Drawing order need not be reading order, so the texts are sorted by their left edge.
    std::ranges::stable_sort(found, {}, [](const vantry::DrawRecord* r) { return r->min.x; });
    std::vector<std::string> out;
    for (const auto* r : found) out.push_back(r->text);
    return out;
  }
};

TEST_F(BrowseFrames, NothingWithoutAProfileOrASessionAndTheCaptionWhenNoRowIsDrawn) {
  connection = "unsaved";
  frames();
  EXPECT_FALSE(painted("Topic level"));
  // Without a saved profile the panel must not ask for the connection to be watched. With one, the
  // id is added even while there is no session to draw.
  EXPECT_FALSE(fx.module->watch_ids().contains("unsaved"));

  connection = "e2e";
  frames();
  EXPECT_FALSE(painted("Topic level")) << "no session record yet";
  EXPECT_TRUE(fx.module->watch_ids().contains("e2e"));

  publish_session();
  frames();
  EXPECT_TRUE(painted("Topic level"));
  EXPECT_TRUE(painted("Nothing matches \u201c\u201d.")) << "an empty topic table, an empty filter";
  EXPECT_TRUE(painted_holding("Only what this session's subscriptions brought in. Pinned: retained on the broker."));
}

TEST_F(BrowseFrames, ALeafOpensTheTopicsPageOnItsTopicAndABranchFolds) {
  // The final true sets this message apart from the next one, and its row is the one expected to
  // carry the pin. The preview is "temp 21.5"; the ts member is not shown.
  feed.feed_text("site/line1/temp", R"({"ts": 1, "temp": 21.5})", t0, true);
  feed.feed_text("site/line1/hum", "48", t0);
  publish_session();
  frames();
  ASSERT_TRUE(painted("temp"));
  EXPECT_EQ(trail_of("temp"), (std::vector<std::string>{"\xEE\x89\x99", "temp 21.5", "1"}))
      << "the pin, the preview and the count";
  EXPECT_EQ(trail_of("line1"), (std::vector<std::string>{"2"}));

  ASSERT_TRUE(click("temp"));
  bool opened = false;
  // Looks through the requests gathered in the frame for one that opens the right tab; others may
  // be among them.
  for (const auto& r : frame.requests)
    if (const auto* t = std::get_if<korv::request::OpenTab>(&r)) opened |= korv::TabRef::same_tab(t->tab, mqtt_page_key(PageKind::topics, "e2e"));
  EXPECT_TRUE(opened) << "the Topics page of the connection";
  const auto view = fx.module->session_views().find({"e2e", PageKind::topics});
  ASSERT_NE(view, fx.module->session_views().end());
  // Gives null if the stored view belongs to another kind of page.
  const auto* topics = std::get_if<TopicsPageState>(&view->second);
  ASSERT_TRUE(topics);
  // The whole topic is selected, not the last level that the row shows.
  EXPECT_EQ(topics->selected, "site/line1/temp");

  ASSERT_TRUE(click("line1"));
  // The recording has to be made anew after the click before the folded row can be missed.
  frames();
  EXPECT_FALSE(painted("temp")) << "folded by the click";
  // Folding is remembered by connection id, a colon and the topic path, so equal paths on two
  // connections stay apart.
  EXPECT_TRUE(fx.module->browse_state().collapsed.contains("e2e:site/line1"));
  ASSERT_TRUE(click("line1"));
  frames();
  EXPECT_TRUE(painted("temp")) << "and opened again";
}

TEST_F(BrowseFrames, TheFilterIsTrimmedAndTheCaptionKeepsItsCase) {
  feed.feed_text("site/room-TEMP-1", "1", t0);
  feed.feed_text("site/other", "2", t0);
  publish_session();
  // Folds the branch by hand. With no filter its children stay hidden, while the filter "Temp"
  // brings up room-TEMP-1 in spite of the fold.
  fx.module->browse_state().collapsed.insert("e2e:site");
  struct Case {
    const char* filter;
    std::vector<const char*> shown, hidden;
    const char* caption;  // none: rows are drawn
  };
  // "  Temp " matches room-TEMP-1 without its blanks and whatever the case. " Pump\t" matches
  // nothing, and the caption shows it trimmed but with its capital.
  const std::vector<Case> cases = {
      {"", {"site"}, {"room-TEMP-1", "other"}, nullptr},
      {"  Temp ", {"site", "room-TEMP-1"}, {"other"}, nullptr},
      {" Pump\t", {}, {"site"}, "Nothing matches \u201cPump\u201d."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    fx.module->browse_filter() = c.filter;
    frames();
    for (const char* s : c.shown) EXPECT_TRUE(painted(s)) << s;
    for (const char* h : c.hidden) EXPECT_FALSE(painted(h)) << h;
    if (c.caption) EXPECT_TRUE(painted(c.caption));
    else EXPECT_FALSE(painted_holding("Nothing matches"));
  }
}

TEST_F(BrowseFrames, ADeadDevicesPreviewCarriesTheSkull) {
  // The births come before the data, and the first argument of payload counts on from 0 to 3 over
  // the messages, as Sparkplug requires of sequence numbers.
  feed.feed("spBv1.0/Bench/NBIRTH/edge1", payload(0, {metric("bdSeq", std::nullopt, 4, MetricValue::of_long(3))}), t0);
  feed.feed("spBv1.0/Bench/DBIRTH/edge1/pump-1", payload(1, {metric("temp_room", 1, 9, MetricValue::of_float(21.54f))}), t0);
  feed.feed("spBv1.0/Bench/DDATA/edge1/pump-1", payload(2, {metric("temp_room", 1, 9, MetricValue::of_float(22.25f))}), t0 + 10);
  publish_session();
  // The device's row lies under this branch, which is opened here so that the row is drawn.
  fx.module->browse_state().expanded.insert("e2e:spBv1.0/Bench/DDATA/edge1");
  frames();
  const auto alive = trail_of("pump-1");
  // 22.25 is exact in a float and lies halfway between 22.2 and 22.3; the expected text has the
  // even digit. The value 21.54 from the birth has been replaced.
  EXPECT_NE(std::ranges::find(alive, "22.2"), alive.end()) << "one decimal of a Float, the latest value";
  EXPECT_EQ(std::ranges::find(alive, "\xEE\x88\xA1"), alive.end()) << "no skull while it lives";

  feed.feed("spBv1.0/Bench/DDEATH/edge1/pump-1", payload(3, {}), t0 + 20);
  publish_session();
  frames();
  const auto dead = trail_of("pump-1");
  EXPECT_NE(std::ranges::find(dead, "\xEE\x88\xA1"), dead.end()) << "the skull of a device that died";
  // The last value stays beside the skull after the device has died.
  EXPECT_NE(std::ranges::find(dead, "22.2"), dead.end());
}

}  // namespace
}  // namespace mqtt::ui
