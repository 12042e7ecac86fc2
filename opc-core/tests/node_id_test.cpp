/*
 * Pins the text forms of node ids: what is accepted, what is printed back, and the exact message
 * and byte offset for what is refused. Plain ids are covered first, then the expanded form with a
 * server index and a namespace URI, then the conversion between namespace index and URI through a
 * table of strings whose positions are the indexes. The last test covers equality, hashing and the
 * debug text.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "opc/nodeid/namespace_table.hpp"
#include "opc/nodeid/node_id.hpp"

namespace opc {
namespace {

// The printed text is the normal form and may differ from the input: namespace 0 is dropped,
// "ns=007" becomes "ns=7", and GUID letters turn to upper case.
TEST(NodeIdText, ReadsAndPrintsEachIdentifierKind) {
  struct Case {
    std::string_view text;
    std::uint16_t ns;
    IdentifierKind kind;
    std::string_view printed;
  } cases[] = {
      {"i=85", 0, IdentifierKind::Numeric, "i=85"},
      {"ns=0;i=85", 0, IdentifierKind::Numeric, "i=85"},
      {"ns=007;i=1", 7, IdentifierKind::Numeric, "ns=7;i=1"},
      {"i=4294967295", 0, IdentifierKind::Numeric, "i=4294967295"},
      {"ns=2;s=Pump 1;Speed", 2, IdentifierKind::String, "ns=2;s=Pump 1;Speed"},
      {"s=", 0, IdentifierKind::String, "s="},
      {"b=", 0, IdentifierKind::Opaque, "b="},
      {"b=AQID", 0, IdentifierKind::Opaque, "b=AQID"},
      {"g=72962b91-fa75-4ae6-8d28-b404dc7daf63", 0, IdentifierKind::Guid, "g=72962B91-FA75-4AE6-8D28-B404DC7DAF63"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto node = node_id_from_text(c.text);
    ASSERT_TRUE(node.has_value()) << node.error().text();
    EXPECT_EQ(node->namespace_index, c.ns);
    EXPECT_EQ(node->kind(), c.kind);
    EXPECT_EQ(node_id_text(*node), c.printed);
  }
  // Opaque ids are base64 in text and raw bytes in memory: "AQID" is 1, 2, 3.
  EXPECT_EQ(std::get<ByteString>(node_id_from_text("b=AQID")->identifier), (ByteString{1, 2, 3}));
  // The semicolon separates just the namespace from the identifier; after "s=" the rest of the
  // text is taken as it is, further semicolons included.
  EXPECT_EQ(std::get<std::string>(node_id_from_text("ns=2;s=Pump 1;Speed")->identifier), "Pump 1;Speed");
  auto g = std::get<Guid>(node_id_from_text("g=72962B91-FA75-4AE6-8D28-B404DC7DAF63")->identifier);
  // The first three GUID groups are read as numbers, while the last two fill data4 byte by byte in
  // text order, from 8D to 63.
  EXPECT_EQ(g.data1, 0x72962B91u);
  EXPECT_EQ(g.data2, 0xFA75);
  EXPECT_EQ(g.data3, 0x4AE6);
  EXPECT_EQ(g.data4[0], 0x8D);
  EXPECT_EQ(g.data4[7], 0x63);
}

// Offsets count bytes from 0. A bad number is reported at the start of its value, so both "i=1 "
// and 4294967296, one past the 32-bit maximum, give byte 2. A base64 length fault points just past
// the value: in "ns=65535;b=AQID====" that is 9 + 2 + 8 = 19. In "b=AR==" and "b=AQJ=" the last
// symbol before the padding has unused bits that aren't zero, so that symbol's own byte is named.
TEST(NodeIdText, RefusesWithTheOffendingByte) {
  struct Case {
    std::string_view text;
    std::string_view message;
  } cases[] = {
      {"", "byte 0: input ends, expected an identifier type (i, s, g or b)"},
      {"I=1", "byte 0: expected an identifier type (i, s, g or b), found 'I'"},
      {" i=1", "byte 0: expected an identifier type (i, s, g or b), found ' '"},
      {"\ti=1", "byte 0: expected an identifier type (i, s, g or b), found '\\t'"},
      {"\x7fi=1", "byte 0: expected an identifier type (i, s, g or b), found '\\u{7f}'"},
      {"\xc3\xa9=1", "byte 0: expected an identifier type (i, s, g or b), found '\xc3\xa9'"},
      {"i", "byte 1: input ends, expected '=' after the identifier type"},
      {"i:1", "byte 1: expected '=' after the identifier type, found ':'"},
      {"i=", "byte 2: invalid numeric identifier"},
      {"i=+1", "byte 2: invalid numeric identifier"},
      {"i=-1", "byte 2: invalid numeric identifier"},
      {"i=1 ", "byte 2: invalid numeric identifier"},
      {"i=4294967296", "byte 2: invalid numeric identifier"},
      {"ns=;i=1", "byte 3: invalid namespace index"},
      {"ns=65536;i=1", "byte 3: invalid namespace index"},
      {"ns=2", "byte 4: input ends, expected ';'"},
      {"ns=1;x=5", "byte 5: expected an identifier type (i, s, g or b), found 'x'"},
      {"g=72962B91-FA75-4AE6-8D28", "byte 25: input ends, expected the rest of a 36-character GUID"},
      {"g=72962B91-FA75-4AE6-8D28-B404DC7DAF631", "byte 38: invalid GUID (8-4-4-4-12 hexadecimal digits)"},
      {"g=72962B91_FA75-4AE6-8D28-B404DC7DAF63", "byte 10: invalid GUID (8-4-4-4-12 hexadecimal digits)"},
      {"b=AQI", "byte 5: invalid base64 opaque identifier"},
      // Padding in the wrong place or too much of it is a length fault: the byte after the value.
      {"b=AQ=D", "byte 6: invalid base64 opaque identifier"},
      {"b=A===", "byte 6: invalid base64 opaque identifier"},
      {"b=AQ===", "byte 7: invalid base64 opaque identifier"},
      {"b=AQID====", "byte 10: invalid base64 opaque identifier"},
      {"b====", "byte 5: invalid base64 opaque identifier"},
      {"b=====", "byte 6: invalid base64 opaque identifier"},
      {"ns=65535;b=AQID====", "byte 19: invalid base64 opaque identifier"},
      {"b=AQI==", "byte 7: invalid base64 opaque identifier"},
      {"b=AQ=", "byte 5: invalid base64 opaque identifier"},
      // One symbol at fault: its own byte.
      {"b=AR==", "byte 3: invalid base64 opaque identifier"},
      {"b=AQJ=", "byte 4: invalid base64 opaque identifier"},
      {"b=A*ID", "byte 3: invalid base64 opaque identifier"},
      {"b=AQ=*", "byte 5: invalid base64 opaque identifier"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto node = node_id_from_text(c.text);
    ASSERT_FALSE(node.has_value());
    // The whole message is compared, so changing its wording or an offset means updating the
    // table.
    EXPECT_EQ(node.error().text(), c.message);
  }
}

TEST(ExpandedNodeIdText, WritesAndReadsTheUriForm) {
  ExpandedNodeId x{"urn:a;b%c", NodeId::numeric(9, 5), 0};
  // When a URI is present it replaces the index, so the 9 isn't printed, and server 0 is left out
  // too. A semicolon would end the URI and a percent sign starts an escape, so they are written as
  // %3B and %25.
  EXPECT_EQ(expanded_node_id_text(x), "nsu=urn:a%3Bb%25c;i=5");
  auto back = parse_expanded_node_id("nsu=urn:a%3Bb%25c;i=5");
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->namespace_uri, "urn:a;b%c");
  // The parsed node has index 0 because the namespace is carried by the URI, so a round trip
  // doesn't bring the 9 back.
  EXPECT_EQ(back->node, NodeId::numeric(0, 5));
  // Escapes are read with lower-case hex digits as well, though they are written in upper case.
  EXPECT_EQ(parse_expanded_node_id("nsu=urn:a%3bb;i=5")->namespace_uri, "urn:a;b");
  // The server index comes first, and without a URI the namespace index is printed as usual.
  EXPECT_EQ(expanded_node_id_text(ExpandedNodeId{std::nullopt, NodeId::string(3, "x"), 2}), "svr=2;ns=3;s=x");

  auto svr = parse_expanded_node_id("svr=1;nsu=urn:x;i=1");
  ASSERT_TRUE(svr.has_value());
  EXPECT_EQ(svr->server_index, 1u);
  std::vector<std::string> table{"http://opcfoundation.org/UA/", "urn:x"};
  // Refused although "urn:x" is in the table: the table describes the local server, which is index
  // 0.
  EXPECT_EQ(resolve_nsu(table, *svr).error().text(), "server index 1 is not the local server");

  struct Case {
    std::string_view text;
    std::string_view message;
  } errors[] = {
      {"nsu=urn:x%4;i=1", "byte 9: invalid percent escape in namespace URI"},
      {"nsu=%FF;i=1", "byte 4: invalid namespace URI (not UTF-8)"},
      {"svr=x;i=1", "byte 4: invalid server index"},
      {"svr=1", "byte 5: input ends, expected ';'"},
      {"nsu=urn:x;ns=2;i=1", "byte 10: expected an identifier type (i, s, g or b), found 'n'"},
  };
  // A broken escape is reported at its percent sign (byte 9), but a URI that unescapes to invalid
  // UTF-8 at the URI's start (byte 4). After "nsu=" an "ns=" part isn't accepted, so its 'n' is
  // taken as a wrong identifier type.
  for (const auto& c : errors) {
    SCOPED_TRACE(c.text);
    auto r = parse_expanded_node_id(c.text);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), c.message);
  }
}

TEST(NamespaceTable, ConvertsBetweenIndexAndUri) {
  // "urn:a" stands at positions 1 and 3, so looking it up by URI has two candidates.
  std::vector<std::string> table{"http://opcfoundation.org/UA/", "urn:a", "urn:b", "urn:a"};
  auto x = to_nsu_form(table, NodeId::numeric(2, 7));
  ASSERT_TRUE(x.has_value());
  EXPECT_EQ(x->namespace_uri, "urn:b");
  // The index is cleared once the URI is set, so the namespace is stated in one place.
  EXPECT_EQ(x->node.namespace_index, 0);
  EXPECT_EQ(resolve_nsu(table, *x), NodeId::numeric(2, 7));
  // The first position of a repeated URI wins.
  EXPECT_EQ(resolve_nsu(table, ExpandedNodeId{"urn:a", NodeId::numeric(0, 1), 0})->namespace_index, 1);
  // Namespace 0 stays an index and gets no URI, even though the table has an entry for it.
  EXPECT_FALSE(to_nsu_form(table, NodeId::numeric(0, 85))->namespace_uri.has_value());
  // For the same reason an id in namespace 0 resolves even with an empty table.
  EXPECT_EQ(resolve_nsu({}, ExpandedNodeId{std::nullopt, NodeId::numeric(0, 85), 0}), NodeId::numeric(0, 85));

  std::vector<std::string> three{"a", "b", "c"};
  // Three entries give the indexes 0 to 2, so 3 is the first one outside. Both directions refuse
  // it with the same text.
  EXPECT_EQ(to_nsu_form(three, NodeId::numeric(3, 1)).error().text(), "namespace index 3 is not in the namespace table");
  EXPECT_EQ(resolve_nsu(three, ExpandedNodeId{std::nullopt, NodeId::numeric(3, 1), 0}).error().text(),
            "namespace index 3 is not in the namespace table");
  EXPECT_EQ(resolve_nsu(three, ExpandedNodeId{"urn:missing", NodeId::numeric(0, 1), 0}).error().text(),
            "namespace URI \"urn:missing\" is not in the namespace table");
  // Quotes and backslashes in the URI are escaped in the message, so the quoted part has a clear
  // end.
  EXPECT_EQ(resolve_nsu(three, ExpandedNodeId{"a\"b\\", NodeId::numeric(0, 1), 0}).error().text(),
            "namespace URI \"a\\\"b\\\\\" is not in the namespace table");
}

TEST(NodeIdValue, ComparesHashesAndPrintsItsDeveloperForm) {
  EXPECT_EQ(NodeId::numeric(2, 5), *node_id_from_text("ns=2;i=5"));
  EXPECT_NE(NodeId::numeric(2, 5), NodeId::numeric(3, 5));
  // The identifier's kind is part of equality: the number 5 and the string "5" are different ids.
  EXPECT_NE(NodeId::numeric(0, 5), NodeId::string(0, "5"));
  // Lookup in the set needs the hash and equality to agree, so a separately built but equal id
  // must be found.
  std::unordered_set<NodeId> set{NodeId::numeric(2, 5), NodeId::string(2, "a"), NodeId::opaque(2, {1})};
  EXPECT_TRUE(set.contains(NodeId::string(2, "a")));
  EXPECT_FALSE(set.contains(NodeId::string(2, "b")));
  EXPECT_EQ(node_id_debug_text(NodeId::numeric(2, 5)), "NodeId { namespace: 2, identifier: Numeric(5) }");
  // The debug text escapes quotes inside a string id; opaque ids are listed as decimal bytes, not
  // as base64.
  EXPECT_EQ(node_id_debug_text(NodeId::string(0, "a\"b")), "NodeId { namespace: 0, identifier: String(\"a\\\"b\") }");
  EXPECT_EQ(node_id_debug_text(NodeId::opaque(1, {1, 2})), "NodeId { namespace: 1, identifier: Opaque([1, 2]) }");
}

}  // namespace
}  // namespace opc
