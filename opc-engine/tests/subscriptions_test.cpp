// The subscription engine's rules without a server: sequence numbers and the Republish queue,
// what a data batch does to items, log and wake-up, the hand-off to a recording, the label rule,
// the event filter, the reading of event fields, and the event log and condition table.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include "engine/alarms/alarms.hpp"
#include "engine/sub/sub.hpp"
#include "opc/recording/recorder.hpp"
#include "stack/notification.hpp"
#include "stack/subscriptions.hpp"

namespace {

using namespace opc;
using W = WireValue;
using namespace std::chrono_literals;

// Both fixtures register their records under these two ids, and the wake-set cases below name the
// subscription by its bare number 1, so a change of sub has to be carried into those sets. The
// tests for a missing record use 77 instead.
constexpr ConnId conn{3};
constexpr SubId sub{1};
// The Unix epoch as an OPC UA DateTime, which counts steps of 100 ns from 1601. One second is
// 10'000'000 steps, so tick_1970 + 20'000'000 becomes 2000 ms on the chart's time axis.
constexpr std::int64_t tick_1970 = 116444736000000000;

VariantValue dbl(double v) { return VariantValue::scalar(W::make<W::Double>(v)); }
VariantValue text(std::string v) { return VariantValue::scalar(W::make<W::String>(UaString(std::move(v)))); }
VariantValue node_value(NodeId n) { return VariantValue::scalar(W::make<W::NodeId>(std::move(n))); }
// The type chosen here matters to the chart tests: a Boolean updates its item but gives no chart
// sample, whereas the Double from dbl does.
VariantValue flag(bool b) { return VariantValue::scalar(W::make<W::Boolean>(b)); }

// ---------------------------------------------------------------- sequence numbers

TEST(SequenceTracking, GapsResetsAndTheRollOver) {
  // One message given to the tracker. data is false for a keep-alive, which carries the number of
  // the next message without using it up: after data 5, a keep-alive 6 leaves 6 expected, and data
  // 6 then reports no gap.
  struct Step {
    std::uint32_t seq;
    bool data;
    std::vector<std::uint32_t> missing;
  };
  // A sequence run through one tracker from its start. The roll-over rows rest on 0 not being a
  // sequence number: from 4294967293 to 2 the numbers passed over are 4294967294, 4294967295 and
  // 1.
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::uint32_t expected_after;
  } cases[] = {
      {"data, keep-alive carrying the next, data", {{5, true, {}}, {6, false, {}}, {6, true, {}}, {7, true, {}}}, 8},
      {"a gap of two", {{6, true, {}}, {9, true, {7, 8}}}, 10},
      {"only the 64 newest of a long gap", {{6, true, {}}, {100, true, {}}}, 101},
      {"a lower number resets", {{49, true, {}}, {10, true, {}}}, 11},
      {"the first message of any number", {{123456, true, {}}}, 123457},
      {"after 4294967295 the next is 1", {{4294967295u, true, {}}, {1, true, {}}}, 2},
      {"a keep-alive after the roll-over", {{4294967295u, true, {}}, {1, false, {}}, {1, true, {}}}, 2},
      {"a gap across the roll-over skips 0", {{4294967293u, true, {}}, {2, true, {4294967294u, 4294967295u, 1}}}, 3},
      {"a gap right after the roll-over", {{4294967295u, true, {}}, {3, true, {1, 2}}}, 4},
  };
  // After 6 the tracker expects 7, so the arrival of 100 passes over 7 to 99, which is 93 numbers.
  // Reporting stops at 64, and the newest are the ones kept: 36 to 99.
  std::vector<std::uint32_t> long_gap;
  for (std::uint32_t m = 36; m <= 99; ++m) long_gap.push_back(m);
  // The list is put in by position: index 2 is the long-gap row and step 1 its message 100. A row
  // added above it would shift the index and give the list to another case.
  cases[2].steps[1].missing = long_gap;
  for (const auto& c : cases) {
    // A new tracker for each case, so that its first step is a first message, which reports no gap
    // whatever its number. One kept across cases would compare 6 with the 8 the case before left
    // behind.
    SequenceTracker t;
    for (const auto& s : c.steps) EXPECT_EQ(t.advance(s.seq, s.data), s.missing) << c.what << " at " << s.seq;
    EXPECT_EQ(t.expected_next, c.expected_after) << c.what;
  }
}

TEST(SequenceTracking, RepublishQueueHoldsEachNumberOnceAndAtMost256) {
  RepublishQueue q;
  // Number 7 stays queued while the queue is filled below. The second offer is told apart from a
  // full queue, so a caller can see that the request is already on its way.
  EXPECT_EQ(q.offer(7), RepublishQueue::Offer::Accepted);
  EXPECT_EQ(q.offer(7), RepublishQueue::Offer::AlreadyPending);
  // With 7 already held, the loop adds numbers from 100 upwards until the capacity is reached. The
  // ASSERT also ends the loop: a refused offer would leave queued() where it is, and the condition
  // would hold for ever.
  for (std::uint32_t m = 100; q.queued() < RepublishQueue::capacity; ++m) ASSERT_EQ(q.offer(m), RepublishQueue::Offer::Accepted);
  EXPECT_EQ(q.offer(5000), RepublishQueue::Offer::Full);
  EXPECT_FALSE(q.is_pending(5000)) << "a refused number is not pending";
  // Discarding has to clear the pending marks together with the queue. If the mark of 7 stayed, a
  // later offer of 7 would be answered as AlreadyPending with no request left to serve it.
  q.discard_all();
  EXPECT_EQ(q.queued(), 0u);
  EXPECT_FALSE(q.is_pending(7));
  // The queue is empty at this point, so the refusal that follows comes from the closed receiver
  // and not from a lack of room.
  q.close_receiver();
  EXPECT_EQ(q.offer(8), RepublishQueue::Offer::Closed);
}

// ---------------------------------------------------------------- data batches

struct Fixture {
  std::shared_ptr<EngineShared> shared = std::make_shared<EngineShared>();
  // How long message log entries are kept, handed to apply_data_batch with each batch. A minute
  // outlasts these tests, so entries do not age out unless a test lowers it, as the log test does.
  std::chrono::nanoseconds retention = 60s;

  // Builds one connection with one subscription whose items have handles 1 to items at positions 0
  // to items - 1. Handle h is therefore item h - 1, node "V" + h in namespace 2, and a test that
  // edits items[0] is editing handle 1.
  explicit Fixture(std::size_t log_limit = 10000, std::size_t items = 2) {
    shared->write([&](EngineModel& m, std::uint64_t) {
      ConnectionRecord r;
      r.conn = conn;
      r.namespaces = {"http://opcfoundation.org/UA/", "urn:one"};
      SubscriptionRecord s;
      s.sub = sub;
      s.message_log_limit = log_limit;
      for (std::uint32_t h = 1; h <= items; ++h) {
        ItemRequest request{ItemHandle{h}, NodeId::string(2, "V" + std::to_string(h)), std::nullopt, 100, 1, true};
        s.items.push_back(item_record_from_request(request, "V" + std::to_string(h), 0, 600));
      }
      // Batches name items by handle, and the handle is looked up in this index. It has to be
      // built after the items are in place, as it records their positions; an item left out of it
      // would be taken for an unknown handle.
      index_items_from(s, 0);
      r.subscriptions.push_back(std::move(s));
      m.connections.push_back(std::move(r));
    });
    (void)shared->state.change.take();
  }
  // Runs the engine's own function on the calling thread, so the effects of a batch can be read as
  // soon as this returns.
  void apply(const NotificationBatch& b) { apply_data_batch(*shared, conn, sub, retention, b); }
  // Gives back a copy taken inside the read, so a test can hold the state before and after a batch
  // and compare the two. Both lookups are dereferenced unchecked: the fixture's connection and
  // subscription have to be there still.
  SubscriptionRecord subscription() const {
    return shared->read([](const EngineModel& m) { return *m.find(conn)->find_subscription(sub); });
  }
  // The handle must belong to an item, as the lookup is dereferenced unchecked. The record is
  // copied out before the temporary subscription goes. Each call copies the whole subscription, so
  // tests read once into a local.
  ItemRecord item(std::uint32_t h) const { return *subscription().item(ItemHandle{h}); }
  // Taking the wake-up also clears it, so a second call without a change in between gives false.
  // The constructor takes the one its own write raised, and tests do the same after their set-up.
  bool repainted() { return shared->state.change.take(); }
};

// The server time comes before the source time in the parameters. A status left out stays missing
// and is not turned into 0, and the two picosecond fields are left unset; the round-trip test
// depends on that difference.
DataValue value_at(VariantValue v, std::optional<std::int64_t> server, std::optional<std::int64_t> source = std::nullopt,
                   std::optional<std::uint32_t> status = std::nullopt) {
  DataValue d;
  d.value = std::move(v);
  d.status = status;
  d.server_timestamp = server;
  d.source_timestamp = source;
  return d;
}

// The publish time is the same for all batches, so results cannot depend on it. The sequence
// number is the caller's; tests that look at the message log tell entries apart by it.
NotificationBatch batch_of(std::uint32_t seq, std::vector<ItemNotification> changes, bool republished = false) {
  NotificationBatch b;
  b.publish_time = tick_1970;
  b.sequence_number = seq;
  b.changes = std::move(changes);
  b.republished = republished;
  return b;
}

// The age check applies to republished batches alone, because those bring back messages that were
// missed while newer values arrived. A live value is taken even if its server time runs backwards.
TEST(DataBatches, RepublishedValuesOlderThanTheItemsAreDropped) {
  const std::int64_t t = tick_1970 + std::int64_t{10'000'000} * 1000;
  struct Case {
    const char* what;
    DataValue next;
    bool republished;
    bool applied;
  } cases[] = {
      {"republished, older server time", value_at(dbl(1), t - 10), true, false},
      {"republished, same time", value_at(dbl(1), t), true, true},
      {"republished, no timestamps", value_at(dbl(1), std::nullopt), true, true},
      {"live, older server time", value_at(dbl(1), t - 10), false, true},
      {"republished, older source time only", value_at(dbl(1), std::nullopt, t - 10), true, false},
      {"republished, later source time only", value_at(dbl(1), std::nullopt, t + 10), true, true},
  };
  for (const auto& c : cases) {
    Fixture f;
    // The item starts with server time t and source time t - 20. A republished value with source
    // time t - 10 alone is dropped although it is later than t - 20: one time is compared for each
    // value, the server's where there is one and otherwise the source's, so t - 10 meets t.
    f.apply(batch_of(1, {{1, value_at(dbl(5), t, t - 20)}}));
    f.apply(batch_of(2, {{1, c.next}}, c.republished));
    const ItemRecord item = f.item(1);
    // A dropped value must leave no trace on the item: the update count, the chart samples and the
    // current value are each checked, since a partial drop would let the chart and the shown value
    // disagree.
    EXPECT_EQ(item.updates, c.applied ? 2u : 1u) << c.what;
    EXPECT_EQ(item.samples.size(), c.applied ? 2u : 1u) << c.what;
    EXPECT_EQ(item.value == c.next, c.applied) << c.what;
    // The count is of republished batches, not of values taken from them, so it goes up even when
    // the batch's one value was dropped as too old.
    EXPECT_EQ(f.subscription().republished_count, c.republished ? 1u : 0u) << c.what;
  }
}

// The clock skew is measured only on a value whose SourceTimestamp moved since the one before:
// a steady value keeps its last change as source time while the server time runs on.
TEST(DataBatches, ClockSkewOnlyFromValuesWhoseSourceTimeMoved) {
  const std::int64_t s = tick_1970 + std::int64_t{10'000'000} * 1000;  // 1000 s after 1970
  const std::int64_t ms = 10'000;                                      // ticks per millisecond
  Fixture f;
  // The steps run through one item in order, and each depends on the source time the step before
  // it left. They cannot be reordered or run alone.
  struct Step {
    const char* what;
    DataValue v;
    // Source time minus server time, so a source that lags is negative: 17'500 ms - 20'000 ms
    // gives -2500, and 62'200 ms - 62'000 ms gives 200. Measuring the steady value at 8'000 ms
    // would have given a false -8000.
    std::optional<std::int64_t> skew_ms;
  } steps[] = {
      {"the first value: nothing to compare", value_at(dbl(1), s + 3000 * ms, s), std::nullopt},
      {"steady value, the server time runs on", value_at(dbl(1), s + 8000 * ms, s), std::nullopt},
      {"steady again", value_at(dbl(1), s + 13000 * ms, s), std::nullopt},
      {"the source time moved: 2.5 s behind", value_at(dbl(2), s + 20000 * ms, s + 17500 * ms), -2500},
      {"steady after: the last measure stays", value_at(dbl(2), s + 60000 * ms, s + 17500 * ms), -2500},
      {"moved, no server time: not measured", value_at(dbl(3), std::nullopt, s + 61000 * ms), -2500},
      {"moved, 0.2 s ahead", value_at(dbl(4), s + 62000 * ms, s + 62200 * ms), 200},
  };
  std::uint32_t seq = 0;
  for (const Step& step : steps) {
    f.apply(batch_of(++seq, {{1, step.v}}));
    EXPECT_EQ(f.item(1).clock_skew_ms, step.skew_ms) << step.what;
  }
}

