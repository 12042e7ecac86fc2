// Watch-list files: every reading rule with its error text and line, the writer's checks and
// its exact output, round trips, and reading from a path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "korv_test/temp_dir.hpp"
#include "opc/watchlist/watch_list.hpp"

namespace opc {
namespace {

// Six lines every valid document here starts with; "items:" follows on line 7.
const std::string head =
    "version: 1\n"
    "server:\n"
    "  applicationUri: urn:test:srv\n"
    "subscription:\n"
    "  name: main\n"
    "  publishingInterval: 500ms\n";

// Gives the error text, or a fixed marker when the document is accepted, so that a wrongly
// accepted document shows as a plain mismatch instead of error() being read from a successful
// result.
std::string read_error(std::string_view text) {
  auto r = parse_watch_list_text(text);
  if (r) return "(no error)";
  return r.error().text();
}

// Alternative 0 of the identifier is the number and alternative 1 the string; naming the index
// fixes the choice whatever the argument converts to.
Identifier num(std::uint32_t n) { return Identifier{std::in_place_index<0>, n}; }
Identifier str(std::string s) { return Identifier{std::in_place_index<1>, std::move(s)}; }

// Sets the node alone. Label, sampling, queue size and deadband stay empty, and the writer leaves
// empty ones out.
WatchItem item(WatchNode node) { return WatchItem{std::move(node), {}, {}, {}, {}}; }

// The reference list for most tests below. The full document, the exact text and the corpus file
// full.uawatch.yaml must all equal it, so a change here has to be made in those too. The refusal
// cases also reach into it by position: namespaces 0 and 1, items 0 to 2.
WatchList sample_list() {
  WatchList list;
  list.application_uri = "urn:plant:server";
  // The second URI contains `;` and `%`, which have a meaning in a node's `nsu=` form but are
  // written unchanged in the namespaces mapping.
  list.namespaces = {{"plc", "urn:plant:plc"}, {"line-4", "urn:x;y%"}};
  list.subscription = {"Boiler hall", 1000, 10, 30};
  // One item for each way to name a node: without a namespace, through the declared alias `plc`,
  // and by a URI written out in full.
  list.items.push_back(item(WatchNode{WatchNode::Standard{num(2258)}}));
  WatchItem tank = item(WatchNode{WatchNode::Alias{"plc", str("Tank.Level")}});
  tank.label = "Pump #1";
  tank.sampling_ms = 250;
  tank.queue_size = 5;
  tank.deadband = Deadband{Deadband::Absolute{0.5}};
  list.items.push_back(tank);
  // This URI is not a declared one, since `line-4` has a `%` more. Its `;` must be escaped as
  // `%3B` in the file, because a bare `;` ends the URI there.
  WatchItem by_uri = item(WatchNode{WatchNode::Uri{"urn:x;y", num(5)}});
  by_uri.label = "Füllstand";
  by_uri.sampling_ms = 0.5;
  by_uri.deadband = Deadband{Deadband::Percent{12.5}};
  list.items.push_back(by_uri);
  return list;
}

// Each row gives a document and the whole error text, line included. The rows also fix which fault
// is named when several are present: a document with version 2 and nothing else is refused for its
// version, not for the keys it lacks.
TEST(WatchListRead, ErrorsWithTheirLines) {
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "line 1: the document must be a mapping with `version`, `server`, `subscription` and `items`"},
      {"# nothing\n", "line 1: the document must be a mapping with `version`, `server`, `subscription` and `items`"},
      {"\n- a\n", "line 2: the document must be a mapping with `version`, `server`, `subscription` and `items`"},
      {"# comment\nserver:\n  applicationUri: x\n", "line 2: `version` is missing"},
      {"# a\n# b\n\nversion: 2\n", "line 4: watch-list version 2 is not supported (this reader reads version 1)"},
      {"version: 0\n", "line 1: watch-list version 0 is not supported (this reader reads version 1)"},
      {"version: one\n", "line 1: `version`: `one` is not a whole number"},
      {"version: ~\nserver: {}\n", "line 1: `version` is missing"},
      {"version: 1\nitems: []\n", "line 1: `server` is missing"},
      {"version: 1\nserver: x\n", "line 2: `server`: expected a mapping"},
      {"version: 1\nserver:\n  other: 1\n", "line 3: `applicationUri` is missing"},
      {"version: 1\nserver: {applicationUri: [a]}\n", "line 2: `applicationUri`: expected text"},
      {head + "namespaces:\n  2x: urn:a\nitems: []\n",
       "line 8: `namespaces`: `2x` is not a valid alias (letters, digits, `_`, `-`; not first a digit)"},
      {head + "namespaces:\n  ok: urn:a\n  plc: ''\nitems: []\n", "line 9: `namespaces`: the alias `plc` has an empty URI"},
      {head + "namespaces:\n  plc: [a]\n", "line 8: `namespaces`: expected text"},
      {head + "namespaces:\n  plc:\n", "line 8: `namespaces`: expected text"},
      {head + "namespaces: [a]\n", "line 7: `namespaces`: expected a mapping of alias to URI"},
      {head + "namespaces:\n  plc: urn:a\n  plc: urn:b\n", "line 9: the key `plc` appears twice"},
      {"version: 1\nserver:\n  applicationUri: u\nsubscription:\n  name: main\n\n  publishingInterval: 1000\n",
       "line 7: `publishingInterval`: `1000` needs a unit: `ms` or `s` (for example `500ms`)"},
      {"version: 1\nserver:\n  applicationUri: u\nsubscription:\n  publishingInterval: 1s\n",
       "line 5: `name` is missing"},
      {"version: 1\nserver:\n  applicationUri: u\nsubscription:\n  name: x\n", "line 5: `publishingInterval` is missing"},
      {"version: 1\nserver:\n  applicationUri: u\n", "line 1: `subscription` is missing"},
      {head + "  keepAliveCount: -1\n", "line 7: `keepAliveCount`: `-1` is not a whole number"},
      {head + "  lifetimeCount: 4294967296\n", "line 7: `lifetimeCount`: `4294967296` is not a whole number"},
      {head, "line 1: `items` is missing"},
      {head + "items: x\n", "line 7: `items`: expected a list"},
      {head + "items: {a: 1}\n", "line 7: `items`: expected a list"},
      {head + "items:\n  - i=85\n", "line 8: `items`: each item is a mapping with at least `node`"},
      {head + "items:\n  - node: i=1\n  - label: x\n", "line 9: `node` is missing"},
      {head + "items:\n  - node: ~\n", "line 8: `node` is missing"},
      {head + "items:\n  - node: ns=2;i=5\n",
       "line 8: `node`: a namespace index is not stored: write `alias:<identifier>` or `nsu=<uri>;<identifier>`"},
      {head + "items:\n  - node: 4line:i=1\n", "line 8: `node`: `4line` is not a valid namespace alias"},
      {head + "items:\n  - node: nsu=;i=5\n", "line 8: `node`: `nsu=` without a namespace URI"},
      {head + "items:\n  - node: [i=1]\n", "line 8: `node`: expected text"},
      {head + "items:\n  - node: x=1\n", "line 8: `node`: byte 0: expected an identifier type (i, s, g or b), found 'x'"},
      {head + "items:\n  - node: i=1\n    deadband: { percent: 150 }\n", "line 9: `deadband`: percent is between 0 and 100"},
      {head + "items:\n  - node: i=1\n    deadband: { percent: -1 }\n",
       "line 9: `deadband`: `-1` is not a number that is zero or more"},
      {head + "items:\n  - node: i=1\n    deadband:\n      absolute: nan\n",
       "line 10: `deadband`: `nan` is not a number that is zero or more"},
      {head + "items:\n  - node: i=1\n    deadband: { absolute: x }\n",
       "line 9: `deadband`: `x` is not a number that is zero or more"},
      {head + "items:\n  - node: i=1\n    deadband: { absolute: [1] }\n", "line 9: `deadband`: expected text"},
      {head + "items:\n  - node: i=1\n    deadband: 5\n",
       "line 9: `deadband`: expected `{ absolute: <number> }` or `{ percent: <number> }`"},
      {head + "items:\n  - node: i=1\n    deadband: {}\n", "line 9: `deadband`: expected `absolute` or `percent`"},
      {head + "items:\n  - node: i=1\n    deadband: { absolute: ~, other: 1 }\n",
       "line 9: `deadband`: expected `absolute` or `percent`"},
      {head + "items:\n  - node: i=1\n    deadband: { absolute: 1, percent: 2 }\n",
       "line 9: `deadband`: `absolute` and `percent` cannot both be set"},
      {head + "items:\n  - node: i=1\n    label: [a]\n", "line 9: `label`: expected text"},
      {head + "items:\n  - node: i=1\n    sampling: 5\n",
       "line 9: `sampling`: `5` needs a unit: `ms` or `s` (for example `500ms`)"},
      {head + "items:\n  - node: i=1\n    queue: 1.5\n", "line 9: `queue`: `1.5` is not a whole number"},
      // The line pass and the tree refuse before any field is read.
      {"version: 2\nserver:\n  a: 1\n\n\n\tx: 1\n", "line 6: a tab is used for indentation; use spaces"},
      {head + "items: []\n\n...\n", "line 9: a second document is not supported in a watch list"},
      {"version: 1\nserver:\n  applicationUri: |\n", "line 3: a block scalar is not supported in a watch list"},
      {"version: 1\nversion: 1\n", "line 2: the key `version` appears twice"},
      {"version: 1\nserver:\n  applicationUri: \"\\q\"\n", "line 3: unknown escape `\\q`"},
      {"version: 1\nserver:\n  applicationUri: \"\\x4\"\n", "line 3: `\\x` needs 2 hex digits"},
      {std::string(1'000'000, '['), "line 1: nesting deeper than 64 levels is not supported in a watch list"},
  };
  // Only the first 200 bytes of a document are printed on failure, since one row is a million
  // brackets long.
  for (const auto& c : cases) EXPECT_EQ(read_error(c.text), c.error) << c.text.substr(0, 200);
}

