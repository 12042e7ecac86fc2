// NodeId texts against a session's NamespaceArray, the tag a monitored item offers, and the
// explorer rows a revealed connection opens.
#include <gtest/gtest.h>

#include "explorer/explorer_rows.hpp"
#include "actions/node_texts.hpp"
#include "tags/tag_addresses.hpp"

namespace opc::ui {
namespace {

// Checks text conversions against fixed inputs: text to a NodeId, a NodeId to each notation, then
// a monitored item to a tag address. The tests share this array, in which a namespace's index is
// its position, so "urn:korvel:test:plant" is index 2 and the OPC UA base namespace is 0.
// Reordering the entries would break the expected values in every test.
const std::vector<std::string> plant = {"http://opcfoundation.org/UA/", "urn:local", "urn:korvel:test:plant"};

TEST(OpcFrontendNodeTexts, ResolveTable) {
  const struct {
    const char* text;
    std::optional<NodeId> want;
  } cases[] = {
      {"ns=2;s=Line1.P101.Speed", NodeId::string(2, "Line1.P101.Speed")},
      {"i=85", NodeId::numeric(0, 85)},
      {"nsu=urn:korvel:test:plant;s=Line1.P101.Speed", NodeId::string(2, "Line1.P101.Speed")},
      {"nsu=urn:korvel:test:plant;i=7", NodeId::numeric(2, 7)},
      {"nsu=urn:elsewhere;s=X", std::nullopt},
      {"ns=2;q=5", std::nullopt},
      {"hello", std::nullopt},
      {"", std::nullopt},
  };
  // A row without a wanted id expects an error that carries a message: an unlisted URI, an unknown
  // identifier letter, plain words and the empty text must not yield some default id.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = resolve_node_id_text(c.text, plant);
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << got.error();
      EXPECT_EQ(*got, *c.want);
    } else {
      ASSERT_FALSE(got.has_value());
      EXPECT_FALSE(got.error().empty());
    }
  }
  // The message names the URI that was not found, so that a user can tell which namespace is
  // missing.
  EXPECT_NE(resolve_node_id_text("nsu=urn:elsewhere;s=X", plant).error().find("urn:elsewhere"), std::string::npos);
}

TEST(OpcFrontendNodeTexts, NotationTable) {
  const NodeId speed = NodeId::string(2, "Line1.P101.Speed");
  EXPECT_EQ(node_id_notation_text(speed, NodeNotation::Index, plant), "ns=2;s=Line1.P101.Speed");
  EXPECT_EQ(node_id_notation_text(speed, NodeNotation::NamespaceUri, plant), "nsu=urn:korvel:test:plant;s=Line1.P101.Speed");
  EXPECT_EQ(node_id_notation_text(NodeId::string(7, "X"), NodeNotation::NamespaceUri, plant), "ns=7;s=X");  // no URI: index form
  // Namespace 0 gets no prefix in URI notation either, although the array does hold a URI for it.
  EXPECT_EQ(node_id_notation_text(NodeId::numeric(0, 2253), NodeNotation::NamespaceUri, plant), "i=2253");
  EXPECT_EQ(node_id_notation_text(speed, NodeNotation::BrowsePath, plant, std::string("Line1/P101/Speed")), "Line1/P101/Speed");
  // With no browse path passed in, the notation falls back to the index form.
  EXPECT_EQ(node_id_notation_text(speed, NodeNotation::BrowsePath, plant), "ns=2;s=Line1.P101.Speed");
}

TEST(OpcFrontendNodeTexts, ItemTagChoiceAndReveal) {
  LiveModel model;
  LiveConnection c;
  c.id = "line1";
  c.namespaces = std::make_shared<const std::vector<std::string>>(plant);
  model.connections.push_back(c);
  SubscriptionModel sub;
  sub.name = "Project tags";
  SubscriptionRow row;
  row.node = NodeId::string(2, "Line1.P101.Speed");
  row.display_name = "Speed";
  row.unit = "r/min";
  row.browse_path = {NodeName{std::string("Line1"), 2}, NodeName{std::string("P101"), 2}, NodeName{std::string("Speed"), 2}};
  auto choice = item_tag_choice(model, "line1", sub, row);
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->connection, "line1");
  EXPECT_EQ(choice->unit, "r/min");
  EXPECT_EQ(choice->detail, "Project tags \xC2\xB7 ns=2;s=Line1.P101.Speed");
  // The detail above shows the index form, but the stored address names the URI, because a server
  // may renumber its namespaces between sessions.
  EXPECT_EQ(std::get<korv::OpcUaAddress>(choice->address.value).node, "nsu=urn:korvel:test:plant;s=Line1.P101.Speed");
  EXPECT_FALSE(item_tag_choice(model, "other", sub, row));
  row.node = NodeId::string(9, "X");  // a namespace the server has not named
  // Index 9 lies past the three entries, so no URI can be written; here the tag is refused, with
  // no fallback to the index form.
  EXPECT_FALSE(item_tag_choice(model, "line1", sub, row));

  std::set<std::string> expanded = {"s:bench"};
  // Revealing adds the site and connection rows and leaves rows that were already open, such as
  // "s:bench".
  reveal_connection(expanded, "wtp", "line1");
  EXPECT_EQ(expanded, (std::set<std::string>{"s:bench", "s:wtp", "c:line1"}));
}

}  // namespace
}  // namespace opc::ui
