// The YAML subset of watch lists: the tree it builds, every refusal with its line, and the
// accessors that read numbers and durations out of it.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "opc/watchlist/yaml.hpp"

namespace opc {
namespace {

using Kind = YamlNode::Kind;

// Runs both stages as a reader would: an error from splitting the text into lines returns before
// any tree is built. The lines are moved into the document parser, so they are not usable
// afterwards.
std::expected<YamlNode, WatchListError> parse(std::string_view text) {
  auto lines = split_yaml_lines(text);
  if (!lines) return std::unexpected(lines.error());
  return parse_yaml_document(std::move(*lines));
}

// The placeholder lets a text that is wrongly accepted fail as an ordinary string mismatch, so the
// rest of the table still runs.
std::string error_of(std::string_view text) {
  auto r = parse(text);
  if (r) return "(no error)";
  return r.error().text();
}

TEST(WatchListYaml, RefusalsNameTheConstructAndTheLine) {
  // One bracket over the limit of 64. The brackets are never closed either, so the depth has to be
  // checked on the way down, before the parser can notice the missing ends.
  const std::string deep_65(65, '[');
  // The refusal must come at the limit and not after descending through the whole input: a
  // recursive parser that went a million levels deep would exhaust its stack.
  const std::string million(1'000'000, '[');
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"a: 1\nb: 2\n\n\n\n\tc: 3\n", "line 6: a tab is used for indentation; use spaces"},
      {"a: 1\n  \tb: 2\n", "line 2: a tab is used for indentation; use spaces"},
      {"a: 1\n---\n", "line 2: a second document is not supported in a watch list"},
      {"a: 1\n\n\n\n\n\n\n\n...\n", "line 9: a second document is not supported in a watch list"},
      {"--- a: 1\n", "line 1: a second document is not supported in a watch list"},
      {"key: value\n  more\n", "line 2: a scalar that continues on the next line is not supported in a watch list"},
      {"plain\nmore\n", "line 2: a scalar that continues on the next line is not supported in a watch list"},
      {"a: 1\nb:\n  c: |\n", "line 3: a block scalar is not supported in a watch list"},
      {"key: >\n", "line 1: a block scalar is not supported in a watch list"},
      {"key: &a x\n", "line 1: an anchor is not supported in a watch list"},
      {"key: *a\n", "line 1: an alias is not supported in a watch list"},
      {"key: !!str x\n", "line 1: a tag is not supported in a watch list"},
      {"!k: x\n", "line 1: a tag is not supported in a watch list"},
      {"key: [a, *b]\n", "line 1: an alias is not supported in a watch list"},
      {"a: 1\na: 2\n", "line 2: the key `a` appears twice"},
      {"x: 1\ny: {a: 1, a: 2}\n", "line 2: the key `a` appears twice"},
      {"x: \"\\q\"\n", "line 1: unknown escape `\\q`"},
      {"x: \"\\x4\"\n", "line 1: `\\x` needs 2 hex digits"},
      {"x: \"\\u00e\"\n", "line 1: `\\u` needs 4 hex digits"},
      {"x: \"\\U0001F60\"\n", "line 1: `\\U` needs 8 hex digits"},
      {"x: \"\\uD800\"\n", "line 1: `\\u` is not a Unicode scalar"},
      {"x: \"\\U00110000\"\n", "line 1: `\\U` is not a Unicode scalar"},
      {"x: 'abc\n", "line 1: a single-quoted scalar is not closed"},
      {"x: \"abc\n", "line 1: a double-quoted scalar is not closed"},
      {"x: \"abc\\\n", "line 1: a double-quoted scalar is not closed"},
      {"x: \"a\" b\n", "line 1: text after a quoted scalar"},
      {"x: [a, , b]\n", "line 1: a value was expected"},
      {"x: [a b\n", "line 1: `,` or `]` was expected"},
      {"x: [a,\n", "line 1: a flow sequence is not closed"},
      {"x: {a 1}\n", "line 1: `:` was expected after a key"},
      {"x: {a: 1\n", "line 1: `,` or `}` was expected"},
      {"x: {a: 1,\n", "line 1: a flow mapping is not closed"},
      {"x: {a: 1} y\n", "line 1: text after a flow collection"},
      {"x: {: 1}\n", "line 1: a value was expected"},
      {": v\n", "line 1: a key is empty"},
      {"a: 1\nplain\n", "line 2: expected `key: value`"},
      {"a:\n  b: 1\n c: 2\n", "line 3: unexpected indentation"},
      {"- a\nb: 1\n", "line 2: unexpected indentation or text after the document"},
      {"a:\n  - x\n    - y\n", "line 3: a scalar that continues on the next line is not supported in a watch list"},
      {"a:\n  - x\n   - y\n", "line 3: unexpected indentation"},
      {deep_65, "line 1: nesting deeper than 64 levels is not supported in a watch list"},
      {million, "line 1: nesting deeper than 64 levels is not supported in a watch list"},
  };
  // Only the first 80 characters are printed, or a failure of the million-bracket case would flood
  // the log.
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text.substr(0, 80);
}

