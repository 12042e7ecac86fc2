// The session timeline's model: a mark per entry kind (lane, shape, size, colour, label), the
// walk that stops at the first packet older than 60 s, the window and its ticks, the lanes
// and the header's texts; and the timeline drawn, its label shown on hover.
#include <gtest/gtest.h>

#include "packet_fixture.hpp"
#include "session_fixture.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"
#include "views/session/session_parts.hpp"
#include "views/session/timeline_model.hpp"

namespace mqtt::ui {
namespace {

using mqtt::engine::RecordedPacket;
using namespace mqtt_ui_test;

// The clock is one fixed instant, so ages and window edges come out the same on each run.
constexpr std::int64_t now = session_now_ms;

// Builds one log entry whose age is counted back from now. The number reaches the mark twice, as
// its key and inside the summary "sum N", so a failed label tells which entry it came from. The
// payload is zeros, because the tests look at its length and not at its content.
RecordedPacket entry(std::uint8_t type, std::uint64_t number, std::int64_t ago_ms, bool sent, std::size_t length,
                     std::uint8_t qos = 255, std::optional<std::string> topic = std::nullopt) {
  RecordedPacket p;
  p.packet_type = type;
  p.number = number;
  // The subtraction is signed and the cast comes after it, so ago_ms must not exceed now: a
  // negative result would wrap to a huge unsigned time.
  p.time_ms = static_cast<std::uint64_t>(now - ago_ms);
  p.direction = sent ? korv::PacketDirection::sent : korv::PacketDirection::received;
  p.bytes.assign(length, 0);
  p.qos = qos;
  p.topic = std::move(topic);
  p.summary = "sum " + std::to_string(number);
  return p;
}

// Each row goes through the model as a log of one entry. Direction matters as much as type: a
// PUBACK (4) from the client is a bar in the client lane, while the same type from the broker
// makes no mark, as with CONNACK (2) and SUBACK (9).
TEST(SessionTimelineMarks, OnePerEntryKind) {
  struct Case {
    RecordedPacket packet;
    bool marked;
    SessionLane lane;
    MarkShape shape;
    float size;
    MarkColor color;
    const char* label;
  };
  // The QoS is 2, which is drawn in the success colour in row 8; here the problem flag must win
  // and give the warning colour. The size still follows the 40 bytes.
  RecordedPacket problem = entry(3, 7, 1000, false, 40, 2, "a/b");
  problem.problem = true;
  // Read past above the Maximum Packet Size: nothing kept, its announced size is what it took.
  RecordedPacket unread = entry(3, 15, 1000, false, 0, 0);
  // The bytes are empty, so a size read from them would give the smallest bar and "0 B". The row
  // expects 18 and "300000 B", which come from the first number here.
  unread.dropped = mqtt::engine::DroppedUnread{300'000, 262'144, "too large"};
  // A received PUBLISH has a bar of 6 plus one per 40 bytes, at most 18: 12 B gives 6.3, 40 B
  // gives 7, 80 B gives 8, and 1000 B would give 31 and is cut to 18. Bars in the client lane stay
  // at 8 whatever the length, even for 900 B. Without a topic the label keeps both separators with
  // nothing between them.
  const Case cases[] = {
      {entry(12, 1, 1000, true, 2), true, SessionLane::keep_alive, MarkShape::ring, 0, MarkColor::faint, "PINGREQ"},
      {entry(13, 2, 1000, false, 2), true, SessionLane::keep_alive, MarkShape::dot, 0, MarkColor::success, "sum 2"},
      {entry(1, 3, 1000, true, 30), true, SessionLane::client, MarkShape::bar, 8, MarkColor::accent, "CONNECT \u00b7 sum 3"},
      {entry(8, 4, 1000, true, 12), true, SessionLane::client, MarkShape::bar, 8, MarkColor::accent, "SUBSCRIBE \u00b7 sum 4"},
      {entry(3, 5, 1000, true, 900, 1, "x"), true, SessionLane::client, MarkShape::bar, 8, MarkColor::accent,
       "PUBLISH \u00b7 sum 5"},
      {entry(4, 6, 1000, true, 4), true, SessionLane::client, MarkShape::bar, 8, MarkColor::accent, "PUBACK \u00b7 sum 6"},
      {entry(3, 8, 1000, false, 1000, 2, "big"), true, SessionLane::broker, MarkShape::bar, 18, MarkColor::success,
       "PUBLISH \u00b7 big \u00b7 1000 B"},
      {entry(3, 9, 1000, false, 40, 0, "small"), true, SessionLane::broker, MarkShape::bar, 7, MarkColor::text_faded,
       "PUBLISH \u00b7 small \u00b7 40 B"},
      {entry(3, 10, 1000, false, 80, 1, "one"), true, SessionLane::broker, MarkShape::bar, 8, MarkColor::accent_faded,
       "PUBLISH \u00b7 one \u00b7 80 B"},
      {problem, true, SessionLane::broker, MarkShape::bar, 7, MarkColor::warning, "PUBLISH \u00b7 a/b \u00b7 40 B"},
      {entry(3, 11, 1000, false, 12, 0), true, SessionLane::broker, MarkShape::bar, 6.3f, MarkColor::text_faded,
       "PUBLISH \u00b7  \u00b7 12 B"},
      {unread, true, SessionLane::broker, MarkShape::bar, 18, MarkColor::text_faded, "PUBLISH \u00b7  \u00b7 300000 B"},
      {entry(2, 12, 1000, false, 4), false, {}, {}, 0, {}, ""},
      {entry(9, 13, 1000, false, 5), false, {}, {}, 0, {}, ""},
      {entry(4, 14, 1000, false, 4), false, {}, {}, 0, {}, ""},
  };
  for (const auto& c : cases) {
    const std::deque<RecordedPacket> log{c.packet};
    const auto marks = session_timeline_marks(log, now);
    if (!c.marked) {
      EXPECT_TRUE(marks.empty()) << "type " << int(c.packet.packet_type) << " from the broker";
      continue;
    }
    // An assertion and not an expectation, since the lines below index marks[0] and an empty
    // result must end the test first.
    ASSERT_EQ(marks.size(), 1u) << c.label;
    EXPECT_EQ(marks[0].lane, c.lane) << c.label;
    EXPECT_EQ(marks[0].shape, c.shape) << c.label;
    // Rings and dots carry a 0 in the table as a filler; their size is not compared.
    if (c.shape == MarkShape::bar) {
      EXPECT_FLOAT_EQ(marks[0].size, c.size) << c.label;
    }
    EXPECT_EQ(marks[0].color, c.color) << c.label;
    EXPECT_EQ(marks[0].label, c.label);
    EXPECT_EQ(marks[0].key, c.packet.number);
    // Packets are stamped in milliseconds and marks in microseconds, hence the factor of 1000.
    EXPECT_EQ(marks[0].time_us, c.packet.time_ms * 1000);
  }
  // 480 bytes is the exact length at which the bar reaches its cap: 6 + 480 / 40 = 18.
  EXPECT_FLOAT_EQ(publish_bar_size(480), 18);
  EXPECT_FLOAT_EQ(publish_bar_size(0), 6);
}

TEST(SessionTimelineMarks, NewestFirstAndTheWalkStopsAtTheFirstOldPacket) {
  // The log is in arrival order; an entry older than 60 s ends the walk even when older
  // positions hold later times (a clock step back).
  const std::deque<RecordedPacket> log{entry(3, 1, 10'000, true, 10), entry(3, 2, 60'001, true, 10),
                                       entry(12, 3, 60'000, true, 2), entry(3, 4, 5'000, true, 10),
                                       entry(13, 5, 0, false, 2)};
  // The walk goes from the back: 5 (0 s), 4 (5 s) and 3 (60 s) are taken, then 2 at 60.001 s ends
  // it. Entry 1 is only 10 s old but lies behind 2, so it is never reached.
  const auto marks = session_timeline_marks(log, now);
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].key, 5u);
  EXPECT_EQ(marks[1].key, 4u);
  EXPECT_EQ(marks[2].key, 3u) << "exactly 60 s old is still in";
  EXPECT_TRUE(session_timeline_marks({}, now).empty());
  const std::deque<RecordedPacket> stale{entry(3, 1, 70'000, true, 10), entry(3, 2, 61'000, true, 10)};
  EXPECT_TRUE(session_timeline_marks(stale, now).empty()) << "the newest older than 60 s: empty lanes";
}

