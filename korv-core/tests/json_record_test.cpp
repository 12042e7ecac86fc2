// The JSON tree with byte positions and the typed record reader on top of it.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korv/json/record.hpp"
#include "korv/json/record_reader.hpp"
#include "korv/json/tree.hpp"

namespace json = korv::json;

namespace {

// Gives one string for both outcomes, so a table can hold "(read)" beside the fault messages. The
// error needs the parsed text again to turn its byte position into a line and column, so both
// calls must get the same text.
std::string fault_of(std::string_view text, const json::ParseOptions& options = {}) {
  auto tree = json::parse_tree(text, options);
  return tree ? std::string("(read)") : tree.error().text(text);
}

// A small record for the typed reading: {"name": text, "port": u16 = 22, "gap": optional u32,
// "mode": one of three}.
struct Point {
  // The port default stands here and again in read_point, which assigns the field either way;
  // change both together. The mode is a position in the list of mode names, not the name itself.
  std::string name;
  std::uint16_t port = 22;
  std::optional<std::uint32_t> gap;
  std::size_t mode = 0;
};
// The order carries meaning twice. The field calls in read_point use these positions, and a record
// written as an array is matched by them: ["a", 80, null, "bench"] gives name, port, gap and mode.
constexpr std::array<std::string_view, 4> point_keys = {"name", "port", "gap", "mode"};
// A variant is read as its position here, so "read-only" gives 2. The Safety enumeration further
// down is read through the same list and depends on this order too.
constexpr std::array<std::string_view, 3> modes = {"bench", "live", "read-only"};

// Opens the record, reads all the fields, then looks for a fault once at the end. Reading goes on
// after a field fails, which lets the fault that stands earliest in the text win, whatever the
// order of the calls.
json::Result<Point> read_point(const json::Value& v) {
  auto record = json::Record::open(v, "struct Point", point_keys);
  if (!record) return std::unexpected(record.error());
  // Holds the fault of the fields read through it. In {"port": {}, "name": true, "mode": "x"} the
  // name is read first, yet the port's fault is the one reported because it comes first in the
  // text.
  json::Fields f(*record);
  Point p;
  p.name = f.required(0, json::read_string);
  // The default stands in for an absent key. A null is not taken as absent here and fails as an
  // invalid type, unlike for the optional gap.
  p.port = f.or_default(1, std::uint16_t{22}, json::read_u16);
  p.gap = f.optional(2, json::read_u32);
  // The field call hands its reader just the value, so the lambda adds the list of names.
  p.mode = f.required(3, [](const json::Value& m) { return json::read_unit_variant(m, modes); });
  // Must come before the return: after a fault the fields of the point are not a record that was
  // read.
  if (f.error) return std::unexpected(*f.error);
  return p;
}

// Leaves the gap out. A point without a port and with mode "live" is written as "a:22:1".
std::string fmt_point(const Point& p) {
  return p.name + ":" + std::to_string(p.port) + ":" + std::to_string(p.mode);
}

// Faults of the JSON syntax and faults of the record come out through the same text call, so the
// tables need not say which step failed.
std::string point_fault(std::string_view text) {
  auto tree = json::parse_tree(text);
  if (!tree) return tree.error().text(text);
  auto p = read_point(*tree);
  return p ? std::string("(read)") : p.error().text(text);
}

}  // namespace

