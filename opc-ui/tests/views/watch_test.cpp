// The watch-list page's model: the file view's colours at its edge cases and its packed text, the
// form the page keeps a list in, the 200-row limit, the chips, the live link that never takes an
// event subscription, and the alias rows.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "views/watch/watch_model.hpp"

namespace opc::ui::views {
namespace {

using vantry::Role;

std::vector<std::pair<std::string, Role>> runs(std::string_view text) {
  std::vector<std::pair<std::string, Role>> out;
  for (const FileRun& r : watch_file_runs(text)) out.emplace_back(r.text, r.colour);
  return out;
}

TEST(OpcPagesWatch, FileViewColours) {
  using R = std::vector<std::pair<std::string, Role>>;
  EXPECT_EQ(runs("  - node: p:s=Tank.Level"),
            (R{{"  ", Role::text}, {"- ", Role::grey1}, {"node", Role::purple}, {":", Role::grey1},
               {" p:s=Tank.Level", Role::value1}}));
  EXPECT_EQ(runs("sampling_ms: 500"), (R{{"sampling_ms", Role::purple}, {":", Role::grey1}, {" 500", Role::value2}}));
  EXPECT_EQ(runs("deadband: -1"), (R{{"deadband", Role::purple}, {":", Role::grey1}, {" -1", Role::value1}}));
  EXPECT_EQ(runs("opts: {a: 1}"), (R{{"opts", Role::purple}, {": {a: 1}", Role::grey1}}));
  EXPECT_EQ(runs("items:"), (R{{"items", Role::purple}, {":", Role::grey1}}));
  EXPECT_EQ(runs("# note: not a key"), (R{{"# note: not a key", Role::grey2}}));
  EXPECT_EQ(runs("key:value"), (R{{"key:value", Role::text}}));
  EXPECT_EQ(runs("a: 1\r\nb:\r\n"),
            (R{{"a", Role::purple}, {":", Role::grey1}, {" 1", Role::value2}, {"\n", Role::text}, {"b", Role::purple},
               {":", Role::grey1}, {"\n", Role::text}}));
}

// A plant's list as files have it: every item a node and a label, numbered on.
std::string plant_list_text(std::size_t items) {
  std::string out = "version: 1\nnamespaces:\n  p: urn:plant\nsubscription:\n  name: Plant\nitems:\n";
  for (std::size_t i = 0; i < items; ++i) {
    if (i % 5 < 2) out += fmt::format("  - node: p:s=Intake.P10{}.Speed\n    label: Speed {}\n", 1 + i % 5, i);
    else out += fmt::format("  - node: p:s=Line1.Tag{:06}\n    label: Tag {}\n", i, i);
  }
  return out;
}

// The lines of a text as the file view shows them: split at "\n", each without "\n" or "\r\n",
// a last line without an end counted, none after a last line end.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.emplace_back(line);
    start = end + 1;
  }
  return out;
}

