/*
 * Checks how a filter text such as "warn,korvel::crash=error" is parsed and which level and target
 * pairs then pass. The table feeds each text through from_env and asks enabled about several
 * probes, so parsing and matching are tested together. The later tests look at parse, the default
 * filter and the level words directly. The main distinction is that from_env falls back to the
 * default for a text it cannot read, whereas parse reports the failure to its caller.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "korv/log.hpp"

namespace {

using korv::Level;
using korv::LogFilter;

// One question to the filter and the answer it must give.
struct Probe {
  Level level;
  const char* target;
  bool passes;
};

struct FilterCase {
  const char* name;
  // Unset and empty are different inputs: a null pointer gives the default filter, while "" gives
  // a filter that lets nothing through.
  const char* env;  // nullptr: unset
  std::vector<Probe> probes;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.name; }

class FilterTable : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTable, DecidesEachProbe) {
  const FilterCase& c = GetParam();
  const LogFilter filter = LogFilter::from_env(c.env);
  for (const Probe& p : c.probes) {
    // The null check in the message is needed because streaming a null char pointer is undefined.
    EXPECT_EQ(filter.enabled(p.level, p.target), p.passes)
        << "KORVEL_LOG=" << (c.env ? c.env : "(unset)") << " level " << korv::level_column(p.level)
        << " target " << p.target;
  }
}

// The default: warnings and errors from everyone.
const std::vector<Probe> default_probes{
    {Level::error, "korvel", true},       {Level::warn, "korvel::crash", true},
    {Level::info, "korvel", false},       {Level::debug, "other::module", false},
    {Level::warn, "other", true},         {Level::trace, "korvel::crash", false},
};

// One unreadable piece discards the whole text: "info,loud" must refuse korvel at info, as the
// default does, although its first piece is good. Empty pieces are merely skipped. A target covers
// itself and whatever follows it after "::", so a::b covers a::b::c but not a::bc, and the longest
// match wins wherever it stands in the list. With "a::b::c=error,a=trace,a::b=warn", a::b::d comes
// under a::b and passes at warn, while a::b::c does not. With no bare level, unlisted targets log
// nothing, not even errors.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterTable,
    ::testing::Values(
        FilterCase{"unset", nullptr, default_probes},
        FilterCase{"info",
                   "info",
                   {{Level::info, "korvel", true},
                    {Level::warn, "a::b", true},
                    {Level::error, "korvel::crash", true},
                    {Level::debug, "korvel", false},
                    {Level::trace, "x", false}}},
        FilterCase{"crash_errors_only",
                   "warn,korvel::crash=error",
                   {{Level::error, "korvel::crash", true},
                    {Level::warn, "korvel::crash", false},
                    {Level::info, "korvel::crash", false},
                    {Level::warn, "korvel", true},
                    {Level::error, "korvel", true},
                    {Level::info, "korvel", false},
                    {Level::warn, "korvel::crashes", true}}},
        FilterCase{"not_a_level", "verbose", default_probes},
        FilterCase{"one_bad_piece_among_good", "info,loud", default_probes},
        FilterCase{"bad_level_in_pair", "korvel=loud", default_probes},
        FilterCase{"empty_target_in_pair", "=info", default_probes},
        FilterCase{"invalid_utf8", "info,korvel\xff=trace", default_probes},
        FilterCase{"truncated_utf8", "info\xc3", default_probes},
        FilterCase{"empty_logs_nothing",
                   "",
                   {{Level::error, "korvel", false}, {Level::error, "korvel::crash", false}}},
        FilterCase{"only_commas_logs_nothing", ",,", {{Level::error, "korvel", false}}},
        FilterCase{"empty_pieces_skipped",
                   "info,,",
                   {{Level::info, "korvel", true}, {Level::debug, "korvel", false}}},
        FilterCase{"spaces_around_pieces",
                   " debug , korvel::net = error ",
                   {{Level::debug, "x", true}, {Level::warn, "korvel::net", false}}},
        FilterCase{"hierarchy",
                   "error,a::b=trace",
                   {{Level::trace, "a::b", true},
                    {Level::trace, "a::b::c", true},
                    {Level::trace, "a::b::c::d", true},
                    {Level::trace, "a::bc", false},
                    {Level::trace, "a", false},
                    {Level::error, "a::bc", true}}},
        FilterCase{"most_specific_wins",
                   "a::b::c=error,a=trace,a::b=warn",
                   {{Level::trace, "a", true},
                    {Level::trace, "a::x", true},
                    {Level::info, "a::b", false},
                    {Level::warn, "a::b::d", true},
                    {Level::warn, "a::b::c", false},
                    {Level::error, "a::b::c::e", true}}},
        FilterCase{"targets_only_no_bare_level",
                   "korvel::net=debug",
                   {{Level::debug, "korvel::net", true},
                    {Level::error, "korvel", false},
                    {Level::error, "other", false}}},
        FilterCase{"levels_any_case",
                   "WARN,korvel=Info",
                   {{Level::info, "korvel", true}, {Level::info, "other", false}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LogFilter, ParseRefusesWhatIsNoDirective) {
  // A word without "=" must be a level, so "x" is refused and not taken for a target. The others
  // fail for an empty part after "::", a single colon, a space inside the target, a missing level,
  // both sides missing, and a second "=".
  for (const char* text : {"verbose", "info,x", "a::=info", "a:b=info", "a b=info", "korvel=", "=", "info=warn=error"})
    EXPECT_FALSE(LogFilter::parse(text).has_value()) << text;
  auto ok = LogFilter::parse("info,korvel::crash=error");
  ASSERT_TRUE(ok.has_value());
  // Directives keep the order in which they were written, and a bare level is stored as a
  // directive without a target.
  ASSERT_EQ(ok->directives().size(), 2u);
  EXPECT_FALSE(ok->directives()[0].target.has_value());
  EXPECT_EQ(ok->directives()[1].target, "korvel::crash");
  EXPECT_EQ(ok->directives()[1].level, Level::error);
  // An empty text parses successfully into no directives, which is what makes it silence
  // everything instead of falling back to the default.
  EXPECT_TRUE(LogFilter::parse("")->directives().empty());
}

// The default is an ordinary filter with one bare directive, so it goes through the same matching
// as a parsed one.
TEST(LogFilter, DefaultIsWarnForEveryTarget) {
  const LogFilter filter = LogFilter::default_filter();
  const auto& d = filter.directives();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_FALSE(d[0].target.has_value());
  EXPECT_EQ(d[0].level, Level::warn);
}

// Columns are five characters wide, with the four-letter levels padded on the left, so that the
// targets after them line up in the log.
TEST(LogLevel, WordsAndColumns) {
  const std::vector<std::pair<const char*, const char*>> table{
      {"trace", "TRACE"}, {"debug", "DEBUG"}, {"info", " INFO"}, {"warn", " WARN"}, {"error", "ERROR"}};
  for (const auto& [word, column] : table) {
    auto level = korv::parse_level(word);
    ASSERT_TRUE(level.has_value()) << word;
    EXPECT_EQ(korv::level_column(*level), column);
  }
  // Only the exact words count: a longer form or an empty text gives no level, and a filter
  // containing one is refused.
  EXPECT_FALSE(korv::parse_level("warning").has_value());
  EXPECT_FALSE(korv::parse_level("").has_value());
}

}  // namespace
