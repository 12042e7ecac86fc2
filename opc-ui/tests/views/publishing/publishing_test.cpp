// The publishing snapshot over a scripted connection record: the 60-s and 11-s bounds, the rate,
// the latency percentile, the newest message, the overflow window and the per-second counters;
// the interval counts, the legend, the queue offer and the grid's cells.
#include <gtest/gtest.h>

#include "opc/engine/shared.hpp"
#include "views/publishing/details.hpp"
#include "views/publishing/grid.hpp"
#include "views/publishing/legend.hpp"
#include "views/publishing/model.hpp"
#include "views/publishing/view.hpp"

namespace opc::ui::views {
namespace {

using namespace std::chrono_literals;

const Mono now = Mono{} + 10000s;
// The wall clock is separate from `now`: messages and latencies are aged on the monotonic clock,
// the items' per-second counters by Unix seconds.
constexpr std::int64_t now_unix_s = 1'800'000'000;

// A log entry `age` before `now`. Kind 0 counts as a data change, 1 as a keep-alive and 2 as a
// status change. Sequence number and publish time keep their defaults unless a test sets them.
MessageLogEntry message(std::chrono::nanoseconds age, std::uint8_t kind, std::uint32_t values = 0,
                        std::uint32_t overflow = 0, bool republished = false) {
  MessageLogEntry e;
  e.received_mono = now - age;
  e.kind = kind;
  e.value_count = values;
  e.overflow_count = overflow;
  e.republished = republished;
  return e;
}

// A connected session with the one subscription, so a model built from it has a single lane.
ConnectionRecord connection_with(SubscriptionRecord sub) {
  ConnectionRecord c;
  c.state = state_connected;
  c.subscriptions.push_back(std::move(sub));
  return c;
}

// An active subscription with 1000 ms asked and no revised values, so whatever depends on the
// interval falls back to the requested one.
SubscriptionRecord subscription(std::uint32_t id) {
  SubscriptionRecord s;
  s.sub = SubId{id};
  s.state.kind = SubscriptionState::Active;
  s.requested_publishing_ms = 1000;
  return s;
}

// Uses EXPECT because ASSERT returns without a value and can't stand in a function that returns
// one. A missing model is reported and replaced by an empty one, so the caller's checks still run.
PublishingModel model_of(const ConnectionRecord& c, std::uint32_t sub = 1) {
  auto m = build_publishing_model(c, SubId{sub}, now, now_unix_s);
  EXPECT_TRUE(m.has_value());
  return m ? *m : PublishingModel{};
}

TEST(PublishingModel, MinuteAndTimelineBoundsAreInclusive) {
  SubscriptionRecord s = subscription(1);
  // Pairs on each side of a bound, 1 ns apart: exactly 60 s still counts for the minute and
  // exactly 11 s still shows on the timeline. The 100 values of the first message must not turn up
  // in any total.
  s.message_log = {message(60s + 1ns, 0, 100, 5), message(60s, 0, 7, 2, true), message(11s + 1ns, 1),
                   message(11s, 1), message(2s, 2)};
  const PublishingModel m = model_of(connection_with(std::move(s)));
  EXPECT_EQ(m.data_changes, 1u);
  EXPECT_EQ(m.values_last_minute, 7u);
  EXPECT_EQ(m.overflow_last_minute, 2u);
  // Both 11-s messages are within the minute, so both count here although just one of them reaches
  // the lane.
  EXPECT_EQ(m.keep_alives, 2u);
  // The republished message also counts as the one data change, with its 7 values.
  EXPECT_EQ(m.republished_last_minute, 1u);
  // The oldest counted message is 60 s old, so its 7 values are spread over the whole minute.
  EXPECT_DOUBLE_EQ(m.values_per_second, 7.0 / 60.0);
  ASSERT_EQ(m.lanes.size(), 1u);
  EXPECT_EQ(m.lanes[0].events.size(), 2u);  // the 11-s keep-alive and the status change
}

// A log that covers less than a second is divided by one second: 30 values 200 ms ago give 30 per
// second, neither 150 nor 30 / 60.
TEST(PublishingModel, RateWithAShortSpanIsPerSecond) {
  SubscriptionRecord s = subscription(1);
  s.message_log = {message(200ms, 0, 30)};
  EXPECT_DOUBLE_EQ(model_of(connection_with(std::move(s))).values_per_second, 30.0);
  const PublishingModel empty = model_of(connection_with(subscription(1)));
  // Nothing received gives a rate of 0 and no division by an empty span, while the last message
  // and the mean latency are absent rather than zero.
  EXPECT_EQ(empty.values_per_second, 0.0);
  EXPECT_FALSE(empty.last_message);
  EXPECT_FALSE(empty.latency_mean);
}

TEST(PublishingModel, LatencyPercentile) {
  for (const std::size_t n : {std::size_t{20}, std::size_t{100}}) {
    ConnectionRecord c = connection_with(subscription(1));
    // Filled from the slowest to the fastest, so the percentile can't depend on the times arriving
    // in order.
    for (std::size_t i = n; i > 0; --i) c.response_times.emplace_back(now - 1s, std::chrono::milliseconds(i));
    c.response_times.emplace_back(now - 61s, 5000ms);  // outside the minute
    const PublishingModel m = model_of(c);
    ASSERT_TRUE(m.latency_p95);
    // The rank is the zero-based index n × 95 / 100 of the sorted times: index 19 of 20 is 20 ms,
    // index 95 of 100 is 96 ms.
    EXPECT_EQ(*m.latency_p95, std::chrono::milliseconds(n == 20 ? 20 : 96)) << n;
    // The mean of 1 to n ms is (n + 1) / 2 ms, that is 10.5 ms for 20. The 5000 ms answer would
    // pull it far up if the minute's bound let it in.
    EXPECT_EQ(*m.latency_mean, std::chrono::microseconds((n + 1) * 500)) << n;
  }
}

TEST(PublishingModel, NewestMessageAndSequenceUsed) {
  struct Case {
    std::uint8_t kind;
    std::uint32_t sequence, used;
  };
  // A keep-alive carries the number the next message will have, so 8 means that 7 was the last one
  // used. With 0 there is nothing before it, and the unsigned subtraction must not wrap. A data
  // change uses its own number.
  for (const Case c : {Case{1, 8, 7}, Case{1, 0, 0}, Case{0, 8, 8}}) {
    SubscriptionRecord s = subscription(1);
    MessageLogEntry e = message(1s, c.kind);
    e.sequence_number = c.sequence;
    e.publish_time = 116444736000000000 + 17'700'000'051'230'000;  // 1,770,000,005,123 ms and 0.7 ms
    s.message_log = {e};
    const PublishingModel m = model_of(connection_with(std::move(s)));
    EXPECT_EQ(m.last_sequence_used, c.used);
    ASSERT_TRUE(m.last_message);
    // An OPC UA time counts steps of 100 ns from 1601. Less the offset to 1970,
    // 17,700,000,051,230,000 steps / 10,000 = 1,770,000,005,123 ms.
    EXPECT_EQ(m.last_message->publish_time_ms, 1'770'000'005'123);
  }
  SubscriptionRecord s = subscription(1);
  MessageLogEntry before = message(1s, 0);
  // A time before 1970 becomes 0 rather than a negative number.
  before.publish_time = 5;
  s.message_log = {before};
  EXPECT_EQ(model_of(connection_with(std::move(s))).last_message->publish_time_ms, 0);
}

TEST(PublishingModel, OverflowWindow) {
  // The window is three publishing intervals, held between 10 s and 1 h: 100 ms would give 0.3 s
  // and is raised to 10 s, 10 s gives 30 s, and 2000 s would give 6000 s and is cut to 3600 s. NaN
  // takes the lower bound.
  EXPECT_EQ(overflow_window(100), 10s);
  EXPECT_EQ(overflow_window(10000), 30s);
  EXPECT_EQ(overflow_window(2'000'000), 3600s);
  EXPECT_EQ(overflow_window(std::nan("")), 10s);
  SubscriptionRecord s = subscription(1);
  // Nothing is revised here, so the requested 10 s sets the window to 30 s. An overflow exactly
  // that old still marks the row; 1 ns more and it no longer does.
  s.requested_publishing_ms = 10000;
  ItemRecord recent, old;
  recent.handle = ItemHandle{1};
  recent.last_overflow = now - 30s;
  old.handle = ItemHandle{2};
  old.last_overflow = now - 30s - 1ns;
  s.items = {recent, old};
  const PublishingModel m = model_of(connection_with(std::move(s)));
  EXPECT_TRUE(m.rows[0].overflowing);
  EXPECT_FALSE(m.rows[1].overflowing);
}

TEST(PublishingModel, ItemCountsOnlyTheSecondsOfTheLastMinute) {
  SubscriptionRecord s = subscription(1);
  ItemRecord item;
  // Old slots aren't cleared when no values arrive, so the count has to leave out those that have
  // aged. The last counted second is 30 s back, which leaves the seconds from 59 to 30 s ago: 30
  // slots of 1.
  item.rate_slots.fill(1);
  item.last_counted_second = now_unix_s - 30;
  ItemRecord fresh;
  fresh.rate_slots.fill(2);
  fresh.last_counted_second = now_unix_s;
  ItemRecord never;
  // No `last_counted_second` is set, so the filled slots belong to no recent second and count as
  // 0.
  never.rate_slots.fill(3);
  s.items = {item, fresh, never};
  const PublishingModel m = model_of(connection_with(std::move(s)));
  EXPECT_EQ(m.rows[0].values_last_minute, 30u);
  // Counted up to the current second, all 60 slots apply: 60 × 2 = 120.
  EXPECT_EQ(m.rows[1].values_last_minute, 120u);
  EXPECT_EQ(m.rows[2].values_last_minute, 0u);
}

TEST(PublishingModel, LookupStatesAndLanes) {
  ConnectionRecord c = connection_with(subscription(1));
  SubscriptionRecord refused = subscription(2);
  refused.state = SubscriptionState{.kind = SubscriptionState::Failed, .status = 0x80010000};
  c.subscriptions.push_back(refused);
  // The first request is 1 ns past the timeline's 11 s and drops out, which leaves the two
  // expected below.
  c.request_times = {now - 11s - 1ns, now - 11s, now - 1s};
  // An id the connection doesn't have gives no model at all, rather than an empty one.
  EXPECT_FALSE(build_publishing_model(c, SubId{9}, now, now_unix_s));
  const PublishingModel m2 = model_of(c, 2);
  EXPECT_EQ(m2.state, PublishingState::Refused);
  EXPECT_EQ(m2.status, 0x80010000u);
  const PublishingModel m1 = model_of(c, 1);
  EXPECT_EQ(m1.state, PublishingState::Active);
  // The refused subscription is counted too, and it has a lane: the timeline shows the whole
  // connection, whichever subscription the model is for.
  EXPECT_EQ(m1.session_subscriptions, 2u);
  EXPECT_EQ(m1.lanes.size(), 2u);
  EXPECT_EQ(m1.lanes[1].sub, SubId{2});
  EXPECT_EQ(m1.publish_requests.size(), 2u);
  // The closed connection outweighs the subscription's own state, which is still Active.
  c.state = state_closed;
  EXPECT_EQ(model_of(c, 1).state, PublishingState::ConnectionEnded);
}

TEST(PublishingTexts, IntervalCounts) {
  // The figure is count × interval, 10 × 500 ms = 5 s, while the note repeats the interval text it
  // was given. A missing count reads "-", which keeps it distinct from an answered count of 0, "0
  // ms".
  const IntervalCount ten = interval_count_texts(500, "500 ms", 10u);
  EXPECT_EQ(ten.figure, "5 s");
  EXPECT_EQ(ten.note, "10 × 500 ms");
  const IntervalCount none = interval_count_texts(500, "500 ms", std::nullopt);
  EXPECT_EQ(none.figure, "-");
  EXPECT_EQ(none.note, "not answered yet");
  EXPECT_EQ(interval_count_texts(500, "500 ms", 0u).figure, "0 ms");
}

TEST(PublishingTexts, LegendEntries) {
  auto labels = [](bool status, bool republished) {
    std::vector<std::string> out;
    for (const LegendEntry& e : publish_legend(status, republished)) out.push_back(e.label);
    return out;
  };
  // The two optional entries go in before "PublishRequest", which therefore stays last, where the
  // frame test looks for the legend's right end.
  EXPECT_EQ(labels(false, false),
            (std::vector<std::string>{"data change", "keep-alive", "overflow", "PublishRequest"}));
  EXPECT_EQ(labels(true, true), (std::vector<std::string>{"data change", "keep-alive", "overflow", "republished",
                                                          "status change", "PublishRequest"}));
}

TEST(PublishingTexts, QueueOffer) {
  struct Case {
    double publishing, sampling;
    std::uint32_t queue, samples, suggested;
  };
  // `samples` is the publishing interval over the sampling interval, at least 1. `suggested` is
  // one more than the larger of `samples` and the present queue, up to 1000: for 1000 ms, 100 ms
  // and a queue of 1 that is 10 samples and a queue of 11. The last case has no interval at all
  // and must not divide by 0.
  const Case cases[] = {
      {1000, 100, 1, 10, 11},    // ten samples per publish for a queue of one
      {1000, 0, 1, 1, 2},        // sampled at the publishing interval
      {1000, -1, 4, 1, 5},       // negative: the publishing interval too
      {100000, 1, 1, 100000, 1000},  // never above 1000
      {0, 0, 3, 1, 4},
  };
  for (const Case& c : cases) {
    const QueueOffer o = queue_offer(c.publishing, c.sampling, c.queue);
    EXPECT_EQ(o.samples, c.samples) << c.publishing << " " << c.sampling;
    EXPECT_EQ(o.suggested, c.suggested) << c.publishing << " " << c.sampling;
  }
}

TEST(PublishingGrid, Cells) {
  // Handle 1 has a name and a label; handle 7 is left out on purpose, so its cell falls back to
  // "Item 7".
  const std::unordered_map<std::uint32_t, ItemName> names{{1, {.name = "Speed", .label = "P101"}}};
  PublishingRow answered;
  answered.handle = 1;
  answered.state = 1;
  answered.requested_sampling_ms = 250;
  answered.requested_queue_size = 1;
  // 250.4 ms for 250 asked is within rounding and keeps the normal role, 12. A queue of 2 for 1
  // asked is a real change and gets role 20.
  answered.revised = PublishingRow::Revised{.sampling_ms = 250.4, .queue_size = 2};
  answered.values_last_minute = 12345;
  answered.overflow_count = 3;
  PublishingRow pending;
  pending.handle = 7;
  // A negative sampling interval stands for the publishing interval, so the cell shows the 500
  // passed in below.
  pending.requested_sampling_ms = -1;
  // The server hasn't answered for this item, so its value count shows as a dash even though it
  // isn't 0. The overflow count shows its number all the same.
  pending.values_last_minute = 50;
  PublishingRow zero = answered;
  // A requested 0 is shown as it was asked, "0", whereas a revised 0 is shown as the interval it
  // amounts to, 500, and marked as a change.
  zero.requested_sampling_ms = 0;
  zero.revised->sampling_ms = 0;

  struct Case {
    const PublishingRow* row;
    std::size_t column;
    std::string text;
    std::uint8_t role;
  };
  const Case cases[] = {
      {&answered, 0, "1", 14},       {&answered, 1, "Speed", 12},      {&answered, 2, "250", 14},
      {&answered, 3, "250", 12},     {&answered, 5, "2", 20},          {&answered, 6, "StatusValue", 14},
      {&answered, 7, "12,345", 12},  {&answered, 8, "3", 20},          {&pending, 1, "Item 7", 12},
      {&pending, 2, "500", 14},      {&pending, 3, "\u2014", 14},      {&pending, 5, "\u2014", 14},
      {&pending, 7, "\u2014", 14},   {&pending, 8, "0", 14},           {&zero, 2, "0", 14},
      {&zero, 3, "500", 20},
  };
  for (const Case& c : cases) {
    const CellText cell = publishing_cell_text(*c.row, c.column, names, 500, false);
    EXPECT_EQ(cell.text, c.text) << c.row->handle << "/" << c.column;
    EXPECT_EQ(cell.role, c.role) << c.row->handle << "/" << c.column;
  }
  // The label is a second part of the name cell and brings its own leading space.
  EXPECT_EQ(publishing_cell_text(answered, 1, names, 500, false).second, " P101");
  // With true as the last argument, the handle's cell goes from role 14 to 12.
  EXPECT_EQ(publishing_cell_text(answered, 0, names, 500, true).role, 12);
}

TEST(PublishingGrid, HighlightedRow) {
  PublishingModel m;
  // Without rows there is no index to return, even when a handle is selected.
  EXPECT_FALSE(highlighted_row(m, 3u));
  m.rows.resize(3);
  // Handles run one ahead of the indices, so a result that returned the handle instead of the
  // row's index would be noticed.
  for (std::uint32_t i = 0; i < 3; ++i) m.rows[i].handle = i + 1;
  // The order of choice is the selected handle, then an overflowing row, then the first row.
  EXPECT_EQ(highlighted_row(m, std::nullopt), 0u);
  m.rows[2].overflowing = true;
  EXPECT_EQ(highlighted_row(m, std::nullopt), 2u);
  EXPECT_EQ(highlighted_row(m, 2u), 1u);  // a clicked row wins over an overflowing one
  // A selected handle that is no longer among the rows is ignored, and the overflowing row is
  // chosen as if nothing were selected.
  EXPECT_EQ(highlighted_row(m, 9u), 2u);
}

}  // namespace
}  // namespace opc::ui::views