// The file view's text, packed once with the page: every line as the text has it, the widest
// line in code points, the whole text again byte for byte; and the reading line's text.
TEST(OpcPagesWatch, FileLinesAndTheReadingLine) {
  std::string many;
  for (std::size_t i = 0; i < 3 * WatchFileText::block_lines + 5; ++i)
    many += fmt::format("l{}{}", i % 7 == 0 ? i : i / 3, i % 3 == 0 ? "\r\n" : "\n");
  struct Case {
    std::string text;
    std::size_t widest;
  };
  const Case cases[] = {
      {"", 0},
      {"\n\n", 0},
      {"a: 1\r\n\n  - node: \xC3\xA9t\xC3\xA9\nlast", 13},
      {"no end\r", 7},
      {"abc\nabd\nabc\nxabc\nabcx\nab\n", 4},
      {many, 5},
      {plant_list_text(500), 31},
  };
  for (const Case& c : cases) {
    const WatchPageInput page{WatchList{}, c.text, std::nullopt, "", {}, std::nullopt, 0, 0};
    const WatchFileText& packed = page.file_text;
    const std::vector<std::string> lines = split_lines(c.text);
    ASSERT_EQ(packed.line_count(), lines.size()) << c.text;
    EXPECT_EQ(packed.widest(), c.widest) << c.text;
    EXPECT_EQ(packed.size(), c.text.size());
    EXPECT_EQ(packed.text(), c.text);
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(packed.line(i), lines[i]) << i;
    EXPECT_EQ(packed.line(lines.size()), "");
    // The lines in view, across the blocks they are packed in, each given once and in order.
    for (const auto& [first, last] : {std::pair<std::size_t, std::size_t>{0, 3}, {60, 130}, {2, lines.size() + 9}}) {
      std::vector<std::string> seen;
      std::size_t next = first;
      packed.for_each_line(first, last, [&](std::size_t i, std::string_view line) {
        EXPECT_EQ(i, next++);
        seen.emplace_back(line);
      });
      const std::size_t from = std::min(first, lines.size()), to = std::min(last, lines.size());
      EXPECT_EQ(seen, std::vector<std::string>(lines.begin() + from, lines.begin() + to)) << first;
    }
  }
  // A plant's list, whose lines repeat each other but for a number or a name, is kept in a
  // small part of its text.
  const WatchFileText plant(plant_list_text(20'000));
  EXPECT_LT(plant.packed_bytes(), plant.size() / 3);
  EXPECT_EQ(watch_reading_text("/w/big.uawatch.yaml", 12'345'678, 49'012'345, 250'000),
            "Reading big.uawatch.yaml \xC2\xB7 12.3 of 49.0 MB \xC2\xB7 250,000 items");
  EXPECT_EQ(watch_reading_text("/w/big.uawatch.yaml", 0, 0, 0), "Reading big.uawatch.yaml");
}

// The page's form of a list: node texts and labels as the list has them, the alias counts, and
// the head that the shown rows resolve from.
TEST(OpcPagesWatch, TheKeptListHoldsTextsAndCounts) {
  WatchList list;
  list.namespaces = {{"p", "urn:korvel:test:plant"}, {"q", "urn:korvel:test:gone"}};
  list.subscription.name = "Tanks";
  for (const char* node : {"p:s=Tank.Level", "i=2258", "q:s=X", "nsu=urn:x;i=5", "p:s=Y"}) {
    WatchItem item;
    item.node = *parse_watch_node(node);
    if (std::string_view(node) != "i=2258") item.label = std::string("label ") + node;
    list.items.push_back(std::move(item));
  }
  const KeptWatchList kept(list);
  ASSERT_EQ(kept.size(), 5u);
  for (std::size_t i = 0; i < list.items.size(); ++i) {
    EXPECT_EQ(kept.node_text(i), watch_node_text(list.items[i].node)) << i;
    EXPECT_EQ(kept.label(i), list.items[i].label) << i;
  }
  EXPECT_EQ(kept.alias_uses(), (std::vector<std::size_t>{2, 1}));
  EXPECT_EQ(kept.subscription.name, "Tanks");
  WatchList head = kept.head(2);
  EXPECT_EQ(head.namespaces, list.namespaces);
  ASSERT_EQ(head.items.size(), 2u);
  EXPECT_EQ(head.items[0].node, list.items[0].node);
  EXPECT_EQ(head.items[1].label, std::nullopt);
  EXPECT_EQ(kept.head(9).items.size(), 5u);
  EXPECT_EQ(kept.node_text(5), "");

  // A list longer than the page lists keeps the texts of the items it lists and counts the rest.
  WatchList longer = list;
  while (longer.items.size() < kept_watch_items + 50) longer.items.push_back(list.items[longer.items.size() % 5]);
  const KeptWatchList long_kept(longer);
  EXPECT_EQ(long_kept.size(), kept_watch_items + 50);
  EXPECT_EQ(long_kept.alias_uses(), (std::vector<std::size_t>{2 * longer.items.size() / 5, longer.items.size() / 5}));
  EXPECT_EQ(long_kept.node_text(kept_watch_items - 1), watch_node_text(longer.items[kept_watch_items - 1].node));
  EXPECT_EQ(long_kept.label(kept_watch_items - 1), longer.items[kept_watch_items - 1].label);
  EXPECT_EQ(long_kept.node_text(kept_watch_items), "");
  EXPECT_EQ(long_kept.label(kept_watch_items), std::nullopt);
  EXPECT_EQ(long_kept.head(kept_watch_items + 50).items.size(), kept_watch_items);
}

WatchList list_of(std::size_t n) {
  WatchList list;
  list.namespaces = {{"p", "urn:korvel:test:plant"}, {"q", "urn:korvel:test:gone"}};
  for (std::size_t i = 0; i < n; ++i) {
    WatchItem item;
    item.node.value = WatchNode::Alias{i == 1 ? "q" : "p", Identifier{std::in_place_index<1>, "Tank" + std::to_string(i)}};
    if (i != 0) item.label = "Tank " + std::to_string(i);
    list.items.push_back(std::move(item));
  }
  return list;
}

LiveModel plant_model(const std::string& path, bool events) {
  LiveModel model;
  LiveConnection c;
  c.id = "line1";
  c.name = "Line 1 bench";
  c.namespaces = std::make_shared<const std::vector<std::string>>(
      std::vector<std::string>{"http://opcfoundation.org/UA/", "urn:x", "urn:korvel:test:plant"});
  SubscriptionModel sub;
  sub.name = "tanks";
  sub.events = events;
  sub.watch_list_path = path;
  SubscriptionRow row;
  row.node = NodeId::string(2, "Tank2");
  row.value = VariantValue::scalar(WireValue::make<WireValue::Double>(3.5));
  row.unit = "m";
  row.status = 0x80000000u;
  sub.rows.push_back(row);
  c.subscriptions.push_back(sub);
  model.connections.push_back(c);
  return model;
}

TEST(OpcPagesWatch, TwoHundredRowsAndTheRest) {
  const WatchList list = list_of(201);
  WatchPageInput page{list, "", std::nullopt, "", {}, std::nullopt, 0, 0};
  const WatchItems items = watch_items(list, page, LiveModel{}, "/w/tanks.uawatch.yaml");
  EXPECT_EQ(items.rows.size(), 200u);
  EXPECT_EQ(items.more, "1 more in the file below");
  EXPECT_EQ(items.note, "not subscribed: Subscribe shows their values");
  EXPECT_EQ(items.rows[0].label, "p:s=Tank0");  // no label: the node text once
  EXPECT_FALSE(items.rows[0].node);
  EXPECT_EQ(items.rows[2].node, "p:s=Tank2");
  EXPECT_FALSE(items.rows[2].right);  // nothing resolved
  EXPECT_FALSE(watch_items(list_of(200), page, LiveModel{}, "x").more);
}

TEST(OpcPagesWatch, LinkedValuesAndEventSubscriptionsNeverLinked) {
  const std::string path = "/w/tanks.uawatch.yaml";
  const WatchList list = list_of(4);
  WatchPageInput page{list, "", std::nullopt, "", {}, std::nullopt, 0, 0};
  LiveModel model = plant_model(path, false);
  WatchItems items = watch_items(list, page, model, path);
  EXPECT_EQ(items.note, "live from tanks \xC2\xB7 Line 1 bench");
  EXPECT_EQ(items.rows[1].right, "not resolved");
  EXPECT_EQ(items.rows[1].right_colour, Role::warning);
  EXPECT_EQ(items.rows[2].right, "3.50 m");
  EXPECT_EQ(items.rows[2].right_colour, Role::danger);  // Bad shows in danger, number or not
  EXPECT_FALSE(items.rows[3].right);                    // resolved but not among the items

  model = plant_model(path, true);
  EXPECT_EQ(watch_link(model, path).sub, nullptr);
  items = watch_items(list, page, model, path);
  EXPECT_EQ(items.note, "not subscribed: Subscribe shows their values");
  EXPECT_FALSE(items.rows[2].right);
  page.opened_on = "line1";  // resolved against the connection, without values
  items = watch_items(list, page, model, path);
  EXPECT_EQ(items.rows[1].right, "not resolved");
  EXPECT_FALSE(items.rows[2].right);
}

TEST(OpcPagesWatch, ChipsAndAliasRows) {
  const WatchList list = list_of(3);
  WatchPageInput page{list, "", std::nullopt, "", {}, std::nullopt, 0, 0};
  auto chips = watch_status_chips(page, 3);
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0].text, "YAML valid");
  EXPECT_EQ(chips[1].text, "3 items, not opened on a server yet");
  page.opened_on = "line1";
  page.server_name = "Line 1 bench";
  page.total = 3;
  page.resolved = 2;
  page.not_resolved = {{"q:s=Tank1", "urn:korvel:test:gone is not in the NamespaceArray"}};
  page.other_server = "urn:other";
  chips = watch_status_chips(page, 3);
  ASSERT_EQ(chips.size(), 3u);
  EXPECT_EQ(chips[1].text, "2 of 3 nodes resolve on Line 1 bench");
  EXPECT_EQ(chips[1].colour, Role::warning);
  EXPECT_EQ(chips[2].text, "made on another server: urn:other");

  const LiveModel model = plant_model("x", false);
  auto rows = alias_rows(list, &model.connections[0]);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].right, "ns=2 today \xC2\xB7 2 items");
  EXPECT_EQ(rows[1].right, "not in the NamespaceArray \xC2\xB7 1 items");
  EXPECT_EQ(rows[1].right_colour, Role::warning);
  rows = alias_rows(list, nullptr);
  EXPECT_EQ(rows[0].right, "not in the NamespaceArray \xC2\xB7 2 items");
}

}  // namespace
}  // namespace opc::ui::views
