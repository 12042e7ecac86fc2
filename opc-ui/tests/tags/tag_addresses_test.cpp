// Tag addresses of OPC UA connections: every typed form and its sentence, the portable text
// through the NamespaceArray, the keys, and the choices without repeats.
#include <gtest/gtest.h>

#include "tags/tag_addresses.hpp"

namespace opc::ui {
namespace {

// Builds a model with the single connection "line1". A namespace's position in the vector is its
// index, so the two fixed entries are 0 and 1, and the plant URI must be appended after them to
// become 2. With false, "ns=2" points past the end of the array, which gives the missing-URI case.
LiveModel plant(bool with_ns2) {
  LiveModel model;
  LiveConnection c;
  c.id = "line1";
  c.name = "Line 1 bench";
  std::vector<std::string> ns{"http://opcfoundation.org/UA/", "urn:server"};
  if (with_ns2) ns.push_back("urn:korvel:test:plant");
  c.namespaces = std::make_shared<const std::vector<std::string>>(ns);
  model.connections.push_back(c);
  return model;
}

// Folds success and failure into one string, so a table row needs a single expected text for
// either. The error is read before r->value because the value of a failed std::expected must not
// be touched.
std::string outcome(const std::expected<korv::TagAddress, std::string>& r) {
  if (!r) return "error: " + r.error();
  return std::get<korv::OpcUaAddress>(r->value).node;
}

TEST(OpcFrontendTagAddresses, EveryTypedForm) {
  const LiveModel with = plant(true), without = plant(false);
  // Holds the model by reference, so both models have to be declared before the table and outlive
  // it.
  struct Case {
    const LiveModel& model;
    std::string_view connection, text, expected;
  };
  // Text that already names its URI is accepted without looking up the connection, so "nobody"
  // works there, while "ns=2" with the unknown "other" fails. A bare "i=2258" counts as namespace
  // 0 and takes the array's first URI.
  const std::vector<Case> cases = {
      {with, "line1", "  nsu=urn:example;s=Speed \t", "nsu=urn:example;s=Speed"},
      {with, "nobody", "nsu=urn:example;s=Speed", "nsu=urn:example;s=Speed"},  // no server needed
      {with, "line1", "nsu=urn:example", "error: nsu=<namespace URI>;<identifier>, as in nsu=urn:example;s=Speed"},
      {with, "line1", "nsu=;s=Speed",
       "error: \xE2\x80\x9Cs=Speed\xE2\x80\x9D is not a NodeId identifier (i=, s=, g= or b=)"},
      {with, "line1", "nsu=urn:example;q=5",
       "error: \xE2\x80\x9Cq=5\xE2\x80\x9D is not a NodeId identifier (i=, s=, g= or b=)"},
      {with, "line1", "ns=2;s=Intake.P101.Speed", "nsu=urn:korvel:test:plant;s=Intake.P101.Speed"},
      {with, "line1", "i=2258", "nsu=http://opcfoundation.org/UA/;i=2258"},
      {without, "line1", "ns=2;s=Intake.P101.Speed",
       "error: Line 1 bench has not said the URI of namespace 2: write the node as nsu=<URI>;\xE2\x80\xA6"},
      {with, "other", "ns=2;s=Speed", "error: The server is not saved"},
      {with, "line1", " hello ",
       "error: \xE2\x80\x9Chello\xE2\x80\x9D is not a NodeId (ns=2;s=Intake.P101.Speed or nsu=\xE2\x80\xA6)"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(parse_tag_address(c.model, c.connection, c.text)), c.expected) << c.text;
}

TEST(OpcFrontendTagAddresses, KeysAndPortableText) {
  // Letters become lower case and a run of other characters becomes one underscore, with none kept
  // at the ends: the two spaces and the bracket in "Speed  (rpm)" give a single "_".
  EXPECT_EQ(tag_key("Pump P-101"), "pump_p_101");
  EXPECT_EQ(tag_key("--Speed  (rpm)--"), "speed_rpm");
  EXPECT_EQ(tag_key(""), "");
  EXPECT_EQ(node_id_nsu_text({"a", "b"}, NodeId::numeric(1, 5)), "nsu=b;i=5");
  // Index 1 lies outside a one-entry array, so there is no portable text rather than one with a
  // wrong URI.
  EXPECT_EQ(node_id_nsu_text({"a"}, NodeId::numeric(1, 5)), std::nullopt);
}

TEST(OpcFrontendTagAddresses, ChoicesItemsFirstThenVariablesOnce) {
  LiveModel model = plant(true);
  // A reference into the vector: adding another connection after this line could leave it
  // dangling.
  LiveConnection& c = model.connections.front();
  const NodeId speed = NodeId::string(2, "Intake.P101.Speed");
  const NodeId level = NodeId::string(2, "Level");
  // The array has entries 0 to 2, so index 7 has no URI and this node cannot become a choice.
  const NodeId orphan = NodeId::string(7, "NoUri");
  SubscriptionRow row;
  row.node = speed;
  row.display_name = "Speed";
  row.unit = "r/min";
  row.browse_path = {{"Intake", 2}, {"P101", 2}, {"Speed", 2}};
  SubscriptionModel sub;
  sub.name = "Fast trend";
  sub.rows = {row, row};  // the same node twice
  SubscriptionModel events;
  events.events = true;
  events.rows = {row};
  // The event subscription stands first and holds the same row, yet the choice below names "Fast
  // trend": rows of event subscriptions are passed over.
  c.subscriptions = {events, sub};
  auto index = std::make_shared<NodeIndex>();
  IndexedNode speed_node;
  speed_node.label = "Speed";
  speed_node.node_class = NodeClass::Variable;
  speed_node.path = BrowsePath{{"Intake", 2}, {"P101", 2}, {"Speed", 2}};
  IndexedNode level_node;
  level_node.label = "Level";
  level_node.node_class = NodeClass::Variable;
  level_node.path = BrowsePath{{"Level", 2}};
  IndexedNode orphan_node = level_node;
  orphan_node.label = "NoUri";
  IndexedNode object;
  object.label = "P101";
  object.node_class = NodeClass::Object;
  // Of these four nodes just "Level" adds a choice: speed was already taken from the subscription,
  // the orphan has no URI and P101 is an Object, not a Variable.
  index->nodes = {{speed, speed_node}, {level, level_node}, {orphan, orphan_node}, {NodeId::string(2, "P101"), object}};
  c.node_index = index;

  const auto choices = connection_tag_choices(model, "line1");
  ASSERT_EQ(choices.size(), 2u);
  // The name joins the keys of the last two path steps, so "Intake" is left out; a path of one
  // step gives just "level".
  EXPECT_EQ(choices[0].name, "p101.speed");
  EXPECT_EQ(choices[0].unit, "r/min");
  // The detail keeps the short ns= form for reading, while the address stored with the choice
  // carries the URI.
  EXPECT_EQ(choices[0].detail, "Fast trend \xC2\xB7 ns=2;s=Intake.P101.Speed");
  EXPECT_EQ(std::get<korv::OpcUaAddress>(choices[0].address.value).node, "nsu=urn:korvel:test:plant;s=Intake.P101.Speed");
  EXPECT_EQ(choices[1].name, "level");
  EXPECT_EQ(choices[1].detail, "Address space \xC2\xB7 ns=2;s=Level");
  EXPECT_TRUE(connection_tag_choices(model, "other").empty());
}

}  // namespace
}  // namespace opc::ui