TEST(DataBatches, WhatIsChartedAndWhen) {
  // The two times lie a second apart so that the sample shows which was used: 2000 ms comes from
  // the server time and 1000 ms from the source time.
  const std::int64_t server = tick_1970 + 20'000'000;  // 2 s after 1970
  const std::int64_t source = tick_1970 + 10'000'000;
  // A sample needs a finite number whose status is not Bad. Uncertain still counts as usable, and
  // integers are charted as well as floating-point values, while Boolean and text are not.
  struct Case {
    const char* what;
    DataValue v;
    std::optional<std::int64_t> sample_ms;  // none: no sample; -1: the time of arrival
  } cases[] = {
      {"both times: the server's", value_at(dbl(1.5), server, source), 2000},
      {"source time only", value_at(dbl(1.5), std::nullopt, source), 1000},
      {"no times: arrival", value_at(dbl(1.5), std::nullopt), -1},
      {"a zero time: arrival", value_at(dbl(1.5), std::int64_t{0}), -1},
      {"Bad value", value_at(dbl(1.5), server, std::nullopt, 0x80000000u), std::nullopt},
      {"Uncertain value", value_at(dbl(1.5), server, std::nullopt, 0x40000000u), 2000},
      {"Boolean", value_at(flag(true), server), std::nullopt},
      {"text", value_at(text("x"), server), std::nullopt},
      {"NaN", value_at(dbl(std::nan("")), server), std::nullopt},
      {"infinity", value_at(dbl(INFINITY), server), std::nullopt},
      {"Int64", value_at(VariantValue::scalar(W::make<W::Int64>(-7)), server), 2000},
      {"Byte", value_at(VariantValue::scalar(W::make<W::Byte>(7)), server), 2000},
  };
  for (const auto& c : cases) {
    Fixture f;
    // Read before the batch is applied, so the arrival time lies at or after it. The check below
    // allows 2000 ms for a slow run.
    const auto before = std::chrono::system_clock::now();
    f.apply(batch_of(1, {{1, c.v}}));
    const ItemRecord item = f.item(1);
    EXPECT_EQ(item.updates, 1u) << c.what << ": every value updates its item";
    EXPECT_EQ(item.value.status, c.v.status) << c.what;
    // The zero-time case relies on this: a server time of 0 is passed over for the chart, which
    // uses the arrival time, but the item still keeps the 0 it was sent.
    EXPECT_EQ(item.value.server_timestamp, c.v.server_timestamp) << c.what;
    // A missing sample is checked apart from the update checks above, because a value that cannot
    // be charted has to change its item all the same.
    if (!c.sample_ms) {
      EXPECT_TRUE(item.samples.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(item.samples.size(), 1u) << c.what;
    if (*c.sample_ms >= 0) {
      EXPECT_EQ(item.samples[0].time_ms, *c.sample_ms) << c.what;
    } else {
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count();
      EXPECT_NEAR(static_cast<double>(item.samples[0].time_ms), static_cast<double>(ms), 2000) << c.what;
    }
  }
}

// An item keeps its current value compactly (a fixed-size scalar in place, anything else boxed)
// and gives back the very DataValue it was sent: every member, every type, whatever the form.
TEST(DataBatches, TheCurrentValueComesBackAsSent) {
  const std::int64_t server = tick_1970 + 20'000'000;
  const std::int64_t source = tick_1970 + 10'000'000;
  // Both picosecond fields are set, and to different values, so that a mix-up of source and server
  // would show.
  auto with_picoseconds = [&](DataValue d) {
    d.source_picoseconds = 9'999;
    d.server_picoseconds = 1;
    return d;
  };
  auto scalar = [](W w) { return VariantValue::scalar(std::move(w)); };
  // Serves both the plain array and the 2 by 2 matrix, so those two differ in their dimensions
  // alone. The 6 in those rows is the built-in type id of Int32.
  std::vector<W> ints{W::make<W::Int32>(1), W::make<W::Int32>(-2), W::make<W::Int32>(3), W::make<W::Int32>(4)};
  // Three kinds of nothing have to stay distinct: a DataValue with no Variant, one with a null
  // Variant, and one with no field set at all. This one has a status and a time but no Variant.
  DataValue no_variant;
  no_variant.status = 0x808C0000u;
  no_variant.server_timestamp = server;
  DataValue empty;
  // Every field at an end of its type's range: none of them stands for a missing one.
  DataValue at_the_ends = value_at(dbl(1), std::numeric_limits<std::int64_t>::max(),
                                   std::numeric_limits<std::int64_t>::min(), 0xFFFFFFFFu);
  at_the_ends.source_picoseconds = 0xFFFF;
  at_the_ends.server_picoseconds = 0;
  // Here 0 is a real value in the source time, the status and the picoseconds, while the server
  // fields are missing. A compact form that used 0 for missing would lose this difference.
  DataValue source_only = value_at(dbl(1), std::nullopt, std::int64_t{0}, 0u);
  source_only.source_picoseconds = 0;
  struct Case {
    const char* what;
    DataValue v;
    // Whether the value is expected to sit in the record without a box. A fixed-size scalar does;
    // text, node ids, arrays, structures, a null Variant and a missing Variant do not, and even an
    // empty String is boxed.
    bool in_place;
  } cases[] = {
      {"nothing at all", empty, false},
      {"a status and no Variant", no_variant, false},
      {"a null Variant", value_at(VariantValue::null(), server), false},
      {"Boolean true", value_at(flag(true), server, source), true},
      {"Boolean false", value_at(flag(false), server, source, 0x40000000u), true},
      {"SByte", value_at(scalar(W::make<W::SByte>(-128)), server), true},
      {"Byte", value_at(scalar(W::make<W::Byte>(255)), server), true},
      {"Int16", value_at(scalar(W::make<W::Int16>(-32768)), server), true},
      {"UInt16", value_at(scalar(W::make<W::UInt16>(65535)), server), true},
      {"Int32", value_at(scalar(W::make<W::Int32>(-5)), server), true},
      {"UInt32", value_at(scalar(W::make<W::UInt32>(0xFFFFFFFFu)), server), true},
      {"Int64", value_at(scalar(W::make<W::Int64>(std::numeric_limits<std::int64_t>::min())), server), true},
      {"UInt64", value_at(scalar(W::make<W::UInt64>(std::numeric_limits<std::uint64_t>::max())), server), true},
      {"Float", value_at(scalar(W::make<W::Float>(-1.25f)), server), true},
      {"Double", value_at(dbl(3.141592653589793), server, source), true},
      {"negative zero", value_at(dbl(-0.0), server), true},
      {"DateTime", value_at(scalar(W::make<W::DateTime>(DateTime{server})), server), true},
      {"StatusCode", value_at(scalar(W::make<W::StatusCode>(StatusCode{0x80340000u})), server), true},
      {"both picoseconds", with_picoseconds(value_at(dbl(2), server, source)), true},
      {"a Bad status with a value", value_at(dbl(2), server, std::nullopt, 0x80000000u), true},
      {"every field at an end of its range", at_the_ends, true},
      {"a zero source time and status alone", source_only, true},
      {"String", value_at(text("a text longer than any small string buffer"), server), false},
      {"empty String", value_at(text(""), server), false},
      {"null String", value_at(scalar(W::make<W::String>(UaString())), server), false},
      {"LocalizedText", value_at(scalar(W::make<W::LocalizedText>(LocalizedText{"en", "Pump"})), server), false},
      {"NodeId", value_at(node_value(NodeId::string(2, "Line1.P101")), server), false},
      {"ByteString", value_at(scalar(W::make<W::ByteString>(ByteString{1, 2, 3})), server), false},
      {"Int32 array", value_at(VariantValue::array(VariantArray{6, ints, std::nullopt}), server), false},
      {"matrix", value_at(VariantValue::array(VariantArray{6, ints, std::vector<std::int32_t>{2, 2}}), server), false},
      {"null array", value_at(VariantValue::array(VariantArray{11, std::nullopt, std::nullopt}), server), false},
      {"Structure", value_at(scalar(wire_structure(Structure{"Range", {{"Low", W::make<W::Double>(0)}}})), server),
       false},
  };
  for (const auto& c : cases) {
    const ItemValue held(c.v);
    EXPECT_EQ(held.get(), c.v) << c.what;
    EXPECT_EQ(held.value.in_place(), c.in_place) << c.what;
    // Compared once in the held form and once after get() has rebuilt the Variant: the comparison
    // with a Variant and the rebuilding can fail independently of each other.
    EXPECT_EQ(held.value, c.v.value) << c.what;
    EXPECT_EQ(held.value.get(), c.v.value) << c.what;
    const ItemValue copy = held;
    EXPECT_EQ(copy, held) << c.what;
    EXPECT_EQ(copy.get(), c.v) << c.what;

    Fixture f;
    // A boxed text is put there first, so the value under test has to replace a box. For a scalar
    // that means going from boxed to in place, a change that building a new ItemValue does not
    // exercise.
    f.apply(batch_of(1, {{1, value_at(text("before"), server)}}));
    f.apply(batch_of(2, {{1, c.v}}));
    const ItemRecord item = f.item(1);
    EXPECT_EQ(item.value.get(), c.v) << c.what << ": through a notification";
    EXPECT_EQ(item.value.status, c.v.status) << c.what;
    EXPECT_EQ(item.value.source_timestamp, c.v.source_timestamp) << c.what;
    EXPECT_EQ(item.value.server_picoseconds, c.v.server_picoseconds) << c.what;
    EXPECT_EQ(item.value.server_timestamp, c.v.server_timestamp) << c.what;
    EXPECT_EQ(item.value.source_picoseconds, c.v.source_picoseconds) << c.what;
    // The declared type is the point here: the held value has to convert to an optional Variant by
    // itself, with no call of get().
    const std::optional<VariantValue> read_back = item.value.value;
    EXPECT_EQ(read_back, c.v.value) << c.what;
  }
  // Values held in place differ by type as well as by bits.
  EXPECT_NE(ItemValue(value_at(scalar(W::make<W::Int32>(1)), server)),
            ItemValue(value_at(scalar(W::make<W::UInt32>(1)), server)));
  // A null Variant and Boolean false must not share a form, nor, in the comparison after it, may a
  // missing Variant and a null one, although none of these carries a number other than zero.
  EXPECT_NE(ItemValue(value_at(VariantValue::null(), server)), ItemValue(value_at(flag(false), server)));
  EXPECT_NE(ItemValue(empty), ItemValue(value_at(VariantValue::null(), std::nullopt)));
}

TEST(DataBatches, SampleHistoryKeepsItsLimit) {
  Fixture f;
  // The limit is changed in the model after the fixture is built, so this also shows that it is
  // read when a value arrives and not fixed when the item is made.
  f.shared->write([](EngineModel& m, std::uint64_t) { m.find(conn)->find_subscription(sub)->items[0].sample_limit = 3; });
  // The values 0 to 4 arrive under a limit of 3, so 0 and 1 drop out and 2, 3 and 4 remain, the
  // oldest in front.
  for (int i = 0; i < 5; ++i) f.apply(batch_of(static_cast<std::uint32_t>(i + 1), {{1, value_at(dbl(i), std::nullopt)}}));
  const ItemRecord item = f.item(1);
  ASSERT_EQ(item.samples.size(), 3u);
  EXPECT_EQ(item.samples.front().value, 2);
  EXPECT_EQ(item.samples.back().value, 4);
}

// A plant-sized subscription shares one budget of chart samples among its items; a small one
// keeps each item's own limit.
TEST(DataBatches, ALargeSubscriptionSharesOutItsSamples) {
  struct Case {
    std::size_t items;
    std::size_t kept;
  };
  // The item's own limit is 10 throughout. It still holds at 1'000 items, while at 100'000 the
  // shared budget leaves 6 samples and at 1'000'000 it leaves 4; the smaller of the two limits
  // wins.
  for (const Case c : {Case{2, 10}, Case{1'000, 10}, Case{100'000, 6}, Case{1'000'000, 4}}) {
    Fixture f;
    f.shared->write([&](EngineModel& m, std::uint64_t) {
      SubscriptionRecord& s = *m.find(conn)->find_subscription(sub);
      s.items[0].sample_limit = 10;
      // Added items are default records with no handle in the index. Handle 1 still finds position
      // 0, because an index entry is a position and not an address. They get no values, so their
      // number alone is what lowers the share.
      s.items.resize(c.items);
    });
    for (int i = 0; i < 20; ++i) f.apply(batch_of(static_cast<std::uint32_t>(i + 1), {{1, value_at(dbl(i), std::nullopt)}}));
    const ItemRecord item = f.item(1);
    ASSERT_EQ(item.samples.size(), c.kept) << c.items;
    EXPECT_EQ(item.samples.back().value, 19) << c.items;
    // Twenty values 0 to 19 are sent, so with kept samples the oldest is 20 - kept: 10 at the full
    // limit, 14 when 6 are kept, 16 when 4 are.
    EXPECT_EQ(item.samples.front().value, static_cast<double>(20 - c.kept)) << c.items;
  }
}

TEST(ItemLabels, EveryTextComesBackAsGiven) {
  // An item's label, one word in the record: lengths about the edges of its forms (in the word,
  // on the heap), bytes of every value, NULs among them.
  using Label = decltype(ItemRecord::label);
  for (std::size_t length : {0u, 1u, 6u, 7u, 8u, 15u, 16u, 22u, 254u, 255u, 256u, 70000u}) {
    std::string want(length, '\0');
    // 37 is odd, so 256 bytes in a row take each byte value once. The first NUL falls at index
    // 145, since 145 * 37 + 11 is 21 * 256; the lengths from 254 up therefore have a NUL inside,
    // where code that stops at one would cut the text.
    for (std::size_t i = 0; i < length; ++i) want[i] = static_cast<char>(i * 37 + 11);
    const Label held(want);
    EXPECT_EQ(held.view(), want) << length;
    EXPECT_EQ(std::string(held), want) << length;
    EXPECT_EQ(held.size(), length);
    EXPECT_EQ(held.empty(), length == 0);
    // Seven bytes is the longest text held in the word itself, so 7 and 8 are the lengths on
    // either side of the change of form.
    EXPECT_EQ(held.on_heap(), length > 7) << length;
    EXPECT_TRUE(held == want) << length;
    EXPECT_FALSE(held == want + "x") << length;

    Label copy = held;
    EXPECT_EQ(copy, held) << length;
    // The target starts with a text on the heap, so the assignment has to release one form and
    // take on another. For the short lengths it goes from heap to word.
    Label assigned("something else entirely");
    assigned = copy;
    EXPECT_EQ(assigned.view(), want) << length;
    const Label moved(std::move(copy));
    EXPECT_EQ(moved.view(), want) << length;
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from text is empty
    // Changing one copy must leave the others alone: held is read again afterwards, and would show
    // damage if the heap bytes were shared and then released or written over.
    assigned = Label("x");
    EXPECT_EQ(assigned, "x");
    EXPECT_EQ(held.view(), want) << length << ": the copies own their own bytes";
  }
  // Texts that differ only past the first bytes, or in length, are not equal.
  EXPECT_NE(Label("abcdefg"), Label("abcdefh"));
  // Eight bytes against seven compares a heap text with one in the word, where the first seven
  // bytes agree.
  EXPECT_NE(Label("abcdefgh"), Label("abcdefg"));
  // The length is given explicitly because a plain literal would end at its NUL. Two bytes, an 'a'
  // and a NUL, must differ from the single 'a', so the length has to take part in the comparison.
  EXPECT_NE(Label(std::string_view("a\0", 2)), Label("a"));
  EXPECT_TRUE(std::string("Pump 1") == Label("Pump 1"));
  EXPECT_TRUE(std::string("Pump 1") != Label("Pump 2"));
}

TEST(SampleRings, KeepTheNewestInOrderAndFollowALowerLimit) {
  SampleRing ring;
  EXPECT_TRUE(ring.empty());
  // Seven samples under a limit of 5 leave 2 to 6. By then the newest have been written over the
  // oldest, so the order in memory is no longer the order in time, and in_order() has to put it
  // right.
  for (int i = 0; i < 7; ++i) ring.push({i, static_cast<double>(i)}, 5);
  ASSERT_EQ(ring.size(), 5u);
  EXPECT_EQ(ring.in_order(), (std::vector<Sample>{{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}}));
  // The subscript counts from the oldest sample kept, not from the start of the memory: with 2 to
  // 6 held, index 1 is 3.
  EXPECT_EQ(ring[1].value, 3);
  // The limit lowered, then raised: the newest are kept, in order, and the ring grows again.
  ring.push({7, 7}, 3);
  EXPECT_EQ(ring.in_order(), (std::vector<Sample>{{5, 5}, {6, 6}, {7, 7}}));
  // Raising the limit makes room but brings nothing back: after 5, 6 and 7 the ring grows to four
  // samples, and those dropped under the limit of 3 are gone.
  ring.push({8, 8}, 5);
  EXPECT_EQ(ring.in_order(), (std::vector<Sample>{{5, 5}, {6, 6}, {7, 7}, {8, 8}}));
  ring.push({9, 9}, 0);  // one at least
  EXPECT_EQ(ring.in_order(), (std::vector<Sample>{{9, 9}}));
}

TEST(SampleRings, CopiesAndMovesKeepTheSamplesInOrder) {
  // A ring past its limit (its oldest no longer first in memory), one growing, one empty.
  SampleRing wrapped, growing, none;
  // Eight pushes under a limit of 5 leave 3 to 7 with the start of the ring in the middle of its
  // memory. A copy that took the memory as it lies and lost the starting point would give the
  // wrong order.
  for (int i = 0; i < 8; ++i) wrapped.push({i, static_cast<double>(i)}, 5);
  for (int i = 0; i < 3; ++i) growing.push({i, static_cast<double>(i)}, 10);
  for (const SampleRing* ring : {&wrapped, &growing, &none}) {
    const std::vector<Sample> want = ring->in_order();
    SampleRing copy(*ring);
    EXPECT_EQ(copy.in_order(), want);
    // The target of the assignment already holds a sample, so assigning has to replace its
    // contents and not add to them.
    SampleRing assigned;
    assigned.push({100, 100}, 4);
    assigned = copy;
    EXPECT_EQ(assigned.in_order(), want);
    SampleRing moved(std::move(copy));
    EXPECT_EQ(moved.in_order(), want);
    EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from ring holds nothing
    // Each goes on as the original would.
    SampleRing original(*ring);
    // The same push goes to a new copy and to the moved ring. It shows that the start and room
    // survived as well as the samples: the wrapped ring drops its 3 for the 50, the growing one
    // gets a fourth, and the empty one its first.
    original.push({50, 50}, 5);
    moved.push({50, 50}, 5);
    EXPECT_EQ(moved.in_order(), original.in_order());
    EXPECT_EQ(moved.back(), (Sample{50, 50}));
  }
}

// The first sample is held in the ring itself; the ring goes to a block with the second, or
// with a sample at the one time that marks a block, which is kept as it came.
TEST(SampleRings, HoldTheFirstSampleInPlace) {
  // This time marks the ring as pointing to a block, so a real sample at this time cannot be held
  // in place: it would be read as a block. Such a sample goes to a block even when it is the sole
  // one.
  constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();
  struct Push {
    Sample sample;
    // The limit comes with each push and is not kept by the ring, so it can differ from one push
    // to the next, as in the last case.
    std::size_t limit;
  };
  struct Case {
    const char* what;
    std::vector<Push> pushes;
    std::vector<Sample> want;
    // A ring that has gone to a block stays there when the limit falls to one, as the last case
    // shows. With a limit of one from the start, the newest sample takes over the place in the
    // ring and no block is made.
    bool in_place;
  };
  const Case cases[] = {
      {"none", {}, {}, false},
      {"one", {{{5, 1.5}, 6}}, {{5, 1.5}}, true},
      {"two", {{{5, 1.5}, 6}, {{6, 2.5}, 6}}, {{5, 1.5}, {6, 2.5}}, false},
      {"a limit of one, the newest in place", {{{1, 1}, 1}, {{2, 2}, 1}, {{3, 3}, 1}}, {{3, 3}}, true},
      {"a negative time and zero", {{{-7, 0}, 6}}, {{-7, 0}}, true},
      {"the least time first", {{{least, 3}, 6}, {{7, 7}, 6}}, {{least, 3}, {7, 7}}, false},
      {"the least time second", {{{7, 7}, 6}, {{least, 3}, 6}}, {{7, 7}, {least, 3}}, false},
      {"the least time after one, a limit of one", {{{7, 7}, 1}, {{least, 3}, 1}}, {{least, 3}}, false},
      {"past the limit, then a limit of one", {{{1, 1}, 3}, {{2, 2}, 3}, {{3, 3}, 3}, {{4, 4}, 3}, {{5, 5}, 1}},
       {{5, 5}},
       false},
  };
  for (const Case& c : cases) {
    SampleRing ring;
    for (const Push& p : c.pushes) ring.push(p.sample, p.limit);
    EXPECT_EQ(ring.in_order(), c.want) << c.what;
    EXPECT_EQ(ring.size(), c.want.size()) << c.what;
    EXPECT_EQ(ring.in_place(), c.in_place) << c.what;
    // front() and back() need at least one sample, so the empty case skips them.
    if (!c.want.empty()) {
      EXPECT_EQ(ring.front(), c.want.front()) << c.what;
      EXPECT_EQ(ring.back(), c.want.back()) << c.what;
    }
    // A copy, a move and an assignment hold the same, and go on as the original does.
    SampleRing copy(ring);
    SampleRing moved(std::move(copy));
    EXPECT_TRUE(copy.empty()) << c.what;  // NOLINT(bugprone-use-after-move): a moved-from ring holds nothing
    SampleRing assigned;
    assigned.push({100, 100}, 4);
    assigned = moved;
    // The form is compared before the push, because the push itself may change it: a ring with one
    // sample in place goes to a block with this second one, and the empty ring takes it in place.
    for (SampleRing* r : {&ring, &moved, &assigned}) {
      EXPECT_EQ(r->in_place(), c.in_place) << c.what;
      r->push({50, 50}, 6);
    }
    EXPECT_EQ(moved.in_order(), ring.in_order()) << c.what;
    EXPECT_EQ(assigned.in_order(), ring.in_order()) << c.what;
    EXPECT_EQ(ring.back(), (Sample{50, 50})) << c.what;
  }
}

// A ring's counts take one word: past the most it holds, whatever its limit, the oldest go.
TEST(SampleRings, KeepNoMoreThanTheMostARingHolds) {
  SampleRing ring;
  // The ring's own ceiling, which holds even when the caller's limit is the greatest size_t. Three
  // samples more than it are pushed, so 0, 1 and 2 go and the front is 3.
  const std::size_t most = SampleRing::max_samples;
  for (std::size_t i = 0; i < most + 3; ++i)
    ring.push({static_cast<std::int64_t>(i), static_cast<double>(i)}, std::numeric_limits<std::size_t>::max());
  ASSERT_EQ(ring.size(), most);
  EXPECT_EQ(ring.front(), (Sample{3, 3}));
  EXPECT_EQ(ring.back(), (Sample{static_cast<std::int64_t>(most + 2), static_cast<double>(most + 2)}));
  EXPECT_EQ(ring[most - 1], ring.back());
  const SampleRing copy = ring;
  EXPECT_EQ(copy.size(), most);
  // Index 1 of the copy is 4 only if the copy kept the place of the oldest sample, as the ring had
  // already wrapped when it was copied.
  EXPECT_EQ(copy[1], (Sample{4, 4}));
}

// The DataType the items of one type share: copies hold the one node, which goes with the last.
TEST(ItemRecords, ADataTypeIsSharedByItsCopies) {
  const NodeId dbl_type = NodeId::numeric(0, 11);
  SharedNodeId none;
  EXPECT_FALSE(none);
  SharedNodeId type(dbl_type);
  ASSERT_TRUE(type);
  EXPECT_EQ(*type, dbl_type);
  // Copying shares the node. Equality below compares which node is held and not its contents, so
  // two holders made apart from equal ids are unequal; code that wants to compare types has to
  // dereference them.
  SharedNodeId copy = type;
  EXPECT_EQ(copy, type) << "one node for both";
  EXPECT_EQ(copy->namespace_index, 0);
  EXPECT_NE(SharedNodeId(dbl_type), type) << "equal nodes made apart are two";
  SharedNodeId moved = std::move(copy);
  EXPECT_FALSE(copy);  // NOLINT(bugprone-use-after-move): a moved-from one holds none
  EXPECT_EQ(moved, type);
  // Letting go of one holder must not free the node while moved still has it, which the read after
  // it checks.
  type = none;
  EXPECT_FALSE(type);
  EXPECT_EQ(*moved, dbl_type) << "the last copy keeps the node";
  // The assignment goes through a reference so that the compiler does not see, and warn about, an
  // object assigned to itself. Here moved is the sole holder: releasing the old node before taking
  // the new one would free it in the middle.
  const SharedNodeId& self = moved;
  moved = self;
  EXPECT_EQ(*moved, dbl_type);
  ItemRecord item;
  item.data_type = moved;
  // The copy of a whole record shares the DataType too, so snapshots of a large subscription do
  // not copy a node for each item.
  const ItemRecord item_copy = item;
  EXPECT_EQ(item_copy.data_type, item.data_type);
}

TEST(ItemRecords, AnItemStaysSmall) {
  // A plant-sized list holds a hundred thousand: its rarely set fields take no more than their
  // values' bytes, no padding between its 4-byte members and its words, the chart's ring a
  // sample's bytes with no allocation for the first, and the DataType one pointer.
  EXPECT_LE(sizeof(ItemRecord), 272u);
  // There is no room for a separate flag next to the sample. The ring tells a sample from a block
  // by the time alone, which is why one time value is reserved as the mark.
  EXPECT_EQ(sizeof(SampleRing), sizeof(Sample));
  EXPECT_EQ(sizeof(SharedNodeId), sizeof(void*));
}

TEST(ItemRecords, ClockSkewAndOverflowTimeSetClearedAndSetAgain) {
  const auto at = std::chrono::steady_clock::now();
  ItemRecord item;
  EXPECT_FALSE(item.clock_skew_ms.has_value());
  EXPECT_FALSE(item.last_overflow);
  // A skew of 0 has to read as set and not as missing. The list reaches the greatest int64 and
  // goes down to one above the least, and the missing value before 42 shows that a cleared field
  // can be set again.
  const std::optional<std::int64_t> skews[] = {0, -3500, 3500, std::numeric_limits<std::int64_t>::max(),
                                               std::numeric_limits<std::int64_t>::min() + 1, std::nullopt, 42};
  for (const std::optional<std::int64_t>& skew : skews) {
    item.clock_skew_ms = skew;
    // The field is a compact type and not a real optional, so converting, comparing and
    // has_value() are separate operations, and each must agree with the optional that was
    // assigned.
    EXPECT_EQ(static_cast<std::optional<std::int64_t>>(item.clock_skew_ms), skew);
    EXPECT_EQ(item.clock_skew_ms, skew);
    EXPECT_EQ(item.clock_skew_ms.has_value(), skew.has_value());
    if (skew) {
      EXPECT_EQ(*item.clock_skew_ms, *skew);
    }
    const ItemRecord copy = item;
    EXPECT_EQ(copy.clock_skew_ms, skew);
  }
  item.clock_skew_ms = std::nullopt;
  EXPECT_EQ(item.clock_skew_ms.value_or(7), 7);
  // The times go forwards and then back before the first one: assigning stores what is given and
  // does not keep the later of the two. The cleared entry in the middle checks that a time can
  // follow none.
  const std::optional<std::chrono::steady_clock::time_point> times[] = {at, std::nullopt, at + 1s, at - 1ns};
  for (const auto& time : times) {
    item.last_overflow = time;
    EXPECT_EQ(item.last_overflow, time);
    EXPECT_EQ(static_cast<bool>(item.last_overflow), time.has_value());
    if (time) {
      EXPECT_EQ(*item.last_overflow, *time);
    }
  }
  item.last_overflow.reset();
  EXPECT_FALSE(item.last_overflow.has_value());
}

TEST(ItemRecords, TheRevisedSettingsSetClearedAndSetAgain) {
  using Revised = ItemRecord::Revised;
  ItemRecord item;
  EXPECT_FALSE(item.revised);
  EXPECT_FALSE(item.revised == (Revised{0, 0})) << "none is not a zero";
  // The ends of both fields are included: an infinite interval and the greatest queue size have to
  // read as real settings, and so does a pair of zeros.
  const Revised settings[] = {{250, 5}, {0, 0}, {std::numeric_limits<double>::infinity(), 0xFFFFFFFFu}, {1000, 1}};
  for (const Revised& revised : settings) {
    item.revised = revised;
    ASSERT_TRUE(item.revised.has_value());
    EXPECT_EQ(item.revised, revised);
    EXPECT_EQ(item.revised->sampling_ms, revised.sampling_ms);
    EXPECT_EQ(item.revised->queue_size, revised.queue_size);
    // The copy is taken before the reset, so the last check of the loop compares a set value with
    // a cleared one. For the {0, 0} row this again shows that zeros and none are unequal.
    const ItemRecord copy = item;
    EXPECT_EQ(copy.revised, item.revised);
    item.revised.reset();
    EXPECT_FALSE(item.revised.has_value());
    EXPECT_FALSE(copy.revised == item.revised);
  }
  item.revised = Revised{500, 8};
  // The arrow gives access to the stored setting itself, so one member can be changed in place
  // while the other keeps its 500.
  item.revised->queue_size = 9;
  EXPECT_EQ(item.revised, (Revised{500, 9}));
}

TEST(DataBatches, OverflowsUnknownHandlesAndEntryKinds) {
  Fixture f;
  // Three values for two items: the first has a status that counts as an overflow, the second has
  // none, and handle 99 belongs to no item. The batch must go on past the unknown handle and still
  // be logged as one entry.
  f.apply(batch_of(1, {{1, value_at(dbl(1), std::nullopt, std::nullopt, 0x00000480u)},
                       {2, value_at(dbl(2), std::nullopt)},
                       {99, value_at(dbl(3), std::nullopt)}}));
  // The kind of a log entry follows from the contents of its batch: no values but a status change
  // makes StatusChange, and neither of them makes KeepAlive, as the third batch shows.
  NotificationBatch status_only = batch_of(2, {});
  status_only.status_change = 0x80760000u;
  f.apply(status_only);
  f.apply(batch_of(3, {}));
  const SubscriptionRecord s = f.subscription();
  ASSERT_EQ(s.message_log.size(), 3u);
  EXPECT_EQ(s.message_log[0].kind, MessageLogEntry::Data);
  EXPECT_EQ(s.message_log[0].value_count, 3u) << "the unknown handle counts too";
  EXPECT_EQ(s.message_log[0].overflow_count, 1u);
  EXPECT_EQ(s.message_log[1].kind, MessageLogEntry::StatusChange);
  EXPECT_EQ(s.message_log[2].kind, MessageLogEntry::KeepAlive);
  EXPECT_EQ(s.message_log[2].value_count, 0u);
  // The keep-alive that came after the status change has not cleared it: the last one stays until
  // another arrives.
  EXPECT_EQ(s.last_status_change, std::optional<std::uint32_t>(0x80760000u));
  EXPECT_EQ(s.items[0].overflows, 1u);
  EXPECT_TRUE(s.items[0].last_overflow.has_value());
  EXPECT_EQ(s.items[1].overflows, 0u);
}

TEST(DataBatches, RateSlotsAfterAPauseAndWithinASecond) {
  Fixture f;
  const std::int64_t now_s = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
  f.shared->write([&](EngineModel& m, std::uint64_t) {
    ItemRecord& item = m.find(conn)->find_subscription(sub)->items[0];
    // Old counts in all 60 slots, last written 90 seconds ago. Slots are reused by second modulo
    // 60, so without clearing, these nines would be read as values of the last minute and the
    // total would be far above 2.
    item.rate_slots.fill(9);
    item.last_counted_second = now_s - 90;
  });
  f.apply(batch_of(1, {{1, value_at(dbl(1), std::nullopt)}, {1, value_at(dbl(2), std::nullopt)}}));
  const ItemRecord item = f.item(1);
  std::uint32_t total = 0;
  for (auto v : item.rate_slots) total += v;
  EXPECT_EQ(total, 2u) << "a pause over a minute clears every slot first";
  // The slot is worked out from the second the engine wrote down and not from now_s, because the
  // clock may have moved on between the two.
  const std::size_t slot = static_cast<std::size_t>(item.last_counted_second % 60);
  EXPECT_EQ(item.rate_slots[slot], 2u) << "two values in one second";
  EXPECT_GE(item.last_counted_second, now_s);

  // A slot counts up to the most it holds and stays there.
  f.shared->write([&](EngineModel& m, std::uint64_t) {
    ItemRecord& counted = m.find(conn)->find_subscription(sub)->items[0];
    // One below the greatest 16-bit count. Two more values would take it to 65'536, which would
    // wrap to 0 in 16 bits; the count has to stop at 65'535.
    counted.rate_slots[slot] = 65'534;
  });
  f.apply(batch_of(1, {{1, value_at(dbl(3), std::nullopt)}, {1, value_at(dbl(4), std::nullopt)}}));
  const ItemRecord full = f.item(1);
  // If the second batch fell into a later second, its values went to another slot, and this one
  // says nothing about the limit. The check is then left out so that the test does not fail by
  // chance.
  if (full.last_counted_second == item.last_counted_second) {
    EXPECT_EQ(full.rate_slots[slot], 65'535u);
  }
}

TEST(DataBatches, AnItemWithoutValuesHoldsNoRateCounters) {
  Fixture f;
  f.apply(batch_of(1, {{1, value_at(dbl(1), std::nullopt)}}));
  const SubscriptionRecord s = f.subscription();
  // The item got a single value, so one second's count is all there is. s is const here, so the
  // loops and the subscript below read through the const access and cannot themselves cause the
  // counters to be made.
  EXPECT_FALSE(s.items[0].rate_slots.made_yet()) << "one second's values are counted in place";
  std::uint32_t counted = 0;
  for (auto v : s.items[0].rate_slots) counted += v;
  EXPECT_EQ(counted, 1u);
  EXPECT_FALSE(s.items[1].rate_slots.made_yet()) << "an item never updated holds none";
  std::uint32_t total = 0;
  for (auto v : s.items[1].rate_slots) total += v;
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(s.items[1].rate_slots[59], 0u);

  // A value in each of two seconds, as at a publish a second: a bit a second, still no counters.
  const std::int64_t now_s = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
  f.shared->write([&](EngineModel& m, std::uint64_t) {
    ItemRecord& item = m.find(conn)->find_subscription(sub)->items[1];
    // Sets up what a value in the previous second would have left: its slot counted and its second
    // noted. Both are needed, as the next batch works out from the noted second which slots are
    // out of date.
    item.rate_slots.add_one(static_cast<std::size_t>((now_s - 1) % 60));
    item.last_counted_second = now_s - 1;
  });
  f.apply(batch_of(2, {{2, value_at(dbl(1), std::nullopt)}}));
  const ItemRecord paced = f.item(2);
  EXPECT_FALSE(paced.rate_slots.made_yet()) << "one value a second is counted in place";
  std::uint32_t paced_total = 0;
  for (auto v : paced.rate_slots) paced_total += v;
  EXPECT_EQ(paced_total, 2u);
  EXPECT_EQ(paced.rate_slots[static_cast<std::size_t>((now_s - 1) % 60)], 1u);

  // Copies are whole and apart; filling with 0 makes nothing.
  RateSlots a;
  a.fill(0);
  EXPECT_FALSE(a.made_yet());
  // Writing through the subscript makes the counters even for a single slot. The copy made next
  // must have its own, or b[7] = 4 would show up in a.
  a[7] = 3;
  RateSlots b = a;
  b[7] = 4;
  EXPECT_EQ(a[7], 3u);
  EXPECT_EQ(b[7], 4u);
  EXPECT_FALSE(a == b);
  b[7] = 3;
  // Equality goes by the counts that are read, so two sets of counters made apart are equal once
  // their slots agree.
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(RateSlots{} == RateSlots{}) << "unmade counters read as zeros";
}

// The minute's counters hold one second's count in place, or a bit a second while no second
// counts more than one, and are made once a second counts two besides another counted, or a
// counter is written; either way they read the same.
TEST(DataBatches, RateCountersInPlaceAndMade) {
  struct Step {
    // Add goes through add_one and Clear through clear, both of which can stay in place. Write
    // assigns through the subscript, which makes the counters whatever the value, as the rows with
    // a Write show.
    enum Kind { Add, Clear, Write } kind;
    std::size_t slot;
    std::uint16_t written = 0;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::pair<std::size_t, std::uint16_t>> counts;  // the slots not 0
    bool made;
  };
  // One value each second of a minute, from slot 30 round to 29.
  std::vector<Step> minute;
  std::vector<std::pair<std::size_t, std::uint16_t>> ones;
  // The adding starts at slot 30 and wraps round to 29, so the one-bit-a-second form is tried
  // across the step from slot 59 to 0. The expected list runs from 0 to 59 regardless, so its
  // index is also the slot.
  for (std::size_t i = 0; i < rate_slot_count; ++i) {
    minute.push_back({Step::Add, (30 + i) % rate_slot_count});
    ones.emplace_back(i, 1);
  }
  std::vector<Step> minute_then_two = minute;
  // Slot 29 was the last one filled, so this is a second value in the current second. The other 59
  // seconds are counted too, and one bit can no longer hold this slot's 2: the counters have to be
  // made.
  minute_then_two.push_back({Step::Add, 29});
  std::vector<std::pair<std::size_t, std::uint16_t>> ones_and_two = ones;
  ones_and_two[29].second = 2;
  // A count above one can stay in place as long as no other second is counted: three in slot 59 is
  // not made, but two in slot 5 and one in slot 6 is. Clearing does not undo it; counters once
  // made stay made.
  const Case cases[] = {
      {"nothing", {}, {}, false},
      {"one value", {{Step::Add, 5}}, {{5, 1}}, false},
      {"three in one second", {{Step::Add, 59}, {Step::Add, 59}, {Step::Add, 59}}, {{59, 3}}, false},
      {"slot 0", {{Step::Add, 0}, {Step::Add, 0}}, {{0, 2}}, false},
      {"two seconds", {{Step::Add, 5}, {Step::Add, 5}, {Step::Add, 6}}, {{5, 2}, {6, 1}}, true},
      {"one in each of two seconds", {{Step::Add, 5}, {Step::Add, 6}}, {{5, 1}, {6, 1}}, false},
      {"slot 59 then slot 0", {{Step::Add, 59}, {Step::Add, 0}}, {{59, 1}, {0, 1}}, false},
      {"one a second for a minute", minute, ones, false},
      {"then a second value in the last second", minute_then_two, ones_and_two, true},
      {"a second value after one in another", {{Step::Add, 5}, {Step::Add, 6}, {Step::Add, 5}}, {{5, 2}, {6, 1}}, true},
      {"three in one second, then another", {{Step::Add, 8}, {Step::Add, 8}, {Step::Add, 8}, {Step::Add, 9}},
       {{8, 3}, {9, 1}}, true},
      {"cleared in place", {{Step::Add, 5}, {Step::Clear, 5}}, {}, false},
      {"another slot cleared", {{Step::Add, 5}, {Step::Clear, 6}}, {{5, 1}}, false},
      {"cleared, then another second", {{Step::Add, 5}, {Step::Clear, 5}, {Step::Add, 7}}, {{7, 1}}, false},
      {"one of two seconds cleared", {{Step::Add, 5}, {Step::Add, 6}, {Step::Clear, 5}}, {{6, 1}}, false},
      {"both seconds cleared, then a third", {{Step::Add, 5}, {Step::Add, 6}, {Step::Clear, 6}, {Step::Clear, 5}, {Step::Add, 9}},
       {{9, 1}}, false},
      {"a second cleared, then counted again", {{Step::Add, 5}, {Step::Add, 6}, {Step::Clear, 5}, {Step::Add, 5}, {Step::Add, 6}},
       {{5, 1}, {6, 2}}, true},
      {"cleared once made", {{Step::Add, 5}, {Step::Add, 5}, {Step::Add, 6}, {Step::Clear, 5}}, {{6, 1}}, true},
      {"saturates in place", {{Step::Write, 9, 65'534}, {Step::Add, 9}, {Step::Add, 9}}, {{9, 65'535}}, true},
      {"written", {{Step::Add, 3}, {Step::Write, 4, 7}}, {{3, 1}, {4, 7}}, true},
      {"written after a bit a second", {{Step::Add, 3}, {Step::Add, 4}, {Step::Write, 5, 7}}, {{3, 1}, {4, 1}, {5, 7}}, true},
  };
  for (const auto& c : cases) {
    RateSlots slots;
    for (const Step& step : c.steps) {
      if (step.kind == Step::Add) slots.add_one(step.slot);
      else if (step.kind == Step::Clear) slots.clear(step.slot);
      else slots[step.slot] = step.written;
    }
    // Starts as zeros, so the slots a case does not list are checked to be 0 as well, which
    // catches a count that strayed into another slot.
    std::array<std::uint16_t, rate_slot_count> expected{};
    for (const auto& [slot, count] : c.counts) expected[slot] = count;
    // A const reference, so that the subscript only reads. Through the plain object it would be
    // the writing access, and the check of made_yet() further down would no longer show what the
    // steps did.
    const RateSlots& read = slots;
    for (std::size_t i = 0; i < rate_slot_count; ++i) EXPECT_EQ(read[i], expected[i]) << c.what << " slot " << i;
    EXPECT_TRUE(std::equal(read.begin(), read.end(), expected.begin())) << c.what;
    EXPECT_EQ(read.made_yet(), c.made) << c.what;
    RateSlots copy = slots;
    EXPECT_TRUE(copy == slots) << c.what;
    RateSlots moved = std::move(copy);
    EXPECT_TRUE(moved == slots) << c.what;
    // Assigns into an object that has just been moved from, which must be able to take a new value
    // like a fresh one.
    copy = moved;
    EXPECT_TRUE(copy == slots) << c.what;
  }
  RateSlots in_place;
  in_place.add_one(12);
  RateSlots counted;
  // Seventy thousand values in one second pass the 16-bit limit without a second slot being used,
  // so the in-place form has to stop at 65'535 by itself, apart from the made counters.
  for (int i = 0; i < 70'000; ++i) counted.add_one(12);
  EXPECT_EQ(std::as_const(counted)[12], 65'535u) << "a second's count stops at the most it holds";
  EXPECT_FALSE(counted.made_yet());
  EXPECT_FALSE(in_place == counted);
}

TEST(DataBatches, HandlesFindTheirItemsInAnyOrderOfAdding) {
  struct Case {
    const char* what;
    std::vector<std::uint32_t> handles;  // in the order added, at positions 0, 1, ...
  } cases[] = {
      {"rising", {1, 2, 3, 10}},
      {"falling", {9, 5, 2}},
      {"mixed", {4, 1, 7, 3}},
      {"none", {}},
  };
  for (const Case& c : cases) {
    HandleIndex index;
    // The position is the order of adding while the index sorts by handle, so for 9, 5, 2 the
    // lookup of 9 must still give 0. The returned bool says whether the position could be stored.
    for (std::size_t i = 0; i < c.handles.size(); ++i) ASSERT_TRUE(index.insert_or_assign(c.handles[i], i)) << c.what;
    ASSERT_EQ(index.size(), c.handles.size()) << c.what;
    for (std::size_t i = 0; i < c.handles.size(); ++i) EXPECT_EQ(index.find(c.handles[i]), i) << c.what;
    // Handle 6 is in none of the lists, but lies between handles of the first three, so a search
    // that settles for a neighbour would be found out.
    EXPECT_FALSE(index.find(6)) << c.what;
    const std::vector<HandleIndex::Entry> entries = index.entries();
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const auto& a, const auto& b) { return a.handle < b.handle; }))
        << c.what;
  }
  // Handles in a row at positions in a row, then some set again or added out of order: at the
  // run's ends, in its middle, before and after it, twice.
  {
    // Handles 1 to 6 at positions 0 to 5 form a run, in which the position follows from the
    // handle. The sets below break it at different places, and a plain map holds what the index
    // should answer.
    HandleIndex index;
    std::map<std::uint32_t, std::size_t> want;
    for (std::uint32_t h = 1; h <= 6; ++h) {
      index.insert_or_assign(h, h - 1);
      want[h] = h - 1;
    }
    // Handle 3 is moved away and then back to its own place in the run, and 4 is set to the place
    // it already has before it is moved. 0 and 100 lie outside the run, the latter with a gap.
    const std::pair<std::uint32_t, std::size_t> sets[] = {{3, 9}, {1, 7}, {6, 8}, {3, 2}, {0, 10}, {100, 11}, {4, 3}, {4, 12}};
    for (const auto& [handle, position] : sets) {
      index.insert_or_assign(handle, position);
      want[handle] = position;
      ASSERT_EQ(index.size(), want.size()) << handle;
      // All handles from 0 to 101 are tried after each change, not just the one set. A mistake in
      // splitting the run would show in its neighbours, and a false hit in the gap between 6 and
      // 100.
      for (std::uint32_t h = 0; h <= 101; ++h) {
        const auto it = want.find(h);
        EXPECT_EQ(index.find(h), it == want.end() ? std::nullopt : std::optional<std::size_t>(it->second))
            << "handle " << h << " after " << handle << " to " << position;
      }
    }
  }
  // A subscription's items indexed a batch at a time, the second batch before the first's
  // handles: every handle finds its item, a handle given twice its later one.
  SubscriptionRecord s;
  for (std::uint32_t h : {30u, 10u, 20u}) s.items.push_back(item_record_from_request({ItemHandle{h}, NodeId::numeric(2, h), std::nullopt, 100, 1, true}, "", 0, 1));
  index_items_from(s, 0);
  for (std::uint32_t h : {5u, 40u, 10u}) s.items.push_back(item_record_from_request({ItemHandle{h}, NodeId::numeric(2, h), std::nullopt, 100, 1, true}, "", 0, 1));
  // Indexes the items from position 3 on and leaves the earlier entries alone. The handles 5, 40
  // and 10 have to be merged among 10, 20 and 30, and handle 10 moves from position 1 to position
  // 5.
  index_items_from(s, 3);
  // Six items but five handles, as 10 was given twice. The earlier item stays in the list but can
  // no longer be reached by its handle.
  EXPECT_EQ(s.handle_index.size(), 5u);
  for (std::uint32_t h : {5u, 20u, 30u, 40u}) {
    ASSERT_TRUE(s.item(ItemHandle{h})) << h;
    EXPECT_EQ(s.item(ItemHandle{h})->node, NodeId::numeric(2, h)) << h;
  }
  EXPECT_EQ(s.handle_index.find(10), 5u) << "the later of a handle given twice";
  // A batch rising past the last handle is appended as it is; one rising from below it, or
  // giving a handle twice, is sorted in.
  struct Batch {
    const char* what;
    std::vector<std::uint32_t> handles;
  } batches[] = {{"rising past the last", {50, 60, 70}}, {"rising from below", {1, 80}}, {"twice", {90, 90}}};
  // The batches pile up on the same subscription: 50, 60 and 70 go to positions 6 to 8, then 1 and
  // 80 to 9 and 10, then 90 twice to 11 and 12.
  for (const Batch& b : batches) {
    const std::size_t first = s.items.size();
    for (std::uint32_t h : b.handles)
      s.items.push_back(item_record_from_request({ItemHandle{h}, NodeId::numeric(3, h), std::nullopt, 100, 1, true}, "", 0, 1));
    index_items_from(s, first);
    // In the batch that gives 90 twice, both items must lead to the later one, at the last
    // position. The comparison goes through string_view so that the texts are compared and not
    // their addresses.
    for (std::size_t i = first; i < s.items.size(); ++i)
      EXPECT_EQ(s.handle_index.find(s.items[i].handle.value), b.what == std::string_view("twice") ? s.items.size() - 1 : i)
          << b.what;
    const std::vector<HandleIndex::Entry> entries = s.handle_index.entries();
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const auto& x, const auto& y) { return x.handle < y.handle; }))
        << b.what;
  }
  // Five handles from before, three, two, and one for the handle given twice make 11, although the
  // list has 13 items.
  EXPECT_EQ(s.handle_index.size(), 11u);
  EXPECT_EQ(s.handle_index.find(20), 2u) << "the handles indexed before keep their places";

  HandleIndex index;
  index.insert_or_assign(5, 0);
  index.insert_or_assign(5, 3);
  EXPECT_EQ(index.size(), 1u) << "a handle set again moves, it is not added twice";
  EXPECT_EQ(index.find(5), 3u);
  // Positions are stored in 32 bits. The refusal leaves no entry behind, as the next check shows;
  // cutting the number short would have pointed handle 6 at position 0.
  EXPECT_FALSE(index.insert_or_assign(6, std::size_t{1} << 33)) << "a position past 32 bits is refused";
  EXPECT_FALSE(index.find(6));
  index.clear();
  EXPECT_FALSE(index.find(5));
}