TEST(WatchListYaml, NestingOfSixtyFourLevelsIsRead) {
  // Exactly 64 pairs, the deepest nesting that is accepted.
  const std::string flow = std::string(64, '[') + std::string(64, ']');
  auto r = parse(flow);
  ASSERT_TRUE(r.has_value()) << r.error().text();
  const YamlNode* n = &*r;
  // Starting at the outermost sequence, 63 steps down reach the 64th, which is the empty one
  // checked after the loop.
  for (int i = 0; i < 63; ++i) {
    ASSERT_EQ(n->kind, Kind::Sequence);
    ASSERT_EQ(n->items.size(), 1u);
    n = &n->items[0];
  }
  EXPECT_EQ(n->kind, Kind::Sequence);
  EXPECT_TRUE(n->items.empty());

  // Block mappings count the same way: 64 nested keys are read, the 65th is refused on its line.
  const auto block = [](int levels) {
    // Level i is indented by 2 * i spaces, so every key becomes the sole entry of the one above
    // it, and the key of level n stands on line n.
    std::string text;
    for (int i = 0; i < levels; ++i) text += std::string(static_cast<std::size_t>(i) * 2, ' ') + "k:\n";
    return text;
  };
  EXPECT_TRUE(parse(block(64)).has_value());
  EXPECT_EQ(error_of(block(65) + std::string(130, ' ') + "k: 1\n"),
            "line 65: nesting deeper than 64 levels is not supported in a watch list");
  // Dashes on one line each open a sequence inside the previous one, so depth grows without any
  // new line or indentation.
  std::string dashes;
  for (int i = 0; i < 100; ++i) dashes += "- ";
  EXPECT_EQ(error_of(dashes + "x\n"), "line 1: nesting deeper than 64 levels is not supported in a watch list");
}

TEST(WatchListYaml, CommentsBlankLinesAndMarkers) {
  auto empty = parse("# only a comment\n\n   \n  # another\n");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->kind, Kind::Null);
  EXPECT_EQ(empty->line, 1u);
  auto nothing = parse("");
  ASSERT_TRUE(nothing.has_value());
  EXPECT_EQ(nothing->kind, Kind::Null);

  // `#` starts a comment only after white space and outside quotes, so `a#b` and the quoted forms
  // keep it. A bare `---` on the first line is accepted, whereas the refusals above cover one that
  // comes later or has content after it.
  auto r = parse("---\n# head\nkey:   # note\nhash: a#b\nsq: 'a # b'\nflow: [x, '#b', \"#c\"]\nafter: x # gone\n");
  ASSERT_TRUE(r.has_value()) << r.error().text();
  EXPECT_EQ(r->line, 3u);
  // find returns a Null node for a key that has no value, so a key that is present can be told
  // from an absent one.
  EXPECT_EQ(r->find("key")->kind, Kind::Null);
  EXPECT_EQ(r->find("key")->line, 3u);
  EXPECT_EQ(r->find("hash")->text, "a#b");
  EXPECT_EQ(r->find("sq")->text, "a # b");
  const YamlNode* flow = r->find("flow");
  ASSERT_EQ(flow->items.size(), 3u);
  EXPECT_EQ(flow->items[1].text, "#b");
  EXPECT_EQ(flow->items[2].text, "#c");
  EXPECT_EQ(flow->line, 6u);
  EXPECT_EQ(r->find("after")->text, "x");

  // A byte order mark and carriage returns before line feeds are dropped.
  auto bom = parse("\xEF\xBB\xBF" "a: 1\r\nb: 'x'\r\n");
  // The literal above is split after the byte order mark because a C++ hex escape takes every hex
  // digit that follows, and the `a` of the key is one.
  ASSERT_TRUE(bom.has_value());
  EXPECT_EQ(bom->find("a")->text, "1");
  EXPECT_EQ(bom->find("b")->text, "x");
}