TEST(WatchListRead, MinimalAndFullLists) {
  // The smallest document that reads: the three required sections and an empty item list. Whatever
  // it leaves out must stay unset or empty in the result.
  auto minimal = parse_watch_list_text(head + "items: []\n");
  ASSERT_TRUE(minimal.has_value()) << minimal.error().text();
  EXPECT_EQ(minimal->application_uri, "urn:test:srv");
  EXPECT_TRUE(minimal->namespaces.empty());
  EXPECT_TRUE(minimal->items.empty());
  EXPECT_EQ(minimal->subscription.name, "main");
  // Intervals are held in milliseconds, so `500ms` gives 500 and `1s` gives 1000.
  EXPECT_EQ(minimal->subscription.publishing_interval_ms, 500);
  // An absent count stays absent; the reader puts no default in its place.
  EXPECT_FALSE(minimal->subscription.keep_alive_count.has_value());

  // A key with nothing after it is null, which for `items` means an empty list. Leaving the key
  // out altogether is an error.
  auto null_items = parse_watch_list_text(head + "items:\n");
  ASSERT_TRUE(null_items.has_value());
  EXPECT_TRUE(null_items->items.empty());

  // Holds the sample list in a form the writer would not produce: a signed version, quoted and
  // flow values, seconds, a block deadband, list entries without indentation and keys the reader
  // does not know. None of this may show in the result; `label: ~` reads as no label, and `%3B`
  // turns back into `;`.
  auto full = parse_watch_list_text(
      "# A watch list\n"
      "version: +1\n"
      "comment: keys not listed are ignored\n"
      "server: { applicationUri: 'urn:plant:server', vendor: x }\n"
      "namespaces:\n"
      "  plc: urn:plant:plc\n"
      "  line-4: \"urn:x;y%\"\n"
      "subscription:\n"
      "  name: Boiler hall\n"
      "  publishingInterval: 1s\n"
      "  keepAliveCount: 10\n"
      "  lifetimeCount: 30\n"
      "  priority: 3\n"
      "items:\n"
      "- node: i=2258\n"
      "  label: ~\n"
      "- node: plc:s=Tank.Level\n"
      "  label: \"Pump #1\"\n"
      "  sampling: 250ms\n"
      "  queue: 5\n"
      "  deadband:\n"
      "    absolute: 0.5\n"
      "  colour: red\n"
      "- { node: nsu=urn:x%3By;i=5, label: Füllstand, sampling: 0.5ms, deadband: { percent: 12.5 } }\n");
  ASSERT_TRUE(full.has_value()) << full.error().text();
  EXPECT_EQ(*full, sample_list());

  // A block deadband and a flow one read the same.
  auto flow = parse_watch_list_text(head + "items:\n  - node: i=1\n    deadband: { absolute: 0.5 }\n");
  auto block = parse_watch_list_text(head + "items:\n  - node: i=1\n    deadband:\n      absolute: 0.5\n");
  ASSERT_TRUE(flow.has_value() && block.has_value());
  EXPECT_EQ(*flow, *block);
  // Compared with a value as well, because two results that both lost the deadband would still
  // equal each other.
  EXPECT_EQ(flow->items[0].deadband, (Deadband{Deadband::Absolute{0.5}}));

  // An alias the list does not declare is the writer's business, not the reader's.
  auto undeclared = parse_watch_list_text(head + "items:\n  - node: plc:i=1\n");
  ASSERT_TRUE(undeclared.has_value());
  EXPECT_EQ(write_watch_list(*undeclared).error().text(), "line 0: `node`: the alias `plc` is not declared");
}

