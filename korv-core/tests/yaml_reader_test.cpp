// The YAML-subset reader: lines, tree shape and line numbers, scalars and every error text.
#include <gtest/gtest.h>

#include <string>

#include "korv/yaml/reader.hpp"

using korv::yaml::parse_yaml_document;
using korv::yaml::YamlError;
using korv::yaml::YamlValue;
using Kind = YamlValue::Kind;

namespace {

// Folds a reading's outcome into one string, so a table row pins line, kind and text together: "3:
// unexpected indentation" for a syntax error, "1 unsupported: a tag" for a form the subset leaves
// out. A text that reads gives "(read)", which matches no row of ErrorTable, so an input that is
// wrongly accepted fails there.
std::string error_of(std::string_view text) {
  auto r = parse_yaml_document(text);
  if (r) return "(read)";
  const auto& e = r.error();
  return std::to_string(e.line) + (e.kind == YamlError::Kind::Unsupported ? " unsupported: " : ": ") + e.text;
}

TEST(YamlLines, SplitsCutsAndNumbers) {
  auto lines = korv::yaml::split_yaml_lines(
      "\xEF\xBB\xBF# head\r\n---\nkey: 'a # b' # c\n\n   \n  x: \"q\\\"# y\" #z\r\nurl: http://h#frag\nlast");
  ASSERT_TRUE(lines);
  // Stops the test on a wrong count, since the checks below index up to 3.
  ASSERT_EQ(lines->size(), 4u);
  EXPECT_EQ((*lines)[0].text, "key: 'a # b'");
  EXPECT_EQ((*lines)[0].line, 3u);
  // The escaped quote does not close the scalar, so the # behind it is text and only "#z" is cut.
  // The two leading spaces are counted in indent and are not part of the text.
  EXPECT_EQ((*lines)[1].text, "x: \"q\\\"# y\"");
  EXPECT_EQ((*lines)[1].indent, 2u);
  EXPECT_EQ((*lines)[1].line, 6u);
  EXPECT_EQ((*lines)[2].text, "url: http://h#frag");
  EXPECT_EQ((*lines)[3].text, "last");
  EXPECT_EQ((*lines)[3].line, 8u);
}

// A # opens a comment at the start or after white space, and only outside quotes: "a #b" is cut to
// "a", "a#b" stays whole. A quote inside a plain word opens nothing, so the apostrophe in "a'b #c"
// does not hide the comment. White space left at the end is cut as well, with or without a
// comment.
TEST(YamlLines, CommentCut) {
  struct Case {
    const char* rest;
    const char* kept;
  } cases[] = {
      {"a #b", "a"},           {"#x", ""},
      {"a#b", "a#b"},          {"'it''s # x' # y", "'it''s # x'"},
      {"a'b #c", "a'b"},       {"x: \"a\\\" #\" # c", "x: \"a\\\" #\""},
      {"[\"a #\", 'b #'] #", "[\"a #\", 'b #']"},
      {"a\xC2\xA0#b", "a"},  // U+00A0 is White_Space
      {"v \t ", "v"},
  };
  for (const auto& c : cases) EXPECT_EQ(korv::yaml::cut_yaml_comment(c.rest), c.kept) << c.rest;
}

TEST(YamlReader, TreeShapeAndLines) {
  auto doc = parse_yaml_document(
      "# c\n"
      "name: Plant\n"
      "empty:\n"
      "list:\n"
      "- a\n"
      "- 'b'\n"
      "nested:\n"
      "  - id: x\n"
      "    label: y\n"
      "  -\n"
      "    deep: [1, {k: v}, ~, \"\"]\n"
      "  - - inner\n"
      "  -\n"
      "n: null\n");
  ASSERT_TRUE(doc) << doc.error().text;
  ASSERT_EQ(doc->kind, Kind::Mapping);
  EXPECT_EQ(doc->line, 2u);
  ASSERT_EQ(doc->entries.size(), 5u);
  EXPECT_EQ(doc->find("name")->text, "Plant");
  EXPECT_TRUE(doc->find("empty")->is_null());
  // A key with nothing under it holds a Null that carries the key's own line.
  EXPECT_EQ(doc->find("empty")->line, 3u);
  const YamlValue* list = doc->find("list");
  ASSERT_EQ(list->kind, Kind::Sequence);
  EXPECT_EQ(list->line, 5u);
  EXPECT_EQ(list->items[1].text, "b");
  const YamlValue* nested = doc->find("nested");
  ASSERT_EQ(nested->items.size(), 4u);
  EXPECT_EQ(nested->line, 8u);
  EXPECT_EQ(nested->items[0].find("label")->text, "y");
  EXPECT_EQ(nested->items[0].find("label")->line, 9u);
  const YamlValue* deep = nested->items[1].find("deep");
  ASSERT_EQ(deep->kind, Kind::Sequence);
  ASSERT_EQ(deep->items.size(), 4u);
  // Scalars stay text: the 1 is kept as "1" and not turned into a number. Of the last two items, ~
  // is Null while the quoted empty string is a scalar, so the two must not be merged.
  EXPECT_EQ(deep->items[0].text, "1");
  EXPECT_EQ(deep->items[1].find("k")->text, "v");
  EXPECT_TRUE(deep->items[2].is_null());
  EXPECT_TRUE(deep->items[3].is_scalar());
  EXPECT_EQ(deep->line, 11u);
  ASSERT_EQ(nested->items[2].kind, Kind::Sequence);
  EXPECT_EQ(nested->items[2].items[0].text, "inner");
  EXPECT_TRUE(nested->items[3].is_null());
  EXPECT_EQ(nested->items[3].line, 13u);
  EXPECT_TRUE(doc->find("n")->is_null());
}

TEST(YamlReader, FlowPlainValuesAndKeys) {
  auto doc = parse_yaml_document("a: { id: x name: y, u: http://h:80/p, 'q k': [ , ] }\n");
  // "[ , ]" holds an empty item.
  EXPECT_FALSE(doc);
  // The same text with the empty item gone, so the refusal above is owed to "[ , ]" alone.
  doc = parse_yaml_document("a: { id: x name: y, u: http://h:80/p, 'q k': [a,], e: [], m: {} }\n");
  ASSERT_TRUE(doc) << doc.error().text;
  const YamlValue* a = doc->find("a");
  // Inside a flow collection a plain value runs on to the comma or the closing bracket; a second
  // ": " on the way does not start a new key.
  EXPECT_EQ(a->find("id")->text, "x name: y");
  EXPECT_EQ(a->find("u")->text, "http://h:80/p");
  // A trailing comma closes the list without adding an item, unlike the lone comma above.
  EXPECT_EQ(a->find("q k")->items.size(), 1u);
  EXPECT_TRUE(a->find("e")->items.empty());
  EXPECT_TRUE(a->find("m")->is_mapping());
}

// The expected text is a std::string with an explicit length where it starts with NUL, which would
// end a plain C string: that row decodes to 14 bytes. The literal for the degree sign is split
// before "C" because C is a hex digit and would be drawn into the \xB0 escape.
TEST(YamlReader, QuotedScalars) {
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"'it''s'", "it's"},
      {"''", ""},
      {"\"\\u00B0C\"", "\xC2\xB0" "C"},
      {"\"\\0\\a\\b\\t\\\t\\n\\v\\f\\r\\e\\ \\\"\\/\\\\\"", std::string("\0\a\b\t\t\n\v\f\r\x1B \"/\\", 14)},
      {"\"\\N\\_\\L\\P\"", "\xC2\x85\xC2\xA0\xE2\x80\xA8\xE2\x80\xA9"},
      {"\"\\x41\\U0001F600\"", "A\xF0\x9F\x98\x80"},
      {"\"a # b\"", "a # b"},
  };
  for (const auto& c : cases) {
    auto doc = parse_yaml_document(std::string("v: ") + c.in);
    ASSERT_TRUE(doc) << c.in << ": " << doc.error().text;
    EXPECT_EQ(doc->find("v")->text, c.out) << c.in;
  }
}