// Lines count from 1 and columns are bytes within the line. At the end of the text the column is
// the number of bytes read on that line, hence column 0 for an empty text and 10 for the ten bytes
// after the line break in the third row.
TEST(JsonTree, SyntaxFaultsNameTheirLineAndByteColumn) {
  struct Case {
    std::string text, fault;
  };
  // A repeated key is reported at its closing quote: in {"a": 1, "a": 2} the second "a" fills
  // columns 10 to 12, so the fault is at 12. A byte order mark is not skipped, so it fails at
  // column 1.
  const std::vector<Case> cases = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[{", "EOF while parsing a value at line 1 column 2"},
      {"[\n  {\"a\": \"b", "EOF while parsing a value at line 2 column 10"},
      {"[] x", "trailing characters at line 1 column 4"},
      {"[]\n\n  ]", "trailing characters at line 3 column 3"},
      {"{\"a\": 1, \"a\": 2}", "duplicate field `a` at line 1 column 12"},
      {"[{\"k\": [{\"x\": 1, \"x\": 2}]}]", "duplicate field `x` at line 1 column 20"},
      {"\xEF\xBB\xBF[]", "expected value at line 1 column 1"},
      {"[1,]", "syntax error while parsing value - unexpected ']'; expected '[', '{', or a literal at line 1 column 4"},
  };
  for (const auto& c : cases) EXPECT_EQ(fault_of(c.text), c.fault) << c.text;
  // an object of many keys is checked for repeats without quadratic work
  std::string many = "{";
  // The closing brace is left off so that the same text can be finished in two ways, once as it
  // stands and once with k7 repeated.
  for (int i = 0; i < 20000; ++i) many += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
  EXPECT_EQ(fault_of(many + "}"), "(read)");
  // The first 22 characters end just after the key's name. The column that follows depends on the
  // length of the generated text and is not checked.
  EXPECT_EQ(fault_of(many + ",\"k7\":1}").substr(0, 22), "duplicate field `k7` a");
}

TEST(JsonTree, RefusesNestingPastTheLimitAtTheFirstBracketBeyondIt) {
  // The message belongs to the options, so a caller's limit is reported in the caller's words.
  const json::ParseOptions limit{64, "nesting deeper than 64 levels"};
  // Exactly 64 levels still read; the 65th opening bracket is the first one refused, at column 65.
  EXPECT_EQ(fault_of(std::string(64, '[') + std::string(64, ']'), limit), "(read)");
  EXPECT_EQ(fault_of(std::string(65, '[') + std::string(65, ']'), limit), "nesting deeper than 64 levels at line 1 column 65");
  // a hundred thousand levels never reach the stack
  EXPECT_EQ(fault_of(std::string(100000, '['), limit), "nesting deeper than 64 levels at line 1 column 65");
  // With default options the 129th bracket is the one refused, under the default message.
  EXPECT_EQ(fault_of(std::string(129, '['), {}), "recursion limit exceeded at line 1 column 129");
}

// The first and last positions are byte offsets from 0, both inclusive, and the last one is the
// final byte of the value, not the byte after it. They are optional because a tree can be built
// without a text.
TEST(JsonTree, KeepsTheBytesOfEveryValue) {
  const std::string text = "{ \"n\": 12, \"s\": \"ab\", \"t\": true, \"a\": [ 1.5 ] }";
  auto tree = json::parse_tree(text);
  ASSERT_TRUE(tree);
  EXPECT_EQ(*tree->first, 0u);
  EXPECT_EQ(*tree->last, text.size() - 1);
  EXPECT_EQ(text.substr(*tree->find("n")->last, 1), "2");
  // The quotes belong to the string's bytes: "ab" with its quotes is 4 bytes long, so its last
  // byte minus 3 is the opening quote.
  EXPECT_EQ(text.substr(*tree->find("s")->last - 3, 4), "\"ab\"");
  EXPECT_EQ(text.substr(*tree->find("t")->last, 1), "e");
  const auto& a = *tree->find("a");
  EXPECT_EQ(text[*a.first], '[');
  EXPECT_EQ(text[*a.last], ']');
  EXPECT_EQ(text.substr(*a.elements[0].last, 1), "5");
  // Members keep the order of the text, so index 1 is "s". Its key ends at the closing quote, the
  // place where a repeated key is reported.
  EXPECT_EQ(text[*tree->members[1].key_last], '"');
  // a number that ends the text
  auto bare = json::parse_tree("70000");
  ASSERT_TRUE(bare);
  // Elsewhere a comma, space or bracket shows the reader that a number is over. Here the text
  // itself ends, and the last byte must still be 4, not 5.
  EXPECT_EQ(*bare->last, 4u);
}

// Where the column points depends on the value. A scalar of the wrong type or range is reported at
// its last byte, so 70000 in columns 23 to 27 gives 27. An object in the wrong place is reported
// at its opening brace, and a missing field or a wrong array length at the closing bracket of the
// record.
TEST(JsonRecord, TypedFaultsInTheirOwnWords) {
  struct Case {
    std::string text, fault;
  };
  // Numbers are judged by how they are written: 1e3 is a float, shown as 1000.0, and is refused
  // for an integer field although its value is whole. A variant may also be an object with its
  // name as the key and null as the value.
  const std::vector<Case> cases = {
      {R"({"name": "a", "mode": "live"})", "(read)"},
      {R"(["a", 80, null, "bench"])", "(read)"},
      {R"({"mode": "live"})", "missing field `name` at line 1 column 16"},
      {R"({"name": 5, "mode": "live"})", "invalid type: integer `5`, expected a string at line 1 column 10"},
      {R"({"name": "a", "port": 70000, "mode": "live"})", "invalid value: integer `70000`, expected u16 at line 1 column 27"},
      {R"({"name": "a", "port": -1, "mode": "live"})", "invalid value: integer `-1`, expected u16 at line 1 column 24"},
      {R"({"name": "a", "port": 2.5, "mode": "live"})", "invalid type: floating point `2.5`, expected u16 at line 1 column 25"},
      {R"({"name": "a", "port": 1e3, "mode": "live"})", "invalid type: floating point `1000.0`, expected u16 at line 1 column 25"},
      {R"({"name": "a", "port": null, "mode": "live"})", "invalid type: null, expected u16 at line 1 column 26"},
      {R"({"name": "a", "gap": "x", "mode": "live"})", "invalid type: string \"x\", expected u32 at line 1 column 24"},
      {R"({"name": "a", "mode": "Live"})", "unknown variant `Live`, expected one of `bench`, `live`, `read-only` at line 1 column 28"},
      {R"({"name": "a", "mode": 1})", "invalid type: integer `1`, expected string or map at line 1 column 23"},
      {R"({"name": "a", "mode": {"live": null}})", "(read)"},
      {R"(["a"])", "invalid length 1, expected struct Point with 4 elements at line 1 column 5"},
      {R"(["a", 1, 2, "live", 5])", "invalid length 5, expected struct Point with 4 elements at line 1 column 22"},
      {R"("point")", "invalid type: string \"point\", expected struct Point at line 1 column 7"},
      {R"({"name": true, "port": [1], "mode": "x"})", "invalid type: boolean `true`, expected a string at line 1 column 13"},
      {R"({"port": {}, "name": true, "mode": "x"})", "invalid type: map, expected u16 at line 1 column 10"},
      {"{\"name\": \"a\\n\\\"b\", \"mode\": 5}", "invalid type: integer `5`, expected string or map at line 1 column 28"},
  };
  for (const auto& c : cases) EXPECT_EQ(point_fault(c.text), c.fault) << c.text;
  // a default, a null optional, -0 and unknown keys
  auto tree = json::parse_tree(R"({"x": [1, {"y": 2}], "name": "n", "gap": null, "mode": "read-only", "port": -0})");
  // The key "x" is not among the record's keys and is passed over, nested values included.
  ASSERT_TRUE(tree);
  auto p = read_point(*tree);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->name, "n");
  // -0 is taken as 0, although -1 is refused. The result also shows that a port that is present is
  // not replaced by the default of 22.
  EXPECT_EQ(p->port, 0);
  EXPECT_FALSE(p->gap);
  EXPECT_EQ(p->mode, 2u);
}