// Fixes the output byte for byte: key order, indentation, the heading comment and the one-line
// deadband. Fields that are not set produce no line, so the first item is its node alone. "Pump
// #1" is quoted because a space followed by `#` would start a comment and cut the label short.
TEST(WatchListWrite, ExactText) {
  auto text = write_watch_list(sample_list());
  ASSERT_TRUE(text.has_value()) << text.error().text();
  EXPECT_EQ(*text,
            "# OPC Vantry watch list. NodeIds are stored by namespace URI, never by index.\n"
            "version: 1\n"
            "server:\n"
            "  applicationUri: urn:plant:server\n"
            "namespaces:\n"
            "  plc: urn:plant:plc\n"
            "  line-4: urn:x;y%\n"
            "subscription:\n"
            "  name: Boiler hall\n"
            "  publishingInterval: 1000ms\n"
            "  keepAliveCount: 10\n"
            "  lifetimeCount: 30\n"
            "items:\n"
            "  - node: i=2258\n"
            "  - node: plc:s=Tank.Level\n"
            "    label: \"Pump #1\"\n"
            "    sampling: 250ms\n"
            "    queue: 5\n"
            "    deadband: { absolute: 0.5 }\n"
            "  - node: nsu=urn:x%3By;i=5\n"
            "    label: Füllstand\n"
            "    sampling: 0.5ms\n"
            "    deadband: { percent: 12.5 }\n");

  WatchList empty;
  // An empty text has to be written as "", as a key with nothing after it would read back as null.
  // In the same way the empty item list is written as `[]`, while the optional namespaces section
  // is left out.
  empty.application_uri = "";
  empty.subscription.name = "s";
  // Negative zero passes the writer's check because it is not less than zero, and its sign is kept
  // in the text.
  empty.subscription.publishing_interval_ms = -0.0;
  auto bare = write_watch_list(empty);
  ASSERT_TRUE(bare.has_value());
  EXPECT_EQ(*bare,
            "# OPC Vantry watch list. NodeIds are stored by namespace URI, never by index.\n"
            "version: 1\n"
            "server:\n"
            "  applicationUri: \"\"\n"
            "subscription:\n"
            "  name: s\n"
            "  publishingInterval: -0ms\n"
            "items: []\n");
}

