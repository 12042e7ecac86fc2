// Tables over the data widgets' arithmetic: grid widths and visible rows, the granted runs,
// the hex view's maps and hit tests, the document parser, the metrics layout, the chart's
// scale and texts, and the timeline's ticks, runs, picking and zoom.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vantry/chart.hpp"
#include "vantry/document_view.hpp"
#include "vantry/field_list.hpp"
#include "vantry/granted.hpp"
#include "vantry/hex_view.hpp"
#include "vantry/metrics_strip.hpp"
#include "vantry/rich_grid.hpp"
#include "vantry/styled_grid.hpp"
#include "vantry/timeline.hpp"
#include "vantry/tree_view.hpp"

using namespace vantry;

// ---- grids ----

TEST(GridModel, ColumnWidths) {
  // The last flag marks a column that may grow. Neither does here, so the 850 spare points stay
  // unused and the table is 150 wide, not 1000.
  std::vector<GridColumn> fixed = {{{}, "a", 100, false, false}, {{}, "b", 50, false, false}};
  EXPECT_EQ(grid_column_widths(fixed, 1000), (std::vector<float>{100, 50}));
  EXPECT_EQ(grid_table_width(grid_column_widths(fixed, 1000)), 150);
  std::vector<GridColumn> two = {{{}, "a", 100, false, true}, {{}, "b", 50, false, false}, {{}, "c", 30, false, true}};
  // The base widths sum to 180, which leaves 200 of the 380 to share. The two growers take 100
  // more apiece, and column b keeps its 50.
  EXPECT_EQ(grid_column_widths(two, 380), (std::vector<float>{200, 50, 130}));
  // Narrower than the base widths: nothing shrinks.
  EXPECT_EQ(grid_column_widths(two, 100), (std::vector<float>{100, 50, 30}));
  // The negotiation table: base 900, the two growers share the spare width.
  auto cols = granted_columns({});
  // 1100 less the base 900 leaves 200, so two columns gain 100 apiece and the five widths add up
  // to 1100 exactly.
  auto w = grid_column_widths(cols, 1100);
  EXPECT_EQ(grid_table_width(grid_column_widths(cols, 0)), 900);
  EXPECT_EQ(w, (std::vector<float>{180, 170, 290, 160, 300}));
}

// The wanted ranges are half-open and follow from rows 24 high: the first row is lo / 24 rounded
// down, the end is hi / 24 rounded up. For 12..612 that gives 0 and 25.5, hence {0, 26}, so a row
// showing only in part is still drawn. Both ends are then held to 0..rows: -50..100 over 3 rows
// gives {0, 3}, and a NaN lower edge counts as 0.
TEST(GridModel, VisibleRows) {
  struct Case {
    double lo, hi;
    std::uint64_t rows;
    GridRowRange want;
  } cases[] = {
      {0, 600, 1000000, {0, 25}},
      {12, 612, 1000000, {0, 26}},
      {24, 624, 1000000, {1, 26}},
      {0, 600, 10, {0, 10}},
      {0, 600, 0, {0, 0}},
      {12e6, 12e6 + 600, 1000000, {500000, 500025}},
      {-50, 100, 3, {0, 3}},
      {std::nan(""), 1e300, 7, {0, 7}},
  };
  for (const auto& c : cases) EXPECT_EQ(grid_visible_rows(c.lo, c.hi, c.rows), c.want) << c.lo << " " << c.hi;
}

TEST(GridModel, PixelCentreAndStyledColumn) {
  // The result is the centre of the device pixel that holds the coordinate, given back in points.
  // At scale 2, 10 is pixel 20, whose centre 20.5 / 2 is 10.25. A value already on a centre, such
  // as 9.5 at scale 1, must stay put.
  EXPECT_FLOAT_EQ(grid_pixel_centre(10, 1), 10.5f);
  EXPECT_FLOAT_EQ(grid_pixel_centre(9.5f, 1), 9.5f);
  EXPECT_FLOAT_EQ(grid_pixel_centre(10, 2), 10.25f);
  std::vector<float> widths{100, 80, 60};
  // Scrolled 500 to the right: content left at -500 + 0, visible left 0.
  EXPECT_EQ(styled_grid_column_at(50, -500, 0, widths, true), 0u);
  // With the last argument true, the first column is pinned to the visible left edge. Content
  // position 99 + 40 = 139 would fall in column 1 (100..180), but the pinned column covers 0..100
  // on screen and so takes the hit.
  EXPECT_EQ(styled_grid_column_at(99, -40, 0, widths, true), 0u);
  EXPECT_EQ(styled_grid_column_at(150, 0, 0, widths, false), 1u);
  EXPECT_EQ(styled_grid_column_at(179, 0, 0, widths, false), 1u);
  // A boundary belongs to the column on its right: columns 0 and 1 end at 100 + 80 = 180, so 179
  // is still column 1 and 180 is column 2. Positions past the total of 240 give the last column
  // instead of no hit.
  EXPECT_EQ(styled_grid_column_at(180, 0, 0, widths, false), 2u);
  EXPECT_EQ(styled_grid_column_at(5000, 0, 0, widths, true), 2u);
  EXPECT_EQ(styled_grid_column_at(5000, 0, 0, widths, false), 2u);
}

// ---- granted ----