// A tagged record is read in two steps: first the tag, which picks the variant, then the variant's
// own fields from the same value. A tag fault ends the row before the fields are tried.
TEST(JsonRecord, TagsAndVariantNames) {
  constexpr std::array<std::string_view, 2> two = {"password", "key"};
  constexpr std::array<std::string_view, 1> one = {"path"};
  // The wording follows the number of names: one stands alone, two are joined by "or", and longer
  // lists begin with "one of", as the mode faults above show.
  EXPECT_EQ(json::expected_variants(two), "`password` or `key`");
  EXPECT_EQ(json::expected_variants(one), "`path`");
  struct Case {
    std::string text, fault;
  };
  const std::vector<Case> cases = {
      {R"({"path": "k", "method": "key"})", "(key)"},
      {R"(["key", "k"])", "(key)"},
      {R"({"path": "k"})", "missing field `method` at line 1 column 13"},
      {R"([])", "invalid length 0, expected internally tagged enum SshAuth at line 1 column 2"},
      {R"({"method": "token"})", "unknown variant `token`, expected `password` or `key` at line 1 column 18"},
      {R"({"method": 3})", "invalid type: integer `3`, expected variant identifier at line 1 column 12"},
      {R"(["key"])", "invalid length 0, expected struct variant SshAuth::Key with 1 element at line 1 column 7"},
  };
  for (const auto& c : cases) {
    auto tree = json::parse_tree(c.text);
    ASSERT_TRUE(tree) << c.text;
    std::string got;
    auto tag = json::read_tag(*tree, "internally tagged enum SshAuth", "method", two);
    if (!tag) {
      got = tag.error().text(c.text);
    } else {
      // The last argument says that the value also carries the tag. In the array form the tag
      // takes the first element and is not counted, so ["key", "k"] gives "k" as field 0, and
      // ["key"] is reported as length 0.
      auto record = json::Record::open(*tree, "struct variant SshAuth::Key", one, true);
      // Opening succeeds even for ["key"]; its length fault comes up when the path is read.
      ASSERT_TRUE(record);
      json::Fields f(*record);
      auto path = f.required(0, json::read_string);
      got = f.error ? f.error->text(c.text) : "(key)";
      // The path has a meaning only when no fault was noted.
      if (!f.error) {
        EXPECT_EQ(path, "k");
      }
    }
    EXPECT_EQ(got, c.fault) << c.text;
  }
}