// Writes a list full of awkward values, reads it back and expects the same list. A fault in either
// the quoting or the parsing shows up here, unless the two cancel each other out; the exact-text
// tests cover that side.
TEST(WatchListWrite, RoundTrips) {
  WatchList list = sample_list();
  // Texts that YAML would take for something else if written bare: booleans, nulls, numbers,
  // lists, mappings, comments and anchors, along with leading or trailing spaces, line breaks and
  // control characters. The byte order mark is a literal of its own because the `b` of "bom" would
  // otherwise be read as another hex digit.
  const std::vector<std::string> labels = {
      "Pump #1", "yes", "Off", "42", "a: b", "- spare", "ends ", "Pump 1", "Füllstand", "urn:x:y", "line\nfeed",
      "", "null", "~", "tab\there", "quote\"and\\", "12:30", "0x1F", "1e5", "'single'", "[x]", "{y}", "a,b",
      "\u2028sep", "\xEF\xBB\xBF" "bom", "  lead", "trail:", "#hash", "&amp", "*star", "!bang", "|pipe", ">gt",
      "%pct", "@at", "`tick`", "x # y", "nan", "-inf", ".5", "\x7F\xC2\x85", "\r\n"};
  for (const auto& l : labels) {
    // The text serves both as identifier and as label, so it has to survive inside a node text as
    // well as on its own.
    WatchItem it = item(WatchNode{WatchNode::Standard{str(l)}});
    it.label = l;
    list.items.push_back(it);
  }
  // The URI already contains "%25", so its `%` must be escaped too, or it would come back as a
  // bare `%`. The identifier contains `;` and `:`, the same characters that separate the parts of
  // a node text.
  list.items.push_back(item(WatchNode{WatchNode::Uri{"urn:%25;;", str("a;b:c")}}));
  // 1e300 and 5e-324, the smallest positive double, lie near the two ends of the range; the text
  // must carry enough digits to give back exactly the same value.
  list.items.back().sampling_ms = 1e300;
  list.items.back().deadband = Deadband{Deadband::Absolute{5e-324}};
  auto text = write_watch_list(list);
  ASSERT_TRUE(text.has_value()) << text.error().text();
  auto back = parse_watch_list_text(*text);
  ASSERT_TRUE(back.has_value()) << back.error().text() << "\n" << *text;
  EXPECT_EQ(*back, list);
  // Writing the list that was read gives the same bytes, so saving a file again without a change
  // leaves it as it was.
  EXPECT_EQ(write_watch_list(*back).value(), *text);

  // 1s reads as 1000 and is written back as 1000ms.
  auto seconds = parse_watch_list_text(
      "version: 1\nserver:\n  applicationUri: u\nsubscription:\n  name: n\n  publishingInterval: 1s\nitems: []\n");
  ASSERT_TRUE(seconds.has_value());
  EXPECT_NE(write_watch_list(*seconds).value().find("  publishingInterval: 1000ms\n"), std::string::npos);
}