TEST(YamlReader, ErrorTable) {
  struct Case {
    const char* in;
    const char* error;
  } cases[] = {
      {"a: 1\n  b: 2\n", "2 unsupported: a scalar that continues on the next line"},
      {"a:\n  b: 1\n c: 2\n", "3: unexpected indentation"},
      {"  a: 1\nb: 2\n", "2: unexpected indentation or text after the document"},
      {"a: 1\nb:\n  - x\n   - y\n", "4: unexpected indentation"},
      {"a: 1\n  - x\n", "2 unsupported: a scalar that continues on the next line"},
      {"a:\n  b: 1\n    c: 2\n", "3 unsupported: a scalar that continues on the next line"},
      {"a:\n  b:\n    c: 1\n   d: 2\n", "4: unexpected indentation"},
      {"a: 1\nplain\n", "2: expected `key: value`"},
      {"a: 1\na: 2\n", "2: the key `a` appears twice"},
      {": x\n", "1: a key is empty"},
      {"!t: x\n", "1 unsupported: a tag"},
      {"v: 'x' y\n", "1: text after a quoted scalar"},
      {"v: [a] b\n", "1: text after a flow collection"},
      {"v: 'abc\n", "1: a single-quoted scalar is not closed"},
      {"v: \"abc\n", "1: a double-quoted scalar is not closed"},
      {"v: \"abc\\\n", "1: a double-quoted scalar is not closed"},
      {"v: \"\\x4\"\n", "1: `\\x` needs 2 hex digits"},
      {"v: \"\\u12\"\n", "1: `\\u` needs 4 hex digits"},
      {"v: \"\\U0001F60\"\n", "1: `\\U` needs 8 hex digits"},
      {"v: \"\\uD800\"\n", "1: `\\u` is not a Unicode scalar"},
      {"v: \"\\U00110000\"\n", "1: `\\U` is not a Unicode scalar"},
      {"v: \"\\q\"\n", "1: unknown escape `\\q`"},
      {"v: \"\\\xC3\xBC\"\n", "1: unknown escape `\\\xC3\xBC`"},
      {"v: [a, ]x\n", "1: text after a flow collection"},
      {"v: [\n", "1: a flow sequence is not closed"},
      {"v: [a,\n", "1: a flow sequence is not closed"},
      {"v: [a b\n", "1: `,` or `]` was expected"},
      {"v: [a}\n", "1: `,` or `]` was expected"},
      {"v: {\n", "1: a flow mapping is not closed"},
      {"v: {a: b,\n", "1: a flow mapping is not closed"},
      {"v: {a}\n", "1: `:` was expected after a key"},
      {"v: {a: b\n", "1: `,` or `}` was expected"},
      {"v: {a: b, a: c}\n", "1: the key `a` appears twice"},
      {"v: [,]\n", "1: a value was expected"},
      {"v: {a: }\n", "1: a value was expected"},
      {"v: {a:\n", "1: a value was expected"},
      {"v: &x a\n", "1 unsupported: an anchor"},
      {"v: *x\n", "1 unsupported: an alias"},
      {"v: !!str a\n", "1 unsupported: a tag"},
      {"v: |\n", "1 unsupported: a block scalar"},
      {"v: >\n", "1 unsupported: a block scalar"},
      {"v: [&a x]\n", "1 unsupported: an anchor"},
      {"v: {*a: x}\n", "1 unsupported: an alias"},
      {"a: 1\n---\n", "2 unsupported: a second document"},
      {"---\na: 1\n...\n", "3 unsupported: a second document"},
      {"--- a: 1\n", "1 unsupported: a second document"},
      {"a: 1\n  ---\n", "2 unsupported: a scalar that continues on the next line"},
      {"a: [\nb:\n\tc\n", "3: a tab is used for indentation; use spaces"},
      {"a: 1\n  \t# only a comment\n", "2: a tab is used for indentation; use spaces"},
      {"- a\nb: 1\n", "2: unexpected indentation or text after the document"},
      {"v: \"ok\" # fine\nw: '\n", "2: a single-quoted scalar is not closed"},
      {"'k\n", "1: a single-quoted scalar is not closed"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.in), c.error) << c.in;
}

