// Reading project files: one table of texts and the exact first message each gives, then the
// texts that read, the file-level failures and the form rules.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "korv_test/temp_dir.hpp"
#include "project/field_rules.hpp"
#include "project/reader.hpp"

namespace korvel {
namespace {

using korv::ModbusAddress;
using korv::MqttAddress;
using korv::OpcUaAddress;

const std::string head = "# Korvel project\nversion: 1\nname: P\n";

// Folds both outcomes into one string so that a table can hold texts that read beside texts that
// fail. A success gives "(read)", a failure gives the rendered error with its "line N: " prefix.
std::string message_of(const std::string& text) {
  auto r = parse_project_text(text);
  return r ? std::string("(read)") : r.error().render();
}

// A document with one tag item whose body lines follow "  - ".
std::string with_tag(const std::string& body) { return head + "tags:\n  - " + body; }
std::string with_pair(const std::string& body) {
  return head + "tags:\n  - { id: a, connection: c, topic: t }\n" + "pairs:\n  - " + body;
}

TEST(ProjectReader, MessageTable) {
  std::string tab_late = "# Korvel project\nversion: 1\nname: P\n  bad: indent\n";
  for (int i = 5; i < 40; ++i) tab_late += "# filler\n";
  tab_late += "\tx: 1\n";

  struct Case {
    std::string text;
    // Compared in full, line number included, so a reworded reader message has to be changed here
    // too. "(read)" marks the texts near a limit that must be accepted, such as a tolerance of
    // `+1` beside the refused `0x10`.
    std::string message;
  } cases[] = {
      // Structure.
      {tab_late, "line 40: a tab is used for indentation; use spaces"},
      {head + "  \t\n", "line 4: a tab is used for indentation; use spaces"},
      {head + "   \t# note\n", "line 4: a tab is used for indentation; use spaces"},
      {head + "sites:\n  - { id: a, name: b }\n   - { id: c, name: d }\n", "line 6: unexpected indentation"},
      {"  version: 1\nname: P\n", "line 2: unexpected indentation or text after the document"},
      {head + "just text\n", "line 4: expected `key: value`"},
      {head + "name: Q\n", "line 4: the key `name` appears twice"},
      {head + ": x\n", "line 4: a key is empty"},
      {head + "sites: 'x' y\n", "line 4: text after a quoted scalar"},
      {head + "sites: [] y\n", "line 4: text after a flow collection"},
      // Quoted scalars.
      {head + "sites: 'x\n", "line 4: a single-quoted scalar is not closed"},
      {head + "sites: \"x\n", "line 4: a double-quoted scalar is not closed"},
      {with_tag("id: a\n    label: \"\\x4\"\n"), "line 6: `\\x` needs 2 hex digits"},
      {with_tag("id: a\n    label: \"\\uDFFF\"\n"), "line 6: `\\u` is not a Unicode scalar"},
      {with_tag("id: a\n    label: \"\\q\"\n"), "line 6: unknown escape `\\q`"},
      // Flow collections.
      {head + "sites: [a, ,]\n", "line 4: a value was expected"},
      {head + "sites: [\n", "line 4: a flow sequence is not closed"},
      {head + "sites: [{ id: a, name: b } x]\n", "line 4: `,` or `]` was expected"},
      {head + "sites: [{ id: a, name: b\n", "line 4: `,` or `}` was expected"},
      {head + "sites:\n  - { id: a, name: b\n", "line 5: `,` or `}` was expected"},
      {head + "sites:\n  - {\n", "line 5: a flow mapping is not closed"},
      {head + "sites:\n  - { id a }\n", "line 5: `:` was expected after a key"},
      {head + "sites:\n  - { id: a, id: b }\n", "line 5: the key `id` appears twice"},
      {head + "sites:\n  - { id: a name: b }\n", "line 5: `name` is missing"},
      // Refused YAML.
      {head + "sites: !!seq []\n", "line 4: a tag is not supported in a project file"},
      {with_tag("id: a\n    label: &a x\n"), "line 6: an anchor is not supported in a project file"},
      {with_tag("id: a\n    label: *a\n"), "line 6: an alias is not supported in a project file"},
      {with_tag("id: a\n    eu: |\n"), "line 6: a block scalar is not supported in a project file"},
      {"# Korvel project\nversion: 1\nname: Plant\n  floor\n",
       "line 4: a scalar that continues on the next line is not supported in a project file"},
      {head + "---\n", "line 4: a second document is not supported in a project file"},
      {head + "sites: " + std::string(100000, '['),
       "line 4: nesting deeper than 64 levels is not supported in a project file"},
      // The document.
      {"", "line 1: the project must be a mapping of `key: value`"},
      {"# only a comment\n\n", "line 1: the project must be a mapping of `key: value`"},
      {"\n\n- a\n", "line 3: the project must be a mapping of `key: value`"},
      {"name: P\n", "line 1: `version` is missing"},
      {"# c\nname: P\nversion: 1\nsite: []\n", "line 4: `site` is not a key of the project"},
      {"version: 2\nname: P\n", "line 1: version 2 was made by a newer Korvel (this one reads version 1)"},
      {"version: 0\nname: P\n", "line 1: `version`: must be 1"},
      {"version: 1.0\nname: P\n", "line 1: `version`: must be a whole number"},
      {"version: [1]\nname: P\n", "line 1: `version`: must be text"},
      {"version: 18446744073709551616\nname: P\n", "line 1: `version`: must be a whole number"},
      {"version: 1\n", "line 1: `name` is missing"},
      {"version: 1\nname:\n", "line 2: `name`: must not be empty"},
      {"version: 1\nname: ''\n", "line 2: `name`: must not be empty"},
      {"version: 1\nname: {a: b}\n", "line 2: `name`: must be text"},
      {head + "sites: x\n", "line 4: `sites`: must be a list"},
      {head + "sites:\n  - x\n", "line 5: a site must be a mapping of `key: value`"},
      {head + "sites:\n  - { id: a, name: b, c: d }\n", "line 5: `c` is not a key of a site"},
      {head + "sites:\n  - { id: a, name: b }\n  - { id: a, name: c }\n", "line 6: `id`: the site `a` appears twice"},
      {head + "tags:\n  - [a]\n", "line 5: a tag must be a mapping of `key: value`"},
      {with_tag("id: a\n    connection: c\n    topic: t\n    color: red\n"), "line 8: `color` is not a key of a tag"},
      {with_tag("id: a\n    connection: c\n    x:\n      - 1\n"), "line 8: `x` is not a key of a tag"},
      {with_pair("[a]\n"), "line 7: a pair must be a mapping of `key: value`"},
      {with_pair("id: p\n    source: a\n    published: a\n    by: x\n"), "line 10: `by` is not a key of a pair"},
      // Fields of tags.
      {with_tag("label: x\n"), "line 5: `id` is missing"},
      {with_tag("id: a\n    label: [x]\n"), "line 6: `label`: must be text"},
      {with_tag("id: a\n"), "line 5: `connection` is missing"},
      {with_tag("id: a\n    connection: c\n"),
       "line 5: `connection`: the tag has no address: `unit` and `reg`, `node`, or `topic`"},
      {with_tag("id: a\n    connection: c\n    unit: 1\n    reg: 2\n    topic: t\n"),
       "line 5: `connection`: the tag mixes addresses of different protocols"},
      {with_tag("id: a\n    connection: c\n    reg: 2\n"), "line 5: `unit` is missing"},
      {with_tag("id: a\n    connection: c\n    unit: 2\n"), "line 5: `reg` is missing"},
      {with_tag("id: a\n    connection: c\n    unit:\n      256\n    reg: 2\n"),
       "line 8: `unit`: must be 0 to 255"},
      {with_tag("id: a\n    connection: c\n    reg: 2\n    unit: 256\n"), "line 8: `unit`: must be 0 to 255"},
      {with_tag("id: a\n    connection: c\n    unit: 1\n    reg: 65536\n"), "line 8: `reg`: must be 0 to 65535"},
      {with_tag("id: a\n    connection: c\n    unit: 1\n    reg: -1\n"), "line 8: `reg`: must be a whole number"},
      {with_tag("id: a\n    connection: c\n    unit: 1\n    reg:\n"), "line 8: `reg`: must be a whole number"},
      {with_tag("id: a\n    connection: c\n    node: ns=2;s=Pump\n"),
       "line 7: `node`: a namespace index is not portable: write `nsu=<namespace URI>;\xE2\x80\xA6`"},
      {with_tag("id: a\n    connection: c\n    node: ~\n"), "line 7: `node`: must not be empty"},
      {with_tag("id: a\n    connection: c\n    topic: t\n    metric: m\n    path: $.x\n"),
       "line 5: `metric`: a tag has a Sparkplug `metric` or a JSON `path`, not both"},
      {with_tag("id: a\n    connection: c\n    path: $.x\n"), "line 5: `topic` is missing"},
      {with_tag("id: a\n    connection: c\n    topic: t\n    eu: [x]\n"), "line 8: `eu`: must be text"},
      {with_tag("id: a\n    connection: c\n    topic: t\n  - id: a\n    connection: d\n    topic: u\n"),
       "line 8: `id`: the tag `a` appears twice"},
      // The first fault in file order wins: the first repeated id, a repeat before a faulty
      // tag, a faulty tag before a repeat.
      {with_tag("id: a\n    connection: c\n    topic: t\n  - id: b\n    connection: c\n    topic: t\n"
                "  - id: b\n    connection: c\n    topic: t\n  - id: a\n    connection: c\n    topic: t\n"),
       "line 11: `id`: the tag `b` appears twice"},
      {with_tag("id: a\n    connection: c\n    topic: t\n  - id: a\n    connection: c\n    topic: t\n  - id: x\n"),
       "line 8: `id`: the tag `a` appears twice"},
      {with_tag("id: a\n    connection: c\n    topic: t\n  - id: x\n  - id: a\n    connection: c\n    topic: t\n"),
       "line 8: `connection` is missing"},
      // Fields of pairs.
      {with_pair("id: p\n    source: a\n    published: x\n"), "line 7: `published`: `x` is not a tag of this file"},
      {with_pair("id: p\n    source: x\n    published: a\n"), "line 7: `source`: `x` is not a tag of this file"},
      {with_pair("id: p\n    source: a\n"), "line 7: `published` is missing"},
      {with_pair("id: p\n    source: a\n    published: a\n  - id: p\n    source: a\n    published: a\n"),
       "line 10: `id`: the pair `p` appears twice"},
      {with_pair("id: p\n    source: a\n    published: a\n    tolerance: -0.1\n"),
       "line 10: `tolerance`: must be zero or more"},
      {with_pair("id: p\n    source: a\n    published: a\n    tolerance: nan\n"),
       "line 10: `tolerance`: must be zero or more"},
      {with_pair("id: p\n    source: a\n    published: a\n    tolerance: -inf\n"),
       "line 10: `tolerance`: must be zero or more"},
      {with_pair("id: p\n    source: a\n    published: a\n    tolerance: ten\n"),
       "line 10: `tolerance`: must be a number"},
      {with_pair("id: p\n    source: a\n    published: a\n    tolerance:\n"),
       "line 10: `tolerance`: must be a number"},
      {with_pair("id: p\n    source: a\n    published: a\n    tolerance: +1\n"), "(read)"},
      {with_pair("id: p\n    source: a\n    published: a\n    tolerance: 0x10\n"),
       "line 10: `tolerance`: must be a number"},
      {with_pair("id: p\n    source: a\n    published: a\n    tolerance: [1]\n"),
       "line 10: `tolerance`: must be text"},
      {with_pair("id: p\n    source: a\n    published: a\n    tolerance: .5\n"), "(read)"},
  };
  // The failure output is cut to 400 bytes because the nesting case alone carries 100,000
  // brackets.
  for (const auto& c : cases) EXPECT_EQ(message_of(c.text), c.message) << c.text.substr(0, 400);
}

TEST(ProjectReader, WhatReads) {
  // One text gathers the accepted forms that are easy to break: a byte order mark, an opening
  // `---`, list items no deeper than their key, quoted and plain scalars, and numbers with a sign
  // or leading zeros. `+001` must count as version 1, `007` as unit 7 and `-0` as a tolerance that
  // is not negative.
  auto p = parse_project_text(
      "\xEF\xBB\xBF# Korvel project\n"
      "---\n"
      "name: \"Plant\" # the name\n"
      "version: +001\n"
      "sites:\n"
      "- { id: s1, name: 'North, old' }\n"
      "tags:\n"
      "  - id: t1\n"
      "    connection: linea\n"
      "    unit: 007\n"
      "    reg: 65535\n"
      "    label:\n"
      "  - { id: t2, connection: wtp, node: 'ns=0;i=2253', eu: \"\\u00B0C\" }\n"
      "  - id: t3\n"
      "    connection: wtp\n"
      "    node: i=2253\n"
      "  - id: t4\n"
      "    connection: broker\n"
      "    topic: a/b\n"
      "    path: ''\n"
      "pairs:\n"
      "  - id: p1\n"
      "    source: t1\n"
      "    published: t4\n"
      "    tolerance: .5\n"
      "  - id: p2\n"
      "    label: Two\n"
      "    source: t2\n"
      "    published: t3\n"
      "    tolerance: -0\n");
  ASSERT_TRUE(p) << p.error().render();
  EXPECT_EQ(p->name, "Plant");
  ASSERT_EQ(p->sites.size(), 1u);
  // The comma belongs to the name because the scalar is quoted; in a flow mapping a plain one
  // would end at the comma.
  EXPECT_EQ(p->sites[0].name, "North, old");
  ASSERT_EQ(p->tags.size(), 4u);
  EXPECT_EQ(p->tags[0].label, "");  // "label:" with no value is empty, not the id
  EXPECT_EQ(p->tags[0].address, (TagAddress{ModbusAddress{7, 65535}}));
  // The literal is split because `C` is a hex digit: written in one piece, the escape would run on
  // and take it in as part of the byte value.
  EXPECT_EQ(p->tags[1].eu, "\xC2\xB0" "C");
  // With no `label` key at all the label falls back to the id, unlike the first tag, whose key is
  // there without a value.
  EXPECT_EQ(p->tags[1].label, "t2");
  EXPECT_EQ(p->tags[2].address, (TagAddress{OpcUaAddress{"i=2253"}}));
  // An empty `path` still counts as given, so the address is a JSON path with empty text and not a
  // plain topic.
  EXPECT_EQ(p->tags[3].address, (TagAddress{MqttAddress::json_path("a/b", "")}));
  ASSERT_EQ(p->pairs.size(), 2u);
  EXPECT_EQ(p->pairs[0].tolerance, 0.5);
  EXPECT_EQ(p->pairs[0].label, "p1");
  // The text sets no `via`, and a missing one reads as empty text without a fault.
  EXPECT_EQ(p->pairs[0].via, "");
  // `-0` passes the "zero or more" check, since negative zero compares equal to zero.
  EXPECT_EQ(p->pairs[1].tolerance, 0.0);
  EXPECT_EQ(p->pairs[1].label, "Two");

  // There is no `tags` list here, so the ends `a` and `b` name no tag and the pair is refused. A
  // missing list does not switch the check off.
  auto bare = parse_project_text("version: 1\nname: P\npairs:\n  - id: x\n    source: a\n    published: b\n");
  ASSERT_FALSE(bare);
  // Also shows that a pair may name the same tag as its source and its published end.
  auto no_tolerance = parse_project_text(head + "tags:\n  - {id: a, connection: c, topic: t}\npairs:\n  - {id: p, source: a, published: a}\n");
  ASSERT_TRUE(no_tolerance);
  // A missing tolerance stays unset, which differs from a tolerance of 0.0.
  EXPECT_FALSE(no_tolerance->pairs[0].tolerance);
}

// Ids checked over a list large enough that its table of places holds many collisions: the
// first repeat in file order, a pair's ends found at either end of the list, and ids that only
// share a prefix with a tag's.
TEST(ProjectReader, ManyTagIds) {
  std::string tags = head + "tags:\n";
  for (int i = 0; i < 3000; ++i) tags += "  - { id: t" + std::to_string(i) + ", connection: c, topic: t }\n";
  const auto tag = [](const std::string& id) { return "  - { id: " + id + ", connection: c, topic: t }\n"; };
  const auto pair = [](const std::string& source, const std::string& published) {
    return "pairs:\n  - { id: p, source: " + source + ", published: " + published + " }\n";
  };
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {tags + pair("t0", "t2999"), "(read)"},
      {tags + tag("t30000") + pair("t30000", "t1"), "(read)"},
      // Tags 3000 and 3001 (lines 3005 and 3006) repeat t2999 and t5: the first is the fault.
      {tags + tag("t2999") + tag("t5"), "line 3005: `id`: the tag `t2999` appears twice"},
      {tags + tag("x") + tag("t5") + tag("t2999"), "line 3006: `id`: the tag `t5` appears twice"},
      {tags + pair("t3000", "t1"), "line 3006: `source`: `t3000` is not a tag of this file"},
      {tags + pair("t1", "t"), "line 3006: `published`: `t` is not a tag of this file"},
  };
  // Shows the last 120 bytes, as the cases differ only at their end. Each text is far longer than
  // that, so the subtraction cannot wrap.
  for (const auto& c : cases) EXPECT_EQ(message_of(c.text), c.message) << c.text.substr(c.text.size() - 120);
  auto read = parse_project_text(tags);
  ASSERT_TRUE(read) << read.error().render();
  ASSERT_EQ(read->tags.size(), 3000u);
  EXPECT_EQ(read->tags[2999].id, "t2999");
  // The table the ids were checked in is the list's places: nothing makes them again.
  const auto places = read->tags.places();
  // The places must already be there after the parse, before any lookup in this test could have
  // built them.
  ASSERT_TRUE(places);
  // The lookup is given the list as well as the id, and its answer is the tag's position in that
  // list.
  EXPECT_EQ(places->ids.find(read->tags.items(), "t0"), std::optional<std::size_t>(0));
  EXPECT_EQ(places->ids.find(read->tags.items(), "t2999"), std::optional<std::size_t>(2999));
  EXPECT_EQ(places->ids.find(read->tags.items(), "t3000"), std::nullopt);
  // `t29` is also the start of t290 to t299 and of t2990 to t2999, so only a comparison of whole
  // ids gives 29.
  EXPECT_EQ(places->ids.find(read->tags.items(), "t29"), std::optional<std::size_t>(29));
  ASSERT_EQ(places->connections.size(), 1u);
  // The value is the number of tags on that connection: all 3,000 share `c`, which is also why the
  // map has a single entry.
  EXPECT_EQ(places->connections.at("c"), 3000u);
}

// A plant-sized text with its fault far down, read from its file and from the text: the first
// problem is the one the checks' order gives (the line pass over the whole text, then the tree,
// then the keys, version, name, sites, tags and pairs), wherever in the file each one stands.
TEST(ProjectReader, AFaultFarDownIsFoundAsInASmallFile) {
  constexpr int count = 20'000;  // some 1.2 MB: many pieces of the file, many reports
  // Each tag takes three lines here, against one in the table of many ids, which is where the
  // factor 3 in the line count comes from.
  std::string tags = "tags:\n";
  for (int i = 0; i < count; ++i) tags += "  - id: t" + std::to_string(i) + "\n    connection: c\n    topic: t\n";
  // Three lines of `head`, one for `tags:` and 60,000 for the tags make 60,004, so this is 60,005.
  const std::size_t after_tags = 5 + 3 * count;  // the first line after the tags of head + tags
  const std::string bad_tag = "  - id: x\n    topic: t\n";  // no connection
  // The tags after a faulty first one.
  const std::string bad_tags = "tags:\n" + bad_tag + tags.substr(6);
  // The case that opens with "name: P" has no `head`: one line for the name and 60,001 for the
  // tags put `pairs:` on 60,003, the pair on 60,004 and `version: 2` on 60,005, which equals
  // `after_tags`. Its pair names the unknown tag `x`, yet the version is the fault reported. In
  // the last case the second pair has two faults, and its repeated id comes before its unknown
  // published end.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {head + tags, "(read)"},
      {head + tags + "  - id: t19999\n    connection: c\n    topic: t\n",
       fmt::format("line {}: `id`: the tag `t19999` appears twice", after_tags)},
      // The line pass covers the whole text before the tree, the tree before the records.
      {head + bad_tags + "\tx: 1\n",
       fmt::format("line {}: a tab is used for indentation; use spaces", after_tags + 2)},
      {head + bad_tags + "  x: 1\n", fmt::format("line {}: unexpected indentation", after_tags + 2)},
      {head + bad_tags + "name: Q\n", fmt::format("line {}: the key `name` appears twice", after_tags + 2)},
      {head + bad_tags + "- x\n",
       fmt::format("line {}: unexpected indentation or text after the document", after_tags + 2)},
      // The checks' order, not the file's: the sites before the tags, the version first.
      {head + bad_tags + "sites:\n  - { id: a }\n",
       fmt::format("line {}: `name` is missing", after_tags + 3)},
      {"name: P\n" + tags + "pairs:\n  - { id: p, source: t1, published: x }\nversion: 2\n",
       fmt::format("line {}: version 2 was made by a newer Korvel (this one reads version 1)", after_tags)},
      {head + bad_tags, "line 5: `connection` is missing"},
      {head + tags + "pairs:\n  - { id: p, source: t1, published: t19999 }\n  - { id: p, source: t1, published: x }\n",
       fmt::format("line {}: `id`: the pair `p` appears twice", after_tags + 2)},
  };
  // One directory serves all cases; each writes its text over the same file, so a case must be
  // read back before the next one starts.
  korv_test::TempDir dir;
  for (const auto& c : cases) {
    EXPECT_EQ(message_of(c.text), c.message) << c.text.substr(c.text.size() - 80);
    korv_test::write_file(dir / "plant.korv.yaml", c.text);
    const auto read = read_project_file(dir / "plant.korv.yaml");
    // The file reader's error is already text and must equal the rendered parse error exactly. A
    // fault in the content carries its line number and no path.
    EXPECT_EQ(read ? std::string("(read)") : read.error(), c.message) << c.text.substr(c.text.size() - 80);
  }
  // Bytes that are not UTF-8 at the end of the file come before a fault at its start.
  korv_test::write_file(dir / "plant.korv.yaml", head + "\tx: 1\n" + tags + "# \xC3\x28\n");
  EXPECT_EQ(read_project_file(dir / "plant.korv.yaml").error(),
            (dir / "plant.korv.yaml").string() + ": stream did not contain valid UTF-8");
}