// A label stays bare only if it reads back as the same text. `urn:x:y` does, because its colons
// have no space after them, while `a: b` would become a mapping and `42` a number. U+2028 and
// U+0085 are escaped because YAML can treat them as line breaks.
TEST(WatchListWrite, ScalarsArePlainOnlyWhenSafe) {
  const struct {
    std::string label;
    std::string written;
  } cases[] = {
      {"Pump #1", "\"Pump #1\""},    {"42", "\"42\""},         {"yes", "\"yes\""},
      {"Off", "\"Off\""},            {"- spare", "\"- spare\""}, {"a: b", "\"a: b\""},
      {"ends ", "\"ends \""},        {"Pump 1", "Pump 1"},     {"Füllstand", "Füllstand"},
      {"urn:x:y", "urn:x:y"},        {"nsu=urn:x;i=5", "nsu=urn:x;i=5"},
      {"line\nfeed", "\"line\\nfeed\""}, {"tab\t", "\"tab\\t\""}, {"\x01", "\"\\u0001\""},
      {"\u2028", "\"\\u2028\""},     {"\xC2\x85", "\"\\u0085\""}, {"q\"\\", "\"q\\\"\\\\\""},
  };
  for (const auto& c : cases) {
    WatchList list = sample_list();
    // A single item leaves just one label line in the output, so the search below cannot hit
    // another item's label.
    list.items = {item(WatchNode{WatchNode::Standard{num(1)}})};
    list.items[0].label = c.label;
    auto text = write_watch_list(list);
    ASSERT_TRUE(text.has_value());
    // The indentation and the line break are part of the search, so a label with extra characters
    // at its end does not match.
    EXPECT_NE(text->find("    label: " + c.written + "\n"), std::string::npos) << c.label << "\n" << *text;
    std::string direct;
    // The scalar writer on its own must give the same text as the whole list does, which ties the
    // two together.
    write_yaml_scalar(direct, c.label);
    EXPECT_EQ(direct, c.written);
  }
}