// What changed since a version: the positions of each later version, none once what is kept
// no longer reaches back that far, and nothing before the items were first laid out.
TEST(ItemChangesKept, PositionsSinceAVersion) {
  using Positions = std::vector<std::uint32_t>;
  // Copies the result into a vector so that it can be compared. No value means that the reader has
  // to look at all items, which is not the same as an empty list, meaning that nothing changed.
  auto since = [](const ItemChanges& c, std::uint64_t v) -> std::optional<Positions> {
    const auto got = c.since(v);
    if (!got) return std::nullopt;
    return Positions(got->begin(), got->end());
  };
  ItemChanges c;
  // The arguments are the version, the position of the changed item and the number of items. The
  // item count matters later, when old changes are let go.
  c.note(3, 1, 10);
  EXPECT_EQ(since(c, 3), std::nullopt) << "nothing is kept before the items are laid out";
  // Sets the version from which changes can be told. A reader at 5 has seen the lay-out and gets a
  // list; a reader at 4 has not, and gets none.
  c.note_all(5);
  EXPECT_EQ(since(c, 4), std::nullopt) << "a reader from before the lay-out looks at every item";
  EXPECT_EQ(since(c, 5), Positions{});
  c.note(6, 2, 10);
  c.note(6, 2, 10);
  c.note(6, 7, 10);
  c.note(8, 2, 10);
  // The order is that of the changes, oldest first. Position 2 was noted twice in a row at version
  // 6 and appears once for it, and again for version 8.
  EXPECT_EQ(since(c, 5), (Positions{2, 7, 2})) << "an item's values of one batch once, each batch's again";
  EXPECT_EQ(since(c, 6), Positions{2});
  // Version 7 was never noted itself. The question is what came after it, so any version from the
  // lay-out on can be asked about.
  EXPECT_EQ(since(c, 7), Positions{2});
  EXPECT_EQ(since(c, 8), Positions{});
  // Versions must not fall. After 8, a 7 starts the record afresh from 7, and position 1 is not
  // listed; a reader at 6 learns of it by being told to look at every item.
  c.note(7, 1, 10);
  EXPECT_EQ(since(c, 6), std::nullopt) << "a version going back is taken as every item changed";
  EXPECT_EQ(since(c, 7), Positions{});

  // Far more changes than items: the oldest batches go, and a reader from before them is told
  // to look at every item; a recent one still gets its few.
  ItemChanges many;
  many.note_all(1);
  const std::size_t items = 600;
  // 38 versions of 100 changes each make 3'800 entries for 600 items. 7 and 600 have no common
  // factor, so the 100 positions of one version differ and none is merged; the sizes below can be
  // counted exactly.
  for (std::uint64_t stamp = 2; stamp < 40; ++stamp)
    for (std::uint32_t p = 0; p < 100; ++p) many.note(stamp, (p * 7 + stamp) % items, items);
  EXPECT_EQ(since(many, 1), std::nullopt);
  ASSERT_TRUE(since(many, 37));
  // After 37 come versions 38 and 39, so 200 entries; after 30 come the nine versions 31 to 39, so
  // 900. An exact count shows that old versions are dropped whole and not cut in the middle.
  EXPECT_EQ(since(many, 37)->size(), 200u);
  ASSERT_TRUE(since(many, 30));
  EXPECT_EQ(since(many, 30)->size(), 900u);
  // A batch larger than what is kept is still kept whole.
  ItemChanges one;
  one.note_all(1);
  // The item count given is 10, far below the 3'000 changes of this one version. Trimming must
  // spare the newest version, or a reader just one step behind would get an incomplete list.
  for (std::uint32_t p = 0; p < 3000; ++p) one.note(2, p, 10);
  ASSERT_TRUE(since(one, 1));
  EXPECT_EQ(since(one, 1)->size(), 3000u);
}