// A file reads as its text does, whichever bytes fall where the file is taken in pieces: a
// character cut in two, a "\r\n" cut between its bytes, a line longer than a piece, and a last
// line with no "\n".
TEST(ProjectReader, AFileReadsAsItsText) {
  // The cuts below are placed at 65,536 and 131,072 bytes from this value. Nothing here compares
  // it with the reader's own piece size, so the two have to be kept equal by hand for the cuts to
  // matter.
  constexpr std::size_t piece = 65536;
  std::string text = head + "tags:\n";
  // Takes the exact offset where the next line shall start, which must lie at least two bytes past
  // the end of the text: the `#` and the newline need them, and a smaller gap would wrap the
  // unsigned `need - 2`.
  const auto pad_to = [&](std::size_t at) {
    // A comment line that makes the next line start at `at`.
    const std::size_t need = at - text.size();
    // One `#`, `need - 2` fillers and one newline are exactly `need` bytes. For the first call the
    // text has 42 bytes and the target is 65,513, so the line is 65,471 bytes long.
    text += "#" + std::string(need - 2, 'x') + "\n";
  };
  // The body mixes line ends: the first three lines end in "\n" and the last in "\r\n", so both
  // kinds occur within one item.
  const auto tag = [](int i, const std::string& label) {
    return "  - id: t" + std::to_string(i) + "\n    label: " + label + "\n    connection: c\n    topic: t\r\n";
  };
  // The 23 is counted from the item that follows: its first line is 10 bytes and "    label: K" is
  // 12, so the first byte of the "ü" is the 23rd and lands at `piece - 1`. A change to that item's
  // id or label needs a new count.
  pad_to(piece - 23);
  text += "  - id: k\n    label: K\xC3\xBChlraum\n    connection: c\n    topic: t\n";  // its "ü" cut in two
  // Stops while at least 100 bytes are left before the target. One tag is shorter than that, so
  // the last one added cannot overrun it and the padding line still fits.
  for (int i = 0; text.size() + 100 < 2 * piece - 23; ++i) text += tag(i, "Pump " + std::to_string(i));
  // The same count as for the first cut: 10 bytes for the id line and 12 up to the `R` put the
  // "\r" at `2 * piece - 1` and its "\n" at the start of the third piece.
  pad_to(2 * piece - 23);
  text += "  - id: r\n    label: R\r\n";  // its "\r" ends the second piece
  text += "    connection: c\n    topic: t\n";
  // A label of three pieces guarantees that at least one whole piece holds no line end, wherever
  // the line starts. The text then stops right after the topic, without a newline.
  text += "  - id: long\n    label: " + std::string(3 * piece, 'L') + "\n    connection: c\n    topic: t";
  // These two checks guard the test's own arithmetic: if an edit above moves a cut, the test stops
  // here and does not go on to pass without exercising it.
  ASSERT_EQ(text.substr(piece - 1, 2), "\xC3\xBC");
  ASSERT_EQ(text.substr(2 * piece - 1, 2), "\r\n");

  korv_test::TempDir dir;
  korv_test::write_file(dir / "plant.korv.yaml", text);
  const auto from_text = parse_project_text(text);
  ASSERT_TRUE(from_text) << from_text.error().render();
  const auto from_file = read_project_file(dir / "plant.korv.yaml");
  ASSERT_TRUE(from_file) << from_file.error();
  // The parse of the whole text in memory is the reference; the checks after it make sure that the
  // reference itself is right at the difficult places.
  EXPECT_EQ(from_file->project, *from_text);
  EXPECT_EQ(from_text->tags[0].label, "K\xC3\xBChlraum");
  EXPECT_EQ(from_text->tags.back().label.size(), 3 * piece);
  // The label is "R" alone: the "\r" belongs to the line end even when its "\n" arrives with the
  // next piece.
  EXPECT_EQ(find_tag_by_id(from_text->tags, "r")->label, "R");

  // A reading asked to stop gives up at its first line, though the read stopped in a character.
  korv::yaml::ReadProgress stopped;
  // Cancelled before the call, so the outcome does not depend on timing.
  stopped.cancel();
  const auto given_up = read_project_file(dir / "plant.korv.yaml", &stopped);
  ASSERT_FALSE(given_up);
  // The first piece ends inside the "ü". The answer must be the stop, not a complaint about
  // invalid UTF-8 for a character whose second byte was not read.
  EXPECT_EQ(given_up.error(), "line 1: the reading was stopped");
}