// Numbers are written in plain decimals, without an exponent and with no more digits than needed:
// 1e-7 becomes 0.0000001ms and 0.1 stays 0.1ms.
TEST(WatchListWrite, Numbers) {
  const struct {
    double ms;
    const char* written;
  } cases[] = {{250, "250ms"}, {0.5, "0.5ms"}, {-0.0, "-0ms"}, {1000, "1000ms"}, {0.1, "0.1ms"},
               {1e-7, "0.0000001ms"}, {123456789012, "123456789012ms"}};
  for (const auto& c : cases) {
    WatchList list = sample_list();
    list.items = {item(WatchNode{WatchNode::Standard{num(1)}})};
    list.items[0].sampling_ms = c.ms;
    auto text = write_watch_list(list);
    ASSERT_TRUE(text.has_value()) << c.written;
    EXPECT_NE(text->find(std::string("\n    sampling: ") + c.written + "\n"), std::string::npos) << *text;
    auto back = parse_watch_list_text(*text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->items[0].sampling_ms, c.ms);
    // The comparison above treats -0.0 and 0.0 as equal, so the sign needs its own check.
    EXPECT_EQ(std::signbit(*back->items[0].sampling_ms), std::signbit(c.ms));
  }
}

// Each row spoils one thing in a fresh sample list and expects the writer to refuse it with the
// given message, so that no file is produced that the reader would reject or read differently.
TEST(WatchListWrite, RefusesWhatTheFileCannotHold) {
  // Static, because the lambdas in the table must capture nothing to convert to the plain function
  // pointer `change`, yet still use these two values.
  static constexpr double inf = std::numeric_limits<double>::infinity();
  // Comparisons such as `< 0` or `> 100` are false for NaN, so a range check built on them alone
  // would let it through; the NaN rows guard against that.
  static constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    void (*change)(WatchList&);
    const char* error;
  } cases[] = {
      {"bad alias", [](WatchList& l) { l.namespaces[0].alias = "4plc"; }, "line 0: `namespaces`: `4plc` is not a valid alias"},
      {"twice", [](WatchList& l) { l.namespaces[1].alias = "plc"; }, "line 0: `namespaces`: the alias `plc` is declared twice"},
      {"empty uri", [](WatchList& l) { l.namespaces[1].uri = ""; }, "line 0: `namespaces`: the alias `line-4` has an empty URI"},
      {"negative interval", [](WatchList& l) { l.subscription.publishing_interval_ms = -1; },
       "line 0: `publishingInterval`: must be a finite, non-negative number of milliseconds"},
      {"infinite interval", [](WatchList& l) { l.subscription.publishing_interval_ms = inf; },
       "line 0: `publishingInterval`: must be a finite, non-negative number of milliseconds"},
      {"nan interval", [](WatchList& l) { l.subscription.publishing_interval_ms = nan; },
       "line 0: `publishingInterval`: must be a finite, non-negative number of milliseconds"},
      {"empty node uri", [](WatchList& l) { l.items[2].node = WatchNode{WatchNode::Uri{"", num(1)}}; },
       "line 0: `node`: an empty namespace URI"},
      {"undeclared", [](WatchList& l) { l.namespaces.erase(l.namespaces.begin()); },
       "line 0: `node`: the alias `plc` is not declared"},
      {"negative sampling", [](WatchList& l) { l.items[1].sampling_ms = -0.5; },
       "line 0: `sampling`: must be a finite, non-negative number of milliseconds"},
      {"nan sampling", [](WatchList& l) { l.items[0].sampling_ms = nan; },
       "line 0: `sampling`: must be a finite, non-negative number of milliseconds"},
      {"negative absolute", [](WatchList& l) { l.items[1].deadband = Deadband{Deadband::Absolute{-1}}; },
       "line 0: `deadband`: absolute must be finite and not negative"},
      {"infinite absolute", [](WatchList& l) { l.items[1].deadband = Deadband{Deadband::Absolute{inf}}; },
       "line 0: `deadband`: absolute must be finite and not negative"},
      {"percent above", [](WatchList& l) { l.items[2].deadband = Deadband{Deadband::Percent{100.5}}; },
       "line 0: `deadband`: percent must be between 0 and 100"},
      {"percent below", [](WatchList& l) { l.items[2].deadband = Deadband{Deadband::Percent{-1}}; },
       "line 0: `deadband`: percent must be between 0 and 100"},
      {"percent nan", [](WatchList& l) { l.items[2].deadband = Deadband{Deadband::Percent{nan}}; },
       "line 0: `deadband`: percent must be between 0 and 100"},
  };
  for (const auto& c : cases) {
    WatchList list = sample_list();
    // The row "undeclared" removes the first namespace, `plc`, which the second item still refers
    // to.
    c.change(list);
    auto r = write_watch_list(list);
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().text(), c.error) << c.name;
  }
  // The limits themselves are accepted.
  WatchList edge = sample_list();
  // 100 is still a percentage where 100.5 is not, and negative zero counts as zero for the
  // deadband and the sampling interval alike.
  edge.items[2].deadband = Deadband{Deadband::Percent{100}};
  edge.items[1].deadband = Deadband{Deadband::Absolute{-0.0}};
  edge.items[1].sampling_ms = -0.0;
  EXPECT_TRUE(write_watch_list(edge).has_value());
}

