// The JSON string writer and the counting input of the SAX reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korv/json/counting_iterator.hpp"
#include "korv/json/string.hpp"

TEST(JsonString, EscapesWhatJsonAsksAndPassesTheRest) {
  // The last column is the literal written with the flag for the delete character set. It differs
  // from the plain literal in the 0x7F row alone.
  struct Case {
    std::string text, literal, with_delete;
  };
  const std::vector<Case> cases = {
      {"", "\"\"", "\"\""},
      {"plain", "\"plain\"", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\"", "\"a\\\"b\\\\c\""},
      {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\"", "\"\\b\\f\\n\\r\\t\""},
      {std::string("\x00\x01\x1f", 3), "\"\\u0000\\u0001\\u001f\"", "\"\\u0000\\u0001\\u001f\""},
      {"\v\x0e", "\"\\u000b\\u000e\"", "\"\\u000b\\u000e\""},
      {"\x7f", "\"\x7f\"", "\"\\u007f\""},
      {"/ \xC3\xA9 \xE2\x82\xAC", "\"/ \xC3\xA9 \xE2\x82\xAC\"", "\"/ \xC3\xA9 \xE2\x82\xAC\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(korv::json_string_literal(c.text), c.literal) << c.text;
    // The text starts with "x" to show that the writer appends and leaves what was there.
    std::string out = "x";
    korv::append_json_string(out, c.text, true);
    EXPECT_EQ(out, "x" + c.with_delete) << c.text;
    // what a JSON reader takes back is the text itself
    EXPECT_EQ(nlohmann::json::parse(c.literal).get<std::string>(), c.text);
    EXPECT_EQ(nlohmann::json::parse(c.with_delete).get<std::string>(), c.text);
  }
  // every ASCII byte reads back as itself
  std::string ascii;
  // Stops at 127 because a lone byte above that is not valid UTF-8, and the nlohmann parser would
  // refuse it.
  for (int c = 0; c < 128; ++c) ascii.push_back(static_cast<char>(c));
  EXPECT_EQ(nlohmann::json::parse(korv::json_string_literal(ascii)).get<std::string>(), ascii);
  std::string out;
  korv::append_json_string(out, ascii, true);
  EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), ascii);
}

namespace {

// Notes how many bytes the reader had taken at each key and at the fault.
struct Marks : nlohmann::json_sax<nlohmann::json> {
  // Keeps a pointer to the caller's counter, not its value, because the count changes while the
  // parser runs. The counter must outlive this handler.
  explicit Marks(const std::size_t* consumed) : consumed(consumed) {}
  const std::size_t* consumed;
  std::vector<std::size_t> keys;
  std::size_t fault = 0;
  // Returning true tells the parser to go on. The handlers below that note nothing do the same, so
  // parsing ends at the end of the text or at a fault.
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override {
    // The counter is read during the call, when it shows how far the input has been taken for this
    // key. Later it would show a further point.
    keys.push_back(*consumed);
    return true;
  }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    fault = *consumed;
    // Ends the parse, and sax_parse then returns false.
    return false;
  }
};

}  // namespace

TEST(CountingIterator, TellsTheHandlerHowFarTheReaderHasRead) {
  const std::string text = R"({"ab": 1, "c": x})";
  std::size_t consumed = 0;
  Marks marks(&consumed);
  const char* base = text.data();
  // The parser works on its own copies of the iterators, so the count is kept outside them, and
  // both ends are given the same counter.
  const bool ok = nlohmann::json::sax_parse(korv::CountingIterator(base, base, &consumed),
                                            korv::CountingIterator(base, base + text.size(), &consumed), &marks);
  EXPECT_FALSE(ok);
  // each key is reported right after its closing quote; the fault right after the bad byte
  EXPECT_EQ(marks.keys, (std::vector<std::size_t>{5, 13}));
  // In the text, "ab" closes at the fifth byte and "c" at the thirteenth, hence 5 and 13. The x
  // has offset 15, and with it taken the count is 16.
  EXPECT_EQ(marks.fault, text.find('x') + 1);
}