// Each batch's changed items are listed for a reader of the version before it; items laid out
// again (a subscription the server lost) are not, and the reader looks at all of them.
TEST(ItemChangesKept, DataBatchesListTheirItems) {
  Fixture f(100, 4);
  // Marks the items as laid out at this write's version. Without it the record of changes has no
  // starting point, and since() would give none in the checks below.
  f.shared->write([](EngineModel& m, std::uint64_t stamp) { m.find(conn)->find_subscription(sub)->stamp_all_items(stamp); });
  const auto t = tick_1970 + 10'000'000;
  f.apply(batch_of(1, {{2, value_at(dbl(1), t)}}));
  const SubscriptionRecord first = f.subscription();
  // Handles 4, 2 and 4 are the positions 3, 1 and 3.
  f.apply(batch_of(2, {{4, value_at(dbl(2), t)}, {2, value_at(dbl(3), t)}, {4, value_at(dbl(4), t)}}));
  const SubscriptionRecord second = f.subscription();
  const auto changed = second.changes.since(first.version);
  ASSERT_TRUE(changed);
  // Position 3 is listed twice because the value for position 1 came between; a repeat is merged
  // only when it follows directly, as in the test above. A reader has to cope with an item named
  // more than once.
  EXPECT_EQ(std::vector<std::uint32_t>(changed->begin(), changed->end()), (std::vector<std::uint32_t>{3, 1, 3}));
  // Compares the list with the items' own versions in both directions: no changed item is missing
  // from it, and no unchanged one is in it.
  for (std::size_t p = 0; p < second.items.size(); ++p) {
    const bool listed = std::find(changed->begin(), changed->end(), p) != changed->end();
    EXPECT_EQ(listed, second.items[p].version != first.items[p].version) << p;
  }
  NotificationBatch lost = batch_of(3, {});
  lost.status_change = 0x80280000u;  // Bad_SubscriptionIdInvalid
  f.apply(lost);
  EXPECT_FALSE(f.subscription().changes.since(second.version));
}