// Covers what reading from a path adds to parsing a text: the path in front of each error, the
// system's own messages, and a check of the encoding.
TEST(WatchListFile, ReadsFromAPath) {
  korv_test::TempDir dir("opc-watch");
  const auto good = dir / "plant.uawatch.yaml";
  korv_test::write_file(good, write_watch_list(sample_list()).value());
  auto list = read_watch_list_text(good);
  ASSERT_TRUE(list.has_value()) << list.error();
  EXPECT_EQ(*list, sample_list());

  const auto boiler = dir / "boiler.uawatch.yaml";
  korv_test::write_file(boiler, head + "items:\n  - label: x\n");
  EXPECT_EQ(read_watch_list_text(boiler).error(), boiler.string() + ": line 8: `node` is missing");

  const auto missing = dir / "missing.uawatch.yaml";
  EXPECT_EQ(read_watch_list_text(missing).error(), missing.string() + ": No such file or directory");
  // A path that exists but is a directory is reported as such, not as a missing file.
  EXPECT_EQ(read_watch_list_text(dir.path()).error(), dir.path().string() + ": Is a directory");

  const auto latin1 = dir / "latin1.uawatch.yaml";
  // 0xFC is ü in Latin-1 but can never occur in valid UTF-8. The document is otherwise correct, so
  // the encoding is the one reason to refuse it, and the message has no line.
  korv_test::write_file(latin1, head + "items:\n  - node: i=1\n    label: F\xFCllstand\n");
  EXPECT_EQ(read_watch_list_text(latin1).error(), latin1.string() + ": stream did not contain valid UTF-8");
}

