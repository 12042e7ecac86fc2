// The History page's notices: which show for a record, in which order, with which words.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "opc/codec/status_codes.hpp"
#include "views/history/notices.hpp"
#include "views/history/time_range.hpp"

namespace opc::ui::views {

// Checks which notices a History record produces, in what order and in what words, without drawing
// a page. The tests start from read_of, a finished read with nothing in it, set the fields that
// matter and compare the list from result_notices; input_notice is checked apart because it
// depends on the typed entry and not on a result. PrintTo makes failed comparisons readable, and
// it stays outside the unnamed namespace because GoogleTest finds it by argument-dependent lookup.
void PrintTo(const NoticeText& n, std::ostream* os) { *os << int(n.severity) << " [" << n.title << "] [" << n.text << "]"; }

namespace {

// Midnight makes offsets readable as clock times: t0 plus 90 minutes is the 01:30 in the gap
// notice below.
constexpr std::int64_t t0 = 1'791'849'600'000;  // 2026-10-13 00:00 UTC

HistorySample number(std::int64_t time, double value, std::uint32_t status = 0) {
  return HistorySample{value, "", time, status};
}

// A completed one-page read over one hour, with no samples, no cursor and no gaps. The chart is
// not built from samples here, so a test can set gaps and samples independently of each other. The
// kind of details chosen decides whether notices speak of values or of intervals.
HistoryState read_of(bool processed) {
  HistoryState s;
  HistoryResult r;
  r.query.text = "ns=2;s=Line1.P101.Level";
  r.query.node = NodeId::string(2, "Line1.P101.Level");
  if (processed)
    r.query.details = HistoryProcessed{DateTime{unix_ms_to_ticks(t0)}, DateTime{unix_ms_to_ticks(t0 + 3'600'000)},
                                       300'000, Aggregate::Average};
  else
    r.query.details = HistoryRaw{DateTime{unix_ms_to_ticks(t0)}, DateTime{unix_ms_to_ticks(t0 + 3'600'000)}, 1000, true};
  r.status = HistoryDone{};
  r.pages = 1;
  s.result = std::move(r);
  return s;
}

std::vector<std::string> titles(const HistoryState& s) {
  std::vector<std::string> out;
  for (const NoticeText& n : result_notices(s)) out.push_back(n.title);
  return out;
}

// The titles print the length of the point, so the length is what the tests vary; the content
// plays no part in them.
HistoryCursor cursor_of(std::size_t bytes) {
  HistoryCursor c;
  c.continuation_point.assign(bytes, 0x5A);
  return c;
}

TEST(HistoryNotices, InputNotice) {
  HistoryState s;
  // Without an input error there is no notice at all; with one, its sentence is passed on
  // unchanged under a fixed title.
  EXPECT_FALSE(input_notice(s));
  s.input_error = "\"to\" must be later than \"from\".";
  EXPECT_EQ(input_notice(s), (NoticeText{korv::Severity::warning, "Cannot read yet.", "\"to\" must be later than \"from\"."}));
}

TEST(HistoryNotices, FailureThenItsBranch) {
  // Failed after two pages of values with a cursor: the failure first, then the continuation.
  HistoryState s = read_of(false);
  s.result->status = HistoryFailed{"There is no live session for this server."};
  // A failure does not discard what arrived before it. The ten values and the cursor still produce
  // the continuation notice, placed after the error.
  for (int i = 0; i < 10; ++i) s.result->samples.push_back(number(t0 + i * 1000, i));
  s.result->pages = 2;
  s.result->cursor = cursor_of(20);
  const auto notices = result_notices(s);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0], (NoticeText{korv::Severity::error, "The read failed.", "There is no live session for this server."}));
  EXPECT_EQ(notices[1].title, "The server returned 10 values in 2 pages and a ContinuationPoint (20 bytes).");
  // Failed before any page: the failure alone.
  HistoryState early = read_of(false);
  early.result->status = HistoryFailed{"The engine answered something else."};
  // With no page received, the empty sample list says nothing about the range, so "No values in
  // this range." must not appear beside the failure.
  early.result->pages = 0;
  EXPECT_EQ(titles(early), std::vector<std::string>{"The read failed."});
}

TEST(HistoryNotices, BadResultHidesTheRest) {
  struct Case {
    std::uint32_t code;
    std::string title, text;
  };
  // The name and the explanation go by the upper 16 bits of the code: 0x8FFE0123 loses its low
  // half and is shown as 0x8FFE0000. A code without a known name keeps its severity word and hex
  // value and gets an empty explanation.
  const std::vector<Case> cases{
      {0x80720000u, "Bad_HistoryOperationUnsupported.",
       "The server does not support this read for this node: it may keep no history for it, or not implement "
       "processed reads or this aggregate."},
      {0x80340000u, "Bad_NodeIdUnknown.", "The server has no node with this NodeId."},
      {0x801F0000u, "Bad_UserAccessDenied.",
       "The node's AccessLevel has no HistoryRead bit, or this user may not read its history."},
      {0x804A0000u, "Bad_ContinuationPointInvalid.",
       "The server no longer has the continuation point (the session lost it, or it timed out). Read again."},
      {0x8FFE0000u, "Bad_0x8FFE0000.", ""},
      {0x8FFE0123u, "Bad_0x8FFE0000.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    HistoryState s = read_of(false);
    s.result->status_code = c.code;
    // The NaN value, the cursor and the empty gap would each raise a notice under a Good code, as
    // the last test shows. All three are set so that a count of one proves the Bad code suppresses
    // them.
    s.result->samples.push_back(number(t0, std::nan("")));
    s.result->cursor = cursor_of(8);
    s.result->chart.gaps.push_back({t0, t0 + 900'000, GapKind::NoData});
    const auto notices = result_notices(s);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], (NoticeText{korv::Severity::warning, c.title, c.text}));
  }
  // While the first page is outstanding a Bad code left from nothing shows no notice.
  HistoryState reading = read_of(false);
  // The same code does raise a notice above, where the read is done and one page has arrived; here
  // the status is still reading and no page is in.
  reading.result->status = HistoryReading{};
  reading.result->pages = 0;
  reading.result->status_code = 0x80720000u;
  EXPECT_TRUE(result_notices(reading).empty());
}

TEST(HistoryNotices, NoValuesNamesTheCode) {
  struct Case {
    std::uint32_t code;
    std::string name;
  };
  // The two top bits of a StatusCode give its severity: 00 is Good and 01 is Uncertain. Neither is
  // Bad, so an empty result is worth an info notice and not a warning. The low 16 bits are dropped
  // here too, which turns 0x4FFE0012 into 0x4FFE0000.
  for (const Case& c : std::vector<Case>{{0, "Good"}, {0x0FFE0000u, "Good_0x0FFE0000"},
                                         {0x4FFE0012u, "Uncertain_0x4FFE0000"}}) {
    HistoryState s = read_of(false);
    s.result->status_code = c.code;
    EXPECT_EQ(result_notices(s),
              (std::vector<NoticeText>{{korv::Severity::info, "No values in this range.",
                                        "The server answered " + c.name +
                                            " for this node between these times. Try a wider range."}}));
  }
}

TEST(HistoryNotices, ContinuationGapsAndBadValues) {
  HistoryState s = read_of(false);
  for (int i = 0; i < 1000; ++i) s.result->samples.push_back(number(t0 + i * 1000, i));
  s.result->cursor = cursor_of(20);
  // One page is the plain case, so the title leaves the page count out; it appears once pages
  // rises to 3 below.
  auto notices = result_notices(s);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, "The server returned 1,000 values and a ContinuationPoint (20 bytes).");
  EXPECT_TRUE(notices[0].text.starts_with("Next 1,000 reads the following page;"));
  s.result->pages = 3;
  EXPECT_EQ(result_notices(s)[0].title, "The server returned 1,000 values in 3 pages and a ContinuationPoint (20 bytes).");
  s.result->cursor = cursor_of(1);  // node-opcua's one-byte points
  EXPECT_EQ(result_notices(s)[0].title, "The server returned 1,000 values in 3 pages and a ContinuationPoint (1 byte).");
  s.result->cursor = cursor_of(20);

  // One empty gap, then three (a gap of Bad values is not counted).
  s.result->cursor.reset();
  // The start is one hour plus 30 minutes after midnight and the end 15 minutes later, which gives
  // "01:30" and "15 min" in the text.
  s.result->chart.gaps = {{t0 + 3'600'000 + 30 * 60'000, t0 + 3'600'000 + 45 * 60'000, GapKind::NoData}};
  notices = result_notices(s);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].title, "Gaps are drawn as bands, never as a line.");
  EXPECT_EQ(notices[0].text,
            "The gap at 01:30 is 15 min with no data at all (no Bad values were stored, the server simply has none).");
  s.result->chart.gaps.push_back({t0 + 7'200'000, t0 + 7'260'000, GapKind::BadValues});
  s.result->chart.gaps.push_back({t0 + 8'000'000, t0 + 8'060'000, GapKind::NoData});
  s.result->chart.gaps.push_back({t0 + 9'000'000, t0 + 9'060'000, GapKind::NoData});
  // Of the four gaps the first is described, the BadValues one is passed over and the two
  // remaining NoData ones make up the "2 more". The bracket goes in before the full stop, so the
  // ending differs from the single-gap sentence.
  EXPECT_TRUE(result_notices(s)[0].text.ends_with("has none) (2 more like it)."));

  // NaN, infinite, a text, an empty text and a Bad number all count as bad.
  s.result->chart.gaps.clear();
  // The gaps were cleared first, so the one notice left comes from the samples alone. Samples 0 to
  // 4 are made bad in five different ways, while sample 5 checks that the count stops there.
  s.result->samples[0].number = std::nan("");
  s.result->samples[1].number = std::numeric_limits<double>::infinity();
  s.result->samples[2] = HistorySample{std::nullopt, "on", t0 + 2000, 0};
  s.result->samples[3] = HistorySample{std::nullopt, "", t0 + 3000, 0};
  // This sample keeps its number, so it counts as bad through its status alone: the top bits 10
  // mean Bad, where 01 in the next line means Uncertain.
  s.result->samples[4].status = 0x80320000u;
  s.result->samples[5].status = 0x40000000u;  // Uncertain is not bad
  EXPECT_EQ(result_notices(s),
            (std::vector<NoticeText>{{korv::Severity::warning, "5 of 1000 values are Bad or empty.",
                                      "They are left out of the line and drawn as bands; the table lists them with "
                                      "their StatusCode."}}));
  HistoryState processed = read_of(true);
  // Three averages 300,000 ms apart, the middle one with a Bad status. In a processed read such a
  // sample stands for an interval without data, so the same kind of count is worded as "1 of 3
  // intervals".
  processed.result->samples = {number(t0, 1), number(t0 + 300'000, 0, 0x809B0000u), number(t0 + 600'000, 3)};
  EXPECT_EQ(titles(processed), std::vector<std::string>{"1 of 3 intervals have no data."});
}

}  // namespace
}  // namespace opc::ui::views