// The shared ends of a record reader: an enumeration read by its names' positions, and the
// record or the earliest fault of its fields.
TEST(JsonRecord, EnumerationsAndTheRecordResult) {
  // The enumerators must stand in the order of the mode names, since the position found there
  // becomes the enumeration value: "read-only" is at 2 and gives read_only.
  enum class Safety { bench, live, read_only };
  struct Profile {
    std::string id;
    Safety safety = Safety::bench;
  };
  constexpr std::array<std::string_view, 2> keys = {"id", "safety"};
  const auto read_profile = [&](const json::Value& v) -> json::Result<Profile> {
    auto record = json::Record::open(v, "struct Profile", keys);
    if (!record) return std::unexpected(record.error());
    json::Fields f(*record);
    Profile p;
    p.id = f.required(0, json::read_string);
    p.safety = f.or_default(1, Safety::bench, [](const json::Value& m) { return json::read_enum<Safety>(m, modes); });
    // Takes the place of the closing check in read_point: the record if all fields read, otherwise
    // the fault. In {"safety": 3, "id": 4} that is the fault of safety, which stands first in the
    // text though it is read second.
    return json::record_result(f, std::move(p));
  };
  struct Case {
    std::string text, got;
  };
  const std::vector<Case> cases = {
      {R"({"id": "a", "safety": "read-only"})", "a 2"},
      {R"({"id": "b"})", "b 0"},
      {R"(["c", "live"])", "c 1"},
      {R"({"id": "d", "safety": "Live"})", "unknown variant `Live`, expected one of `bench`, `live`, `read-only` at line 1 column 28"},
      {R"({"safety": 3, "id": 4})", "invalid type: integer `3`, expected string or map at line 1 column 12"},
      {R"({"safety": "live"})", "missing field `id` at line 1 column 18"},
  };
  for (const auto& c : cases) {
    auto tree = json::parse_tree(c.text);
    ASSERT_TRUE(tree) << c.text;
    auto p = read_profile(*tree);
    // The enumeration is written as its number, so "a 2" stands for id "a" with read_only.
    const std::string got =
        p ? p->id + " " + std::to_string(static_cast<int>(p->safety)) : p.error().text(c.text);
    EXPECT_EQ(got, c.got) << c.text;
  }
}