// The tiles, notes, lane titles, event texts and the side panel's rows.
namespace opc::ui::views {
namespace {

// Sets just the publishing interval, asked and given; pass nullopt for a server that hasn't
// answered.
PublishingModel answered(double requested, std::optional<double> revised) {
  PublishingModel m;
  m.requested_publishing_ms = requested;
  m.revised_publishing_ms = revised;
  return m;
}

TEST(PublishingView, PublishingTileAndRevisedNote) {
  struct Case {
    std::optional<double> revised;
    std::string note;
    bool warning;
    std::string title, text_start;
  };
  // A difference under half a millisecond counts as granted, so 1000.3 raises nothing and 1000.6
  // does. The latter reads "1.0 s", which keeps it apart from the "1 s" asked. The wording follows
  // the direction: a longer interval can't be published faster, a shorter one not slower.
  const Case cases[] = {
      {std::nullopt, "requested, not answered yet", false, "", ""},
      {1000.3, "as requested", false, "", ""},
      {1000.6, "requested 1 s · revised", true, "Publishing interval revised: 1 s → 1.0 s.",
       "The server will not publish faster than 1.0 s here"},
      {250, "requested 1 s · revised", true, "Publishing interval revised: 1 s → 250 ms.",
       "The server will not publish slower than 250 ms"},
  };
  for (const Case& c : cases) {
    const PublishingModel m = answered(1000, c.revised);
    const auto tiles = publishing_tiles(m);
    EXPECT_EQ(tiles[0].note, c.note);
    EXPECT_EQ(tiles[0].warning, c.warning) << c.note;
    const auto notes = publishing_notes(m, {});
    if (c.title.empty()) {
      EXPECT_TRUE(notes.empty()) << c.note;
    } else {
      ASSERT_EQ(notes.size(), 1u);
      EXPECT_EQ(notes[0].title, c.title);
      // Searching backwards from position 0 can match only at the start, so this is a test for the
      // prefix.
      EXPECT_EQ(notes[0].text.rfind(c.text_start, 0), 0u) << notes[0].text;
    }
  }
}

TEST(PublishingView, OtherTiles) {
  // Only the interval and the keep-alive count are answered; the lifetime is left open to show its
  // tile without a figure.
  PublishingModel m = answered(500, 500.0);
  m.revised_keep_alive = 10;
  m.values_per_second = 2.24;
  m.data_changes = 4;
  m.keep_alives = 1;
  auto tiles = publishing_tiles(m);
  EXPECT_EQ(tiles[1].value, "5 s");
  EXPECT_EQ(tiles[1].note, "10 × 500 ms · MaxKeepAliveCount");
  EXPECT_EQ(tiles[2].value, "-");
  EXPECT_EQ(tiles[2].note, "not answered yet · ≥ 3 × keep-alive");
  EXPECT_EQ(tiles[3].value, "2.2/s");
  // The parts are joined from the counters; "republished" is left out while its count is 0 and
  // appears further down.
  EXPECT_EQ(tiles[3].note, "4 data · 1 keep-alive · last 60 s");
  EXPECT_EQ(tiles[4].value, "-");
  EXPECT_FALSE(tiles[5].warning);
  // The tiles are values computed from the model, so they have to be built again after each
  // change.
  m.republished_last_minute = 2;
  m.last_sequence_used = 41;
  m.overflow_last_minute = 3;
  tiles = publishing_tiles(m);
  EXPECT_EQ(tiles[3].note, "4 data · 1 keep-alive · 2 republished · last 60 s");
  EXPECT_EQ(tiles[4].value, "41");
  EXPECT_TRUE(tiles[5].warning);
}

TEST(PublishingView, OverflowNoteOffersALargerQueue) {
  // The samples are counted over the revised second rather than the 100 ms asked: 1000 / 100 = 10,
  // where the requested interval would give just 1.
  PublishingModel m = answered(100, 1000.0);
  m.state = PublishingState::ConnectionEnded;
  PublishingRow quiet, first, second;
  quiet.handle = 1;
  first.handle = 2;
  first.overflowing = true;
  first.requested_sampling_ms = 100;
  first.requested_queue_size = 1;
  // Copied after `first` is complete, so both rows overflow and differ only in their handle. The
  // note must pick the first of them.
  second = first;
  second.handle = 3;
  m.rows = {quiet, first, second};
  const auto notes = publishing_notes(m, {{2, {.name = "MotorCurrent", .label = {}}}});
  // The notes keep this order, and the indices below rely on it.
  ASSERT_EQ(notes.size(), 3u);  // ended, revised, one overflow note only
  EXPECT_EQ(notes[0].title, "The connection ended.");
  EXPECT_EQ(notes[2].title, "MotorCurrent overflows its queue.");
  EXPECT_EQ(notes[2].text,
            "Sampled every 100 ms, published every 1 s: 10 samples for a queue of 1. The oldest is discarded and "
            "the next value carries the Overflow bit (0x0080).");
  EXPECT_EQ(notes[2].button, "Queue size 11");
  // One more than the 10 samples that arrive between two publishes.
  EXPECT_EQ(notes[2].queue_size, 11u);
  EXPECT_EQ(notes[2].handle, 2u);
  // Sampling at 0 follows the publishing interval, which gives one sample and the singular
  // wording.
  m.rows[1].requested_sampling_ms = 0;
  m.state = PublishingState::Active;
  // Being active drops the connection's note, and the empty name map makes the title fall back to
  // the handle.
  const auto single = publishing_notes(m, {});
  EXPECT_NE(single.back().text.find("1 sample for"), std::string::npos) << single.back().text;
  EXPECT_EQ(single.back().title, "Item 2 overflows its queue.");
}

TEST(PublishingView, LaneTitlesAndEventTexts) {
  // Up to 14 characters stay whole; a longer name keeps 13 and the ellipsis takes the last place.
  EXPECT_EQ(lane_title("Fast trend 18 char"), "Fast trend 18…");
  EXPECT_EQ(lane_title("Exactly14chars"), "Exactly14chars");
  // The limit counts characters, not bytes. "Ö" takes two bytes in UTF-8, so a cut by bytes would
  // come out shorter and could split a letter.
  EXPECT_EQ(lane_title("Ölpumpe Ölpumpe Ö"), "Ölpumpe Ölpum…");
  struct Case {
    PublishingEvent event;
    std::string text;
  };
  // The parts have a fixed order: republished, kind, sequence, values, overflow, latency. Absent
  // or zero parts are left out with their separator, and 12.5 ms of latency reads "12 ms".
  const Case cases[] = {
      {{.received = {}, .latency = std::chrono::microseconds(12500), .sequence = 4, .values = 3, .overflow_values = 0,
        .republished = false, .kind = PublishingEventKind::DataChange},
       "seq 4 · 3 values · 12 ms"},
      {{.received = {}, .latency = std::nullopt, .sequence = 5, .values = 1, .overflow_values = 1,
        .republished = false, .kind = PublishingEventKind::DataChange},
       "seq 5 · 1 value · 1 overflow"},
      {{.received = {}, .latency = std::nullopt, .sequence = 6, .values = 0, .overflow_values = 0,
        .republished = false, .kind = PublishingEventKind::KeepAlive},
       "keep-alive · next seq 6"},
      {{.received = {}, .latency = std::chrono::milliseconds(3), .sequence = 7, .values = 0, .overflow_values = 0,
        .republished = true, .kind = PublishingEventKind::StatusChange},
       "republished · status change · seq 7 · 3 ms"},
  };
  for (const Case& c : cases) EXPECT_EQ(publishing_event_text(c.event), c.text);
}

TEST(PublishingDetails, GrantsAndRows) {
  // 0.4 ms off still counts as requested and is shown rounded, "1000"; at 0.5 ms it becomes a
  // revision and reads "1001".
  PublishingModel m = answered(1000, 1000.4);
  m.revised_keep_alive = 10;
  auto grants = publishing_grants(m);
  EXPECT_EQ(grants[0].verdict, vantry::GrantVerdict::as_requested);
  EXPECT_EQ(grants[0].granted, "1000");
  // The keep-alive has a granted count but no recorded request, so there is nothing it could
  // differ from. The lifetime below has no granted count and gets no verdict.
  EXPECT_FALSE(grants[1].requested);
  EXPECT_EQ(grants[1].verdict, vantry::GrantVerdict::as_requested);
  EXPECT_EQ(grants[2].verdict, vantry::GrantVerdict::none);
  m.revised_publishing_ms = 1000.5;
  EXPECT_EQ(publishing_grants(m)[0].verdict, vantry::GrantVerdict::revised);
  EXPECT_EQ(publishing_grants(m)[0].granted, "1001");

  // The unit is chosen before rounding: 999.6 ms is below a second and therefore reads "1000 ms",
  // and a full 1000 ms is the first to read in seconds.
  EXPECT_EQ(latency_text(std::chrono::microseconds(9960)), "10.0 ms");
  EXPECT_EQ(latency_text(std::chrono::microseconds(999600)), "1000 ms");
  EXPECT_EQ(latency_text(std::chrono::milliseconds(1000)), "1.0 s");

  const auto sent = create_fields(m);
  // The limit left at 0 adds a second section, " no limit"; the size is asserted before that
  // section is read.
  ASSERT_EQ(sent[0].value.size(), 2u);
  EXPECT_EQ(sent[0].value[1].text, " no limit");
  m.priority = 255;
  // Priority is a byte in OPC UA, so it must be written as a number and not as a character.
  EXPECT_EQ(create_fields(m)[1].value[0].text, "255");

  auto rows = session_fields(m);
  EXPECT_EQ(rows[0].value[1].text, " shared by 0 subscriptions");
  EXPECT_EQ(rows[1].value[0].text, "no answers yet");
  EXPECT_EQ(rows[2].value[0].text, "none yet");
  m.session_subscriptions = 1;
  m.latency_mean = std::chrono::microseconds(9960);
  m.latency_p95 = std::chrono::milliseconds(1000);
  m.last_message = LastMessage{
      .publish_time_ms = 1'791'988'205'120, .sequence = 9, .kind = PublishingEventKind::KeepAlive, .republished = true};
  rows = session_fields(m);
  EXPECT_EQ(rows[0].value[1].text, " shared by 1 subscription");
  EXPECT_EQ(rows[1].value[0].text, "avg 10.0 ms · p95 1.0 s");
  EXPECT_EQ(rows[2].value[0].text, "keep-alive · republished · 14:30:05.120");

  // The span needs the revised lifetime count, so there is no text until the server has given one.
  EXPECT_FALSE(lifetime_span_text(m));
  m.revised_publishing_ms = 500;
  m.revised_lifetime = 30;
  // 30 × 500 ms = 15 s. A count of 0 gives "0 ms" below, since it is an answer and not a missing
  // one.
  EXPECT_EQ(lifetime_span_text(m), "15 s");
  m.revised_lifetime = 0;
  EXPECT_EQ(lifetime_span_text(m), "0 ms");
}

}  // namespace
}  // namespace opc::ui::views