TEST(WatchListYaml, BlocksSequencesAndLines) {
  // The root may be indented as a whole, as long as its keys line up.
  auto indented = parse("  key: 1\n  other: 2\n");
  ASSERT_TRUE(indented.has_value());
  EXPECT_EQ(indented->kind, Kind::Mapping);
  EXPECT_EQ(indented->entries.size(), 2u);

  // A block collection takes the line of its first entry, not that of the key above it, and error
  // messages depend on this. The numbers beside the text are the lines the checks below expect.
  auto r = parse(
      "note: urn:x:y\n"       // 1
      "items:\n"              // 2
      "- x\n"                 // 3
      "- node: i=1\n"         // 4
      "  label: x\n"          // 5
      "-\n"                   // 6
      "nested:\n"             // 7
      "\n"                    // 8
      "    deep:\n"           // 9
      "      - a\n"           // 10
      "      -\n"             // 11
      "        k: v\n"        // 12
      "quoted key\": x\n"     // 13: a plain key may hold a quote character after its start
      "'q: k': 1\n"           // 14
      "colon: a:b\n");        // 15
  ASSERT_TRUE(r.has_value()) << r.error().text();
  EXPECT_EQ(r->find("note")->text, "urn:x:y");
  const YamlNode* items = r->find("items");
  ASSERT_EQ(items->kind, Kind::Sequence);
  EXPECT_EQ(items->line, 3u);
  ASSERT_EQ(items->items.size(), 3u);
  EXPECT_EQ(items->items[0].text, "x");
  // The mapping begins on the dash's own line, and `label` belongs to it because it is indented to
  // the column of `node`.
  const YamlNode& item = items->items[1];
  ASSERT_EQ(item.kind, Kind::Mapping);
  ASSERT_EQ(item.entries.size(), 2u);
  EXPECT_EQ(item.line, 4u);
  EXPECT_EQ(item.find("label")->text, "x");
  EXPECT_EQ(items->items[2].kind, Kind::Null);
  // A dash with nothing after it gives a Null item that keeps the dash's line.
  EXPECT_EQ(items->items[2].line, 6u);
  const YamlNode* nested = r->find("nested");
  EXPECT_EQ(nested->line, 9u);
  const YamlNode* deep = nested->find("deep");
  ASSERT_EQ(deep->kind, Kind::Sequence);
  EXPECT_EQ(deep->line, 10u);
  EXPECT_EQ(deep->items[1].find("k")->text, "v");
  EXPECT_EQ(deep->items[1].line, 12u);
  EXPECT_EQ(r->find("quoted key\"")->text, "x");
  EXPECT_EQ(r->find("q: k")->text, "1");
  EXPECT_EQ(r->find("colon")->text, "a:b");
}

TEST(WatchListYaml, BlockAndSequenceShareTheCursor) {
  auto lines = split_yaml_lines("a: 1\nb: 2\n- x\n- y\nc: 3\n");
  ASSERT_TRUE(lines.has_value());
  // The cursor is an index into the lines. Each call starts there and leaves it on the first line
  // it did not use, so the calls below must run in this order.
  std::size_t cursor = 0;
  auto map = parse_yaml_block(*lines, cursor, 0);
  ASSERT_TRUE(map.has_value());
  EXPECT_EQ(map->entries.size(), 2u);
  // The mapping stops at `- x`, which stands at its own indentation but is no key, without
  // consuming it or failing.
  EXPECT_EQ(cursor, 2u);
  auto seq = parse_yaml_sequence(*lines, cursor, 0);
  ASSERT_TRUE(seq.has_value());
  EXPECT_EQ(seq->items.size(), 2u);
  EXPECT_EQ(cursor, 4u);
  auto rest = parse_yaml_block(*lines, cursor, 0);
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(rest->find("c")->text, "3");
  // All five lines are used, so the cursor equals their count.
  EXPECT_EQ(cursor, 5u);
  // Lines left after the root block are refused by the document.
  auto doc = parse_yaml_document(std::vector<YamlLine>{{"a: 1", 1, 2}, {"b: 2", 2, 0}});
  // The YamlLine fields are text, line number and indentation. The root block here is indented by
  // 2, so the line at 0 cannot belong to it and is left over.
  ASSERT_FALSE(doc.has_value());
  EXPECT_EQ(doc.error().text(), "line 2: unexpected indentation or text after the document");
}

