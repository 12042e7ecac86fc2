// The gateway pair check: a table of the two ends' values, the source's recent history and
// the verdict, difference and lag each case must give.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korv/records.hpp"

namespace {

using korv::Decoding;
using korv::TagSample;
using korv::TagValue;
using V = korv::PairVerdictKind;

// Sets a time but no source time, so rows built from it alone expect no lag.
TagValue num(double v) {
  TagValue t;
  t.value = v;
  t.time_ms = 1000;
  return t;
}
TagValue integer(std::int64_t v) {
  TagValue t;
  t.value = v;
  return t;
}
TagValue boolean(bool v) {
  TagValue t;
  t.value = v;
  return t;
}
TagValue text(std::string v) {
  TagValue t;
  t.value = std::move(v);
  return t;
}
// Changes a copy and returns it, so that a table row can set one field inline without a named
// variable.
TagValue with(TagValue t, auto change) {
  change(t);
  return t;
}

// One row: the inputs of the check, then what it must return. The text is the name of a matching
// decoding or the message of a value that is missing, depending on the verdict.
struct Case {
  const char* what;
  std::optional<double> tolerance;
  std::optional<TagValue> source;
  std::optional<TagValue> published;
  std::vector<TagSample> history;
  korv::PairVerdictKind verdict;
  std::optional<std::string> text;
  std::optional<double> difference;
  std::optional<std::int64_t> lag;
};

TEST(PairCheck, Table) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The same source read in two ways: 4.0 is its value, and 17432.5 is what the CDAB decoding
  // gives.
  auto src4 = with(num(4.0), [](TagValue& t) { t.decodings = {{"ABCD", 4.0}, {"CDAB", 17432.5}}; });
  // The lag is the time minus the source time: 5000 - 4200 = 800 ms.
  auto lagged = [](TagValue t) {
    t.time_ms = 5000;
    t.source_time_ms = 4200;
    return t;
  };
  // With no tolerance given, 0.04 off at 10 agrees and 0.06 does not. A match in the history is
  // enough to agree, yet the difference is still taken from the current source: 12 - 10 = 2. A
  // matching decoding only explains a disagreement: 17432.0 is near CDAB's 17432.5, so CDAB is
  // named, but the verdict stays. A stale published value counts as nothing published, while a
  // stale source is still compared. The lag is reported whatever the verdict.
  Case cases[] = {
      {"10.04 agrees", {}, num(10.0), num(10.04), {}, V::agree, {}, 10.04 - 10.0, {}},
      {"10.06 disagrees", {}, num(10.0), num(10.06), {}, V::disagree, {}, 10.06 - 10.0, {}},
      {"tolerance 0 takes only equal values", 0.0, num(10.0), num(10.001), {}, V::disagree, {}, 10.001 - 10.0, {}},
      {"tolerance 0, equal", 0.0, num(10.0), num(10.0), {}, V::agree, {}, 0.0, {}},
      {"difference equal to the threshold passes", 0.5, num(1.0), num(1.5), {}, V::agree, {}, 0.5, {}},
      {"a history sample agrees", {}, num(10.0), num(12.0), {{{}, 900, 12.0}}, V::agree, {}, 2.0, {}},
      {"CDAB decoding", {}, src4, num(17432.0), {}, V::disagree, "CDAB", 17428.0, {}},
      {"history decodings come first", {}, src4, num(17432.0), {{{{"BADC", 17432.1}}, 900, 3.0}}, V::disagree, "BADC", 17428.0, {}},
      {"bool true against integer 1", {}, boolean(true), integer(1), {}, V::agree, {}, 0.0, {}},
      {"published text", {}, num(1), text("on"), {}, V::not_numeric, {}, {}, {}},
      {"source bytes", {}, with(num(0), [](TagValue& t) { t.value = std::vector<std::uint8_t>{1}; }), num(1), {}, V::not_numeric, {}, {}, {}},
      {"no published value", {}, num(1), {}, {}, V::nothing_published, {}, {}, {}},
      {"published status 3 with a message", {}, num(1),
       with(num(0), [](TagValue& t) { t.status = korv::ValueStatus::no_value; t.message = "Subscribing\xE2\x80\xA6"; }), {}, V::nothing_published,
       "Subscribing\xE2\x80\xA6", {}, {}},
      {"stale published value", {}, num(1), with(num(1), [](TagValue& t) { t.stale = true; }), {}, V::nothing_published, {}, {}, {}},
      {"stale source still compared", {}, with(num(1), [](TagValue& t) { t.stale = true; }), num(1), {}, V::agree, {}, 0.0, {}},
      {"no source", {}, {}, num(1), {}, V::no_source_value, {}, {}, {}},
      {"source without value", {}, with(num(0), [](TagValue& t) { t.status = korv::ValueStatus::no_value; t.message = "offline"; }), num(1), {}, V::no_source_value,
       "offline", {}, {}},
      {"lag on nothing published", {}, num(1), lagged(with(num(1), [](TagValue& t) { t.stale = true; })), {}, V::nothing_published, {}, {}, 800},
      {"lag on no source value", {}, {}, lagged(num(1)), {}, V::no_source_value, {}, {}, 800},
      {"lag on agreement", {}, num(1), lagged(num(1)), {}, V::agree, {}, 0.0, 800},
  };
  for (const auto& c : cases) {
    auto r = korv::check_pair_values(c.tolerance, c.source, c.published, c.history);
    EXPECT_EQ(r.verdict.kind, c.verdict) << c.what;
    EXPECT_EQ(r.verdict.text, c.text) << c.what;
    EXPECT_EQ(r.lag_ms, c.lag) << c.what;
    // Stops the test on a mismatch, because the difference is dereferenced below.
    ASSERT_EQ(r.difference.has_value(), c.difference.has_value()) << c.what;
    if (c.difference) {
      // Allows only a few units in the last place. That is why the rows write 10.04 - 10.0 and not
      // 0.04: the subtraction keeps the rounding of 10.04, which is far larger than that.
      EXPECT_DOUBLE_EQ(*r.difference, *c.difference) << c.what;
    }
  }

  // A NaN published value agrees with nothing and matches no decoding.
  auto r = korv::check_pair_values({}, src4, num(nan), {});
  EXPECT_EQ(r.verdict.kind, korv::PairVerdictKind::disagree);
  EXPECT_FALSE(r.verdict.text);
  // The difference is present but is itself NaN. NaN equals nothing, so it needs isnan and cannot
  // be a row of the table.
  ASSERT_TRUE(r.difference);
  EXPECT_TRUE(std::isnan(*r.difference));
}

}  // namespace
