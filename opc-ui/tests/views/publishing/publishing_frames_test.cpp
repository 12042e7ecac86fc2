// The publish timeline as the kit's timeline takes it, and headless frames of the Publishing
// tab: the timeline's heading, legend and caption, the side panel's rows, and the subscription
// page reading the engine's record for its Publishing tab and handing its filter to the Trace tab.
#include <gtest/gtest.h>

#include "opc/engine/shared.hpp"
#include "trace/view/live_feed.hpp"
#include "views/items/subscription_page.hpp"
#include "views/publishing/details.hpp"
#include "views/publishing/view.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui::views {
namespace {

using namespace std::chrono_literals;

// A fixed instant well past the clock's zero, so the oldest age used here, 2 h, still gives a
// positive time.
const Mono now = Mono{} + 10000s;

// An event `age` before `now`. It carries no latency and has sequence 4 throughout, so the
// expected texts all read "seq 4" and none ends in a time in ms.
PublishingEvent event(std::chrono::nanoseconds age, PublishingEventKind kind, std::uint32_t values = 0,
                      std::uint32_t overflow = 0, bool republished = false) {
  return {.received = now - age, .latency = std::nullopt, .sequence = 4, .values = values,
          .overflow_values = overflow, .republished = republished, .kind = kind};
}

// The ids tie the fixtures together: "uasim" is the connection the subscription page is opened on
// and the key of its trace store, 3 is the subscription of the lanes, and handle 2 is the item
// whose name the grid looks up.
LiveConnection bench_connection() {
  LiveConnection c;
  c.id = "uasim";
  c.name = "Bench";
  SubscriptionModel fast;
  fast.id = 3;
  fast.name = "Fast trend of the intake";  // 24 characters: cut in the lane
  SubscriptionRow item;
  item.handle = 2;
  item.display_name = "MotorCurrent";
  fast.rows.push_back(item);
  c.subscriptions.push_back(fast);
  return c;
}

// The timeline's axis is one hour in microseconds with `now` at its right end, 3,600,000,000. An
// instant 1500 ms old stands at 3,600,000,000 - 1,500,000 = 3,598,500,000.
TEST(PublishingTimeline, InstantTimesCountBackFromTheHour) {
  struct Case {
    Mono at;
    std::uint64_t time;
  };
  // Both ends clamp. The result is unsigned, so an instant more than an hour old has to stop at 0;
  // a plain subtraction would wrap round to a huge time.
  const Case cases[] = {
      {now, 3'600'000'000},
      {now + 5s, 3'600'000'000},  // after now: age 0
      {now - 1500ms, 3'598'500'000},
      {now - (1h - 1us), 1},
      {now - 1h, 0},
      {now - 2h, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(publishing_timeline_time(now, c.at), c.time);
}

TEST(PublishingTimeline, LanesEventsAndTicks) {
  PublishingModel m;
  m.now = now;
  // Requests belong to the session rather than to a subscription, so they become events of lane 0.
  m.publish_requests = {now - 2s, now - 500ms};
  m.lanes.push_back(
      {.events = {event(1s, PublishingEventKind::DataChange, 10, 2), event(3s, PublishingEventKind::KeepAlive),
                  event(4s, PublishingEventKind::StatusChange), event(5s, PublishingEventKind::DataChange, 3, 0, true)},
       .sub = SubId{3}});
  m.lanes.push_back(
      {.events = {event(6s, PublishingEventKind::DataChange, 1)}, .sub = SubId{9}});  // no live subscription of that id
  // The last argument is the id of the subscription being viewed; it decides which lane is
  // highlighted.
  const PublishingTimeline t = publishing_timeline(m, bench_connection(), 3);

  // The session's lane comes first and the model's lanes follow in their order, so model lane i is
  // timeline lane i + 1.
  ASSERT_EQ(t.lanes.size(), 3u);
  EXPECT_EQ(t.lanes[0].name, "session");
  EXPECT_EQ(t.lanes[0].detail, "requests");
  EXPECT_EQ(t.lanes[0].detail_x, 66.0f);
  EXPECT_FALSE(t.lanes[0].highlighted);
  // The name is cut to 13 characters and an ellipsis, while the id moves to the detail text.
  EXPECT_EQ(t.lanes[1].name, "Fast trend of…");
  EXPECT_EQ(t.lanes[1].detail, "sub 3");
  EXPECT_TRUE(t.lanes[1].highlighted);
  // Without a live subscription there is no name to show, so the id takes the place of the title.
  EXPECT_EQ(t.lanes[2].name, "sub 9");
  EXPECT_FALSE(t.lanes[2].highlighted);

  struct Expected {
    std::uint64_t lane;
    std::int32_t shape;
    float size;
    std::uint8_t tone;
    std::uint64_t start;
    std::string text;
  };
  // The rows stand in output order: the requests, then each lane's events as the model lists them.
  // The size is set for fresh data changes and is 0 for the rest; 1 value gives 6.2 and 10 values
  // give 17, which fits 5 + 1.2 per value. Overflow changes the tone from 0 to 4. A republished
  // data change takes the republished shape, 4, in place of the data change's 1.
  const Expected expected[] = {
      {0, 0, 0, 7, 3'598'000'000, "PublishRequest"},
      {0, 0, 0, 7, 3'599'500'000, "PublishRequest"},
      {1, 1, 17, 4, 3'599'000'000, "seq 4 · 10 values · 2 overflow"},
      {1, 2, 0, 6, 3'597'000'000, "keep-alive · next seq 4"},
      {1, 3, 0, 5, 3'596'000'000, "status change · seq 4"},
      {1, 4, 0, 0, 3'595'000'000, "republished · seq 4 · 3 values"},
      {2, 1, 6.2f, 0, 3'594'000'000, "seq 4 · 1 value"},
  };
  // This has to stop the test on a mismatch, because the loop uses the same index for both lists.
  ASSERT_EQ(t.events.size(), std::size(expected));
  for (std::size_t i = 0; i < t.events.size(); ++i) {
    const vantry::TimelineEvent& e = t.events[i];
    SCOPED_TRACE(expected[i].text);
    // Groups count from 1 across all lanes, so no two events share one.
    EXPECT_EQ(e.group, i + 1);
    EXPECT_EQ(e.lane, expected[i].lane);
    EXPECT_EQ(e.shape, expected[i].shape);
    EXPECT_FLOAT_EQ(e.size, expected[i].size);
    EXPECT_EQ(e.tone, expected[i].tone);
    EXPECT_EQ(e.start, expected[i].start);
    ASSERT_TRUE(e.tooltip.has_value());
    EXPECT_EQ(*e.tooltip, expected[i].text);
  }
  // Each flag is set by a single such event in any lane; the quiet model below shows both staying
  // false.
  EXPECT_TRUE(t.status_changes);
  EXPECT_TRUE(t.republished);

  // One tick a second from 0 to 10 s, both ends included, gives eleven, with the newest first.
  ASSERT_EQ(t.ticks.size(), 11u);
  EXPECT_EQ(t.ticks.front(), (vantry::TimelineTick{"now", 3'600'000'000}));
  EXPECT_EQ(t.ticks[1], (vantry::TimelineTick{"-1 s", 3'599'000'000}));
  EXPECT_EQ(t.ticks.back(), (vantry::TimelineTick{"-10 s", 3'590'000'000}));

  // The views stay on their texts when the record moves.
  PublishingTimeline moved = publishing_timeline(m, bench_connection(), 9);
  // Short strings keep their characters inside the string object. A view of "sub 9" would dangle
  // if the move relocated the string it points into, so whoever changes how the texts are stored
  // must keep them at a stable address.
  const PublishingTimeline held = std::move(moved);
  EXPECT_EQ(held.lanes[1].name, "Fast trend of…");
  // Highlighting compares ids alone, so lane 9 is highlighted although the connection has no such
  // subscription.
  EXPECT_TRUE(held.lanes[2].highlighted);
  EXPECT_EQ(*held.events.back().tooltip, "seq 4 · 1 value");

  // Neither a status change nor a republished event is in this model, so both flags must stay
  // false.
  PublishingModel quiet;
  quiet.now = now;
  quiet.lanes.push_back(
      {.events = {event(1s, PublishingEventKind::DataChange, 1), event(2s, PublishingEventKind::KeepAlive)},
       .sub = SubId{3}});
  const PublishingTimeline plain = publishing_timeline(quiet, bench_connection(), 3);
  EXPECT_FALSE(plain.status_changes);
  EXPECT_FALSE(plain.republished);
}

// A model of the bench's "Fast trend": revised from 100 to 250 ms, MotorCurrent asked 50 ms
// and given 1000, a republished data change and a keep-alive on its lane.
PublishingModel fast_trend() {
  // The model is filled by hand rather than built from a record, so its counters don't follow from
  // its lanes: the republished event below leaves `republished_last_minute` at its default, and
  // the side panel reads "0 in the last minute".
  PublishingModel m;
  m.now = now;
  m.requested_publishing_ms = 100;
  // The revised interval drives the warning note and the deletion warning: 30 lifetime counts ×
  // 250 ms = 7.5 s.
  m.revised_publishing_ms = 250;
  m.requested_keep_alive = 10;
  m.revised_keep_alive = 10;
  m.requested_lifetime = 30;
  m.revised_lifetime = 30;
  m.state = PublishingState::Active;
  m.session_subscriptions = 1;
  m.outstanding_publish = 2;
  m.publish_requests = {now - 1s};
  m.lanes.push_back(
      {.events = {event(1s, PublishingEventKind::DataChange, 3, 0, true), event(2s, PublishingEventKind::KeepAlive)},
       .sub = SubId{3}});
  PublishingRow row;
  row.handle = 2;
  row.state = 1;
  row.requested_sampling_ms = 50;
  row.requested_queue_size = 1;
  // 1000 ms given for 50 ms asked makes the revised sampling cell a warning, while the queue size
  // is granted as asked.
  row.revised = PublishingRow::Revised{.sampling_ms = 1000, .queue_size = 1};
  m.rows = {row};
  return m;
}

// Finds the first text, in draw order, that matches in full and in colour, or null. The colour
// tells apart equal words painted in different roles. The result points into the recorded draws,
// so read it before drawing another frame.
const vantry::DrawRecord* find_text(std::string_view text, vantry::Color colour) {
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == text && r.color == colour) return &r;
  return nullptr;
}

// A text painted as one layout (a banner's title and text) that starts with `start`.
bool painted_starting(std::string_view start) {
  // The title and the text of a banner are recorded as one string, so a comparison with the title
  // alone would fail; the prefix is what can be matched.
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with(start)) return true;
  return false;
}

// The Publishing tab of the "Fast trend" drawn twice in a window of a width.
struct FastTrendFrames {
  // Declared first, so the headless context exists before the constructor draws and is destroyed
  // after the other members.
  vantry::HeadlessUi ui;
  const LiveConnection conn = bench_connection();
  std::optional<std::uint32_t> selection;
  std::vector<OpcUiAction> actions;
  const std::optional<PublishingModel> model = fast_trend();
  // The constructor draws twice because an immediate-mode layout may use sizes measured in the
  // frame before; the tests read the second frame.
  explicit FastTrendFrames(float width) : ui{{width, 900}} {
    auto body = [&] { publishing_diagnostics_view(model, conn, conn.subscriptions[0], selection, actions); };
    ui.frame(body);
    ui.frame(body);
  }
};

// The same tab at two widths: 1400 pt has room for the caption beside the legend, 700 pt drops the
// caption and keeps everything else.
TEST(PublishingFrame, TimelineHeadingLegendAndCaption) {
  struct Case {
    float width;
    bool caption;
  };
  for (const Case c : {Case{1400, true}, Case{700, false}}) {
    SCOPED_TRACE(c.width);
    FastTrendFrames tab(c.width);
    const vantry::DrawRecord* heading = vantry::kit_find_text("Publish timeline");
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->font, vantry::kit_font_mono_medium(11));
    // Lane labels, end ticks and legend entries together. "overflow" is listed although no event
    // here overflows, whereas "republished" depends on the republished event in the lane.
    for (const char* text : {"session", "requests", "Fast trend of…", "sub 3", "now", "-10 s", "data change",
                             "keep-alive", "overflow", "republished", "PublishRequest"})
      EXPECT_NE(vantry::kit_find_text(text), nullptr) << text;
    EXPECT_EQ(vantry::kit_find_text("status change"), nullptr);
    // The legend reads left to right in its order, ending 10 pt in from the right edge.
    const vantry::DrawRecord* first = vantry::kit_find_text("data change");
    const vantry::DrawRecord* last = vantry::kit_find_text("PublishRequest");
    // Both pointers are read below, so a missing legend entry ends the test here.
    ASSERT_TRUE(first && last);
    EXPECT_LT(first->max.x, last->min.x);
    // The legend may start at most 6 pt above the heading's top, or anywhere lower, which leaves
    // it free to wrap on the narrow tab.
    EXPECT_GT(first->min.y, heading->min.y - 6);
    EXPECT_EQ(vantry::kit_find_text("last 10 s · session Bench, all subscriptions") != nullptr, c.caption);
    // Revised 100 → 250 ms: the tile warns and the note says so.
    EXPECT_TRUE(painted_starting("Publishing interval revised: 100 ms → 250 ms."));
  }
}

TEST(PublishingFrame, TimelineLanesRunUnderTheirLabelsAndTheTickLabelsStandUnderTheLanes) {
  FastTrendFrames tab(1400);
  // The bands are recognised by their colour, so this test relies on the headless frames being
  // drawn with the dark palette.
  const vantry::Palette pal = vantry::palette_dark();
  const vantry::DrawRecord* session = nullptr;
  for (const vantry::DrawRecord& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == "session" && r.font == vantry::kit_font_mono_medium(11.5f))
      session = &r;
  ASSERT_NE(session, nullptr);
  const float left = session->min.x - 8;  // the lane names stand 8 pt in
  // Two lanes (the session's and the subscription's), each band from the timeline's left edge.
  std::vector<const vantry::DrawRecord*> bands;
  // The two lanes have different shades, 3 % and 5 % of the text colour. The vertical limits
  // around the "session" label keep out fills of the same shade elsewhere on the page. The outer
  // loop goes by shade, so `bands` isn't sorted from top to bottom.
  for (const vantry::Color shade : {vantry::kit_color_scale(pal[vantry::Role::text], 0.03f),
                                    vantry::kit_color_scale(pal[vantry::Role::text], 0.05f)})
    for (const vantry::DrawRecord& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::fill && r.color == shade && r.max.y > session->min.y - 26 &&
          r.min.y < session->max.y + 52)
        bands.push_back(&r);
  // Exactly two, since a stray fill or a missing band would make the bottom computed below
  // meaningless.
  ASSERT_EQ(bands.size(), 2u);
  for (const vantry::DrawRecord* b : bands) EXPECT_FLOAT_EQ(b->min.x, left);
  // The last band ends 2 pt above the lanes' bottom; the labels hang 5 pt under it.
  const float lanes_bottom = std::max(bands[0]->max.y, bands[1]->max.y) + 2;
  for (const char* tick : {"now", "-5 s", "-10 s"}) {
    const vantry::DrawRecord* label = vantry::kit_find_text(tick);
    ASSERT_NE(label, nullptr) << tick;
    EXPECT_FLOAT_EQ(label->min.y, lanes_bottom + 5) << tick;
  }
}

TEST(PublishingFrame, SidePanelRowsAndGridColours) {
  vantry::HeadlessUi ui{{1400, 900}};
  const vantry::Palette theme = vantry::kit_theme();
  const LiveConnection conn = bench_connection();
  std::optional<std::uint32_t> selection;
  std::vector<OpcUiAction> actions;
  std::optional<PublishingModel> model = fast_trend();
  auto body = [&] { publishing_diagnostics_view(model, conn, conn.subscriptions[0], selection, actions); };
  ui.frame(body);
  ui.frame(body);
  // Each row: the label at 11 pt muted 10 pt in, its value as one monospace job at 176 pt,
  // centred on the label's line; the first section's colour leads.
  struct Row {
    const char* label;
    const char* value;
    vantry::Role colour;
  };
  // A value is the joined text of its sections: "0" and " no limit" are recorded as "0 no limit"
  // in the colour of "0". Where the whole value is a placeholder, such as "none yet", it is faint.
  const Row rows[] = {
      {"MaxNotificationsPerPublish", "0 no limit", vantry::Role::text},
      {"Outstanding Publish", "2 requests shared by 1 subscription", vantry::Role::text},
      {"Publish latency", "no answers yet", vantry::Role::text_faint},
      {"Last message", "none yet", vantry::Role::text_faint},
      {"Republished", "0 in the last minute fetched again", vantry::Role::text},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    const vantry::DrawRecord* label = find_text(r.label, theme[vantry::Role::text_muted]);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->font, vantry::proportional(11));
    const vantry::DrawRecord* value = find_text(r.value, theme[r.colour]);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->font, vantry::monospace(12.5f));
    // The label starts at 10 pt and the value at 176 pt of the same panel, so they stand 166 pt
    // apart whatever the panel's position.
    EXPECT_NEAR(value->min.x - label->min.x, 176 - 10, 0.5f);
    // The two fonts differ in size, 11 and 12.5 pt, so the centres are compared with some play
    // rather than exactly.
    EXPECT_NEAR((value->min.y + value->max.y) / 2, (label->min.y + label->max.y) / 2, 2.0f);
  }
  EXPECT_NE(vantry::kit_find_text("CreateSubscription"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Session"), nullptr);
  EXPECT_NE(vantry::kit_find_text("Requested and revised by CreateSubscription"), nullptr);
  // The deletion warning: 30 × 250 ms.
  EXPECT_NE(vantry::kit_find_text("If 7.5 s pass without a PublishRequest the server deletes the subscription."), nullptr);
  // MotorCurrent's revised sampling differs from the 50 asked: the warning colour.
  EXPECT_NE(find_text("1000", theme[vantry::Role::warning]), nullptr);
  // The requested value stays faint; the warning colour goes to the revised one.
  EXPECT_NE(find_text("50", theme[vantry::Role::text_faint]), nullptr);
}

TEST(PublishingFrame, ValueJobColoursEachSection) {
  vantry::HeadlessUi ui;
  const vantry::Palette theme = vantry::kit_theme();
  // The number beside each text picks its colour: 0 is text, 1 faint, 2 the accent. No separator
  // is added between sections, so the leading spaces are part of the texts and must be kept.
  const vantry::TextJob job = publishing_value_job({{"2 requests", 0}, {" shared", 1}, {" now", 2}}, theme);
  ASSERT_EQ(job.sections.size(), 3u);
  const vantry::Role roles[] = {vantry::Role::text, vantry::Role::text_faint, vantry::Role::accent_hover};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(job.sections[i].color, theme[roles[i]]);
    EXPECT_EQ(job.sections[i].font, vantry::monospace(12.5f));
  }
  EXPECT_EQ(job.sections[1].text, " shared");
}

// The subscription page over a running engine's shared state.
struct EnginePage {
  // The state the page works on from frame to frame; `draw` hands out references and pointers to
  // it, so it lives as long as the test.
  EngineShared engine;
  std::vector<LiveSession> sessions;
  LiveModel live;
  SubscriptionPageStore store;
  std::vector<OpcUiAction> actions;
  std::map<std::string, TraceStore> traces;

  // Describes one subscription in the three places the page joins: the engine's record under
  // ConnId 7, the session that maps ConnId 7 to the profile "uasim", and the live model of
  // "uasim". Change an id in one place and the page finds no publish loop.
  EnginePage() {
    engine.write([](EngineModel& m, std::uint64_t) {
      ConnectionRecord r;
      r.conn = ConnId{7};
      r.state = state_connected;
      SubscriptionRecord s;
      s.sub = SubId{3};
      s.state.kind = SubscriptionState::Active;
      s.requested_publishing_ms = 100;
      // 100 ms asked and 1000 ms given, so the page's note reads "100 ms → 1 s" and can't be
      // mistaken for the 250 ms of `fast_trend`.
      s.revised_publishing_ms = 1000;
      ItemRecord item;
      item.handle = ItemHandle{2};
      item.state.kind = SubscriptionState::Active;
      item.sampling_ms = 50;
      item.queue_size = 1;
      r.subscriptions.push_back(std::move(s));
      r.subscriptions.back().items.push_back(item);
      m.connections.push_back(std::move(r));
    });
    LiveSession session;
    session.conn = ConnId{7};
    session.profile_id = "uasim";
    sessions.push_back(std::move(session));
    live.connections.push_back(bench_connection());
    live.connections[0].subscriptions[0].live = true;
  }
  // Builds the contexts anew for each frame, as they are just references. Without the engine, the
  // `engine` and `sessions` of the page's context keep their defaults, while the trace context
  // still gets the sessions.
  void draw(SubscriptionTab tab, bool with_engine) {
    // Selects the tab directly, so no test has to click on it.
    store.preferred_tab = tab;
    TraceTabCtx trace{actions, traces, false, &sessions, nullptr};
    SubscriptionPageCtx ctx{live, actions, store};
    if (with_engine) {
      ctx.engine = &engine;
      ctx.sessions = &sessions;
    }
    ctx.trace = &trace;
    subscription_page(SubscriptionPage{"uasim", 3}, ctx);
  }
};

TEST(PublishingFrame, SubscriptionPageReadsTheEngineRecord) {
  vantry::HeadlessUi ui{{1400, 900}};
  EnginePage page;
  auto body = [&] { page.draw(SubscriptionTab::Publishing, true); };
  ui.frame(body);
  ui.frame(body);
  EXPECT_EQ(vantry::kit_find_text("This tab is not built yet."), nullptr);
  EXPECT_TRUE(painted_starting("Publishing interval revised: 100 ms → 1 s."));
  EXPECT_NE(vantry::kit_find_text("Subscription 3"), nullptr);
  // The engine's item has no name set; the name comes from the live model's row with the same
  // handle, 2.
  EXPECT_NE(vantry::kit_find_text("MotorCurrent"), nullptr);

  // What the engine writes next shows in the next frame.
  page.engine.write([](EngineModel& m, std::uint64_t) {
    // Now equal to the requested 100 ms, so the revision note must go and the tile must say "as
    // requested".
    m.connections[0].subscriptions[0].revised_publishing_ms = 100;
  });
  ui.frame(body);
  EXPECT_FALSE(painted_starting("Publishing interval revised"));
  EXPECT_NE(vantry::kit_find_text("as requested"), nullptr);

  // Without the engine (the capture fixture) the tab has no publish loop.
  ui.frame([&] { page.draw(SubscriptionTab::Publishing, false); });
  EXPECT_NE(vantry::kit_find_text("No publish loop"), nullptr);
  // A session the engine no longer holds is no publish loop either.
  page.sessions[0].conn = ConnId{8};
  ui.frame(body);
  EXPECT_NE(vantry::kit_find_text("No publish loop"), nullptr);
}

TEST(PublishingFrame, TraceTabFiltersToTheSubscription) {
  vantry::HeadlessUi ui{{1400, 900}};
  EnginePage page;
  ui.frame([&] { page.draw(SubscriptionTab::Trace, true); });
  // Drawing the tab creates the store under the connection's id; without it `at` below would
  // throw.
  ASSERT_TRUE(page.traces.contains("uasim"));
  const auto& states = page.traces.at("uasim").views.states;
  // View states are keyed by an optional subscription id. Opening the tab from the page must
  // create the one for 3 and none under the empty key.
  EXPECT_TRUE(states.contains(std::optional<std::uint32_t>(3)));
  EXPECT_FALSE(states.contains(std::nullopt));
  EXPECT_EQ(vantry::kit_find_text("This tab is not built yet."), nullptr);
}

}  // namespace
}  // namespace opc::ui::views