// A list read element by element, by a plain reader and by a record's: the values in order,
// or the fault of the first element that fails.
TEST(JsonRecord, ListsOfValuesAndRecords) {
  struct Case {
    std::string text, strings, points;
  };
  const std::vector<Case> cases = {
      {"[]", "", ""},
      {R"(["a", "b"])", "a,b,", "invalid type: string \"a\", expected struct Point at line 1 column 4"},
      {R"([{"name": "a", "mode": "live"}, ["b", 7, null, "bench"]])",
       "invalid type: map, expected a string at line 1 column 2", "a:22:1,b:7:0,"},
      {R"(["a", 3, true])", "invalid type: integer `3`, expected a string at line 1 column 7",
       "invalid type: string \"a\", expected struct Point at line 1 column 4"},
      {R"([{"name": "a", "mode": "live"}, {"mode": "x"}, {"port": -1}])",
       "invalid type: map, expected a string at line 1 column 2",
       "unknown variant `x`, expected one of `bench`, `live`, `read-only` at line 1 column 44"},
      {R"({"name": "a"})", "invalid type: map, expected a sequence at line 1 column 1",
       "invalid type: map, expected a sequence at line 1 column 1"},
  };
  for (const auto& c : cases) {
    auto tree = json::parse_tree(c.text);
    ASSERT_TRUE(tree) << c.text;
    std::string strings;
    // The list stays in scope in the else branch, where its error is read. An empty array is a
    // success and leaves the string empty.
    if (auto list = json::read_list(*tree, json::read_string)) {
      // A comma follows each element, so two strings give "a,b," and an empty list can be told
      // from a list holding an empty string.
      for (const auto& s : *list) strings += s + ",";
    } else {
      strings = list.error().text(c.text);
    }
    EXPECT_EQ(strings, c.strings) << c.text;
    std::string points;
    // Reading stops at the first element that fails. In the row with three objects the second has
    // an unknown mode, and the third, with port -1, is not reported.
    if (auto list = json::read_list(*tree, [](const json::Value& v) { return read_point(v); })) {
      for (const auto& p : *list) points += fmt_point(p) + ",";
    } else {
      points = list.error().text(c.text);
    }
    EXPECT_EQ(points, c.points) << c.text;
  }
}

// A tree made from an nlohmann value has no byte positions, so a message ends without a line and
// column, and the text passed to it has no effect.
TEST(JsonRecord, PlainValuesGiveTheSameMessagesWithoutAPosition) {
  auto tree = json::from_nlohmann(nlohmann::json::parse(R"({"name": "a", "port": 70000, "mode": "live"})"));
  ASSERT_TRUE(tree);
  auto p = read_point(*tree);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().text("ignored"), "invalid value: integer `70000`, expected u16");
  auto missing = json::from_nlohmann(nlohmann::json::parse(R"({"mode": "live"})"));
  EXPECT_EQ(read_point(*missing).error().text(""), "missing field `name`");
  nlohmann::json deep = nlohmann::json::array();
  // Each turn wraps the value in one more array, so the result is 201 levels deep, past the limit
  // for trees built this way too.
  for (int i = 0; i < 200; ++i) deep = nlohmann::json::array({deep});
  auto refused = json::from_nlohmann(deep);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "recursion limit exceeded");
}