// The clock goes in as milliseconds and the window comes out in microseconds, so 60 s is
// 60'000'000. The ticks run from the newest to the oldest, and the last one falls exactly on the
// window's start.
TEST(SessionTimelineWindow, SixtySecondsEndingNowWithSevenTicks) {
  const auto w = session_timeline_window(now);
  EXPECT_EQ(w.end, static_cast<std::uint64_t>(now) * 1000);
  EXPECT_EQ(w.start, w.end - 60'000'000);
  const auto ticks = session_timeline_ticks(w);
  const std::vector<vantry::TimelineTick> expected{
      {"now", w.end},           {"-10 s", w.end - 10'000'000}, {"-20 s", w.end - 20'000'000},
      {"-30 s", w.end - 30'000'000}, {"-40 s", w.end - 40'000'000}, {"-50 s", w.end - 50'000'000},
      {"-60 s", w.start}};
  EXPECT_EQ(ticks, expected);
  // At 20 s on the clock the start would be 40 s below zero, which wraps in an unsigned value; it
  // is held at 0, so this window is shorter than 60 s. A negative clock likewise gives an end of
  // 0.
  const auto early = session_timeline_window(20'000);
  EXPECT_EQ(early.start, 0u) << "no negative start";
  EXPECT_EQ(early.end, 20'000'000u);
  EXPECT_EQ(session_timeline_window(-5).end, 0u);
}

TEST(SessionTimelineHeader, KeepAliveInTheNoteAndTheLane) {
  EXPECT_EQ(session_timeline_note(30),
            "last 60 s \u00b7 the client sends PINGREQ only when it has sent nothing for 30 s");
  // The lanes are read by position, client, broker, keep-alive, and the granted keep-alive of 30
  // turns up both in the note and as the third lane's subtitle.
  const auto lanes = session_timeline_lanes(30);
  EXPECT_EQ(lanes[0].name, "client");
  EXPECT_EQ(lanes[0].subtitle, "\u2192 broker");
  EXPECT_FALSE(lanes[0].subtitle_offset);
  EXPECT_EQ(lanes[1].name, "broker");
  EXPECT_EQ(lanes[1].subtitle, "\u2192 client");
  EXPECT_EQ(lanes[2].name, "keep-alive");
  EXPECT_EQ(lanes[2].subtitle, "30 s");
  EXPECT_EQ(lanes[2].subtitle_offset, 84.0f);
  const auto legend = session_timeline_legend();
  const char* texts[] = {"client packet", "QoS 0", "QoS 1", "QoS 2", "PINGREQ"};
  using vantry::LegendShape;
  const std::pair<LegendShape, int> marks[] = {
      {LegendShape::line, 0}, {LegendShape::line, 7}, {LegendShape::line, 2}, {LegendShape::line, 3}, {LegendShape::ring, 6}};
  // The bound is the legend's own length while texts and marks are read by the same index, so a
  // new legend entry needs a row in both tables.
  for (std::size_t i = 0; i < legend.size(); ++i) {
    EXPECT_EQ(legend[i].text, texts[i]);
    EXPECT_EQ(legend[i].mark.shape, marks[i].first) << texts[i];
    EXPECT_EQ(legend[i].mark.tone, marks[i].second) << texts[i];
  }
}

// One received packet, 30 s old in a 60 s window, puts a single mark half way along the broker
// lane. The first frame serves the header checks; the positions of its texts then tell where to
// put the pointer.
TEST(SessionTimelineDrawn, TheHeaderLegendInOrderAndALabelOnHover) {
  vantry::HeadlessUi ui({1280, 900});
  mqtt::engine::MqttSessionRecord s = connected_session();
  s.negotiated->keep_alive = 30;
  s.packets.push_back(entry(3, 1, 30'000, false, 200, 1, "plant/line"));
  const MqttProfile profile = session_profile();
  const PaneInputs in{s, profile, {}, now};
  SessionDerived derived;
  derived.granted_keep_alive = 30;
  // ImGui keeps no widgets between frames, so the whole timeline is submitted again by each call.
  // The style push and pop must stay paired inside the body, or the spacing would leak into the
  // next frame.
  const auto body = [&] {
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {0, 0});
    session_timeline(in, derived);
    ImGui::PopStyleVar();
  };
  ui.frame(body);
  const auto* title = vantry::kit_find_text("Session timeline");
  const auto* note = vantry::kit_find_text(session_timeline_note(30));
  ASSERT_TRUE(title && note);
  EXPECT_GT(note->min.x, title->max.x);
  // Holds the left edge of the previous chip; starting at 0 makes the first comparison ask only
  // that the chip lies inside the window.
  float last = 0;
  for (const char* text : {"client packet", "QoS 0", "QoS 1", "QoS 2", "PINGREQ"}) {
    const auto* chip = vantry::kit_find_text(text);
    ASSERT_NE(chip, nullptr) << text;
    EXPECT_GT(chip->min.x, last) << text << " reads left to right";
    last = chip->min.x;
  }
  EXPECT_LE(last, 1280.0f);
  for (const char* text : {"now", "-30 s", "-60 s", "client", "broker", "keep-alive", "30 s"})
    EXPECT_NE(vantry::kit_find_text(text), nullptr) << text;

  // The mark lies half way along the plot: between the "-30 s" tick's label and its line.
  const auto* tick = vantry::kit_find_text("-30 s");
  ASSERT_NE(tick, nullptr);
  const auto* lane = vantry::kit_find_text("broker");
  ASSERT_NE(lane, nullptr);
  // The height is that of the "broker" name, because a received PUBLISH is marked in that lane.
  const ImVec2 at{(tick->min.x + tick->max.x) / 2, (lane->min.y + lane->max.y) / 2};
  ui.move(at);
  // Frames run on both sides of the clock step: the first pair sees the pointer arrive, the second
  // pair draws after it has rested half a second.
  ui.frame(body);
  ui.frame(body);
  ui.advance(0.5);  // the pointer rests
  ui.frame(body);
  ui.frame(body);
  EXPECT_NE(vantry::kit_find_text("PUBLISH \u00b7 plant/line \u00b7 200 B"), nullptr) << "the label as its tooltip";
}

TEST(SessionTimelineDrawn, LaneBandsRunUnderTheLaneLabels) {
  vantry::HeadlessUi ui({1280, 900});
  mqtt::engine::MqttSessionRecord s = connected_session();
  const MqttProfile profile = session_profile();
  const PaneInputs in{s, profile, {}, now};
  SessionDerived derived;
  const auto body = [&] { session_timeline(in, derived); };
  ui.frame(body);
  ui.frame(body);
  const vantry::Palette pal = vantry::palette_dark();
  std::vector<const vantry::DrawRecord*> names;
  for (const char* lane : {"client", "broker"}) {
    const vantry::DrawRecord* name = nullptr;
    // The font is part of the match, so the same word drawn elsewhere in another font is not taken
    // for the lane's name. The search has no break: the last match wins.
    for (const vantry::DrawRecord& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::text && r.text == lane && r.font == vantry::kit_font_mono_medium(11.5f)) name = &r;
    ASSERT_NE(name, nullptr) << lane;
    // These point into the recorded draws, so no further frame may run before the checks below are
    // done.
    names.push_back(name);
  }
  // Each lane's band starts at the timeline's left edge, 8 pt before its name.
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Shades alternate by lane index: client (0) has 0.03 of the text colour and broker (1) has
    // 0.05. A band is then the fill in that shade whose height encloses the middle of the lane's
    // name.
    const vantry::Color shade = vantry::kit_color_scale(pal[vantry::Role::text], i % 2 == 0 ? 0.03f : 0.05f);
    const float cy = (names[i]->min.y + names[i]->max.y) / 2;
    const vantry::DrawRecord* band = nullptr;
    for (const vantry::DrawRecord& r : vantry::kit_recorded())
      if (r.kind == vantry::DrawKind::fill && r.color == shade && r.min.y < cy && r.max.y > cy) band = &r;
    ASSERT_NE(band, nullptr) << names[i]->text;
    EXPECT_FLOAT_EQ(band->min.x, names[i]->min.x - 8) << names[i]->text;
  }
}

}  // namespace
}  // namespace mqtt::ui