TEST(DataBatches, MessageLogLimitAndAge) {
  // A log limit of 3 against four batches. Empty batches are enough, as each leaves a keep-alive
  // entry.
  Fixture f(3);
  for (std::uint32_t seq = 1; seq <= 4; ++seq) f.apply(batch_of(seq, {}));
  auto log = f.subscription().message_log;
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log.front().sequence_number, 2u);
  // Lowered after the entries were written. The age is judged with the retention passed along with
  // the later batch, so entries 2 to 4 become too old when batch 5 comes, and the log holds 5
  // alone.
  f.retention = 20ms;
  std::this_thread::sleep_for(40ms);
  EXPECT_EQ(f.subscription().message_log.size(), 3u) << "old entries go at the next batch, not by a timer";
  f.apply(batch_of(5, {}));
  log = f.subscription().message_log;
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.front().sequence_number, 5u);
}

TEST(DataBatches, RepaintFollowsTheValueWakeSet) {
  struct Case {
    const char* what;
    // No set means that any subscription's values wake the screen, while an empty set means that
    // none do. The two must not be mixed up.
    std::optional<std::unordered_set<std::uint32_t>> wake;
    DataValue next;
    bool status_change;
    bool repaint;
  } cases[] = {
      {"no wake set", std::nullopt, value_at(dbl(2), std::nullopt), false, true},
      {"a wake set holding the subscription", std::unordered_set<std::uint32_t>{1}, value_at(dbl(2), std::nullopt), false, true},
      {"a wake set without it", std::unordered_set<std::uint32_t>{7}, value_at(dbl(2), std::nullopt), false, false},
      {"an empty wake set", std::unordered_set<std::uint32_t>{}, value_at(dbl(2), std::nullopt), false, false},
      {"without it, a value turning Bad", std::unordered_set<std::uint32_t>{7},
       value_at(dbl(2), std::nullopt, std::nullopt, 0x80000000u), false, true},
      {"without it, a status change", std::unordered_set<std::uint32_t>{7}, value_at(dbl(2), std::nullopt), true, true},
  };
  for (const auto& c : cases) {
    Fixture f;
    // Gives the item a Good value first, so the Bad one in the fifth case is a change of state.
    // That change wakes the screen even though the subscription is not in the set.
    f.apply(batch_of(1, {{1, value_at(dbl(1), std::nullopt)}}));
    WakeSets sets;
    sets.value = c.wake;
    f.shared->set_wake_sets(sets);
    (void)f.repainted();
    NotificationBatch b = batch_of(2, {{1, c.next}});
    if (c.status_change) b.status_change = 0x80760000u;
    // The counter is read just before the batch. It has to rise in each case: the wake set holds
    // back the repaint and not the change of state, so a later repaint shows the value.
    const std::uint64_t before = f.shared->change_counter();
    f.apply(b);
    EXPECT_GT(f.shared->change_counter(), before) << c.what << ": the state changes either way";
    EXPECT_EQ(f.repainted(), c.repaint) << c.what;
  }
}

