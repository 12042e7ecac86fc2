// The History page's table cells and inspector blocks: texts and tones of samples and gaps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "history_rows.hpp"
#include "views/history/details.hpp"
#include "views/history/table.hpp"

namespace opc::ui::views {

// GoogleTest finds a PrintTo by argument-dependent lookup, which does not search an unnamed
// namespace, so both overloads stand before it opens. With them a failed comparison prints the
// fields; the tone appears as its integer.
void PrintTo(const HistoryCell& c, std::ostream* os) { *os << "[" << c.text << "|" << int(c.tone) << "|" << c.second << "]"; }
void PrintTo(const DetailRow& r, std::ostream* os) {
  *os << "[" << r.key << ": " << r.value << "|" << int(r.tone) << "|" << r.second << "]";
}

namespace {

using testing::number_at;
using testing::read_of;
using testing::t0;

// The top two bits of a StatusCode give its class: 0x80 starts with binary 10, which is Bad, and
// 0x40 below with 01, which is Uncertain.
constexpr std::uint32_t bad_sensor = 0x80320000u;  // Bad_WaitingForInitialData
constexpr std::uint32_t uncertain = 0x40000000u;

TEST(HistoryTable, ValueTextsAndTones) {
  struct Case {
    HistorySample sample;
    std::uint8_t decimals;
    bool whole;
    std::string text;
    TextRole tone;
  };
  // The whole flag beats the decimals: the same 12 reads "12" with it and "12.00" without.
  // Infinity shares the text "NaN". The status changes the tone but not the digits, so 7.25 stays
  // 7.25 as Danger or Warning, and a sample with neither number nor text reads "no data".
  const std::vector<Case> cases{
      {number_at(t0, 12), 2, true, "12", TextRole::Number},
      {number_at(t0, 12), 2, false, "12.00", TextRole::Number},
      {number_at(t0, 1234.5), 1, false, "1,234.5", TextRole::Number},
      {number_at(t0, std::nan("")), 2, false, "NaN", TextRole::Number},
      {number_at(t0, std::numeric_limits<double>::infinity()), 2, false, "NaN", TextRole::Number},
      {number_at(t0, 7.25, bad_sensor), 2, false, "7.25", TextRole::Danger},
      {number_at(t0, 7.25, uncertain), 2, false, "7.25", TextRole::Warning},
      {HistorySample{std::nullopt, "", t0, 0}, 2, false, "no data", TextRole::Faint},
      {HistorySample{std::nullopt, "running", t0, 0}, 2, false, "running", TextRole::TextValue},
      // A 64-bit integer is shown from its own digits, not from the double it charts as.
      {HistorySample{18446744073709551615.0, "", t0, 0,
                     VariantValue::scalar(WireValue::make<WireValue::UInt64>(std::uint64_t{18446744073709551615u}))},
       0, false, "18,446,744,073,709,551,615", TextRole::Number},
      {HistorySample{0.0042, "", t0, 0, VariantValue::scalar(WireValue::make<WireValue::Double>(0.0042))}, 2, false,
       "0.0042", TextRole::Number},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sample_value_text(c.sample, c.decimals, c.whole), c.text);
    // The tone takes neither decimals nor the whole flag, so both rows for 12 expect Number
    // although their texts differ.
    EXPECT_EQ(sample_value_tone(c.sample), c.tone);
  }
}

// The table's value cells and the inspector show a value as the node page does, whatever the
// range's decimals: a small one by its shortest digits, an integer and a Count whole.
TEST(HistoryTable, ValueCellsReadAsTheNodePage) {
  // These samples carry the typed value beside the double. The type matters to the cells: 7.0
  // typed as Int32 reads "7", while a Double such as 41.5 gets decimals.
  const auto double_at = [](double v) {
    return HistorySample{v, "", t0, 0, VariantValue::scalar(WireValue::make<WireValue::Double>(v))};
  };
  HistoryResult r = read_of({double_at(-0.0032353191964947722), double_at(41.5),
                             HistorySample{7.0, "", t0 + 2000, 0, VariantValue::scalar(WireValue::make<WireValue::Int32>(7))}},
                            false, t0, t0 + 3'600'000);
  // Four decimals are set so that they show up where they are used: sample_value_text rounds to
  // them and gives -0.0032, while the table cell and the inspector give the full digits of the
  // same sample, and 41.5 reads "41.50" with two places, not four.
  r.decimals = 4;
  EXPECT_EQ(sample_value_text(r.samples[0], r.decimals, false), "-0.0032");
  EXPECT_EQ(history_cell(r, HistoryRow{HistoryRow::Kind::Sample, 0}, 1, true, false).text, "-0.0032353191964947722");
  EXPECT_EQ(history_cell(r, HistoryRow{HistoryRow::Kind::Sample, 1}, 1, true, false).text, "41.50");
  EXPECT_EQ(history_cell(r, HistoryRow{HistoryRow::Kind::Sample, 2}, 1, true, false).text, "7");
  // The true flag asks for a whole number, as for a Count, so 41.5 is rounded to 42 rather than
  // cut to 41.
  EXPECT_EQ(sample_page_text(r.samples[1], true), "42");
  EXPECT_EQ(selected_block(&r, HistoryRow{HistoryRow::Kind::Sample, 0}, "").rows[1].value, "-0.0032353191964947722");
}

TEST(HistoryTable, SampleAndGapCells) {
  // A raw read within one day, with a 15-minute hole after the second value.
  HistoryResult r = read_of({number_at(t0 + 3'600'000, 1), number_at(t0 + 3'610'000, 2),
                             number_at(t0 + 3'610'000 + 900'000, 3, bad_sensor), number_at(t0 + 4'520'000, 4)},
                            false, t0 + 3'000'000, t0 + 5'000'000);
  // The gap is set by hand and runs from the second value to the third: 3'610'000 ms after
  // midnight is 01:00:10, and 900'000 ms later is 01:15:10.
  r.chart.gaps = {{t0 + 3'610'000, t0 + 4'510'000, GapKind::NoData}};
  // A row is a kind and an index into the list of that kind, so Sample 0 and Gap 0 are different
  // rows.
  const HistoryRow first{HistoryRow::Kind::Sample, 0}, bad{HistoryRow::Kind::Sample, 2}, gap{HistoryRow::Kind::Gap, 0};
  // Column 0 is the time, 1 the value and 2 the status. The flag after the column says that the
  // range lies within one day: true leaves the date out, false puts it in front.
  EXPECT_EQ(history_cell(r, first, 0, true, false), (HistoryCell{"01:00:00.000", TextRole::Muted, ""}));
  EXPECT_EQ(history_cell(r, first, 0, false, false), (HistoryCell{"2026-10-13 01:00:00.000", TextRole::Muted, ""}));
  EXPECT_EQ(history_cell(r, bad, 1, true, false).tone, TextRole::Danger);
  EXPECT_EQ(history_cell(r, bad, 2, true, false), (HistoryCell{"Bad_WaitingForInitialData", TextRole::Danger, ""}));
  EXPECT_EQ(history_cell(r, first, 2, true, false), (HistoryCell{"Good", TextRole::Faint, ""}));
  EXPECT_EQ(history_cell(r, HistoryRow{HistoryRow::Kind::Sample, 1}, 2, true, false).tone, TextRole::Faint);
  // The tone looks at the whole code, not only at its class: a plain 0 is Faint, while Good with
  // further bits set is raised to Muted so that it can be noticed.
  r.samples[1].status = 0x00000401u;  // Good with info bits set
  EXPECT_EQ(history_cell(r, HistoryRow{HistoryRow::Kind::Sample, 1}, 2, true, false).tone, TextRole::Muted);
  // A gap's time cell puts the later end first and the start in the second, separate text. With
  // dates shown there is just the end, and the second text stays empty.
  EXPECT_EQ(history_cell(r, gap, 0, true, false), (HistoryCell{"01:15:10", TextRole::Muted, " … 01:00:10"}));
  EXPECT_EQ(history_cell(r, gap, 0, false, false), (HistoryCell{"2026-10-13 01:15:10", TextRole::Muted, ""}));
  EXPECT_EQ(history_cell(r, gap, 1, true, false), (HistoryCell{"no data", TextRole::Faint, ""}));
  EXPECT_EQ(history_cell(r, gap, 2, true, false), (HistoryCell{"gap · nothing stored for 15 min", TextRole::Warning, ""}));
  // Rows that point past the lists paint nothing rather than fail.
  EXPECT_EQ(history_cell(r, HistoryRow{HistoryRow::Kind::Gap, 9}, 0, true, false), HistoryCell{});
  EXPECT_EQ(history_cell(r, HistoryRow{HistoryRow::Kind::Sample, 9}, 1, true, false), HistoryCell{});
}

TEST(HistoryTable, SameDayAcrossMidnight) {
  // A day has 86'400'000 ms, so t0 + 86'399'999 is the last millisecond of the day that starts at
  // t0, and t0 - 1 belongs to the day before.
  EXPECT_TRUE(same_utc_day(t0, t0 + 86'399'999));
  EXPECT_FALSE(same_utc_day(t0 - 1, t0));
  // Both times lie on 1969-12-31. Division that truncates toward zero would put -1 in day 0 and
  // -86'400'000 in day -1, so days before 1970 need rounding down.
  EXPECT_TRUE(same_utc_day(-86'400'000, -1));
}

TEST(HistoryInspector, SelectedBlockForms) {
  HistoryResult r = read_of({number_at(t0 + 1000, 41.5), number_at(t0 + 2000, 0, bad_sensor)}, false, t0, t0 + 3'600'000);
  // One gap of each kind, because the kind picks the sentence of the note. The first lasts 900'000
  // ms, from 00:15 to 00:30, which gives the "15 min" of its Length row.
  r.chart.gaps = {{t0 + 900'000, t0 + 1'800'000, GapKind::NoData}, {t0 + 2'000'000, t0 + 2'060'000, GapKind::BadValues}};
  r.decimals = 2;
  // Nothing.
  auto none = selected_block(&r, std::nullopt, "m");
  EXPECT_EQ(none.rows, (std::vector<DetailRow>{{"Value", "nothing read yet", TextRole::Faint, ""}}));
  EXPECT_TRUE(none.notes.empty());
  // A sample with a unit.
  auto sample = selected_block(&r, HistoryRow{HistoryRow::Kind::Sample, 0}, "m");
  // The unit and the hex code travel in the row's second text with their own leading space, so the
  // value itself can be compared and toned without them.
  EXPECT_EQ(sample.rows, (std::vector<DetailRow>{{"Time", "2026-10-13 00:00:01.000", TextRole::Text, ""},
                                                {"Value", "41.50", TextRole::Number, " m"},
                                                {"StatusCode", "Good", TextRole::Success, " 0x00000000"}}));
  EXPECT_TRUE(sample.notes.empty());
  // A Bad sample: the danger note with its description.
  auto bad = selected_block(&r, HistoryRow{HistoryRow::Kind::Sample, 1}, "m");
  EXPECT_EQ(bad.rows[2], (DetailRow{"StatusCode", "Bad_WaitingForInitialData", TextRole::Danger, " 0x80320000"}));
  // The ASSERT stops the test here if the note is missing; the next lines index into the list and
  // would otherwise read past its end.
  ASSERT_EQ(bad.notes.size(), 1u);
  EXPECT_TRUE(bad.notes[0].alert);
  EXPECT_EQ(bad.notes[0].sections[0].text, "Bad_WaitingForInitialData");
  // A gap, empty and with Bad values: no StatusCode row.
  auto gap = selected_block(&r, HistoryRow{HistoryRow::Kind::Gap, 0}, "m");
  EXPECT_EQ(gap.rows, (std::vector<DetailRow>{{"From", "2026-10-13 00:15:00.000", TextRole::Text, ""},
                                             {"To", "2026-10-13 00:30:00.000", TextRole::Text, ""},
                                             {"Length", "15 min", TextRole::Warning, ""}}));
  ASSERT_EQ(gap.notes.size(), 1u);
  EXPECT_EQ(gap.notes[0].sections[0].text,
            "The server stored nothing for this stretch, and returned no Bad values for it. The line stops at the gap.");
  EXPECT_EQ(selected_block(&r, HistoryRow{HistoryRow::Kind::Gap, 1}, "m").notes[0].sections[0].text,
            "The values here are Bad or empty. The line stops at the gap.");
  // A text value shows no unit; an unnamed Uncertain code shows its class and the masked code.
  r.samples[0] = HistorySample{std::nullopt, "open", t0 + 1000, 0x4FFE0012u};
  auto text = selected_block(&r, HistoryRow{HistoryRow::Kind::Sample, 0}, "m");
  EXPECT_EQ(text.rows[1], (DetailRow{"Value", "open", TextRole::Warning, ""}));
  EXPECT_EQ(text.rows[2], (DetailRow{"StatusCode", "Uncertain_0x4FFE0000", TextRole::Warning, " 0x4FFE0012"}));
}

// Joins the sections of a note into one string and puts strong ones in angle brackets, so a single
// comparison checks the wording and which words are emphasised.
std::string note_text(const DetailNote& note) {
  std::string out;
  for (const NoteSection& s : note.sections) out += s.strong ? "<" + s.text + ">" : s.text;
  return out;
}

TEST(HistoryInspector, HistorianBitsAndCount) {
  // The low bits of 0x00000005 are 101: 01 stands for Calculated and the 4 for Partial. The
  // interval of 900'000 ms supplies the "15 min" in the note. The three decimals set next must not
  // show, since a Count reads "12".
  HistoryResult r = read_of({number_at(t0, 12.0, 0x00000005u)}, true, t0, t0 + 3'600'000, Aggregate::Count, 900'000);
  r.decimals = 3;
  auto block = selected_block(&r, HistoryRow{HistoryRow::Kind::Sample, 0}, "");
  EXPECT_EQ(block.rows[0].key, "Interval start");
  EXPECT_EQ(block.rows[1].value, "12");
  ASSERT_EQ(block.notes.size(), 1u);
  EXPECT_EQ(note_text(block.notes[0]),
            "HistorianBits: <Calculated> (an aggregate), <Partial> (the interval has a gap, so it covers less than 15 "
            "min).");
  // Here the low bits are 110: 10 stands for Interpolated, again with Partial. A raw read has no
  // processing interval, so the sentence speaks of the value's whole period instead of a length.
  HistoryResult raw = read_of({number_at(t0, 1, 0x00000006u)}, false, t0, t0 + 1000);
  EXPECT_EQ(note_text(selected_block(&raw, HistoryRow{HistoryRow::Kind::Sample, 0}, "").notes[0]),
            "HistorianBits: <Interpolated> (computed between two stored values), <Partial> (the value covers less than "
            "its whole period).");
}

TEST(HistoryInspector, RequestRows) {
  // No aggregate or interval is passed, so the rows show what read_of fills in: Average and 300000
  // ms. With a single page the Result row gives the round trip alone.
  HistoryResult processed = read_of({number_at(t0, 1)}, true, t0 + 9 * 3'600'000, t0 + 10 * 3'600'000);
  processed.pages = 1;
  processed.round_trip_ms = 14;
  const std::vector<DetailRow> rows = request_rows(processed);
  EXPECT_EQ(rows, (std::vector<DetailRow>{{"Details", "ReadProcessedDetails", TextRole::Text, ""},
                                         {"StartTime", "2026-10-13 09:00:00", TextRole::Text, ""},
                                         {"EndTime", "2026-10-13 10:00:00", TextRole::Text, ""},
                                         {"ProcessingInterval", "300000 ms", TextRole::Text, ""},
                                         {"AggregateType", "Average (i=2342)", TextRole::Text, ""},
                                         {"Configuration", "UseServerCapabilitiesDefaults", TextRole::Text, ""},
                                         {"TimestampsToReturn", "Source", TextRole::Text, ""},
                                         {"Result", "Good", TextRole::Text, " 14 ms"}}));
  // A raw read lists other parameters than a processed one. From page 3 on the Result row also
  // names the page, and the cursor adds a row with the length of its continuation point, not its
  // bytes.
  HistoryResult raw = read_of({number_at(t0, 1)}, false, t0, t0 + 1000);
  raw.pages = 3;
  raw.round_trip_ms = 9;
  raw.status_code = 0x80720000u;
  raw.cursor = HistoryCursor{};
  raw.cursor->continuation_point.assign(20, 1);
  const std::vector<DetailRow> raw_rows = request_rows(raw);
  ASSERT_EQ(raw_rows.size(), 9u);
  EXPECT_EQ(raw_rows[3], (DetailRow{"IsReadModified", "false", TextRole::Text, ""}));
  EXPECT_EQ(raw_rows[4], (DetailRow{"NumValuesPerNode", "1000", TextRole::Text, ""}));
  EXPECT_EQ(raw_rows[5], (DetailRow{"ReturnBounds", "true", TextRole::Text, ""}));
  EXPECT_EQ(raw_rows[7], (DetailRow{"Result", "Bad_HistoryOperationUnsupported", TextRole::Danger, " 9 ms · page 3"}));
  EXPECT_EQ(raw_rows[8], (DetailRow{"ContinuationPoint", "20 bytes", TextRole::Text, ""}));
  // With no page read and no cursor, two of the nine rows go, although the status code is still
  // set.
  raw.pages = 0;
  raw.cursor.reset();
  EXPECT_EQ(request_rows(raw).size(), 7u);
}

}  // namespace
}  // namespace opc::ui::views