// Only acceptance is checked here, not the tree that comes out.
TEST(YamlReader, AcceptedForms) {
  const char* ok[] = {
      "",                                  // nothing: Null
      "# only\n\n",                        // nothing: Null
      "---\na: 1\n",                       // a leading document marker
      "a: x:y\n",                          // a colon inside a plain value
      "'q': 1\n\"r\" : 2\n",               // quoted keys
      "a:\n- x\n- y\nb: 2\n",              // the compact sequence under a key
      "- - - x\n",                         // nested sequences on one line
      "a: b\r\nc: d\r\n",                  // CR LF
      "a:   \t x  \n",                     // white space around a value
  };
  for (const char* in : ok) EXPECT_TRUE(parse_yaml_document(in)) << in << ": " << error_of(in);
}

// The depth limit has to hold for each way to nest: flow brackets, dashes on one line and indented
// block mappings. Inputs far beyond it must come back as an error.
TEST(YamlReader, NestingIsCapped) {
  std::string flow = "v: " + std::string(100000, '[');
  auto e = parse_yaml_document(flow);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), YamlError::unsupported(1, korv::yaml::too_deep_what));

  std::string dashes;
  for (int i = 0; i < 100000; ++i) dashes += "- ";
  dashes += "x\n";
  e = parse_yaml_document(dashes);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().kind, YamlError::Kind::Unsupported);

  std::string block;
  // Each key stands one space deeper than the one before, so 200 lines open 200 mappings.
  for (int i = 0; i < 200; ++i) block += std::string(static_cast<std::size_t>(i), ' ') + "k:\n";
  e = parse_yaml_document(block);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error().text, korv::yaml::too_deep_what);

  // 64 levels are read.
  std::string ok = "v: " + std::string(63, '[') + std::string(63, ']');
  // The mapping that holds `v` is a level itself: with 63 brackets the depth is 64, and the 64
  // brackets below make 65, which is refused.
  EXPECT_TRUE(parse_yaml_document(ok));
  std::string over = "v: " + std::string(64, '[') + std::string(64, ']');
  EXPECT_FALSE(parse_yaml_document(over));
}