// read_watch_list_file returns the text next to the list or error, so a caller still has the
// content when the list does not read.
TEST(WatchListFile, KeepsTheTextItRead) {
  korv_test::TempDir dir("opc-watch");
  const std::string good_text = write_watch_list(sample_list()).value();
  const std::string bad_text = head + "items:\n  - label: x\n";
  const auto good = dir / "plant.uawatch.yaml";
  const auto boiler = dir / "boiler.uawatch.yaml";
  const auto latin1 = dir / "latin1.uawatch.yaml";
  korv_test::write_file(good, good_text);
  korv_test::write_file(boiler, bad_text);
  korv_test::write_file(latin1, head + "items:\n  - node: i=1\n    label: F\xFCllstand\n");
  struct Case {
    std::filesystem::path path;
    // The text expected even when reading fails: unchanged for a parse error, with U+FFFD (EF BF
    // BD) in place of the invalid byte for bad UTF-8, and empty when there is no file.
    std::string text;
    std::optional<std::string> error;  // none: the list reads
  };
  const Case cases[] = {
      {good, good_text, std::nullopt},
      {boiler, bad_text, boiler.string() + ": line 8: `node` is missing"},
      {latin1, head + "items:\n  - node: i=1\n    label: F\xEF\xBF\xBDllstand\n",
       latin1.string() + ": stream did not contain valid UTF-8"},
      {dir / "missing.uawatch.yaml", "", (dir / "missing.uawatch.yaml").string() + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    const WatchListFile file = read_watch_list_file(c.path);
    EXPECT_EQ(file.text, c.text) << c.path;
    if (c.error) {
      // Stops the test before error() is read from a result that holds a list; the other branch
      // guards the list in the same way.
      ASSERT_FALSE(file.list.has_value()) << c.path;
      EXPECT_EQ(file.list.error(), *c.error);
    } else {
      ASSERT_TRUE(file.list.has_value()) << file.list.error();
      EXPECT_EQ(*file.list, sample_list());
    }
  }
}

// Ties the corpus files to the rules tested above, so that an edit to one of them that changes its
// meaning is noticed. The folder is found through KORVEL_SOURCE_DIR, which the build has to
// define.
TEST(WatchListFile, CorpusEntriesReadAsExpected) {
  const std::string corpus = std::string(KORVEL_SOURCE_DIR) + "/opc-core/fuzz/corpus/watchlist/";
  const std::string brackets = korv_test::read_file(corpus + "million-brackets.uawatch.yaml");
  // The file must hold exactly the million brackets used in the error table, without even a line
  // break at the end.
  EXPECT_EQ(brackets, std::string(1'000'000, '['));
  EXPECT_EQ(read_error(brackets), "line 1: nesting deeper than 64 levels is not supported in a watch list");
  EXPECT_EQ(read_error(korv_test::read_file(corpus + "nesting-65.uawatch.yaml")),
            "line 1: nesting deeper than 64 levels is not supported in a watch list");
  // 64 levels are still allowed, so this document gets past the depth check and fails only because
  // it is not a mapping; one level more is refused for its depth.
  EXPECT_EQ(read_error(korv_test::read_file(corpus + "nesting-64.uawatch.yaml")),
            "line 1: the document must be a mapping with `version`, `server`, `subscription` and `items`");
  auto full = parse_watch_list_text(korv_test::read_file(corpus + "full.uawatch.yaml"));
  ASSERT_TRUE(full.has_value()) << full.error().text();
  // The corpus file and sample_list() have to be changed together.
  EXPECT_EQ(*full, sample_list());
}

}  // namespace
}  // namespace opc
