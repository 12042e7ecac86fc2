// The history flow's model: chart, rows and decimals; the CSV and its name; and the reads,
// pages and continuation points against a fake engine.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fake_engine.hpp"
#include "views/history/history_csv.hpp"
#include "views/history/history_flow.hpp"

namespace opc::ui {
namespace {

using testing::FakeEngine;
using testing::scalar_of;

// Checks a history read from the query to the exported file. Samples made from data values become
// a chart with gaps and runs, then table rows and CSV text; the flow tests run the reads against a
// fake engine whose answers they supply by hand. A query is put in a page's pending field and is
// taken up by the next frame, and an answer likewise takes effect only when a frame runs.
// Throughout the flow, a continuation point the page holds must be either used for the next page
// or released.
constexpr std::uint32_t bad = 0x80000000u;

// Times are milliseconds since 1970. The text stays empty because the sample has a number.
HistorySample at(std::int64_t time, double v, std::uint32_t status = 0) { return {v, "", time, status}; }

// Covers where the line breaks. A sample that is Bad or NaN is not drawn and opens a gap; an
// Uncertain one is drawn.
TEST(HistoryChart, Cases) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<HistorySample> samples;
    bool processed;
    std::int64_t interval;
    // Holds the value range of the drawn samples, the gaps in time, and the runs to draw as index
    // pairs with the end left out. For two Bad samples between drawn ones, the gap goes from the
    // first Bad at 1000 to the next drawn sample at 3000, and the runs {0, 1} and {3, 4} skip
    // indexes 1 and 2.
    HistoryChartModel expected;
  };
  // A Bad processed sample stands for its whole interval, so at 5 with interval 300 the gap ends
  // at 305, while a raw one has no width. In the long step the distances are 1000 three times and
  // then 7000; only the last becomes a gap, and the runs split at index 4. Processed data keeps
  // one line over the same step.
  const std::vector<Case> cases = {
      {"empty", {}, false, 0, {}},
      {"one", {at(5, 2.0)}, false, 0, {std::pair{2.0, 2.0}, {}, {{0, 1}}}},
      {"one bad raw", {at(5, 2.0, bad)}, false, 0, {std::nullopt, {{5, 5, GapKind::BadValues}}, {}}},
      {"one bad processed", {at(5, 2.0, bad)}, true, 300, {std::nullopt, {{5, 305, GapKind::BadValues}}, {}}},
      {"a long step",
       {at(0, 1), at(1000, 2), at(2000, 3), at(3000, 4), at(10000, 5)},
       false,
       0,
       {std::pair{1.0, 5.0}, {{3000, 10000, GapKind::NoData}}, {{0, 4}, {4, 5}}}},
      {"processed keeps its line",
       {at(0, 1), at(1000, 2), at(2000, 3), at(3000, 4), at(10000, 5)},
       true,
       1000,
       {std::pair{1.0, 5.0}, {}, {{0, 5}}}},
      {"three points never gap", {at(0, 1), at(1000, 2), at(90000, 3)}, false, 0, {std::pair{1.0, 3.0}, {}, {{0, 3}}}},
      {"two Bad between drawables",
       {at(0, 1), at(1000, 2, bad), at(2000, 3, bad), at(3000, 4)},
       false,
       0,
       {std::pair{1.0, 4.0}, {{1000, 3000, GapKind::BadValues}}, {{0, 1}, {3, 4}}}},
      {"a trailing Bad",
       {at(0, 1), at(1000, 2), at(5000, 3, bad)},
       false,
       0,
       {std::pair{1.0, 2.0}, {{5000, 5000, GapKind::BadValues}}, {{0, 2}}}},
      {"Uncertain draws, NaN does not",
       {at(0, 1, 0x40000000u), at(1000, nan)},
       false,
       0,
       {std::pair{1.0, 1.0}, {{1000, 1000, GapKind::BadValues}}, {{0, 1}}}},
  };
  for (const Case& c : cases) EXPECT_EQ(build_history_chart(c.samples, c.processed, c.interval), c.expected) << c.name;
}

TEST(HistoryChart, Decimals) {
  const std::pair<std::vector<double>, int> cases[] = {
      {{0, 1000}, 0}, {{0, 0.5}, 3}, {{0, 0.001}, 4}, {{0, 5}, 2}, {{20, 20}, 0}, {{20.5, 20.5}, 2}, {{}, 2},
  };
  for (const auto& [values, decimals] : cases) {
    std::vector<HistorySample> samples;
    for (std::size_t i = 0; i < values.size(); ++i) samples.push_back(at(static_cast<std::int64_t>(i) * 1000, values[i]));
    EXPECT_EQ(history_decimals(build_history_chart(samples, false, 0)), decimals);
  }
}