// Headless frames of the tab: the empty states, and the overflow note's button.
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui::views {
namespace {

// Subscription 3 with the one item of handle 2, "MotorCurrent".
SubscriptionModel motor_subscription() {
  SubscriptionModel sub;
  sub.id = 3;
  sub.name = "Fast trend";
  SubscriptionRow item;
  // The same handle as in `overflow_motor`, so the overflow note finds the name of its item.
  item.handle = 2;
  item.display_name = "MotorCurrent";
  sub.rows.push_back(item);
  return sub;
}

// Handle 2 overflows: sampled every 100 ms into a queue of 1, published every second.
void overflow_motor(PublishingModel& model) {
  // Also replaces a refused state, so a model that showed the refusal can go on to show the tab.
  model.state = PublishingState::Active;
  PublishingRow row;
  row.handle = 2;
  row.overflowing = true;
  row.requested_sampling_ms = 100;
  row.requested_queue_size = 1;
  model.rows = {row};
}

TEST(PublishingFrame, EmptyStatesAndQueueButton) {
  vantry::HeadlessUi ui{{1400, 900}};
  LiveConnection c;
  c.id = "uasim";
  c.name = "Bench";
  const SubscriptionModel sub = motor_subscription();
  std::optional<std::uint32_t> selection;
  std::vector<OpcUiAction> actions;
  // Starts empty, which is how the view is told that there is no publish loop. The body captures
  // it by reference, so later changes show in the next frame.
  std::optional<PublishingModel> model;
  auto body = [&] { publishing_diagnostics_view(model, c, sub, selection, actions); };
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("No publish loop"));

  model = answered(100, 1000.0);
  model->state = PublishingState::Refused;
  model->status = 0x80010000;
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("The server refused the subscription"));
  // The refusal replaces the tab's content, so not even its heading may be drawn.
  EXPECT_FALSE(vantry::kit_find_text("Publishing"));

  overflow_motor(*model);
  ui.frame(body);
  ui.frame(body);
  EXPECT_TRUE(vantry::kit_find_text("Publishing"));
  EXPECT_TRUE(vantry::kit_find_text("Subscription 3"));
  const vantry::DrawRecord* button = vantry::kit_find_text("Queue size 11");
  ASSERT_NE(button, nullptr);
  // The centre of the label is worked out before the click, which is given the body to draw with.
  ui.click({(button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2}, body);
  ASSERT_EQ(actions.size(), 1u);
  const auto* as_set_item_queue_size = action_if<action::SetItemQueueSize>(actions[0]);
  // Null if the button queued another kind of action, so the test stops before reading its fields.
  ASSERT_NE(as_set_item_queue_size, nullptr);
  EXPECT_EQ(as_set_item_queue_size->subscription, 3u);
  EXPECT_EQ(as_set_item_queue_size->handle, 2u);
  EXPECT_EQ(as_set_item_queue_size->queue_size, 11u);
  EXPECT_EQ(as_set_item_queue_size->connection, "uasim");
}

// Around 480 pt the overflow note's text and its button take the same side of the threshold:
// the button stands either below the text or beside its wrapped half, never over it; and each
// click queues one more action.
TEST(PublishingFrame, QueueButtonNeverCoversTheNoteText) {
  vantry::HeadlessUi ui{{1400, 900}};
  LiveConnection c;
  c.id = "uasim";
  const SubscriptionModel sub = motor_subscription();
  std::optional<std::uint32_t> selection;
  std::vector<OpcUiAction> actions;
  std::optional<PublishingModel> model = answered(100, 1000.0);
  overflow_motor(*model);
  // Small steps across the threshold, so that a width at which the text has already wrapped but
  // the button hasn't moved would be hit.
  for (float width = 470; width <= 510; width += 2) {
    SCOPED_TRACE(width);
    auto body = [&] {
      // The window stays at 1400 pt and the child narrows the view. ImGui requires EndChild after
      // every BeginChild, whatever BeginChild returned.
      ImGui::BeginChild("narrow", {width, 860});
      publishing_diagnostics_view(model, c, sub, selection, actions);
      ImGui::EndChild();
    };
    ui.frame(body);
    ui.frame(body);
    const vantry::DrawRecord* button = vantry::kit_find_text("Queue size 11");
    ASSERT_NE(button, nullptr);
    // Copies of the corners, since the click below gets the body to draw and the record may change
    // under the pointer.
    const ImVec2 lo = button->min, hi = button->max;
    for (const vantry::DrawRecord& r : vantry::kit_recorded()) {
      // The button's own label is skipped by address, as it would overlap itself.
      if (r.kind != vantry::DrawKind::text || &r == button) continue;
      // Two boxes are apart as soon as one axis separates them; edges that merely touch count as
      // apart.
      const bool apart = r.max.x <= lo.x || r.min.x >= hi.x || r.max.y <= lo.y || r.min.y >= hi.y;
      EXPECT_TRUE(apart) << "\"" << r.text << "\" under the button";
    }
    // The list isn't emptied between widths, so each click is measured against the count just
    // before it.
    const std::size_t before = actions.size();
    ui.click({(lo.x + hi.x) / 2, (lo.y + hi.y) / 2}, body);
    EXPECT_EQ(actions.size(), before + 1);
  }
}

}  // namespace
}  // namespace opc::ui::views