TEST(DataBatches, MissingConnectionOrSubscriptionDropsTheBatch) {
  Fixture f;
  // The unknown connection and the unknown subscription are tried apart, since they are two
  // separate lookups. The handle is valid in the fixture, so a batch that went to the wrong record
  // would show in item 1.
  apply_data_batch(*f.shared, ConnId{77}, sub, f.retention, batch_of(1, {{1, value_at(dbl(1), std::nullopt)}}));
  apply_data_batch(*f.shared, conn, SubId{77}, f.retention, batch_of(1, {{1, value_at(dbl(1), std::nullopt)}}));
  EXPECT_EQ(f.item(1).updates, 0u);
  EXPECT_TRUE(f.subscription().message_log.empty());
}

// A recording of the connection whose channel holds `capacity` messages.
struct Recording {
  // Declared before the sink on purpose: members are initialised in the order they are declared,
  // and the sink is built from channel and status, which have to exist by then.
  std::shared_ptr<RecorderChannel> channel;
  std::shared_ptr<RecordingStatus> status = std::make_shared<RecordingStatus>();
  std::shared_ptr<RecordingSink> sink;
  // The namespaces passed in are those the recording already knows. If they differ from the
  // connection's, the first values must be preceded by the new list.
  Recording(EngineShared& shared, std::size_t capacity, std::vector<std::string> namespaces)
      : channel(std::make_shared<RecorderChannel>(capacity)),
        sink(std::make_shared<RecordingSink>(channel, status, std::move(namespaces))) {
    // The list of recordings has a mutex of its own, apart from the model's write. Registering
    // here is what makes apply_data_batch find the sink for this connection.
    std::lock_guard lock(shared.recordings_mutex);
    shared.recordings.insert_or_assign(conn, RecordingEntry{status, sink, korv::ExitThread()});
  }
  // Can be used once. The sending side is closed first, so that receive() hands out what is left
  // and then gives nothing, which ends the loop; nothing more can be sent after this.
  std::vector<RecorderMessage> drain() {
    channel->close_sender();
    std::vector<RecorderMessage> out;
    while (auto m = channel->receive()) out.push_back(std::move(*m));
    return out;
  }
};

TEST(DataBatches, RecordingGetsChangedNamespacesBeforeTheValues) {
  Fixture f;
  // The recording knows one namespace and the connection has two, so the list has to be sent
  // again. The order matters to whoever reads the recording: a node in namespace 2 means nothing
  // before the list that explains the index.
  Recording rec(*f.shared, 16, {"http://opcfoundation.org/UA/"});
  const std::int64_t t = tick_1970 + 50'000'000;
  f.apply(batch_of(1, {{1, value_at(dbl(1), t)}, {42, value_at(dbl(9), t)}}));
  f.apply(batch_of(2, {{1, value_at(dbl(2), t - 1)}}, true));  // older: not recorded
  f.apply(batch_of(3, {}));                                  // nothing to send
  const auto messages = rec.drain();
  // Three batches leave two messages. The second batch's value is too old to be applied and so is
  // not recorded either, and the third has no values.
  ASSERT_EQ(messages.size(), 2u);
  const auto* names = std::get_if<RecordedNamespaces>(&messages[0]);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->namespaces, (std::vector<std::string>{"http://opcfoundation.org/UA/", "urn:one"}));
  const auto* values = std::get_if<RecordedValues>(&messages[1]);
  ASSERT_NE(values, nullptr);
  ASSERT_EQ(values->values.size(), 1u) << "the unknown handle is not recorded";
  // A recorded value carries its node and label instead of the client handle, so the recording can
  // be read without the subscription it came from.
  EXPECT_EQ(values->values[0].node, NodeId::string(2, "V1"));
  EXPECT_EQ(values->values[0].name, "V1");
  EXPECT_EQ(values->values[0].value.value, std::optional<VariantValue>(dbl(1)));
  EXPECT_EQ(values->values[0].value.server_timestamp, std::optional<std::int64_t>(t));
}

TEST(DataBatches, ValuesBehindNamespacesThatCannotBeQueuedAreDroppedToo) {
  Fixture f;
  Recording rec(*f.shared, 2, {"http://opcfoundation.org/UA/"});
  // Two chunks fill the channel before the batch, so that the namespace list is what fails to be
  // queued.
  ASSERT_TRUE(rec.channel->try_send(RecordedChunk{}));
  ASSERT_TRUE(rec.channel->try_send(RecordedChunk{}));  // the channel is full
  f.apply(batch_of(1, {{1, value_at(dbl(1), std::nullopt)}}));
  {
    // The sink's list is guarded by its own mutex. It is emptied when sending fails, so the next
    // comparison with the connection's list finds a difference and sends it again.
    std::lock_guard lock(rec.sink->namespaces_mutex);
    EXPECT_TRUE(rec.sink->namespaces.empty()) << "forgotten, so the next batch sends them again";
  }
  (void)rec.channel->receive();
  (void)rec.channel->receive();  // room again
  f.apply(batch_of(2, {{1, value_at(dbl(2), std::nullopt)}}));
  const auto messages = rec.drain();
  // Values queued without their list would be read against the old namespaces, so they are dropped
  // even if room turns up meanwhile. The second batch brings the list and its value, two messages
  // in all.
  ASSERT_EQ(messages.size(), 2u) << "the values of the first batch never follow the old namespaces";
  EXPECT_TRUE(std::holds_alternative<RecordedNamespaces>(messages[0]));
  EXPECT_TRUE(std::holds_alternative<RecordedValues>(messages[1])) << "the second batch's values follow them";
  // Counts values and not messages: the list that could not be sent is not counted.
  EXPECT_EQ(rec.status->dropped_values.load(), 1u) << "the first batch's value is counted as dropped";
}

