// The History page's inputs as a query: the NodeId entry, the typed UTC times and the preset
// and custom ranges with their alignment.
#include <gtest/gtest.h>

#include "views/history/node_hint.hpp"
#include "views/history/time_range.hpp"

namespace opc::ui::views {
namespace {

// The position in this list is the namespace index, so "urn:example:plant" resolves to 2.
const std::vector<std::string> plant_namespaces{"http://opcfoundation.org/UA/", "urn:korvel:test:plant",
                                                "urn:example:plant"};

TEST(HistoryNodeHint, TextsAndSentences) {
  struct Case {
    std::string text;
    std::vector<std::string> namespaces;
    std::optional<NodeId> node;
    std::string sentence;
  };
  // Blanks around the text are dropped, and blank input gives the hint on what to type. Without
  // "ns=" the namespace is 0. An index is taken as written, so ns=7 passes with a table of three
  // entries, while a URI must be found in the table: the same nsu text resolves with
  // plant_namespaces and is refused with an empty list.
  const std::vector<Case> cases{
      {"   ", {}, std::nullopt, "Type the NodeId of the variable to read, for example ns=2;s=Storage.T301.Level."},
      {" ns=2;s=Storage.T301.Level ", {}, NodeId::string(2, "Storage.T301.Level"), ""},
      {"i=2258", {}, NodeId::numeric(0, 2258), ""},
      {"ns=7;i=5", plant_namespaces, NodeId::numeric(7, 5), ""},
      {"nsu=urn:example:plant;s=Tag", plant_namespaces, NodeId::string(2, "Tag"), ""},
      {"nsu=urn:example:plant;s=Tag", {},
       std::nullopt,
       "nsu=urn:example:plant;s=Tag does not resolve on this server: namespace URI \"urn:example:plant\" is not in the "
       "namespace table."},
      {"Level", plant_namespaces, std::nullopt,
       "\"Level\" is not a NodeId. Write it as ns=2;s=Tag, i=2258 or nsu=urn:example:plant;s=Tag."},
      {"svr=1;nsu=urn:example:plant;s=Tag", plant_namespaces, std::nullopt,
       "svr=1;nsu=urn:example:plant;s=Tag does not resolve on this server: server index 1 is not the local server."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The result holds either the NodeId or the sentence to show as its error, so each case checks
    // one of the two.
    const auto got = node_id_hint(c.text, c.namespaces);
    if (c.node) {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, *c.node);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_EQ(got.error(), c.sentence);
    }
  }
  // "nsu=" without its URI never resolves to a node.
  EXPECT_FALSE(node_id_hint("nsu=;s=Tag", plant_namespaces).has_value());
}

constexpr std::int64_t oct13 = 1'791'849'600'000;  // 2026-10-13 00:00 UTC

TEST(HistoryTypedTime, AcceptedAndRefused) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> ms;
  };
  // 14 h 30 min is 870 minutes, or 52'200'000 ms after midnight.
  const std::int64_t at1430 = oct13 + (14 * 60 + 30) * 60'000;
  // The separator is a space or a capital T, while the final Z may be small. A date alone means
  // midnight, but an hour needs its minutes. A fraction has at most three digits and counts by
  // place: .5 is 500 ms and .05 is 50 ms; a bare final dot adds nothing. Years 1600 and 10000 are
  // refused, and so are days the month does not have, as 29 February in 2026 but not in 2024.
  const std::vector<Case> cases{
      {"2026-10-13 14:30", at1430},
      {"2026-10-13T14:30Z", at1430},
      {"  2026-10-13 14:30z  ", at1430},
      {"2026-10-13t14:30", std::nullopt},
      {"2026-10-13", oct13},
      {"2026-10-13 14", std::nullopt},
      {"2026-10-13 14:30:00:00", std::nullopt},
      {"2026-10-13 14:30:05.5", at1430 + 5'500},
      {"2026-10-13 14:30:05.05", at1430 + 5'050},
      {"2026-10-13 14:30:05.5000", std::nullopt},
      {"2026-10-13 14:30:05.", at1430 + 5'000},
      {"2026-10-13 14:30:05.5x", std::nullopt},
      {"2026-10-13 24:00", std::nullopt},
      {"2026-10-13 23:60", std::nullopt},
      {"+2026-10-13", oct13},
      {"1600-12-31", std::nullopt},
      {"10000-01-01", std::nullopt},
      {"1601-01-01", -11'644'473'600'000},
      {"2024-02-29", 1'709'164'800'000},
      {"2026-02-29", std::nullopt},
      {"2026-04-31", std::nullopt},
      {"2026-10", std::nullopt},
      {"2026-10-13-1", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_typed_utc_time(c.text), c.ms);
  }
}

TEST(HistoryTypedTime, CalendarRoundTrip) {
  // Day numbers count from 1970-01-01. These are 1601-01-01, the epoch itself, 2026-10-13 and
  // 9999-12-31, so the round trip covers negative days and the far end of the four-digit years.
  for (std::int64_t days : {std::int64_t{-134'774}, std::int64_t{0}, std::int64_t{20'739}, std::int64_t{2'932'896}}) {
    const CivilDate d = civil_from_days(days);
    EXPECT_EQ(days_from_civil(d.year, d.month, d.day), days);
  }
  EXPECT_EQ(civil_from_days(0), (CivilDate{1970, 1, 1}));
}

// Fills the page state as its controls would. The choices are indexes: kind 0 is raw and 1
// processed; range 0 is the last hour, 1 the last 8 hours, 2 today and 3 custom.
HistoryState inputs(std::uint8_t kind, std::uint8_t range, std::uint8_t interval = 0) {
  HistoryState s;
  s.node_text = "ns=2;s=Line1.P101.Level";
  s.read_kind = kind;
  s.range_choice = range;
  s.interval_choice = interval;
  return s;
}

std::pair<std::int64_t, std::int64_t> range_of(const HistoryQuery& q) { return {query_start_ms(q), query_end_ms(q)}; }

TEST(HistoryQueryBuild, PresetRangesAndAlignment) {
  const std::int64_t hour = 3'600'000;
  // 10:07:30 lies on no boundary of 5 min, 15 min or 1 h, so alignment is visible in the result.
  const std::int64_t at100730 = oct13 + 10 * hour + 7 * 60'000 + 30'000;
  struct Case {
    const char* name;
    std::uint8_t kind, range, interval;
    std::int64_t now;
    std::int64_t start, end;
  };
  // A processed preset rounds both ends down to the interval: with 15 min, 09:07:30 to 10:07:30
  // becomes 09:00 to 10:00. Raw ranges keep the exact time. In the last case rounding 00:03 down
  // to 5 min would give 00:00, an empty range, so the end stays at now.
  const std::vector<Case> cases{
      {"processed 15 min", 1, 0, 1, at100730, oct13 + 9 * hour, oct13 + 10 * hour},
      {"processed 1 h", 1, 0, 2, at100730, oct13 + 9 * hour, oct13 + 10 * hour},
      {"raw stays", 0, 0, 0, at100730, at100730 - hour, at100730},
      {"raw 8 h", 0, 1, 0, at100730, at100730 - 8 * hour, at100730},
      {"today raw", 0, 2, 0, at100730, oct13, at100730},
      {"today at 00:03 with 5 min", 1, 2, 0, oct13 + 3 * 60'000, oct13, oct13 + 3 * 60'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto q = build_history_query(inputs(c.kind, c.range, c.interval), {}, c.now);
    ASSERT_TRUE(q.has_value()) << q.error();
    EXPECT_EQ(range_of(*q), std::make_pair(c.start, c.end));
  }
  const auto raw = build_history_query(inputs(0, 0), {}, at100730);
  ASSERT_TRUE(raw.has_value());
  const auto& d = std::get<HistoryRaw>(raw->details);
  EXPECT_EQ(d.max_values, 1000u);
  EXPECT_TRUE(d.return_bounds);
  EXPECT_EQ(raw->text, "ns=2;s=Line1.P101.Level");
  HistoryState count = inputs(1, 0, 0);
  // Choice 4 is Count, which query_counts reports; interval choice 0 is the 5 minutes checked
  // below.
  count.aggregate_choice = 4;
  const auto counted = build_history_query(count, {}, at100730);
  ASSERT_TRUE(counted.has_value());
  EXPECT_TRUE(query_counts(*counted));
  EXPECT_EQ(query_interval_ms(*counted), 300'000);
}

TEST(HistoryQueryBuild, CustomRangeSentences) {
  const std::int64_t now = oct13 + 12 * 3'600'000;
  struct Case {
    std::string node, from, to;
    std::optional<std::pair<std::int64_t, std::int64_t>> range;
    std::string sentence;
  };
  const std::string from_bad = "\"from\" is not a UTC time. Write it as 2026-10-13 14:30 or 2026-10-13 14:30:00.";
  const std::string to_bad = "\"to\" is not a UTC time. Write it as 2026-10-13 14:30 or 2026-10-13 14:30:00.";
  const std::string later = "\"to\" must be later than \"from\".";
  // A blank "to" means now, here 12:00, so a "from" of 13:00 is too late; a blank "from" is an
  // error. Equal ends are refused too. The NodeId is checked before the times: the last case has
  // both wrong and reports the NodeId.
  const std::vector<Case> cases{
      {"i=2258", "2026-10-13 10:00", "", std::make_pair(oct13 + 10 * 3'600'000, now), ""},
      {"i=2258", "2026-10-13 10:00", "2026-10-13 11:00", std::make_pair(oct13 + 10 * 3'600'000, oct13 + 11 * 3'600'000), ""},
      {"i=2258", "", "", std::nullopt, from_bad},
      {"i=2258", "yesterday", "", std::nullopt, from_bad},
      {"i=2258", "2026-10-13 10:00", "soon", std::nullopt, to_bad},
      {"i=2258", "2026-10-13 13:00", "  ", std::nullopt, later},
      {"i=2258", "2026-10-13 10:00", "2026-10-13 10:00", std::nullopt, later},
      {"Level", "yesterday", "", std::nullopt,
       "\"Level\" is not a NodeId. Write it as ns=2;s=Tag, i=2258 or nsu=urn:example:plant;s=Tag."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from + " / " + c.to);
    HistoryState s = inputs(1, 3, 0);  // a processed custom range is never aligned
    s.node_text = c.node;
    s.from_text = c.from;
    s.to_text = c.to;
    const auto q = build_history_query(s, {}, now);
    if (c.range) {
      ASSERT_TRUE(q.has_value()) << q.error();
      EXPECT_EQ(range_of(*q), *c.range);
    } else {
      ASSERT_FALSE(q.has_value());
      EXPECT_EQ(q.error(), c.sentence);
    }
  }
}

TEST(HistoryQueryBuild, TicksSaturate) {
  constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
  // Ticks are 100 ns steps from 1601-01-01, so 1 ms is 10'000 ticks and 1970 starts at
  // 116'444'736'000'000'000.
  EXPECT_EQ(unix_ms_to_ticks(0), 116'444'736'000'000'000);
  EXPECT_EQ(unix_ms_to_ticks(-11'644'473'600'000), 0);
  EXPECT_EQ(unix_ms_to_ticks(top), top);
  // top / 10'000 still fits after the multiplication, and only adding the 1601 offset overflows.
  // The limit must therefore cover the sum as well as the product.
  EXPECT_EQ(unix_ms_to_ticks(top / 10'000), top);
  EXPECT_EQ(unix_ms_to_ticks(bottom / 2), bottom);
  EXPECT_EQ(ticks_to_unix_ms(unix_ms_to_ticks(oct13 + 5)), oct13 + 5);
  // One tick before 1601 rounds down to the millisecond before it, not toward zero.
  EXPECT_EQ(ticks_to_unix_ms(-1), -11'644'473'600'001);
}

}  // namespace
}  // namespace opc::ui::views