// A reading that reports: both passes count bytes of the text, the result is the same, and a
// reading asked to stop gives up at its next report.
TEST(YamlProgress, ReportsBytesAndStopsWhenAsked) {
  using korv::yaml::ReadProgress;
  std::string text;
  for (int i = 0; i < 10'000; ++i) text += "- item " + std::to_string(i) + "\n";
  ReadProgress progress;
  auto read = parse_yaml_document(text, &progress);
  ASSERT_TRUE(read);
  // Passing a progress object must not change the tree, so the text is read again without one and
  // compared.
  EXPECT_EQ(*read, *parse_yaml_document(text));
  // What is seen after the end is the last report, not a final full count: done stays at 48,042 of
  // 118,890 bytes although the whole text was read. A caller can't take done == total as the sign
  // of completion.
  const ReadProgress::Seen seen = progress.seen();
  EXPECT_EQ(seen.stage, ReadProgress::Stage::tree);
  EXPECT_EQ(seen.total, text.size());
  // The 8,192nd block stands on a line of the second 4,096, reported at that stretch's start.
  EXPECT_EQ(seen.done, text.find("- item 4096\n"));

  ReadProgress stopped;
  // Asked to stop before the reading starts, so the outcome does not depend on timing.
  stopped.cancel();
  auto refused = parse_yaml_document(text, &stopped);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), YamlError::syntax(1, korv::yaml::reading_stopped));
}

}  // namespace