namespace {
// Folds a run into "text/style" so that one string comparison checks both, and a failure prints
// both. The style is its enum number, so reordering that enum changes what the tables below
// expect.
std::vector<std::string> texts(const std::vector<TextRun>& runs) {
  std::vector<std::string> t;
  for (const auto& r : runs) t.push_back(r.text + "/" + std::to_string(static_cast<int>(r.style)));
  return t;
}
// Takes the verdict as a raw number to keep the tables short. requested_faint and in_effect keep
// their defaults, so a test that needs them sets them afterwards.
GrantRow grow(std::uint8_t verdict, std::optional<std::string> req, std::optional<std::string> gr, std::string unit = "") {
  GrantRow r;
  r.requested = std::move(req);
  r.granted = std::move(gr);
  r.unit = std::move(unit);
  r.verdict = static_cast<GrantVerdict>(verdict);
  return r;
}
const std::string D = "\xE2\x80\x94";
}  // namespace

// The three runs are the requested value, the granted value and the value in effect, and the unit
// is joined to the number. When no value was granted, the third run falls back to the request:
// verdict 1 with "60" and nothing granted still ends in "60 s". Verdict 5 is the exception, ending
// in "unsupported" even when a value was granted.
TEST(Granted, TableRunsPerVerdict) {
  struct Case {
    GrantRow row;
    std::vector<std::string> want;
  } cases[] = {
      {grow(0, std::nullopt, std::nullopt), {D + "/1", D + "/1", D + "/1"}},
      // The peer sent the value asked for: shown, never a dash.
      {grow(0, "10", "10"), {"10/0", "10/0", "10/1"}},
      {grow(0, std::nullopt, "20", " s"), {D + "/1", "20 s/0", "20 s/1"}},
      {grow(1, "60", std::nullopt, " s"), {"60 s/0", "not sent: as requested/1", "60 s/1"}},
      {grow(1, "60", "60", " s"), {"60 s/0", "60 s/0", "60 s/1"}},
      {grow(2, "60", "30", " s"), {"60 s/0", "30 s/0", "30 s/2"}},
      {grow(2, "60", std::nullopt), {"60/0", D + "/1", "60/2"}},
      {grow(3, std::nullopt, "10"), {D + "/1", "10/0", "10/0"}},
      {grow(4, "5", "7", "x"), {"5x/0", "absent: 7x/1", "7x/1"}},
      {grow(4, "5", std::nullopt), {"5/0", "absent/1", "5/1"}},
      {grow(5, "1", std::nullopt), {"1/0", "0/0", "unsupported/2"}},
      {grow(5, "1", "3"), {"1/0", "3/0", "unsupported/2"}},
      {grow(3, std::nullopt, std::nullopt), {D + "/1", D + "/1", D + "/1"}},
  };
  for (const auto& c : cases) {
    auto runs = granted_table_runs(c.row);
    EXPECT_EQ(texts({runs.begin(), runs.end()}), c.want) << c.want[1];
  }
  // Two overrides on a verdict 2 row: requested_faint changes the style of the first run from 0 to
  // 1, and in_effect replaces the text of the third. The replacement is used as given, without the
  // unit, and keeps the verdict's style 2.
  GrantRow faint = grow(2, "60", "30", " s");
  faint.requested_faint = 1;
  faint.in_effect = "thirty";
  auto runs = granted_table_runs(faint);
  EXPECT_EQ(texts({runs.begin(), runs.end()}), (std::vector<std::string>{"60/1", "30 s/0", "thirty/2"}));
}