TEST(DataBatches, RecordValuesWithUnchangedNamespaces) {
  auto channel = std::make_shared<RecorderChannel>(4);
  auto status = std::make_shared<RecordingStatus>();
  // Built directly, without an engine, so that record_values is tested by itself. The sink starts
  // with the same two namespaces that the calls pass.
  RecordingSink sink(channel, status, {"a", "b"});
  record_values(sink, {"a", "b"}, {});
  std::vector<RecordedValue> one(1);
  record_values(sink, {"a", "b"}, one);
  channel->close_sender();
  std::vector<RecorderMessage> got;
  while (auto m = channel->receive()) got.push_back(std::move(*m));
  ASSERT_EQ(got.size(), 1u) << "an empty batch sends nothing, equal namespaces are not sent";
  EXPECT_TRUE(std::holds_alternative<RecordedValues>(got[0]));
}

// ---------------------------------------------------------------- records and requests

TEST(SubscriptionRecords, LabelRule) {
  ConnectionRecord r;
  AddressNode known;
  known.node_id = NodeId::string(2, "Pump");
  known.display_name.text = "Pump 1";
  // Puts the node in the connection's address cache under its own id, which is where the label
  // rule looks for a display name.
  r.nodes.nodes.emplace(known.node_id, known);
  // The order of the rule: a name given in the request wins, even an empty one; then the display
  // name of a known node; then the node id as text, in which namespace 0 is left out, so "i=2258"
  // but "ns=3;s=Tank1".
  struct Case {
    std::optional<std::string> display_name;
    NodeId node;
    std::string want;
  } cases[] = {
      {std::string("Given"), NodeId::string(2, "Pump"), "Given"},
      {std::string(""), NodeId::string(2, "Pump"), ""},
      {std::nullopt, NodeId::string(2, "Pump"), "Pump 1"},
      {std::nullopt, NodeId::numeric(0, 2258), "i=2258"},
      {std::nullopt, NodeId::string(3, "Tank1"), "ns=3;s=Tank1"},
      {std::nullopt, NodeId::string(2, "Boiler.Temp"), "ns=2;s=Boiler.Temp"},
  };
  for (const auto& c : cases) {
    ItemRequest request{ItemHandle{1}, c.node, c.display_name, 100, 1, true};
    EXPECT_EQ(item_label(request, r), c.want) << node_id_text(c.node);
  }
}

TEST(SubscriptionRecords, AttributeTargetsNameEachNodeOnceAndEveryItemsNode) {
  const auto request = [](std::uint32_t handle, NodeId node, std::optional<std::string> name) {
    return ItemRequest{ItemHandle{handle}, std::move(node), std::move(name), 100, 1, true};
  };
  const NodeId pump = NodeId::string(2, "Intake.P101.Speed.With.A.Long.Name");
  // Five requests for three nodes. The repeats differ in whether a name was given, because a node
  // shared by two items must not make them share that.
  std::vector<ItemRequest> requests{request(7, pump, std::nullopt),
                                    request(3, NodeId::numeric(0, 2258), std::string("Time")),
                                    request(9, pump, std::string("")),
                                    request(4, NodeId::string(3, "Tank1"), std::nullopt),
                                    request(5, NodeId::numeric(0, 2258), std::nullopt)};
  const AttributeTargets targets = attribute_targets(std::move(requests));
  EXPECT_EQ(targets.nodes, (std::vector<ItemHandle>{ItemHandle{7}, ItemHandle{3}, ItemHandle{4}}))
      << "each node as its first item";
  using Item = AttributeTargets::Item;
  // The middle number is an index into targets.nodes: handle 9 repeats the node of handle 7 and so
  // points to 0, handle 5 points to 1. The flag says that a name was given, and for handle 9 the
  // empty name counts as one.
  EXPECT_EQ(targets.items, (std::vector<Item>{{ItemHandle{7}, 0, false},
                                              {ItemHandle{3}, 1, true},
                                              {ItemHandle{9}, 0, true},
                                              {ItemHandle{4}, 2, false},
                                              {ItemHandle{5}, 1, false}}));
  EXPECT_TRUE(attribute_targets({}).nodes.empty());
}

