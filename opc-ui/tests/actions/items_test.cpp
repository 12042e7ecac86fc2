// A node becomes a project tag: the key its text suggests, its portable address and unit, or
// the warning when the session has not named its namespace.
#include <gtest/gtest.h>

#include "action_bench.hpp"
#include "actions/node_texts.hpp"
#include "model/tag_choices.hpp"

namespace opc::ui {
namespace {

using testing::ActionBench;

// Runs of characters other than ASCII letters and digits collapse into one underscore, with none
// kept at either end, and letters become lower case. In the first case " / " gives a single
// underscore and the closing bracket gives nothing. Text without any usable character gives an
// empty key, so a caller has to expect one.
TEST(OpcuaActionsItems, TagKeysFromTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Pump 1 / Speed (rpm)", "pump_1_speed_rpm"},
      {"  Tank--Level  ", "tank_level"},
      {"\xC3\x89tat", "tat"},  // a word starting with an accented letter loses it
      {"#!?", ""},
      {"T301", "t301"},
  };
  for (const auto& [text, key] : cases) EXPECT_EQ(tag_key_from_text(text), key) << text;
}

TEST(OpcuaActionsItems, AddressChoiceOfANode) {
  ActionBench bench;
  // The reference edits the bench's own model, which the call below reads. The row's value label
  // supplies the part of the name before the dot and the row's unit is passed on, so "Pump 1" with
  // "Speed (rpm)" gives pump_1.speed_rpm.
  auto& row = bench.model.connections[0].subscriptions[0].rows[1];
  row.unit = "rpm";
  row.value_label = "Pump 1";
  auto choice = address_choice_for_node(bench.model, "line1", NodeId::string(2, "Line1.P101.T1"), "Speed (rpm)");
  ASSERT_TRUE(choice);
  EXPECT_EQ(choice->connection, "line1");
  EXPECT_EQ(choice->name, "pump_1.speed_rpm");
  EXPECT_EQ(choice->unit, "rpm");
  // The detail shows the node by namespace index, which only means something within this session's
  // namespace list. The address to be stored carries the URI instead, so it still holds if the
  // server numbers its namespaces differently.
  EXPECT_EQ(choice->detail, "ns=2;s=Line1.P101.T1");
  // The URI's ";" and "%" are escaped in the portable form.
  EXPECT_EQ(choice->address, (korv::TagAddress{korv::OpcUaAddress{"nsu=urn:plant%3Ba%25b;s=Line1.P101.T1"}}));
  // A node in namespace 0 is written without "ns=0;". Its unit stays empty although a row of the
  // same connection has "rpm", because the unit comes from the node's own row.
  auto server_time = address_choice_for_node(bench.model, "line1", NodeId::numeric(0, 2258), "CurrentTime");
  ASSERT_TRUE(server_time);
  EXPECT_EQ(server_time->detail, "i=2258");
  EXPECT_EQ(server_time->unit, "");
  // There is no choice when the index has no URI in the session's list, nor when the connection id
  // is not in the model.
  EXPECT_FALSE(address_choice_for_node(bench.model, "line1", NodeId::string(3, "X"), "X"));
  EXPECT_FALSE(address_choice_for_node(bench.model, "nowhere", NodeId::string(2, "X"), "X"));
}

TEST(OpcuaActionsItems, AddTagAsksTheWorkbenchOrWarns) {
  ActionBench bench;
  action::AddTag a{"line1", "ns=1;s=Intake.Flow", "Flow"};
  // A copy, so the two actions differ in nothing but the node text and the different outcomes can
  // only come from the namespace index.
  action::AddTag unknown = a;
  unknown.node_text = "ns=9;s=Intake.Flow";
  bench.run({a, unknown});
  // Each action makes exactly one request, in the order the actions were run. The size is asserted
  // because the lines below index the vector, and std::get throws if a request is of another kind.
  ASSERT_EQ(bench.requests.size(), 2u);
  const auto& tag = std::get<korv::request::AddTag>(bench.requests[0]);
  ASSERT_TRUE(tag.draft);
  EXPECT_EQ(tag.draft->name, "flow");
  // Index 1 is written out as the URI the bench session has for it, urn:bench, so the draft does
  // not depend on the session's numbering.
  EXPECT_EQ(tag.draft->address, (korv::TagAddress{korv::OpcUaAddress{"nsu=urn:bench;s=Intake.Flow"}}));
  const auto& warning = std::get<korv::request::Notice>(bench.requests[1]);
  EXPECT_EQ(warning.title, "Not a tag yet");
  EXPECT_EQ(warning.detail, "The server has not said this node's namespace URI");
  EXPECT_EQ(warning.kind, korv::ToastKind::warning);
}

TEST(OpcuaActionsItems, NodeTextsResolveAgainstTheSession) {
  // A URI's position in this list is its namespace index: urn:plant stands at position 2, so
  // "nsu=urn:plant;s=Tank" resolves to the string node "Tank" in namespace 2.
  const std::vector<std::string> ns = {"http://opcfoundation.org/UA/", "urn:bench", "urn:plant"};
  EXPECT_EQ(resolve_node_id_text("  ns=2;s=Intake.P101.Speed \t", ns), NodeId::string(2, "Intake.P101.Speed"));
  EXPECT_EQ(resolve_node_id_text("nsu=urn:plant;s=Tank", ns), NodeId::string(2, "Tank"));
  // A URI that is not in the list gives no node rather than a guess, and the "nsu=" prefix is
  // matched by case.
  EXPECT_FALSE(resolve_node_id_text("nsu=urn:other;s=Tank", ns));
  EXPECT_FALSE(resolve_node_id_text("NSU=urn:plant;s=Tank", ns));
}

TEST(OpcuaActionsItems, AddressLabelsInTheChosenNotation) {
  ActionBench bench;
  auto& row = bench.model.connections[0].subscriptions[0].rows[0];
  // Each name carries its own namespace index, which the label prints before the colon. The path
  // starts below the Objects folder, so the leading "/Objects" is added by the label.
  row.browse_path = {NodeName{std::string("Line1"), 2}, NodeName{std::string("T0"), 2}};
  korv::Tag tag;
  tag.connection = "line1";
  tag.address = korv::TagAddress{korv::OpcUaAddress{"nsu=urn:plant%3Ba%25b;s=Line1.P101.T0"}};
  EXPECT_EQ(address_label_text(bench.model, tag, NodeNotation::Index), "ns=2;s=Line1.P101.T0");
  EXPECT_EQ(address_label_text(bench.model, tag, NodeNotation::NamespaceUri), "nsu=urn:plant%3Ba%25b;s=Line1.P101.T0");
  EXPECT_EQ(address_label_text(bench.model, tag, NodeNotation::BrowsePath), "/Objects/2:Line1/2:T0");
  korv::Tag unknown = tag;
  unknown.address = korv::TagAddress{korv::OpcUaAddress{"nsu=urn:bench;s=Other"}};
  EXPECT_EQ(address_label_text(bench.model, unknown, NodeNotation::BrowsePath), "ns=1;s=Other");  // no path known: the index form
  korv::Tag closed = tag;
  closed.connection = "gone";
  // Without the connection there is no namespace list to turn the URI into an index, so the stored
  // portable text is shown although the index form was asked for.
  EXPECT_EQ(address_label_text(bench.model, closed, NodeNotation::Index), "nsu=urn:plant%3Ba%25b;s=Line1.P101.T0");
  korv::Tag modbus;
  modbus.connection = "line1";
  modbus.address = korv::TagAddress{korv::ModbusAddress{}};
  // An address of another protocol gives an empty label, even on a connection id that the model
  // holds.
  EXPECT_EQ(address_label_text(bench.model, modbus, NodeNotation::Index), "");
}

}  // namespace
}  // namespace opc::ui