// Unlike the table form, the unit is a run of its own here, so the number of runs varies from
// three to five. An empty unit adds no run, and neither do verdict 5 or a verdict 1 row with no
// values. Verdict 4 appends " server default" only in the row where a value was granted.
TEST(Granted, ListRunsPerVerdict) {
  const std::string A = " \xE2\x86\x92 /1";
  struct Case {
    GrantRow row;
    std::vector<std::string> want;
  } cases[] = {
      {grow(0, std::nullopt, std::nullopt, " s"), {"-/1", A, "-/1", " s/0"}},
      {grow(0, std::nullopt, std::nullopt), {"-/1", A, "-/1"}},
      {grow(0, "10", "10", " s"), {"10/0", A, "10/0", " s/0"}},
      {grow(1, "60", std::nullopt, " s"), {"60/0", A, "60/0", " s/0"}},
      {grow(1, std::nullopt, std::nullopt, " s"), {"-/1", A, "-/1"}},
      {grow(2, "60", "30", " s"), {"60/0", A, "30/2", " s/0"}},
      {grow(2, "60", std::nullopt), {"60/0", A, "60/0"}},
      {grow(3, "1", "2"), {"1/0", A, "2/0"}},
      {grow(4, "5", "7", "x"), {"5/0", A, "7/0", "x/0", " server default/1"}},
      {grow(4, "5", std::nullopt), {"5/0", A, "5/0"}},
      {grow(5, "1", std::nullopt, " s"), {"1/0", A, "unsupported/2"}},
      {grow(5, "1", "9", " s"), {"1/0", A, "9/2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts(granted_list_runs(c.row)), c.want);
}

// ---- hex view ----

namespace {
// The defaults give a plain, unmarked field. A range of nullopt stands for a derived field that
// owns no bytes.
HexField hf(std::optional<ByteRange> r, std::uint64_t depth, std::uint8_t colour, bool group = false, bool marked = false) {
  HexField f;
  f.range = r;
  f.depth = depth;
  f.colour = colour;
  f.group = group;
  f.marked = marked;
  f.name = "f";
  return f;
}
}  // namespace

TEST(HexModel, FieldMapAndDeepestField) {
  HexFieldList fields({
      hf(ByteRange{0, 6}, 0, 1, true),  // group: not in the colour map
      hf(ByteRange{0, 2}, 1, 2),
      hf(ByteRange{2, 6}, 1, 3),
      hf(ByteRange{4, 5}, 2, 4),
      hf(ByteRange{4, 5}, 2, 5),        // equal depth: the later one wins
      hf(std::nullopt, 0, 6),           // derived
      hf(ByteRange{7, 100}, 0, 9),      // beyond the data: clamped
  });
  // One colour index per data byte, 0 where no field claims it. Byte 4 lies in fields 2, 3 and 4;
  // the last two are deepest and the later one gives colour 5. Byte 5 is outside both because
  // range ends are exclusive, so it falls back to field 2 and colour 3. Byte 6 is a gap.
  EXPECT_EQ(hexview_field_map(9, fields), (std::vector<std::uint8_t>{2, 2, 3, 3, 5, 3, 0, 9, 9}));
  struct Case {
    std::uint64_t off;
    std::optional<std::size_t> want;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {4, 4}, {5, 2}, {6, std::nullopt}, {50, 6}, {100, std::nullopt}};
  // This lookup gets no data length, so unlike the colour map it does not clamp: offset 50 still
  // finds field 6, whose range runs to 100. Offset 100 itself finds nothing, since the end is
  // exclusive.
  for (const auto& c : cases) EXPECT_EQ(hexview_field_at(fields, c.off), c.want) << c.off;
  EXPECT_EQ(hexview_colour_role(7), Role::text_faint);
  EXPECT_EQ(hexview_colour_role(8), Role::text_muted);
  EXPECT_EQ(hexview_colour_role(255), Role::text_muted);
}

TEST(HexModel, RowsHeightsAndHits) {
  EXPECT_EQ(hexview_rows(17), 2u);
  EXPECT_EQ(hexview_rows(16), 1u);
  EXPECT_EQ(hexview_rows(0), 0u);
  // The expected heights fit 20 per row plus 8 of padding: 17 bytes need 2 rows, so 2 * 20 + 8 =
  // 48, and no data leaves the bare 8. The second argument is an upper limit, and NaN means no
  // limit.
  EXPECT_EQ(hexview_standard_height(0, NAN), 8);
  EXPECT_EQ(hexview_standard_height(17, NAN), 48);
  EXPECT_EQ(hexview_standard_height(1600, 200), 200);
  // With characters 7 wide, a byte takes three of them, 21 points, and the border between two
  // bytes lies in the middle of the space, half a character before the next byte. The column is
  // therefore (d + 3.5) / 21 rounded down: 17.4 gives 20.9 / 21 and column 0, 17.5 gives exactly
  // 1. Below -3.5 there is no column, and a huge distance is capped because casting an
  // out-of-range float to an integer is undefined.
  float w = 7;
  struct Case {
    float d;
    std::optional<std::uint64_t> want;
  } cases[] = {
      {0, 0}, {-3.5f, 0}, {-3.4f, 0}, {-3.6f, std::nullopt}, {17.4f, 0}, {17.5f, 1}, {21, 1}, {3 * w * 15, 15},
      {std::nanf(""), std::nullopt}, {1e30f, 1000000000000ull},
  };
  for (const auto& c : cases) EXPECT_EQ(hexview_hit_column(c.d, w), c.want) << c.d;
  EXPECT_EQ(hexview_hit_column(5, 0), std::nullopt);
  // 24 points are taken off before dividing by the 21 a byte needs, so 234 gives 210 / 21 = 10.
  // The result never drops to 0 in these cases, even for a width under 24 or a zero character
  // width, and an infinite width stops at a million.
  EXPECT_EQ(hexview_compact_bytes_per_row(24 + 21 * 10, 7), 10u);
  EXPECT_EQ(hexview_compact_bytes_per_row(10, 7), 1u);
  EXPECT_EQ(hexview_compact_bytes_per_row(500, 0), 1u);
  EXPECT_EQ(hexview_compact_bytes_per_row(INFINITY, 7), 1000000u);
}

TEST(HexModel, HighlightsClampAndGroupSearch) {
  HexFieldList fields({
      hf(ByteRange{0, 8}, 0, 1, true),
      hf(ByteRange{0, 2}, 1, 2, false, true),
      hf(ByteRange{2, 50}, 1, 3),
  });
  std::vector<std::uint8_t> data(10, 0xAB);
  HexView v;
  v.data = data;
  // Only the address is stored, so the field list has to outlive the view.
  v.fields = &fields;
  v.selected_field = 2;
  v.tint_group = true;
  v.linked = true;
  HexHighlights h = hexview_highlights(v, HexLink{1, 2});
  // Field 2 claims 2..50, but there are only 10 data bytes, so the selection is cut to 2..10.
  EXPECT_EQ(h.selection, (ByteRange{2, 10}));
  EXPECT_EQ(h.group, (ByteRange{0, 8}));
  EXPECT_EQ(h.pointer, (ByteRange{0, 2}));  // list_hovered wins over view_hovered
  ASSERT_EQ(h.marked.size(), 1u);
  // Byte 3 is in both the selection and the group 0..8, and the selection's strength is the one
  // reported. Byte 1 is in both the group and the pointer range, and there the group's strength is
  // reported.
  EXPECT_FLOAT_EQ(h.strength(3), kHexSelection);
  EXPECT_FLOAT_EQ(h.strength(1), kHexGroup);
  EXPECT_FLOAT_EQ(h.strength(20), 0);
  // An explicit selection wins; the group search still starts at selected_field.
  v.selection = ByteRange{1, 400};
  h = hexview_highlights(v, std::nullopt);
  EXPECT_EQ(h.selection, (ByteRange{1, 10}));
  EXPECT_EQ(h.group, (ByteRange{0, 8}));
  EXPECT_FALSE(h.pointer);
}

TEST(HexModel, RowTextColoursAndUnderlines) {
  HexFieldList fields({hf(ByteRange{0, 2}, 0, 2, false, true), hf(ByteRange{2, 3}, 0, 7), hf(ByteRange{3, 4}, 0, 12)});
  std::vector<std::uint8_t> data{0x0F, 0xA0, 0x01, 0xFF};
  Palette pal = palette_dark();
  auto map = hexview_field_map(data.size(), fields);
  HexHighlights hl;
  // The highlights are filled in by hand, so this test covers the row's text and colours without
  // depending on hexview_highlights.
  hl.selection = ByteRange{1, 2};
  hl.pointer = ByteRange{0, 3};
  hl.marked = {{ByteRange{0, 2}, 2}};
  HexRowText t = hexview_row_text(data, 0, 4, map, hl, pal, monospace(12));
  // Four bytes with a space between neighbours make 4 + 3 = 7 sections: byte i is section 2i and
  // the space after it is 2i + 1. The underline entries use the same numbering.
  ASSERT_EQ(t.job.sections.size(), 7u);
  EXPECT_EQ(t.job.sections[0].text, "0F");
  EXPECT_EQ(t.job.sections[2].text, "A0");
  EXPECT_EQ(t.job.sections[6].text, "FF");
  EXPECT_EQ(t.job.sections[0].color, pal[Role::value1]);
  EXPECT_EQ(t.job.sections[2].color, pal[Role::text]);  // the selection
  EXPECT_EQ(t.job.sections[6].color, pal[Role::text_muted]);  // an index above 7
  EXPECT_EQ(t.job.sections[0].background, kit_color_scale(pal[Role::accent], kHexPointer));
  EXPECT_EQ(t.job.sections[2].background, kit_color_scale(pal[Role::accent], kHexSelection));
  EXPECT_EQ(t.job.sections[1].background, kit_color_scale(pal[Role::accent], kHexPointer));  // the smaller
  EXPECT_EQ(t.job.sections[5].background, Color{});  // only one side highlighted
  EXPECT_EQ(t.underline[0], kit_color_scale(pal[Role::value1], 0.7f));
  EXPECT_EQ(t.underline[1], kit_color_scale(pal[Role::value1], 0.7f));  // space inside one span
  // This space lies between byte 1 of the first field and byte 2 of the next. An underline here
  // would join two separate fields into one.
  EXPECT_FALSE(t.underline[3]);
  EXPECT_EQ(t.underline[4], pal[Role::border]);  // colour index 7
}

TEST(HexModelDeath, GetBeyondTheListPanics) {
  HexFieldList fields({hf(ByteRange{0, 1}, 0, 1)});
  // EXPECT_DEATH runs the call in a child process and matches the message against its stderr, so
  // the abort does not end the test run. Index 1 is the first one past a list of one field.
  EXPECT_DEATH((void)fields.get(1), "hex field index out of range");
}

TEST(FieldListModel, BytesAndHeights) {
  std::vector<std::uint8_t> data(20);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(hex_text(std::span(data).subspan(9, 3)), "09 0A 0B");
  // Ten bytes is the most that is shown whole. The eleventh is replaced by an ellipsis, as the
  // next case checks.
  EXPECT_EQ(field_bytes_text(hf(ByteRange{0, 10}, 0, 1), data), "00 01 02 03 04 05 06 07 08 09");
  EXPECT_EQ(field_bytes_text(hf(ByteRange{0, 11}, 0, 1), data), "00 01 02 03 04 05 06 07 08 09 \xE2\x80\xA6");
  EXPECT_EQ(field_bytes_text(hf(std::nullopt, 0, 1), data), "derived");
  EXPECT_EQ(field_bytes_text(hf(ByteRange{0, 4}, 0, 1, true), data), "");
  // Only bytes 18 and 19 exist, so two are printed. The ellipsis still appears although two is
  // under the limit of ten, which tells the reader that the field is longer than what is shown.
  EXPECT_EQ(field_bytes_text(hf(ByteRange{18, 30}, 0, 1), data), "12 13 \xE2\x80\xA6");
  // An empty list still takes 78, and the optional limit applies to it as well: a limit of 200
  // leaves it alone, a limit of 50 cuts it.
  EXPECT_EQ(field_table_height(3, std::nullopt), 102);
  EXPECT_EQ(field_table_height(0, 200.0f), 78);
  EXPECT_EQ(field_table_height(100, 200.0f), 200);
  EXPECT_EQ(field_table_height(0, 50.0f), 50);
}

// ---- tree ----

TEST(TreeModel, FilterEmphasis) {
  // Matches are half-open byte offsets into the label, not character counts: the accented first
  // letter takes two bytes, so "tat" starts at 2. The label is lower-cased before the search but
  // the filter is not, so callers have to pass the filter in lower case.
  struct Case {
    std::string_view label, filter;
    std::optional<std::pair<std::size_t, std::size_t>> want;
  } cases[] = {
      {"Pump Station", "station", std::pair<std::size_t, std::size_t>{5, 12}},
      {"Pump Station", "Station", std::nullopt},  // upper case never matches
      {"Pump", "", std::nullopt},
      {"caf\xC3\xA9", "\xA9", std::nullopt},          // inside a multi-byte character
      {"\xC3\x89tat", "tat", std::pair<std::size_t, std::size_t>{2, 5}},
      {"\xC3\x89TAT", "\xC3\xA9", std::nullopt},      // only ASCII is lower-cased
  };
  for (const auto& c : cases) EXPECT_EQ(tree_filter_match(c.label, c.filter), c.want) << c.label;
  EXPECT_EQ(tree_content_x(0, vantry::TreeIcon::glyph), 6 + 22 + 14 + 6);
  // The indent is 16 per level, so depth 2 adds 32. The icon slot is 16 wide for the status dot
  // against 14 for the glyph.
  EXPECT_EQ(tree_content_x(2, vantry::TreeIcon::status_dot), 6 + 32 + 22 + 16 + 6);
}

// ---- document view ----

TEST(DocModel, ParseEdgeCases) {
  using K = DocSpanKind;
  // Spans are half-open byte offsets into the whole text, not into a line: in the two-line case
  // "b" starts at 6, after four characters and the CR LF, which no span covers. A value span
  // starts right after the colon and so includes the leading space, as in 5..10 for " pump". The
  // first colon ends the key, so the later ones in a URL stay in the value. A dash is a list
  // marker only when a space follows it; "-x" is a key. A value made of blanks gives no span.
  struct Case {
    std::string_view text;
    std::vector<DocSpan> want;
  } cases[] = {
      {"name: pump", {{0, 4, K::key}, {4, 5, K::punct}, {5, 10, K::string}}},
      {"rate: 12.5", {{0, 4, K::key}, {4, 5, K::punct}, {5, 10, K::number}}},
      {"obj: {a: 1}", {{0, 3, K::key}, {3, 4, K::punct}, {4, 11, K::punct}}},
      {"- id: 7", {{0, 2, K::punct}, {2, 4, K::key}, {4, 5, K::punct}, {5, 7, K::number}}},
      {"section:", {{0, 7, K::key}, {7, 8, K::punct}}},
      {":", {{0, 1, K::punct}}},
      {"   # note", {{3, 9, K::comment}}},
      {"-x: 1", {{0, 2, K::key}, {2, 3, K::punct}, {3, 5, K::number}}},
      {"a: 1\r\nb: x\r\n", {{0, 1, K::key}, {1, 2, K::punct}, {2, 4, K::number}, {6, 7, K::key}, {7, 8, K::punct}, {8, 10, K::string}}},
      {"url: http://x:80", {{0, 3, K::key}, {3, 4, K::punct}, {4, 16, K::string}}},
      {"just words", {{0, 10, K::plain}}},
      {"\n  \t\n", {}},
      {"\xC2\xA0key: v", {{2, 5, K::key}, {5, 6, K::punct}, {6, 8, K::string}}},
      {"k:", {{0, 1, K::key}, {1, 2, K::punct}}},
      {"k: ", {{0, 1, K::key}, {1, 2, K::punct}}},
      {"last", {{0, 4, K::plain}}},
      {": v", {{0, 1, K::punct}, {1, 3, K::string}}},
  };
  for (const auto& c : cases) EXPECT_EQ(docview_parse(c.text), c.want) << c.text;
}

TEST(DocModel, LayoutSectionsAndBadSpans) {
  Palette pal = palette_dark();
  std::string_view text = "k: v";
  // With no spans the whole text becomes one section in the default colour, so a document without
  // highlighting is still shown in full.
  auto job = docview_layout(text, text.size(), {}, monospace(12), false, pal);
  ASSERT_EQ(job.sections.size(), 1u);
  EXPECT_EQ(job.sections[0].text, "k: v");
  EXPECT_EQ(job.sections[0].color, pal[Role::text]);
  auto spans = docview_parse(text);
  job = docview_layout(text, text.size(), spans, monospace(12), true, pal);
  ASSERT_EQ(job.sections.size(), 3u);
  EXPECT_EQ(job.sections[0].color, pal[Role::purple]);
  EXPECT_EQ(job.sections[2].text, " v");
  EXPECT_EQ(job.sections[2].line_height, 20);
  // A span off the character boundaries, an overlapping one and one past the end.
  std::string_view utf = "\xC3\xA9t\xC3\xA9";
  // The text is five bytes: a two-byte character at 0, "t" at 2 and another two-byte character at
  // 3. The first span starts inside the first character and the second ends inside the last, so
  // cutting at either would break the UTF-8. The third starts on a boundary and its end, 99, is
  // brought back to 5, so it still colours the last character.
  std::vector<DocSpan> bad = {{1, 3, DocSpanKind::key}, {2, 4, DocSpanKind::number}, {3, 99, DocSpanKind::string}};
  job = docview_layout(utf, utf.size(), bad, monospace(12), false, pal);
  ASSERT_EQ(job.sections.size(), 3u);
  EXPECT_EQ(job.sections[1].color, pal[Role::text]);
  EXPECT_EQ(job.sections[2].text, "\xC3\xA9");
  EXPECT_EQ(job.sections[2].color, pal[Role::value1]);
  std::vector<DiffLine> lines = {{"a", 0}, {"b", 1}, {"c", 1}, {"d", 2}};
  EXPECT_EQ(diff_line_counts(lines), (std::pair<std::size_t, std::size_t>{1, 2}));
}

// ---- metrics ----

TEST(MetricsModel, ColumnsRowsAndHeight) {
  // Six cells are spread over the columns and the rows are rounded up: four columns need two rows.
  // Height is 60 per row. Columns stay within 1..6, so a zero or NaN width gives a single column
  // rather than a division by zero.
  struct Case {
    float w;
    int cols, rows;
    float h;
  } cases[] = {{271, 1, 6, 360}, {272, 2, 3, 180}, {600, 4, 2, 120}, {1000, 6, 1, 60}, {5000, 6, 1, 60}, {0, 1, 6, 360},
               {NAN, 1, 6, 360}};
  for (const auto& c : cases) {
    MetricsLayout m = metrics_layout(c.w);
    EXPECT_EQ(m.columns, c.cols) << c.w;
    EXPECT_EQ(m.rows, c.rows) << c.w;
    EXPECT_EQ(m.height, c.h) << c.w;
  }
}

// ---- chart ----

TEST(ChartModel, ValueText) {
  // Rounding comes before the sign is chosen: -0.004 at two decimals is "0.00", not "-0.00".
  // Commas are counted over the digits alone, so a minus sign never gets one directly after it,
  // and values that are not finite print as a dash.
  struct Case {
    double v;
    unsigned dec;
    const char* want;
  } cases[] = {
      {1234.5, 1, "1,234.5"}, {-0.004, 2, "0.00"}, {-12, 0, "-12"}, {NAN, 1, "\xE2\x80\x94"},
      {INFINITY, 0, "\xE2\x80\x94"}, {999, 0, "999"}, {1000, 0, "1,000"}, {1234567, 0, "1,234,567"},
      {-1234567.891, 2, "-1,234,567.89"}, {0.5, 1, "0.5"}, {100, 0, "100"},
  };
  for (const auto& c : cases) EXPECT_EQ(chart_value_string(c.v, c.dec), c.want) << c.v;
  // chart_value_text appends to the string and leaves what is already there, so a caller can build
  // a longer text in one buffer.
  std::string appended = "x=";
  chart_value_text(appended, 5, 0);
  EXPECT_EQ(appended, "x=5");
}

TEST(ChartModel, ScaleSteps) {
  auto scale_of = [](std::vector<float> v) {
    ChartSeries s;
    s.values = v;
    return chart_scale(std::span(&s, 1), std::nullopt);
  };
  // Equal values have no range to divide, so the axis is widened by 1 on both sides. ticks counts
  // the intervals and not the lines: (6 - 4) / 1 = 2.
  ChartScale flat = scale_of({5, 5, 5});
  EXPECT_DOUBLE_EQ(flat.axis_min, 4);
  EXPECT_DOUBLE_EQ(flat.axis_max, 6);
  EXPECT_DOUBLE_EQ(flat.step, 1);
  EXPECT_EQ(flat.ticks, 2u);
  EXPECT_EQ(flat.decimals, 0u);
  ChartScale s97 = scale_of({0, 40, 97});
  // The axis top is the first multiple of the step that covers the data: 97 needs two steps of 50,
  // hence 100. In the next case 1.2 needs three steps of 0.5, hence 1.5, and the step itself calls
  // for one decimal.
  EXPECT_DOUBLE_EQ(s97.step, 50);
  EXPECT_DOUBLE_EQ(s97.axis_max, 100);
  EXPECT_EQ(s97.ticks, 2u);
  ChartScale s12 = scale_of({0, 1.2f});
  EXPECT_DOUBLE_EQ(s12.step, 0.5);
  EXPECT_DOUBLE_EQ(s12.axis_max, 1.5);
  EXPECT_EQ(s12.decimals, 1u);
  // NaN and infinity are left out, and with no value remaining the axis falls back to 0..1.
  ChartScale none = scale_of({NAN, INFINITY});
  EXPECT_DOUBLE_EQ(none.axis_min, 0);
  EXPECT_DOUBLE_EQ(none.axis_max, 1);
  EXPECT_DOUBLE_EQ(none.step, 0.5);
  EXPECT_EQ(none.ticks, 2u);
  EXPECT_EQ(none.decimals, 1u);
  ChartScale empty = chart_scale({}, 3u);
  EXPECT_EQ(empty.decimals, 3u);
  ChartScale tiny = scale_of({0, 0.001f});
  EXPECT_EQ(tiny.decimals, 3u);
  // The distance between these two values is 6e38, above the float maximum of about 3.4e38.
  // Computed in float it would be infinite and leave no usable step.
  ChartScale huge = scale_of({-3e38f, 3e38f});
  EXPECT_GT(huge.ticks, 0u);
}

TEST(ChartModel, AgesThinningHoverLegend) {
  EXPECT_EQ(chart_age_text(0), "now");
  EXPECT_EQ(chart_age_text(0.4), "now");
  EXPECT_EQ(chart_age_text(45), "-45s");
  EXPECT_EQ(chart_age_text(180), "-3m");
  EXPECT_EQ(chart_age_text(NAN), "now");
  // The expected text matches seconds capped at 9e18, which still fits a signed 64-bit integer:
  // 9e18 / 60 = 1.5e17 minutes.
  EXPECT_EQ(chart_age_text(1e300), "-150000000000000000m");  // saturated
  EXPECT_EQ(chart_tip_header(12), "12s ago");
  EXPECT_EQ(chart_tip_header(0), "now");
  EXPECT_EQ(chart_stride(200000, 746), 268u);
  EXPECT_EQ(chart_stride(100, 746), 1u);
  // A NaN width counts as 1, so the stride is 100 / 1.
  EXPECT_EQ(chart_stride(100, NAN), 100u);
  // The last sample is always among the indices, so the line reaches the newest value. With 10
  // samples index 9 is already a multiple of 3 and is not repeated; with 11, index 10 is added.
  auto idx = chart_sample_indices(10, 3);
  EXPECT_EQ(idx, (std::vector<std::size_t>{0, 3, 6, 9}));
  EXPECT_EQ(chart_sample_indices(11, 3), (std::vector<std::size_t>{0, 3, 6, 9, 10}));
  auto big = chart_sample_indices(200000, 268);
  // Multiples of 268 below 200000 run from 0 to 746 * 268 = 199928, which makes 747, and the added
  // last sample makes 748.
  EXPECT_EQ(big.size(), 748u);
  EXPECT_EQ(big.back(), 199999u);
  // Eleven samples over 100 points lie 10 apart, so 50 is sample 5. Positions outside the plot go
  // to the nearest end, and NaN goes to the first sample.
  EXPECT_EQ(chart_hover_index(50, 0, 100, 11), 5u);
  EXPECT_EQ(chart_hover_index(-50, 0, 100, 11), 0u);
  EXPECT_EQ(chart_hover_index(5000, 0, 100, 11), 10u);
  EXPECT_EQ(chart_hover_index(NAN, 0, 100, 11), 0u);
  std::vector<std::pair<float, float>> items(4, {40, 30});
  // Each item is 16 + 40 + 6 + 30 = 92 wide, then 14 to the next: two fit in 200.
  EXPECT_EQ(chart_legend_fit(0, 200, items), 2u);
  EXPECT_EQ(chart_legend_fit(0, 1000, items), 4u);
}

// ---- timeline ----

namespace {
std::vector<std::string> labels(const TimelineAutoTicks& t) {
  std::vector<std::string> out;
  for (const auto& k : t.ticks) out.push_back(k.label);
  return out;
}
TimelineEvent span_ev(std::uint64_t a, std::uint64_t b, std::uint64_t group, std::uint64_t lane = 0) {
  TimelineEvent e;
  e.kind = TimelineEventKind::span;
  e.start = a;
  e.end = b;
  e.group = group;
  e.lane = lane;
  return e;
}
// Leaves kind at its default, which the picking and run tests below rely on being a point.
TimelineEvent point_ev(std::uint64_t t, std::uint64_t group, std::uint64_t lane = 0) {
  TimelineEvent e;
  e.start = t;
  e.group = group;
  e.lane = lane;
  return e;
}
}  // namespace

TEST(TimelineModel, AutomaticTicks) {
  const std::string M = "\xE2\x88\x92";
  // Times are in microseconds and steps in milliseconds: the window is 1000 ms, so a step of 200
  // gives six ticks with both ends included.
  TimelineAutoTicks t = timeline_auto_ticks({5000000, 6000000, false});
  EXPECT_EQ(t.step_ms, 200u);
  EXPECT_EQ(labels(t), (std::vector<std::string>{"+0 ms", "+200 ms", "+400 ms", "+600 ms", "+800 ms", "+1000 ms"}));
  EXPECT_EQ(t.ticks.front().time, 5000000u);
  EXPECT_EQ(t.ticks.back().time, 6000000u);
  // A following window is measured back from its end. The first tick is therefore "now" at
  // 6000000, and later ticks have earlier times.
  t = timeline_auto_ticks({5000000, 6000000, true});
  EXPECT_EQ(labels(t), (std::vector<std::string>{"now", M + "200 ms", M + "400 ms", M + "600 ms", M + "800 ms", M + "1000 ms"}));
  EXPECT_EQ(t.ticks.front().time, 6000000u);
  EXPECT_EQ(timeline_auto_ticks({0, 60000000, false}).step_ms, 10000u);
  EXPECT_EQ(timeline_auto_ticks({0, 60000000, false}).ticks.size(), 7u);
  // A window with start = end spans 1 us.
  EXPECT_EQ(timeline_span({7, 7, false}), 1u);
  EXPECT_EQ(timeline_auto_ticks({7, 7, false}).step_ms, 1u);
  // A huge window is capped rather than looping.
  EXPECT_LE(timeline_auto_ticks({0, UINT64_MAX, false}).ticks.size(), 2000u);
  EXPECT_EQ(timeline_label_stride(6, 500, 50), 1u);
  // Six labels 50 wide need 300 points but have 100, so every third one is drawn. A single tick or
  // a zero width gives a stride of 1, which keeps the stride usable as a loop step.
  EXPECT_EQ(timeline_label_stride(6, 100, 50), 3u);
  EXPECT_EQ(timeline_label_stride(1, 100, 50), 1u);
  EXPECT_EQ(timeline_label_stride(6, 0, 50), 1u);
}

TEST(TimelineModel, RunsAndPicking) {
  // Spans join into one run when they touch and share group and lane. The next two cases break one
  // condition at a time: a point between them, then a different lane.
  std::vector<TimelineEvent> adj = {span_ev(10, 20, 1), span_ev(20, 30, 1)};
  EXPECT_EQ(timeline_runs(adj).size(), 1u);
  std::vector<TimelineEvent> split = {span_ev(10, 20, 1), point_ev(20, 1), span_ev(20, 30, 1)};
  EXPECT_EQ(timeline_runs(split).size(), 3u);
  std::vector<TimelineEvent> lanes = {span_ev(10, 20, 1, 0), span_ev(20, 30, 1, 1)};
  EXPECT_EQ(timeline_runs(lanes).size(), 2u);

  // 1 us per point: x0 = 0, W = 100 over a 100 us window.
  TimeWindow w{0, 100, false};
  TimelineGeometry g{0, 100, 0, 24, 0, 0, 4, 2};
  std::vector<TimelineEvent> pts = {point_ev(47, 1), point_ev(52, 2)};
  auto runs = timeline_runs(pts);
  // At x = 50 the points are 3 and 2 away, so the nearer one, index 1, is picked. Lanes are 24
  // high, which puts y = 12 in the middle of lane 0.
  EXPECT_EQ(timeline_pick(pts, runs, w, g, {50, 12}), std::optional<std::size_t>(1));
  // Both points are 2 away. A later event has to be strictly nearer to replace an earlier one, so
  // index 0 stays.
  std::vector<TimelineEvent> eq = {point_ev(48, 1), point_ev(52, 2)};
  runs = timeline_runs(eq);
  EXPECT_EQ(timeline_pick(eq, runs, w, g, {50, 12}), std::optional<std::size_t>(0));
  // A span wins over a point; an event past the lane count is never picked.
  std::vector<TimelineEvent> mix = {point_ev(50, 1), span_ev(40, 60, 2), span_ev(40, 60, 3, 5)};
  // The runs describe one particular event list, so they are rebuilt whenever the list changes and
  // before picking from it.
  runs = timeline_runs(mix);
  EXPECT_EQ(timeline_pick(mix, runs, w, g, {51, 12}), std::optional<std::size_t>(1));
  EXPECT_EQ(timeline_pick(mix, runs, w, g, {50, 12}), std::optional<std::size_t>(0));  // already at distance 0
  // The point at 101 is just 1 us from the pointer but lies past the window's end at 100, so it is
  // not drawn and must not be picked.
  std::vector<TimelineEvent> out = {point_ev(101, 1), span_ev(10, 20, 2, 7)};
  runs = timeline_runs(out);
  EXPECT_EQ(timeline_pick(out, runs, w, g, {100, 12}), std::nullopt);
  EXPECT_EQ(timeline_pick(out, runs, w, g, {15, 12 + 7 * 24}), std::nullopt);
}

TEST(TimelineModel, ZoomAndScroll) {
  TimeWindow w{10000000, 20000000, true, 42};
  // The time under the pointer stays fixed while the span is divided by the factor. The pointer is
  // halfway, at 15000000, and the span shrinks from 10 s to 5 s, which leaves 2.5 s on either
  // side. Zooming also ends following, while caller_data is carried through.
  TimeWindow z = timeline_zoom(w, 0, 1000, 500, 2, 0);
  EXPECT_EQ(z.start, 12500000u);
  EXPECT_EQ(z.end, 17500000u);
  EXPECT_FALSE(z.follow);
  EXPECT_EQ(z.caller_data, 42u);
  // A factor of a million would shrink 1000 us to a fraction of one, so the span stops at 100 us.
  TimeWindow floor = timeline_zoom({0, 1000, false}, 0, 1000, 500, 1e6f, 0);
  EXPECT_EQ(floor.end - floor.start, 100u);
  // Scrolling keeps the span and never moves start below 0.
  TimeWindow s = timeline_zoom({1000, 2000, true}, 0, 100, 50, 1, 50);
  EXPECT_EQ(s.start, 500u);
  EXPECT_EQ(s.end, 1500u);
  // This scroll asks for 5000 us but only 1000 lie before the start. The times are unsigned, so
  // subtracting the full amount would wrap; the shift stops at 0 and the end moves by the same
  // 1000.
  s = timeline_zoom({1000, 2000, false}, 0, 100, 50, 1, 500);
  EXPECT_EQ(s.start, 0u);
  EXPECT_EQ(s.end, 1000u);
  TimeWindow same = timeline_zoom(w, 0, 1000, 500, 1, 0);
  EXPECT_EQ(same, w);
  // A zero width and NaN inputs leave nothing to compute a time from, so the window comes back
  // unchanged.
  TimeWindow nan = timeline_zoom(w, 0, 0, NAN, NAN, NAN);
  EXPECT_EQ(nan, w);
}