TEST(WatchListYaml, ScalarsAndEscapes) {
  auto r = parse(
      "dq: \"a\\u00e9\"\n"
      "all: \"\\0\\a\\b\\t\\\t\\n\\v\\f\\r\\e\\ \\\"\\/\\\\\\N\\_\\L\\P\\x41\\u00E9\\U0001F600\"\n"
      "sq: 'it''s'\n"
      "n1: null\n"
      "n2: ~\n"
      "n3: Null\n"
      "empty: ''\n"
      "spaces: a  b   c\n"
      "flow: {k: v, 'q': [1, {x: null}], u: urn:a:b, t: [a, b,]}\n");
  ASSERT_TRUE(r.has_value()) << r.error().text();
  EXPECT_EQ(r->find("dq")->text, "a\u00e9");
  // The length 14 is given because the first character is NUL, and a plain C string would end
  // there. It covers the results of `\0` up to the backslash; the second part holds the four named
  // Unicode characters and then the three hex escapes. The two tabs come from `\t` and from a
  // backslash before a real tab.
  EXPECT_EQ(r->find("all")->text,
            std::string("\0\a\b\t\t\n\v\f\r\x1B \"/\\", 14) + "\u0085\u00A0\u2028\u2029A\u00E9\U0001F600");
  EXPECT_EQ(r->find("sq")->text, "it's");
  EXPECT_EQ(r->find("n1")->kind, Kind::Null);
  EXPECT_EQ(r->find("n2")->kind, Kind::Null);
  // Only `null` and `~` in these exact spellings are null; any other casing stays text.
  EXPECT_EQ(r->find("n3")->kind, Kind::Scalar);
  EXPECT_EQ(r->find("n3")->text, "Null");
  // Quotes make a value: an empty quoted scalar is text of length zero, not Null.
  EXPECT_EQ(r->find("empty")->kind, Kind::Scalar);
  EXPECT_EQ(r->find("empty")->text, "");
  EXPECT_EQ(r->find("spaces")->text, "a  b   c");
  const YamlNode* flow = r->find("flow");
  ASSERT_EQ(flow->kind, Kind::Mapping);
  EXPECT_EQ(flow->find("k")->text, "v");
  ASSERT_EQ(flow->find("q")->items.size(), 2u);
  EXPECT_EQ(flow->find("q")->items[1].find("x")->kind, Kind::Null);
  // A colon ends a plain key only when white space or the end follows, so a URN needs no quotes
  // inside a flow mapping.
  EXPECT_EQ(flow->find("u")->text, "urn:a:b");
  // The comma before the closing bracket adds no third item.
  EXPECT_EQ(flow->find("t")->items.size(), 2u);
  EXPECT_EQ(flow->line, 9u);
}

TEST(WatchListYaml, Accessors) {
  auto r = parse("m:\n  a: 1\ns: text\nn: ~\nseq: [1]\nitems:\nlast: x\n");
  ASSERT_TRUE(r.has_value());
  const YamlNode& root = *r;
  // yaml_lookup treats a null value like an absent key, so optional fields may be left blank; find
  // keeps the two apart.
  EXPECT_EQ(yaml_lookup(root, "n"), nullptr);
  EXPECT_EQ(yaml_lookup(root, "absent"), nullptr);
  ASSERT_NE(yaml_lookup(root, "s"), nullptr);
  EXPECT_EQ(yaml_get_required(root, "n").error().text(), "line 1: `n` is missing");
  EXPECT_EQ(yaml_get_required(root, "absent").error().text(), "line 1: `absent` is missing");
  ASSERT_TRUE(yaml_get_mapping(root, "m").has_value());
  EXPECT_EQ((*yaml_get_mapping(root, "m"))->line, 2u);
  EXPECT_EQ(yaml_get_mapping(root, "s").error().text(), "line 3: `s`: expected a mapping");
  EXPECT_EQ(yaml_get_mapping(root, "n").error().text(), "line 1: `n` is missing");
  auto items = yaml_items_node(root);
  ASSERT_TRUE(items.has_value());
  // Items are the exception to the null rule: a bare `items:` is accepted and returned as Null,
  // and an error is given only when the key is absent.
  EXPECT_EQ((*items)->kind, Kind::Null);
  EXPECT_EQ(yaml_items_node(*root.find("m")).error().text(), "line 2: `items` is missing");
  EXPECT_EQ(yaml_text_value(*root.find("s"), "s").value(), "text");
  EXPECT_EQ(yaml_text_value(*root.find("seq"), "seq").error().text(), "line 5: `seq`: expected text");
  // The node kind is checked before the number, so a mapping gives the text error rather than `not
  // a whole number`.
  EXPECT_EQ(yaml_uint_value(*root.find("m"), "m").error().text(), "line 2: `m`: expected text");
  EXPECT_EQ(yaml_duration_ms(*root.find("seq"), "d").error().text(), "line 5: `d`: expected text");
}