// The index of a row means a sample or a gap depending on its kind. Gap 0 runs from sample 3 to
// sample 4, so newest first it stands between them.
TEST(HistoryChart, RowsNewestFirstWithGapsAfterTheirEnd) {
  HistoryResult result;
  result.samples = {at(0, 1), at(1000, 2), at(2000, 3), at(3000, 4), at(10000, 5)};
  result.chart = build_history_chart(result.samples, false, 0);
  using K = HistoryRow::Kind;
  EXPECT_EQ(history_rows(result), (std::vector<HistoryRow>{{K::Sample, 4}, {K::Gap, 0}, {K::Sample, 3}, {K::Sample, 2},
                                                           {K::Sample, 1}, {K::Sample, 0}}));
}

TEST(HistoryChart, SamplesFromDataValues) {
  DataValue server_only;
  server_only.value = VariantValue::scalar(WireValue::make<WireValue::Boolean>(true));
  server_only.server_timestamp = 116444736000000000 + 25000;  // 2.5 ms after 1970
  auto s = history_sample(server_only);
  ASSERT_TRUE(s);
  // With no source time the server's is used, and 25000 ticks of 100 ns are 2.5 ms, cut down to 2.
  // A Boolean has no number to plot, so the value is empty and the text carries it.
  EXPECT_EQ(*s, (HistorySample{std::nullopt, "true", 2, 0, server_only.value}));
  DataValue none;
  none.value = scalar_of<WireValue::Double>(1.0);
  // Without a source or server time there is no place on the axis, so no sample comes back and a
  // caller has to test the result.
  EXPECT_FALSE(history_sample(none));
  DataValue array;
  array.source_timestamp = 116444736000000000;
  array.value = VariantValue::array(VariantArray{6, std::vector<WireValue>{WireValue::make<WireValue::Int32>(1)}, std::nullopt});
  EXPECT_EQ(history_sample(array)->text,
            "Array(VariantArray { element_type: Int32, values: Some([Int32(1)]), dimensions: None })");
}

