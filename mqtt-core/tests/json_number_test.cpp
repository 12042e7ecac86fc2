/*
 * Tests json_first_member_number against nlohmann's SAX parser as a second opinion.
 * FirstNumberJudge collects the expected number from parser events, and judged() discards it
 * unless the whole text is valid JSON with an object at the top. One test runs a table of
 * hand-written cases past both the expected value and the judge; the other makes thousands of
 * damaged texts and compares the two parsers alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>

#include "mqtt/json_number.hpp"

using namespace mqtt;

namespace {

// nlohmann's strict parser as the judge of what is JSON: it keeps the first number that is a
// direct member of the top object and not under `skipped`.
struct FirstNumberJudge : nlohmann::json_sax<nlohmann::json> {
  std::string skipped;
  // Counts open objects and arrays, so 1 means directly inside the top container.
  int depth = 0;
  bool top_is_object = false;
  // Cleared by the first value of whatever kind, so top_is_object is decided once and a nested
  // object cannot change it.
  bool first_event = true;
  std::string current_key;
  std::optional<double> found;

  bool start(bool object) {
    if (first_event) top_is_object = object;
    first_event = false;
    ++depth;
    return true;
  }
  bool scalar() {
    first_event = false;
    return true;
  }
  // A bare number at the top is still the first event and is refused. Array elements under a
  // member are at depth 2, so in {"c":[2,3],"d":4} only 4 is taken.
  bool take(double v) {
    if (!first_event && depth == 1 && top_is_object && !found && current_key != skipped) found = v;
    first_event = false;
    return true;
  }
  bool null() override { return scalar(); }
  bool boolean(bool) override { return scalar(); }
  bool number_integer(number_integer_t v) override { return take(static_cast<double>(v)); }
  bool number_unsigned(number_unsigned_t v) override { return take(static_cast<double>(v)); }
  bool number_float(number_float_t v, const string_t&) override { return take(v); }
  bool string(string_t&) override { return scalar(); }
  bool binary(binary_t&) override { return scalar(); }
  bool start_object(std::size_t) override { return start(true); }
  bool key(string_t& k) override {
    if (depth == 1) current_key = k;
    return true;
  }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override { return start(false); }
  bool end_array() override {
    --depth;
    return true;
  }
  // Returning false makes sax_parse report failure, which judged() turns into no number.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

std::optional<double> judged(std::string_view text, std::string_view skipped) {
  FirstNumberJudge sax;
  sax.skipped = skipped;
  // The true argument demands that nothing follows the JSON value. A number found before an error
  // is thrown away too: {"a":1,} gives none.
  if (!nlohmann::json::sax_parse(text, &sax, nlohmann::json::input_format_t::json, true) || !sax.top_is_object)
    return std::nullopt;
  return sax.found;
}

// Equal values with the same sign of zero.
bool same(std::optional<double> a, std::optional<double> b) {
  if (a.has_value() != b.has_value()) return false;
  // 0.0 == -0.0 holds, so the sign bit is compared separately.
  return !a || (*a == *b && std::signbit(*a) == std::signbit(*b));
}

std::string shown(std::optional<double> v) { return v ? std::to_string(*v) : std::string("none"); }

}  // namespace

TEST(MqttJsonNumber, FindsTheFirstNumericTopLevelMember) {
  struct Case {
    std::string text;
    std::optional<double> number;
  };
  const std::string pad(1000, 'x');
  // "-0" is an integer and loses its sign, while "-0.0" keeps it. Too small a number becomes 0,
  // but one too large for a double voids the whole text, even deep inside an array. The limit is
  // near 1.8e308: 300 ones with e+9 is about 1.1e308 and passes, with e+10 it does not. The
  // 1000-character padding puts a long string before or after the number.
  const std::vector<Case> cases = {
      {"{\"ts\":1700000000,\"temp\":21.5}", 21.5},
      {"{\"seq\":7,\"temp\":20.3,\"pad\":\"" + pad + "\"}", 7.0},
      {"{\"pad\":\"" + pad + "\",\"n\":-2}", -2.0},
      {" \r\n\t{ \"a\" : \"b\" , \"c\" : 3 } \n", 3.0},
      {"\xEF\xBB\xBF{\"a\":1}", 1.0},
      {"{\"a\":{\"b\":1},\"c\":[2,3],\"d\":4}", 4.0},
      {"{\"a\":-0}", 0.0},
      {"{\"a\":-0.0}", -0.0},
      {"{\"a\":18446744073709551615}", 18446744073709551615.0},
      {"{\"a\":-9223372036854775809}", -9223372036854775809.0},
      {"{\"a\":1e-999}", 0.0},
      {"{\"t\\u0073\":1,\"b\":2}", 2.0},
      {"{\"k\":\"\\ud83d\\ude00 \\\" \\\\ \\/ \\b\\f\\n\\r\\t\",\"v\":5}", 5.0},
      {"{\"\xc3\xa9t\xc3\xa9\":\"\xe2\x82\xac\",\"v\":6}", 6.0},
      {"{}", std::nullopt},
      {"{\"ts\":1}", std::nullopt},
      {"{\"a\":true,\"b\":false,\"c\":null}", std::nullopt},
      {"[1]", std::nullopt},
      {"{\"a\":1,}", std::nullopt},
      {"{\"a\":1} x", std::nullopt},
      {"{\"a\":01}", std::nullopt},
      {"{\"a\":1.}", std::nullopt},
      {"{\"a\":.5}", std::nullopt},
      {"{\"a\":1e}", std::nullopt},
      {"{\"a\":+1}", std::nullopt},
      {"{\"a\":1,\"b\":[1e999]}", std::nullopt},
      {"{\"a\":1,\"b\":" + std::string(400, '9') + "}", std::nullopt},
      // Only a number too large for a double spoils the text, wherever it stands.
      {"{\"a\":1,\"b\":[" + std::string(308, '9') + ".5]}", 1.0},
      {"{\"a\":1,\"b\":[" + std::string(309, '9') + ".5]}", std::nullopt},
      {"{\"a\":1,\"b\":[-1e308,0.1e309,1" + std::string(300, '0') + "e-300]}", 1.0},
      {"{\"a\":1,\"b\":[1e309]}", std::nullopt},
      {"{\"a\":1,\"b\":[-" + std::string(300, '1') + "e+8]}", 1.0},
      {"{\"a\":1,\"b\":[-" + std::string(300, '1') + "e+9]}", 1.0},
      {"{\"a\":1,\"b\":[-" + std::string(300, '1') + "e+10]}", std::nullopt},
      {"{\"a\":1,\"b\":[1e-9999,0e99999]}", 1.0},
      {"{\"a\":\"\\ud800\",\"b\":1}", std::nullopt},
      {"{\"a\":\"\\udc00\",\"b\":1}", std::nullopt},
      {"{\"a\":\"\\x\",\"b\":1}", std::nullopt},
      {"{\"a\":\"tab\there\",\"b\":1}", std::nullopt},
      {std::string("{\"a\":\"\0\",\"b\":1}", 14), std::nullopt},
      {"{\"a\":\"\xed\xa0\x80\",\"b\":1}", std::nullopt},
      {"{\"a\":\"unterminated", std::nullopt},
      {"{\"a\":[1,2}", std::nullopt},
      {"{\"a\":tru}", std::nullopt},
      {"\xEF\xBB{\"a\":1}", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = json_first_member_number(c.text, "ts");
    EXPECT_TRUE(same(got, c.number)) << c.text.substr(0, 80) << ": " << shown(got);
    // Checks the table as well as the code, since a wrong expectation would disagree with the
    // judge.
    EXPECT_TRUE(same(got, judged(c.text, "ts"))) << c.text.substr(0, 80) << ": the judge differs";
  }
}

// Texts near JSON, made by editing valid ones a few bytes at a time, are judged the same as
// nlohmann's strict parser judges them.
TEST(MqttJsonNumber, AgreesWithAStrictParserOnEditedTexts) {
  const std::vector<std::string> seeds = {
      "{\"ts\":1700000000,\"temp\":21.5,\"unit\":\"C\"}",
      "{\"a\":[1,{\"b\":2.5e3}],\"c\":-0.25E-2,\"d\":\"\\u00e9\\ud83d\\ude00\"}",
      "{\"k\\n\":null,\"v\":true,\"w\":123456789012345678901234}",
      "  {\"x\" : { } , \"y\" : [ ] , \"z\" : 0 }  ",
      "{\"pad\":\"abcdefghijklmnopqrstuvwxyz0123456789\\\"ABCDEFGHIJ\xc3\xa9KLMNOPQRSTUVWXYZ0123456789\",\"v\":2}",
  };
  // Mostly characters with a meaning in JSON, so that edits often land near the grammar's edges,
  // plus a control character and bytes that break UTF-8 when they stand alone.
  const std::string alphabet = "{}[]:,\"\\/0123456789.eE+-tsfalnru \t\n\x01\xc3\xa9\xed";
  // The fixed seed and plain remainders, in place of library distributions, give the same texts on
  // every run and platform.
  std::mt19937 rng(119);
  int cases = 0;
  for (const auto& seed : seeds)
    for (int round = 0; round < 3000; ++round) {
      std::string text = seed;
      const int edits = 1 + static_cast<int>(rng() % 3);
      // Deletions can use up the text, and the remainder by its size needs at least one character.
      for (int e = 0; e < edits && !text.empty(); ++e) {
        const std::size_t at = rng() % text.size();
        const char c = alphabet[rng() % alphabet.size()];
        // Replaces, inserts or deletes a single byte, so a multi-byte character may be cut in
        // half.
        switch (rng() % 3) {
          case 0:
            text[at] = c;
            break;
          case 1:
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), c);
            break;
          default:
            text.erase(at, 1);
            break;
        }
      }
      const auto got = json_first_member_number(text, "ts");
      const auto want = judged(text, "ts");
      // Stops at the first difference and prints the edited text, which is enough to reproduce it.
      ASSERT_TRUE(same(got, want)) << text << ": " << shown(got) << " against " << shown(want);
      ++cases;
    }
  // Five seeds with 3000 rounds each; the count shows that no round was skipped.
  EXPECT_EQ(cases, 15000);
}