TEST(WatchListYaml, WholeNumbers) {
  const struct {
    const char* text;
    // No value means the text must be refused. 4294967295 is the largest 32-bit value; one more is
    // refused, not wrapped to 0. Leading zeros do not mean octal, so `007` is 7.
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"7", 7},   {"+7", 7},     {"0", 0},        {"4294967295", 4294967295u}, {"007", 7},
      {"-1", {}}, {"1.0", {}},   {"4294967296", {}}, {"99999999999999999999", {}}, {"+", {}},
      {"", {}},   {" 1", {}},    {"0x10", {}},    {"1e3", {}},
  };
  for (const auto& c : cases) {
    // Building the node directly skips the parser, which is how an empty text or one with a
    // leading space gets here untrimmed.
    auto r = yaml_uint_value(YamlNode::scalar(c.text, 4), "queue");
    if (c.value) {
      ASSERT_TRUE(r.has_value()) << c.text;
      EXPECT_EQ(*r, *c.value);
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().text(), fmt::format("line 4: `queue`: `{}` is not a whole number", c.text));
    }
  }
}

TEST(WatchListYaml, Durations) {
  const struct {
    const char* text;
    // Units are case-sensitive, and `ms` has to be recognized before `s`, since it ends in `s`
    // too. The two messages separate a missing or unknown unit, as in `5m`, from a number that is
    // bad once the unit is removed, as in `ms` or `fivems`. Seconds are multiplied by 1000, so
    // 1e306s would become 1e309, beyond the largest double of about 1.8e308; the range has to be
    // checked after the conversion.
    double ms;  // negative: the error below
    const char* error;
  } cases[] = {
      {"500ms", 500, ""},
      {"1.5s", 1500, ""},
      {"2 s", 2000, ""},
      {"500 ms", 500, ""},
      {"0ms", 0, ""},
      {".5s", 500, ""},
      {"1e3ms", 1000, ""},
      {"+2s", 2000, ""},
      {"500", -1, "`500` needs a unit: `ms` or `s` (for example `500ms`)"},
      {"5MS", -1, "`5MS` needs a unit: `ms` or `s` (for example `500ms`)"},
      {"5m", -1, "`5m` needs a unit: `ms` or `s` (for example `500ms`)"},
      {"-5ms", -1, "`-5ms` is not a duration such as `500ms` or `2s`"},
      {"infs", -1, "`infs` is not a duration such as `500ms` or `2s`"},
      {"nanms", -1, "`nanms` is not a duration such as `500ms` or `2s`"},
      {"ms", -1, "`ms` is not a duration such as `500ms` or `2s`"},
      {"s", -1, "`s` is not a duration such as `500ms` or `2s`"},
      {"1e400ms", -1, "`1e400ms` is not a duration such as `500ms` or `2s`"},
      // Finite as seconds, infinite as milliseconds.
      {"1e306s", -1, "`1e306s` is not a duration such as `500ms` or `2s`"},
      {"fivems", -1, "`fivems` is not a duration such as `500ms` or `2s`"},
  };
  for (const auto& c : cases) {
    auto r = yaml_duration_ms(YamlNode::scalar(c.text, 3), "sampling");
    if (c.ms >= 0) {
      ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error().text();
      // Exact comparison is fine here: these inputs and their products are exact doubles, for
      // example 1.5 * 1000 = 1500.
      EXPECT_EQ(*r, c.ms) << c.text;
    } else {
      ASSERT_FALSE(r.has_value()) << c.text;
      EXPECT_EQ(r.error().text(), fmt::format("line 3: `sampling`: {}", c.error));
    }
  }
  auto minus_zero = yaml_duration_ms(YamlNode::scalar("-0ms", 1), "sampling");
  // Minus zero is not less than zero, so it passes where `-5ms` is refused, and its sign is kept.
  // Comparing with 0 could not show that, because the two zeros are equal; hence signbit.
  ASSERT_TRUE(minus_zero.has_value());
  EXPECT_TRUE(std::signbit(*minus_zero));
}

// The argument order differs between factories: field takes the message before the key, and
// version_not_supported takes the version before the line. Swapping the last two compiles but
// gives a wrong text.
TEST(WatchListYaml, ErrorTexts) {
  EXPECT_EQ(WatchListError::syntax("m", 3).text(), "line 3: m");
  EXPECT_EQ(WatchListError::unsupported("an anchor", 2).text(), "line 2: an anchor is not supported in a watch list");
  EXPECT_EQ(WatchListError::missing("node", 7).text(), "line 7: `node` is missing");
  EXPECT_EQ(WatchListError::field("expected text", "label", 5).text(), "line 5: `label`: expected text");
  EXPECT_EQ(WatchListError::version_not_supported(2, 4).text(),
            "line 4: watch-list version 2 is not supported (this reader reads version 1)");
  EXPECT_EQ(WatchListError::field("m", "k", 9).line(), 9u);
}

}  // namespace
}  // namespace opc