// Failures of the file itself are worded as path, colon and reason, while faults in its content
// begin with the line. The version case shows the second form coming from the same function.
TEST(ProjectReader, Files) {
  korv_test::TempDir dir;
  auto missing = read_project_file(dir / "none.korv.yaml");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), (dir / "none.korv.yaml").string() + ": No such file or directory");
  // A directory must give a failure with its reason, not an empty text that would then be refused
  // for its content.
  auto folder = read_project_file(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), dir.path().string() + ": Is a directory");

  // The broken bytes stand inside a quoted name, in a text that is otherwise well formed, so the
  // encoding is the only thing to refuse.
  korv_test::write_file(dir / "bad.korv.yaml", head + "sites:\n  - { id: a, name: \"\xC3\x28\" }\n");
  auto bad = read_project_file(dir / "bad.korv.yaml");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), (dir / "bad.korv.yaml").string() + ": stream did not contain valid UTF-8");

  korv_test::write_file(dir / "v2.korv.yaml", "version: 2\nname: P\n");
  EXPECT_EQ(read_project_file(dir / "v2.korv.yaml").error(),
            "line 1: version 2 was made by a newer Korvel (this one reads version 1)");

  korv_test::write_file(dir / "ok.korv.yaml", head);
  auto ok = read_project_file(dir / "ok.korv.yaml");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->project.name, "P");
  EXPECT_EQ(ok->path, dir / "ok.korv.yaml");
  // The reader fills in the path and leaves the separate file name empty.
  EXPECT_EQ(ok->file_name, "");
  EXPECT_FALSE(ok->dirty);
}