TEST(SubscriptionRecords, ModifyCountsAndIntervals) {
  // The lifetime is raised to at least three times the keep-alive count: 10 with 20 becomes 30.
  // Three times 2'000'000'000 does not fit in 32 bits, so it stops at 4'294'967'295 instead of
  // wrapping to a small number.
  struct Counts {
    std::optional<std::uint32_t> keep_alive, lifetime;
    KeepAliveCounts want;
  } counts[] = {
      {10u, 20u, {10, 30}},
      {10u, 100u, {10, 100}},
      {2'000'000'000u, 20u, {2'000'000'000u, 4'294'967'295u}},
      {std::nullopt, std::nullopt, {10, 100}},
      {std::nullopt, 5u, {10, 30}},
  };
  // The last two arguments, 10 and 100, stand in for a count that was not given. The raising comes
  // after that: no keep-alive and a lifetime of 5 give 10 and then 30.
  for (const auto& c : counts) EXPECT_EQ(modify_counts(c.keep_alive, c.lifetime, 10, 100), c.want);
  struct Interval {
    double in, want;
  } intervals[] = {{250.7, 250}, {std::nan(""), 0}, {INFINITY, 0}, {-INFINITY, 0}, {-5, 0}, {1e8, 86'400'000}, {100, 100}};
  // Fractions are cut off, anything negative or not finite becomes 0, and the top is 86'400'000
  // ms, which is one day. NaN needs its own care, since converting it to an integer has no defined
  // result.
  for (const auto& c : intervals) EXPECT_EQ(requested_interval_ms(c.in), c.want) << c.in;
  EXPECT_EQ(granted_interval_ms(333.9), 333);
  EXPECT_EQ(granted_interval_ms(-1), 0);
}

TEST(SubscriptionRecords, DispatchSortsTheBodies) {
  ua::NotificationMessage keep_alive;
  keep_alive.sequence_number = 6;
  // A publish time of 0 has to come through as 0 and not as missing.
  keep_alive.publish_time = 0;
  const ua::DecodingContext context;
  NotificationBatch k = dispatch_notification(context, keep_alive);
  EXPECT_FALSE(k.has_data());
  EXPECT_EQ(k.sequence_number, 6u);
  EXPECT_EQ(k.publish_time, std::optional<std::int64_t>(0));

  ua::NotificationMessage m;
  m.sequence_number = 9;
  ua::DataChangeNotification first, second;
  ua::MonitoredItemNotification a;
  a.client_handle = 1;
  // A notification may carry a status and no value. It must still become a change, with the value
  // missing and not null, so that the item learns of its status.
  a.value.status = 0x40000000u;  // no value, a status
  first.monitored_items.push_back(a);
  ua::MonitoredItemNotification b;
  b.client_handle = 2;
  b.value.value = ua::Variant(ua::BuiltinType::Double, 2.5);
  second.monitored_items.push_back(b);
  ua::StatusChangeNotification s1, s2;
  s1.status = 0x80000000u;
  s2.status = 0x80760000u;
  ua::EventNotificationList events;
  ua::EventFieldList list;
  list.event_fields.push_back(ua::Variant(ua::BuiltinType::UInt16, std::uint16_t{700}));
  events.events.push_back(list);
  // The kinds are interleaved on purpose. Both data bodies go into one list in the order they
  // came, of two status changes the later stands, and the ElementOperand, which is no
  // notification, is passed over without stopping the rest.
  m.notification_data = {ua::ExtensionObject::from(first), ua::ExtensionObject::from(s1), ua::ExtensionObject::from(second),
                         ua::ExtensionObject::from(s2), ua::ExtensionObject::from(events),
                         ua::ExtensionObject::from(ua::ElementOperand{3})};
  NotificationBatch batch = dispatch_notification(context, m);
  ASSERT_EQ(batch.changes.size(), 2u);
  EXPECT_EQ(batch.changes[0].client_handle, 1u);
  EXPECT_FALSE(batch.changes[0].value.value.has_value());
  EXPECT_EQ(batch.changes[0].value.status, std::optional<std::uint32_t>(0x40000000u));
  EXPECT_EQ(batch.changes[1].value.value, dbl(2.5));
  EXPECT_EQ(batch.status_change, std::optional<std::uint32_t>(0x80760000u)) << "the last status change";
  // The one event keeps its fields as a plain list of values. What each means depends on the
  // select clauses, and is worked out later by read_event.
  ASSERT_EQ(batch.events.size(), 1u);
  EXPECT_EQ(batch.events[0], std::vector<VariantValue>{VariantValue::scalar(W::make<W::UInt16>(700))});
}

// ---------------------------------------------------------------- events

TEST(EventFilters, WhereClausesForNoneOneAndThreeTypes) {
  // No types chosen gives an empty where clause, which in OPC UA filters nothing out.
  EXPECT_TRUE(build_where_clause({}).elements.empty());
  const auto one = build_where_clause({NodeId::numeric(0, 9341)});
  ASSERT_EQ(one.elements.size(), 1u);
  // 14 is the OfType operator, whose one operand is the type as a literal. A single type needs no
  // Or around it.
  EXPECT_EQ(one.elements[0].filter_operator, 14);
  const auto* literal = one.elements[0].filter_operands.at(0).as<ua::LiteralOperand>();
  ASSERT_NE(literal, nullptr);
  EXPECT_EQ(*literal->value.get<ua::NodeId>(), ua::NodeId::numeric(9341));

  const auto three = build_where_clause({NodeId::numeric(0, 9341), NodeId::numeric(0, 2787), NodeId::numeric(0, 2788)});
  // 11 is Or and 14 is OfType. Or takes two operands, so n types need n - 1 of them: three types
  // make five elements, in a chain where the right side of an Or is the next Or, and the last type
  // closes it.
  const std::int32_t ops[] = {11, 14, 11, 14, 14};
  ASSERT_EQ(three.elements.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(three.elements[i].filter_operator, ops[i]) << i;
  // Valid for the Or elements alone: it dereferences the operand as an ElementOperand, and the
  // OfType elements hold a literal instead.
  auto operand = [&](std::size_t e, std::size_t k) { return three.elements[e].filter_operands.at(k).as<ua::ElementOperand>()->index; };
  // Element 0 points to 1, its type, and 2, the next Or; element 2 points to 3 and 4. The
  // references go forwards only, which keeps the chain free of loops.
  EXPECT_EQ(operand(0, 0), 1u);
  EXPECT_EQ(operand(0, 1), 2u);
  EXPECT_EQ(operand(2, 0), 3u);
  EXPECT_EQ(operand(2, 1), 4u);
  EXPECT_EQ(*three.elements[4].filter_operands.at(0).as<ua::LiteralOperand>()->value.get<ua::NodeId>(),
            ua::NodeId::numeric(2788));
}

TEST(EventFilters, SelectClauses) {
  // One clause comes out per field, in the same order. That order is how the values of an event
  // are told apart later, so it must not change on the way.
  const auto clauses = select_clauses({EventField::EventId, EventField::ConditionId, EventField::AckedState, EventField::HighLimit});
  ASSERT_EQ(clauses.size(), 4u);
  EXPECT_EQ(clauses[0].type_definition_id, ua::NodeId::numeric(2041));
  EXPECT_EQ(clauses[0].browse_path.size(), 1u);
  EXPECT_EQ(clauses[1].type_definition_id, ua::NodeId::numeric(2782));
  // The ConditionId is no property of the event: it is asked for as attribute 1, the NodeId, of
  // the condition itself, with an empty path. The ordinary fields ask for attribute 13, the Value.
  EXPECT_TRUE(clauses[1].browse_path.empty());
  EXPECT_EQ(clauses[1].attribute_id, 1u);
  EXPECT_EQ(clauses[2].type_definition_id, ua::NodeId::numeric(2881));
  // AckedState is a text with its Boolean in a child, so the path has a second step, "Id", to get
  // the true or false.
  ASSERT_EQ(clauses[2].browse_path.size(), 2u);
  EXPECT_EQ(clauses[2].browse_path[1].name, ua::String("Id"));
  EXPECT_EQ(clauses[3].type_definition_id, ua::NodeId::numeric(2955));
  EXPECT_EQ(clauses[3].attribute_id, 13u);
  // Two results for three fields: HighLimit has a Bad one and is left out, while Retain has none
  // and counts as accepted.
  EXPECT_EQ(accepted_fields({EventField::EventId, EventField::HighLimit, EventField::Retain}, {0, 0x80340000u}),
            (std::vector<EventField>{EventField::EventId, EventField::Retain}));
}

TEST(EventFields, ReadingAndClassification) {
  // Names the field at each position. The cases give shorter lists, and the fields past the end of
  // a list are taken as missing.
  const std::vector<EventField> map{EventField::Severity, EventField::ConditionId, EventField::EventType,
                                    EventField::SourceName, EventField::HighLimit};
  // Severity is read from any integer type if it fits in 16 bits, and is 0 otherwise: 70000 must
  // not wrap to 4464. The refresh types are looked at before the ConditionId, so a RefreshStart
  // that names a condition is still a RefreshStart.
  struct Case {
    const char* what;
    std::vector<VariantValue> fields;
    std::uint16_t severity;
    EventKind kind;
  } cases[] = {
      {"UInt16 700", {VariantValue::scalar(W::make<W::UInt16>(700))}, 700, EventKind::Event},
      {"Int32 -1", {VariantValue::scalar(W::make<W::Int32>(-1))}, 0, EventKind::Event},
      {"Int32 70000", {VariantValue::scalar(W::make<W::Int32>(70000))}, 0, EventKind::Event},
      {"UInt32 500", {VariantValue::scalar(W::make<W::UInt32>(500))}, 500, EventKind::Event},
      {"a condition", {VariantValue::null(), node_value(NodeId::string(2, "A"))}, 0, EventKind::Condition},
      {"ConditionId i=0 is an event", {VariantValue::null(), node_value(NodeId::numeric(0, 0))}, 0, EventKind::Event},
      {"RefreshStart", {VariantValue::null(), node_value(NodeId::string(2, "A")), node_value(NodeId::numeric(0, 2787))}, 0,
       EventKind::RefreshStart},
      {"RefreshEnd", {VariantValue::null(), VariantValue::null(), node_value(NodeId::numeric(0, 2788))}, 0,
       EventKind::RefreshEnd},
      {"a text where a node belongs", {VariantValue::null(), text("ns=2;s=A")}, 0, EventKind::Event},
  };
  for (const auto& c : cases) {
    const EventValues e = read_event(c.fields, map);
    EXPECT_EQ(e.severity, c.severity) << c.what;
    EXPECT_EQ(classify_event(e), c.kind) << c.what;
  }
  // A source name sent as LocalizedText gives its text without the locale, and a Float limit is
  // widened to double; 7.5 is exact in both, so it can be compared directly.
  const EventValues e = read_event({VariantValue::null(), VariantValue::null(), VariantValue::null(),
                                    VariantValue::scalar(W::make<W::LocalizedText>(LocalizedText{"en", "Tank"})),
                                    VariantValue::scalar(W::make<W::Float>(7.5f))},
                                   map);
  EXPECT_EQ(e.source_name, "Tank");
  EXPECT_EQ(e.high_limit, std::optional<double>(7.5));
  EXPECT_EQ(e.event_type, NodeId{}) << "a missing EventType is the null node";
}

struct EventFixture {
  std::shared_ptr<EngineShared> shared = std::make_shared<EngineShared>();
  // condition() and typed() below build their values in exactly this order, and HighLimit is last
  // so that a test can drop it with pop_back(). A change here has to be made in both.
  const std::vector<EventField> fields{EventField::EventId, EventField::EventType, EventField::ConditionId,
                                       EventField::Retain, EventField::ActiveState, EventField::HighLimit};
  EventFixture() {
    shared->write([](EngineModel& m, std::uint64_t) {
      ConnectionRecord r;
      r.conn = conn;
      EventSubscriptionEntry e;
      e.sub = sub;
      e.server_subscription_id = 5;
      r.event_subscriptions.push_back(e);
      m.connections.push_back(std::move(r));
    });
  }
  // One condition event for the given name. Retain false takes the condition out of the table, and
  // active is what the count of active conditions follows. The event id is the same for all, since
  // rows are kept by ConditionId.
  static std::vector<VariantValue> condition(const std::string& id, bool retain = true, bool active = true) {
    return {VariantValue::scalar(W::make<W::ByteString>(UaByteString(ByteString{1, 2}))), node_value(NodeId::numeric(2, 9341)),
            node_value(NodeId::string(2, id)), flag(retain), flag(active), dbl(7)};
  }
  // An event with nothing but a type from namespace 0, used for 2787 and 2788, the start and the
  // end of a refresh.
  static std::vector<VariantValue> typed(std::uint32_t type) {
    return {VariantValue::null(), node_value(NodeId::numeric(0, type)), VariantValue::null(), VariantValue::null(),
            VariantValue::null(), VariantValue::null()};
  }
  // An empty accepted list means that the server took all fields. The full list is passed along in
  // either case, so that both are there to read a list of values with.
  void apply(std::vector<std::vector<VariantValue>> events, std::vector<EventField> accepted = {}) {
    apply_notification_message(*shared, conn, sub, fields, accepted.empty() ? fields : accepted, events);
  }
  ConnectionRecord record() const { return shared->read([](const EngineModel& m) { return *m.find(conn); }); }
};

TEST(ConditionTable, RefreshSetsRetainAndTheEventLog) {
  EventFixture f;
  f.apply({EventFixture::condition("Old"), EventFixture::condition("A")});
  ASSERT_EQ(f.record().conditions.size(), 2u);
  // A refresh reports the conditions that still hold. Old is not between the start and the end, so
  // it is removed at the end; A is kept and B added. The two markers are logged as events too: 2
  // and 4 make 6.
  f.apply({EventFixture::typed(2787), EventFixture::condition("A"), EventFixture::condition("B"),
           EventFixture::typed(2788)});
  auto r = f.record();
  ASSERT_EQ(r.conditions.size(), 2u);
  EXPECT_EQ(r.conditions[0].condition_id, NodeId::string(2, "A"));
  EXPECT_EQ(r.conditions[1].condition_id, NodeId::string(2, "B"));
  EXPECT_EQ(r.event_subscriptions[0].refresh, (RefreshState{RefreshState::Done, 2, 0}));
  EXPECT_EQ(r.event_subscriptions[0].events_received, 6u);
  EXPECT_EQ(r.event_log.size(), 6u);
  EXPECT_EQ(r.event_log[2].kind, EventKind::RefreshStart);
  // The set of conditions seen during a refresh is gone once the refresh is over; left behind, it
  // would be taken up by the next one.
  EXPECT_TRUE(r.refresh_sets.empty());

  f.apply({EventFixture::condition("Unknown", false)});
  EXPECT_EQ(f.record().conditions.size(), 2u) << "Retain false for an unknown condition changes no row";
  EXPECT_EQ(f.record().event_log.size(), 7u) << "but is logged";
  f.apply({EventFixture::condition("A", false)});
  ASSERT_EQ(f.record().conditions.size(), 1u);
  EXPECT_EQ(f.record().conditions[0].condition_id, NodeId::string(2, "B"));

  // B is still in the table here. With no start there is no set of conditions seen, so at the end
  // none counts as reported and B goes too.
  f.apply({EventFixture::typed(2788)});
  EXPECT_TRUE(f.record().conditions.empty()) << "a RefreshEnd without its start purges the subscription's rows";
}

TEST(ConditionTable, EventLogLimitAndShorterFieldLists) {
  EventFixture f;
  // Limits the log and not the condition table: A and B both stay as rows, and C becomes the third
  // further down.
  f.shared->write([](EngineModel& m, std::uint64_t) { m.find(conn)->event_log_limit = 1; });
  f.apply({EventFixture::condition("A"), EventFixture::condition("B")});
  auto r = f.record();
  ASSERT_EQ(r.event_log.size(), 1u);
  EXPECT_EQ(r.event_log[0].condition_id, std::optional<NodeId>(NodeId::string(2, "B")));
  // The server refused HighLimit: a list one value shorter is read with the accepted fields.
  std::vector<VariantValue> shorter = EventFixture::condition("C");
  // HighLimit is the last field, so removing the last value gives what a server sends after
  // refusing it. The other positions stay as they were.
  shorter.pop_back();
  f.apply({shorter}, {EventField::EventId, EventField::EventType, EventField::ConditionId, EventField::Retain,
                      EventField::ActiveState});
  r = f.record();
  ASSERT_EQ(r.conditions.size(), 3u);
  EXPECT_EQ(r.conditions[2].active, std::optional<bool>(true));
  // The limit is missing and not 0, since no value was sent for it.
  EXPECT_FALSE(r.conditions[2].high_limit.has_value());
  EXPECT_EQ(r.conditions[2].event_id, (ByteString{1, 2}));
}

TEST(ConditionTable, TheLeastRecentlyWrittenRowGoesAt10000) {
  EventFixture f;
  std::vector<std::vector<VariantValue>> many;
  // Fills the table exactly to its limit, C0 being the row written longest ago.
  for (int i = 0; i < 10000; ++i) many.push_back(EventFixture::condition("C" + std::to_string(i)));
  f.apply(many);
  // The update makes C0 the most recently written without moving its row, so age and position no
  // longer agree. Removing the front row would now be wrong.
  f.apply({EventFixture::condition("C0")});  // an update: nothing goes
  ASSERT_EQ(f.record().conditions.size(), 10000u);
  // The new condition needs a place, and C1 has gone longest without being written. C0 stays in
  // front, C2 moves up to second place, and New goes to the end.
  f.apply({EventFixture::condition("New")});
  const auto r = f.record();
  ASSERT_EQ(r.conditions.size(), 10000u);
  EXPECT_EQ(r.conditions.front().condition_id, NodeId::string(2, "C0")) << "C0 was written last but one";
  EXPECT_EQ(r.conditions[1].condition_id, NodeId::string(2, "C2")) << "C1 was the oldest";
  EXPECT_EQ(r.conditions.back().condition_id, NodeId::string(2, "New"));
}

TEST(ConditionTable, EventsHeldUntilRegistrationAreAppliedInOrder) {
  EventFixture f;
  // Events can arrive before the fields accepted by the server are known, and cannot be read until
  // then. The handler holds them back in the meantime.
  EventSubscriptionHandler handler(f.shared, conn, sub);
  // A data batch means nothing to an event subscription. It is not held either, as the count of
  // two after the event calls shows.
  handler.on_data(NotificationBatch{});
  handler.on_events(1, {EventFixture::condition("First")});
  handler.on_events(2, {EventFixture::condition("Second")});
  EXPECT_EQ(handler.pending_count(), 2u);
  EXPECT_TRUE(f.record().event_log.empty());
  // Gives the fields and applies the held events at once, oldest first. Had Third overtaken them,
  // an older state of a condition could overwrite a newer one.
  handler.set_fields(f.fields, f.fields);
  handler.on_events(3, {EventFixture::condition("Third")});
  const auto r = f.record();
  ASSERT_EQ(r.event_log.size(), 3u);
  EXPECT_EQ(r.event_log[0].condition_id, std::optional<NodeId>(NodeId::string(2, "First")));
  EXPECT_EQ(r.event_log[1].condition_id, std::optional<NodeId>(NodeId::string(2, "Second")));
  EXPECT_EQ(r.event_log[2].condition_id, std::optional<NodeId>(NodeId::string(2, "Third")));
  EXPECT_EQ(handler.pending_count(), 0u);
}

TEST(ConditionTable, WakeUpOnCountChangesOrTheEventWakeSet) {
  EventFixture f;
  WakeSets sets;
  // An empty set, so that no subscription's events wake the screen by themselves. What wakes it in
  // this test is then the change of the counts alone.
  sets.event = std::unordered_set<std::uint32_t>{};
  f.shared->set_wake_sets(sets);
  (void)f.shared->state.change.take();
  f.apply({EventFixture::condition("A")});
  EXPECT_TRUE(f.shared->state.change.take()) << "a new row changes the counts";
  f.apply({EventFixture::condition("A")});
  EXPECT_FALSE(f.shared->state.change.take()) << "the same counts and no wake";
  // The same row with active turned to false: the number of rows stays at one, but the count of
  // active ones falls from one to zero, and that is enough for a wake-up.
  f.apply({EventFixture::condition("A", true, false)});
  EXPECT_TRUE(f.shared->state.change.take()) << "one fewer active";
}

}  // namespace