// Each value of an exported row as the server sent it: integers past 2^53 exact, a DateTime as
// its time and a LocalizedText as its text, where a double and the type's name lost them.
TEST(HistoryCsv, ValueCellsKeepTheValue) {
  using W = WireValue;
  auto sample = [](WireValue value) {
    DataValue data;
    data.source_timestamp = 116444736000000000;
    data.value = VariantValue::scalar(std::move(value));
    // Dereferenced without a test, which holds because the source time is set just above.
    return *history_sample(data);
  };
  // 2026-03-01 08:15:30.250 UTC in 100 ns ticks since 1601.
  const std::int64_t ticks = (1772352930250LL + 11644473600000LL) * 10000;
  struct Case {
    WireValue value;
    const char* cell;
  };
  // The first value is 2^53 + 1, which a double would round to 9007199254740992. The Float is
  // written with the digits a float needs; widened to a double it would show as 0.10000000149.
  const Case cases[] = {
      {W::make<W::Int64>(std::int64_t{9007199254740993}), "9007199254740993"},
      {W::make<W::Int64>(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
      {W::make<W::UInt64>(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615"},
      {W::make<W::Int32>(-7), "-7"},
      {W::make<W::Double>(1e-7), "0.0000001"},
      {W::make<W::Double>(-std::numeric_limits<double>::infinity()), "-inf"},
      {W::make<W::Float>(0.1f), "0.1"},
      {W::make<W::Boolean>(false), "false"},
      {W::make<W::String>(std::string("a, b")), "\"a, b\""},
      {W::make<W::DateTime>(DateTime{ticks}), "2026-03-01T08:15:30.250Z"},
      {W::make<W::LocalizedText>(LocalizedText{std::string("en"), std::string("Open")}), "Open"},
      {W::make<W::StatusCode>(StatusCode{0x80340000u}), "Bad_NodeIdUnknown"},
  };
  for (const Case& c : cases) EXPECT_EQ(history_value_cell(sample(c.value)), c.cell) << c.cell;
  // The cases are picked by position, the largest UInt64 and the DateTime, so a case inserted
  // before them would change the text expected below.
  std::vector<HistorySample> rows{sample(cases[2].value), sample(cases[9].value)};
  EXPECT_EQ(history_csv_text(rows),
            "source_timestamp,value,status_code,status\n"
            "1970-01-01T00:00:00.000Z,18446744073709551615,0x00000000,Good\n"
            "1970-01-01T00:00:00.000Z,2026-03-01T08:15:30.250Z,0x00000000,Good\n");
}

TEST(HistoryCsv, TextsAndNames) {
  EXPECT_EQ(history_time_text(1791901805250), "2026-10-13T14:30:05.250Z");
  // One millisecond before 1601, where an OPC UA DateTime begins, so there is no time to write.
  EXPECT_EQ(history_time_text(-11644473600001), "");
  // A time before 1970 is rounded down to its second: -1 is 999 ms into the last second of 1969,
  // not a negative fraction of the first one in 1970.
  EXPECT_EQ(history_time_text(-1), "1969-12-31T23:59:59.999Z");
  // Numbers are written out in full, without an exponent, however large or small.
  const std::pair<double, const char*> numbers[] = {
      {3, "3"}, {0.25, "0.25"}, {12.5, "12.5"}, {1e-7, "0.0000001"}, {1.5e21, "1500000000000000000000"},
      {-2.5e-5, "-0.000025"}, {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "inf"}, {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& [v, text] : numbers) EXPECT_EQ(history_number_text(v), text);
  // A number is written when there is one, else the text. A cell holding a quote or comma is put
  // in quotes with its inner quotes doubled; the last status needs them too, since its two names
  // are joined by a comma.
  const std::vector<HistorySample> samples = {
      {3.0, "", 1791901805250, 0},
      {std::nullopt, "a \"b\", c", 1791901805250, 0},
      {std::nullopt, "true", 1791901805250, 0x00A60001u},
  };
  EXPECT_EQ(history_csv_text(samples),
            "source_timestamp,value,status_code,status\n"
            "2026-10-13T14:30:05.250Z,3,0x00000000,Good\n"
            "2026-10-13T14:30:05.250Z,\"a \"\"b\"\", c\",0x00000000,Good\n"
            "2026-10-13T14:30:05.250Z,true,0x00A60001,\"Good_MoreData, Calculated\"\n");
  // The leading ns= is dropped, and the characters =, ; and / each become a dash.
  EXPECT_EQ(history_default_name("ns=2;s=Pump/Speed"), "history-2-s-Pump-Speed.csv");
  EXPECT_EQ(history_default_name(""), "history-node.csv");
  // When nothing usable remains after the cleaning, the name falls back to node, as for an empty
  // text.
  EXPECT_EQ(history_default_name("ns=ns=--"), "history-node.csv");
}

// The fixture keeps one flow and one fake engine for a whole test, so posted commands add up and
// the tests compare counts. The clock stands still between frames, so nothing checked here depends
// on time going by.
struct HistoryFlowTest : ::testing::Test {
  FakeEngine engine;
  HistoryFlow flow;
  ExportAccess access;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  void SetUp() override { engine.sessions["line1"] = ConnId{1}; }
  // The list names the pages that are open in this frame; passing an empty one closes them.
  void frame(std::vector<std::string> open = {"line1"}) { run_history_flow(flow, &engine, open, access, now); }
  HistoryQuery query(std::string text = "ns=2;s=Level") {
    return {std::move(text), NodeId::string(2, "Level"), HistoryRaw{DateTime{1}, DateTime{2}, 1000, false}};
  }
  // Builds n samples one second apart, starting first seconds after 1970. The continuation point
  // is the single byte first, so a later release shows which page it came from; first therefore
  // has to fit in a byte.
  HistoryPage page(std::int64_t first, int n, bool more) {
    HistoryPage p;
    for (int i = 0; i < n; ++i) {
      DataValue v;
      v.value = scalar_of<WireValue::Double>(i);
      // A second is 10000000 ticks of 100 ns, added to the tick count of 1970.
      v.source_timestamp = 116444736000000000 + (first + i) * 10000000;
      p.values.push_back(v);
    }
    if (more) p.next = HistoryCursor{NodeId::string(2, "Level"), HistoryRaw{}, ByteString{std::uint8_t(first)}};
    return p;
  }
};

TEST_F(HistoryFlowTest, PagesAndReleases) {
  flow.states["line1"].pending = query();
  frame();
  ASSERT_EQ(engine.posted_of<cmd::HistoryReadRaw>().size(), 1u);
  HistoryResult& r = *flow.states["line1"].result;
  EXPECT_TRUE(std::holds_alternative<HistoryReading>(r.status));
  // Next while loading does nothing.
  flow.states["line1"].next_requested = true;
  frame();
  EXPECT_TRUE(engine.posted_of<cmd::HistoryReadNext>().empty());
  engine.answer(r.request, page(0, 3, true));
  frame();
  // One page completes the read even though the server has more; the rest is fetched only on
  // request.
  EXPECT_TRUE(std::holds_alternative<HistoryDone>(flow.states["line1"].result->status));
  EXPECT_EQ(flow.states["line1"].result->samples.size(), 3u);
  flow.states["line1"].next_requested = true;
  frame();
  ASSERT_EQ(engine.posted_of<cmd::HistoryReadNext>().size(), 1u);
  // The id is looked up again for this read. The second page adds its 2 samples to the 3 already
  // there, and its point 3 takes the place of the used point 0.
  engine.answer(flow.states["line1"].result->request, page(3, 2, true));
  frame();
  EXPECT_EQ(flow.states["line1"].result->pages, 2u);
  EXPECT_EQ(flow.states["line1"].result->samples.size(), 5u);

  // A new query gives the held point back before it reads.
  const std::size_t before = engine.posted.size();
  flow.states["line1"].pending = query();
  frame();
  ASSERT_GE(engine.posted.size(), before + 2);
  EXPECT_TRUE(std::holds_alternative<cmd::HistoryRelease>(engine.posted[before]));
  EXPECT_EQ(std::get<cmd::HistoryRelease>(engine.posted[before]).cursor.continuation_point, ByteString{3});
  EXPECT_TRUE(std::holds_alternative<cmd::HistoryReadRaw>(engine.posted[before + 1]));

  // Closing the last page releases what the new result holds and drops the state.
  engine.answer(flow.states["line1"].result->request, page(9, 1, true));
  // The answer has to be taken in while the page is still open; only then does closing it have
  // point 9 to release.
  frame();
  frame({});
  EXPECT_FALSE(flow.states.contains("line1"));
  EXPECT_EQ(engine.posted_of<cmd::HistoryRelease>().back().cursor.continuation_point, ByteString{9});
}

// A server keeps a continuation point until it is used or released, so an answer nobody waits for
// must still have its point given back.
TEST_F(HistoryFlowTest, AReplacedReadGivesItsPointBackWhenItAnswers) {
  flow.states["line1"].pending = query();
  frame();
  const RequestId first = flow.states["line1"].result->request;
  flow.states["line1"].pending = query();
  frame();
  // The first read has not answered yet, so there is no point to release at the moment it is
  // replaced.
  EXPECT_TRUE(engine.posted_of<cmd::HistoryRelease>().empty());
  engine.answer(first, page(7, 1, true));
  frame();
  // A second pass shows that the point is given back once and not again on each frame.
  frame();
  ASSERT_EQ(engine.posted_of<cmd::HistoryRelease>().size(), 1u);
  EXPECT_EQ(engine.posted_of<cmd::HistoryRelease>()[0].cursor.continuation_point, ByteString{7});
  // The late answer belongs to the first request, so the read that replaced it goes on waiting.
  EXPECT_TRUE(std::holds_alternative<HistoryReading>(flow.states["line1"].result->status));
}

TEST_F(HistoryFlowTest, FailuresAndNoSession) {
  engine.sessions.clear();
  flow.states["line1"].pending = query();
  // The failure is set in the same frame, without a command being posted that could never be
  // answered.
  frame();
  EXPECT_EQ(std::get<HistoryFailed>(flow.states["line1"].result->status).text, "There is no live session for this server.");
  EXPECT_TRUE(engine.posted.empty());
  engine.sessions["line1"] = ConnId{1};
  flow.states["line1"].pending = query();
  frame();
  engine.fail(flow.states["line1"].result->request, "not supported", 0x80D50000u);
  frame();
  // The text is built from the status name, its code in hex and the engine's own message.
  EXPECT_EQ(std::get<HistoryFailed>(flow.states["line1"].result->status).text,
            "Bad_AggregateNotSupported (0x80D50000): not supported");
  // Releasing with the engine stopped sends nothing and empties the list.
  std::vector<HistoryCursor> cursors(2);
  engine.is_running = false;
  const std::size_t before = engine.posted.size();
  release_history_cursors(&engine, "line1", cursors);
  // The list is emptied although nothing was sent, so a later call has no old points left to
  // release.
  EXPECT_TRUE(cursors.empty());
  EXPECT_EQ(engine.posted.size(), before);
  // A page never open stays.
  flow.states["line2"].pending = query();
  frame({});
  // Only a page that was seen open and then goes missing counts as closed. line2 was in no frame's
  // list, so its state and its query stay.
  EXPECT_TRUE(flow.states.contains("line2"));
}

}  // namespace
}  // namespace opc::ui
