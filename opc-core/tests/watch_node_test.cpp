// Watch-list nodes: their file texts, the parser's refusals, aliases made for nodes picked on a
// session, and resolving a list's nodes against a server's namespace table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opc/watchlist/watch_list.hpp"
#include "opc/watchlist/watch_node.hpp"

namespace opc {
namespace {

// These builders take strings and identifiers by value and move them into the node, so the tables
// below can pass temporaries and state an expected node in one expression.
WatchNode standard(Identifier id) { return WatchNode{WatchNode::Standard{std::move(id)}}; }
WatchNode alias(std::string a, Identifier id) { return WatchNode{WatchNode::Alias{std::move(a), std::move(id)}}; }
WatchNode uri(std::string u, Identifier id) { return WatchNode{WatchNode::Uri{std::move(u), std::move(id)}}; }
// The alternative is chosen by position: 0 holds the number, 1 the string, and further down 2 the
// Guid and 3 the ByteString. Reordering the alternatives of Identifier breaks these expectations.
Identifier num(std::uint32_t n) { return Identifier{std::in_place_index<0>, n}; }
Identifier str(std::string s) { return Identifier{std::in_place_index<1>, std::move(s)}; }

// Unlike the other parse errors this text carries no byte offset, so one constant serves every
// spelling of an index, from both parse_watch_node and parse_watch_identifier.
constexpr const char* no_index =
    "a namespace index is not stored: write `alias:<identifier>` or `nsu=<uri>;<identifier>`";

// The cases pin the first character to a letter or underscore; digits and `-` may only follow.
// Dots and colons are refused too, and a colon is what ends an alias in a node text.
TEST(WatchNode, AliasNames) {
  for (const char* good : {"plc", "line-4", "_x", "A_b-9", "x"}) EXPECT_TRUE(is_alias_name(good)) << good;
  for (const char* bad : {"", "4line", "-x", "bad alias", "a.b", "a:b", "é", "ns=2"}) {
    EXPECT_FALSE(is_alias_name(bad)) << bad;
  }
}

TEST(WatchNode, ParsesEachForm) {
  // An identifier type at the start wins over an alias, so the colon in `s=Tank:Level` is plain
  // text. In a URI `;` ends the field, so a literal one is written `%3B` and a percent sign `%25`;
  // after that `;` the identifier runs to the end, as in `s=a;b`.
  const struct {
    const char* text;
    WatchNode node;
    // Kept apart from the input because printing normalizes: the lower-case GUID comes back in
    // upper case.
    const char* printed;  // watch_node_text of the result
  } cases[] = {
      {"i=2258", standard(num(2258)), "i=2258"},
      {"s=Tank:Level", standard(str("Tank:Level")), "s=Tank:Level"},
      {"s=a=b:c", standard(str("a=b:c")), "s=a=b:c"},
      {"line-4:s=Tank.Level", alias("line-4", str("Tank.Level")), "line-4:s=Tank.Level"},
      {"plc:i=7", alias("plc", num(7)), "plc:i=7"},
      {"nsu=urn:x:y;i=5", uri("urn:x:y", num(5)), "nsu=urn:x:y;i=5"},
      {"nsu=urn:x%3By;i=5", uri("urn:x;y", num(5)), "nsu=urn:x%3By;i=5"},
      {"nsu=urn:%25;s=a;b", uri("urn:%", str("a;b")), "nsu=urn:%25;s=a;b"},
      {"b=AQID", standard(Identifier{std::in_place_index<3>, ByteString{1, 2, 3}}), "b=AQID"},
      {"g=72962b91-fa75-4ae6-8d28-b404dc7daf63",
       standard(Identifier{std::in_place_index<2>,
                           Guid{0x72962B91, 0xFA75, 0x4AE6, {0x8D, 0x28, 0xB4, 0x04, 0xDC, 0x7D, 0xAF, 0x63}}}),
       "g=72962B91-FA75-4AE6-8D28-B404DC7DAF63"},
  };
  for (const auto& c : cases) {
    auto r = parse_watch_node(c.text);
    ASSERT_TRUE(r.has_value()) << c.text << ": " << r.error();
    EXPECT_EQ(*r, c.node) << c.text;
    EXPECT_EQ(watch_node_text(*r), c.printed);
    // Printing must lose nothing. Since r holds a value here, a second parse that fails compares
    // unequal as well.
    EXPECT_EQ(parse_watch_node(watch_node_text(*r)), r) << c.text;
  }
}

TEST(WatchNode, Refusals) {
  // Offsets count from zero: `nsu=urn:x` is 9 bytes long, so its missing `;` is reported at byte
  // 9. After an alias the count restarts behind the colon, which is why `line-4:x=1` fails at byte
  // 0 and `plc:i=4294967296` at byte 2. `svr` without `=` is no index prefix; it is read as type
  // `s` followed by a wrong character.
  const struct {
    const char* text;
    std::string error;
  } cases[] = {
      {"ns=2;i=5", no_index},
      {"svr=1;i=5", no_index},
      {"line-4:ns=2;i=5", no_index},
      {"ns=", no_index},
      {"4line:i=1", "`4line` is not a valid namespace alias"},
      {"bad alias:i=1", "`bad alias` is not a valid namespace alias"},
      {":i=1", "`` is not a valid namespace alias"},
      {"nsu=;i=5", "`nsu=` without a namespace URI"},
      {"nsu=urn:x", "byte 9: input ends, expected ';'"},
      {"nsu=urn:x;ns=2;i=5", "byte 10: expected an identifier type (i, s, g or b), found 'n'"},
      {"nsu=urn:x%4;i=1", "byte 9: invalid percent escape in namespace URI"},
      {"x=1", "byte 0: expected an identifier type (i, s, g or b), found 'x'"},
      {"line-4:x=1", "byte 0: expected an identifier type (i, s, g or b), found 'x'"},
      {"plc:i=4294967296", "byte 2: invalid numeric identifier"},
      {"", "byte 0: input ends, expected an identifier type (i, s, g or b)"},
      {"svr=", no_index},
      {"svr", "byte 1: expected '=' after the identifier type, found 'v'"},
  };
  for (const auto& c : cases) {
    auto r = parse_watch_node(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), c.error) << c.text;
  }
  // Called directly, the identifier parser refuses an index too, even index 0, which the standard
  // form stands for.
  EXPECT_EQ(parse_watch_identifier("ns=0;i=1").error(), no_index);
  EXPECT_EQ(parse_watch_identifier("i=1").value(), num(1));
}

TEST(WatchNode, NodesPickedOnASessionGetAliases) {
  const std::vector<std::string> table = {
      "http://opcfoundation.org/UA/", "urn:a", "urn:b", "urn:x:line-4", "urn:y:line-4",
      "urn:x:2024",                   ":::",   "urn:x:boiler/", "urn:z:line-4",
  };
  // The list is shared by all the picks below, so each one sees the aliases that earlier ones
  // added. Namespace 0 needs no alias and must add none.
  WatchList list;
  auto n0 = watch_node_from_node_id(list, table, NodeId::numeric(0, 2258));
  ASSERT_TRUE(n0.has_value());
  EXPECT_EQ(*n0, standard(num(2258)));
  EXPECT_TRUE(list.namespaces.empty());

  // The order matters. Index 3 takes `line-4` from the URI's last segment and reuses it the second
  // time; index 4 ends in the same segment under another URI, so a 2 is appended, and index 8 gets
  // 3. `2024` cannot start an alias and gains `ns`, `:::` leaves just `ns`, and the trailing slash
  // of `boiler/` is dropped.
  const struct {
    std::uint16_t ns;
    const char* alias;
  } picks[] = {{3, "line-4"}, {3, "line-4"}, {4, "line-42"}, {5, "ns2024"}, {6, "ns"},
               {7, "boiler"}, {8, "line-43"}};
  for (const auto& p : picks) {
    auto n = watch_node_from_node_id(list, table, NodeId::string(p.ns, "Tank"));
    ASSERT_TRUE(n.has_value()) << p.ns;
    EXPECT_EQ(*n, alias(p.alias, str("Tank"))) << p.ns;
  }
  // Seven picks name six different namespaces, stored in the order of their first pick.
  ASSERT_EQ(list.namespaces.size(), 6u);
  EXPECT_EQ(list.namespaces[0], (NamespaceAlias{"line-4", "urn:x:line-4"}));
  EXPECT_EQ(list.namespaces[1], (NamespaceAlias{"line-42", "urn:y:line-4"}));
  EXPECT_EQ(list.namespaces[5], (NamespaceAlias{"line-43", "urn:z:line-4"}));

  // An alias already declared for the URI is reused, whatever its name.
  WatchList declared;
  declared.namespaces.push_back({"plc", "urn:a"});
  EXPECT_EQ(watch_node_from_node_id(declared, table, NodeId::numeric(1, 5)).value(), alias("plc", num(5)));
  EXPECT_EQ(declared.namespaces.size(), 1u);

  // A namespace outside the table fails and leaves the list as it was.
  auto outside = watch_node_from_node_id(declared, table, NodeId::numeric(9, 1));
  // The table has nine entries, indexes 0 to 8, so 9 is the first index past its end.
  ASSERT_FALSE(outside.has_value());
  EXPECT_EQ(outside.error().text(), "namespace index 9 is not in the namespace table");
  EXPECT_EQ(declared.namespaces.size(), 1u);
}

TEST(WatchNode, ResolvesItemsAgainstAServer) {
  WatchList list;
  // `gone` is declared but its URI is absent from the server table, while `nope` is not declared
  // at all; the two must give different results.
  list.namespaces = {{"plc", "urn:plc"}, {"gone", "urn:gone"}};
  for (auto node : {standard(num(2258)), alias("plc", str("Tank")), alias("nope", num(1)), alias("gone", num(2)),
                    uri("urn:plc", num(3)), uri("urn:other", num(4))}) {
    list.items.push_back(WatchItem{std::move(node), {}, {}, {}, {}});
  }
  // `urn:plc` appears twice on purpose: the first match, index 2, has to win.
  const std::vector<std::string> table = {"http://opcfoundation.org/UA/", "urn:local", "urn:plc", "urn:plc"};
  const auto r = resolve_watch_items(list, table);
  using R = ItemResolution;
  // One result per item, in item order; an item that cannot be resolved does not stop those after
  // it.
  const std::vector<R> expected = {
      R{R::Resolved{NodeId::numeric(0, 2258)}},       R{R::Resolved{NodeId::string(2, "Tank")}},
      R{R::UnknownAlias{"nope"}},                     R{R::NamespaceNotOnServer{"urn:gone"}},
      R{R::Resolved{NodeId::numeric(2, 3)}},          R{R::NamespaceNotOnServer{"urn:other"}},
  };
  EXPECT_EQ(r, expected);
}

}  // namespace
}  // namespace opc