TEST(ProjectReader, FormRules) {
  // The result is the message to show, and no value means that the id is accepted.
  EXPECT_EQ(validate_tag_id(""), "A tag needs an id");
  EXPECT_EQ(validate_tag_id("cr1.temp"), std::nullopt);
  EXPECT_EQ(validate_tag_id("A-z_0.9"), std::nullopt);
  EXPECT_EQ(validate_tag_id("cr1 temp"), "An id holds letters, digits, '.', '_' and '-', not ' '");
  // Ids are not trimmed, unlike site names: a leading space is refused as a character that is not
  // allowed.
  EXPECT_EQ(validate_tag_id(" a"), "An id holds letters, digits, '.', '_' and '-', not ' '");
  // The message quotes the whole character, both of its bytes; quoting only the first would make
  // the message itself invalid UTF-8.
  EXPECT_EQ(validate_tag_id("K\xC3\xBChlraum"), "An id holds letters, digits, '.', '_' and '-', not '\xC3\xBC'");

  const std::vector<Site> sites = {{"b1", "bench"}, {"c", "Cold"}};
  // The name is trimmed and then compared without regard to case, so "  Bench  " meets the stored
  // "bench". The message repeats the name as typed, after trimming.
  EXPECT_EQ(validate_site_name(sites, "  Bench  ", std::nullopt).error(), "There is a site named Bench already");
  // The last argument is the id of the site being edited, which is left out of the comparison.
  // Without that, a site could not keep its name or change only its case.
  EXPECT_EQ(validate_site_name(sites, "  Bench  ", "b1").value(), "Bench");
  EXPECT_EQ(validate_site_name(sites, "  ", std::nullopt).error(), "A site needs a name");
  // These bytes are U+3000, the ideographic space: trimming covers Unicode white space, so the
  // name ends up empty.
  EXPECT_EQ(validate_site_name(sites, "\xE3\x80\x80", std::nullopt).error(), "A site needs a name");
  // Whole names are compared, so sharing the start "Cold" with another site is no clash.
  EXPECT_EQ(validate_site_name(sites, "Colder", std::nullopt).value(), "Colder");
  // Only ASCII letters are folded: "Ä" and "ä" count as different, and both names may stand side
  // by side.
  EXPECT_EQ(validate_site_name({{"x", "\xC3\x84rea"}}, "\xC3\xA4rea", std::nullopt).value(), "\xC3\xA4rea");

  EXPECT_EQ(site_display_name(sites, "c"), "Cold");
  // An id with no site is shown as it is, so a reference to an unknown site still has a readable
  // name.
  EXPECT_EQ(site_display_name(sites, "nope"), "nope");
}

}  // namespace
}  // namespace korvel
