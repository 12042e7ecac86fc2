// The node summary: label, attribute rows, the EURange decimals and property rows, the Value's
// pieces, and the references' type definition and children.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "node_fixture.hpp"
#include "views/node/summary.hpp"

namespace opc::ui {
namespace {

using namespace testing;

const NodeId setpoint = NodeId::string(2, "Line1.P101.Setpoint");

// Joins the texts only. The kinds of the pieces are lost, so a test that cares for them compares
// the pieces themselves.
std::string joined(const std::vector<StyledPiece>& pieces) {
  std::string out;
  for (const StyledPiece& p : pieces) out += p.text;
  return out;
}
// The pointer refers into s.rows and is good only while that summary lives and its rows stay
// unchanged. It is null when the attribute has no row.
const AttributeRow* row_of(const NodeSummary& s, AttributeId id) {
  for (const AttributeRow& r : s.rows) {
    if (r.attribute == id) return &r;
  }
  return nullptr;
}

TEST(OpcNodeSummary, LabelFallsBackFromDisplayNameToBrowseNameToNodeId) {
  struct Case {
    std::vector<AttributeValue> attributes;
    std::string label;
  };
  // An empty DisplayName gives way to the BrowseName, shown without its namespace index. A
  // BrowseName that is present but empty is still used, so the third label is "". The NodeId text
  // appears only when there is no BrowseName at all and the DisplayName has no text.
  const Case cases[] = {
      {{attr(setpoint, 3, qualified(2, "Pump")), attr(setpoint, 4, text_value(""))}, "Pump"},
      {{attr(setpoint, 3, qualified(2, "Pump")), attr(setpoint, 4, text_value("Pump P-101", "en"))}, "Pump P-101"},
      {{attr(setpoint, 3, qualified(2, "")), attr(setpoint, 4, text_value(std::nullopt))}, ""},
      {{attr(setpoint, 4, VariantValue::null())}, "ns=2;s=Line1.P101.Setpoint"},
  };
  for (const Case& c : cases) {
    NodeReadState state;
    state.attributes = c.attributes;
    EXPECT_EQ(build_node_summary(setpoint, state).label, c.label);
  }
  NodeReadState state;
  state.attributes = {attr(NodeId::numeric(0, 85), 1, node_value(NodeId::numeric(0, 85)))};
  // Namespace 0 is left out of the text, so the label is "i=85" and not "ns=0;i=85".
  EXPECT_EQ(build_node_summary(NodeId::numeric(0, 85), state).label, "i=85");
}

TEST(OpcNodeSummary, EURangeDecidesDecimalsAndIsDroppedWhenNotUsable) {
  const double inf = std::numeric_limits<double>::infinity();
  // A range is two doubles, 16 bytes; this body is one byte short and must be dropped rather than
  // read past its end.
  ByteString short_body(15, 0);
  struct Case {
    std::optional<VariantValue> range;
    std::uint8_t decimals;
    std::string row;  // "" when there is no EURange row
  };
  // The wider the range, the fewer the decimals: a span of 10,000 gives 0, 100 gives 1, 5 gives 2.
  // Range ends that are whole numbers show no decimals, so 0.5 reads "0.50" next to a plain "10".
  // An infinite end, a short body and no range at all all come out as the default 2.
  const Case cases[] = {
      {range_value(0, 10000), 0, "0 \u2026 10,000 Range"},
      {range_value(0, 100), 1, "0 \u2026 100 Range"},
      {range_value(0, 5), 2, "0 \u2026 5 Range"},
      {range_value(0.5, 10), 2, "0.50 \u2026 10 Range"},
      {range_value(0, inf), 2, ""},
      {body_value(short_body), 2, ""},
      {std::nullopt, 2, ""},
  };
  for (const Case& c : cases) {
    NodeReadState state;
    state.attributes = {attr(setpoint, 13, scalar_of<W::Double>(12.5))};
    // Properties are kept under their names, and a case without a range leaves the key out instead
    // of storing a null.
    if (c.range) state.properties["EURange"] = data_value(*c.range);
    const NodeSummary s = build_node_summary(setpoint, state);
    ASSERT_TRUE(s.value.has_value());
    EXPECT_EQ(s.value->decimals, c.decimals) << c.row;
    // An unusable range gives no row at all, so the page does not show a property with nothing in
    // it.
    if (c.row.empty()) {
      EXPECT_TRUE(s.properties.empty());
    } else {
      ASSERT_EQ(s.properties.size(), 1u);
      EXPECT_EQ(joined(s.properties[0].pieces), c.row);
    }
  }
}

TEST(OpcNodeSummary, EngineeringUnitsGiveTheRowAndTheUnit) {
  struct Case {
    VariantValue eu;
    std::string unit;
  };
  // The unit comes from the DisplayName text. 0x03 marks a locale and a text as present, so the
  // text has to be found behind the locale.
  const Case cases[] = {
      {eu_value("%"), "%"},
      {eu_value("\u00b0C", 0x03), "\u00b0C"},
      {eu_value("%", 0x01), ""},  // no text in the DisplayName
      {body_value({0xFF, 0xFF, 0xFF, 0xFF, 1, 2}), ""},  // cut short in the UnitId
  };
  for (const Case& c : cases) {
    NodeReadState state;
    state.attributes = {attr(setpoint, 13, scalar_of<W::Double>(1.0))};
    state.properties["EngineeringUnits"] = data_value(c.eu);
    const NodeSummary s = build_node_summary(setpoint, state);
    EXPECT_EQ(s.value->unit, c.unit);
    // The unit and the row stand or fall together: without a text there is neither.
    EXPECT_EQ(s.properties.size(), c.unit.empty() ? 0u : 1u);
    if (!c.unit.empty()) {
      EXPECT_EQ(joined(s.properties[0].pieces), c.unit + " EUInformation");
    }
  }
}

// Builds the values 1 to n. The dimensions are passed on unchecked, so a test can give ones whose
// product is not n.
VariantValue int_array(int n, std::optional<std::vector<std::int32_t>> dimensions = std::nullopt) {
  std::vector<W> values;
  for (int i = 1; i <= n; ++i) values.push_back(W::make<W::Int32>(i));
  return VariantValue::array(VariantArray{6, std::move(values), std::move(dimensions)});
}

// Each case compares the pieces with their kinds, and has_item says whether the summary also
// offers a value for display on its own.
TEST(OpcNodeSummary, ValueRowPiecesByValueAndStatus) {
  struct Case {
    const char* name;
    AttributeValue value;
    std::vector<StyledPiece> pieces;
    bool has_item;
  };
  // At most six elements are written, followed by the total when there are more: ten give "... 10
  // items", exactly six give no ending. In a matrix the six are spent row by row, so 3x3 shows two
  // rows, and 2x2x2 stops inside its second block and still closes the brackets. The total counts
  // elements, not rows. An Uncertain status is added behind the value; a Bad one replaces the
  // value and leaves no item. A null still has one.
  const Case cases[] = {
      {"ten Int32", attr(setpoint, 13, int_array(10)),
       {{"[1, 2, 3, 4, 5, 6 ... 10 items]", PieceKind::Value}}, true},
      {"six Int32", attr(setpoint, 13, int_array(6)), {{"[1, 2, 3, 4, 5, 6]", PieceKind::Value}}, true},
      // A matrix keeps its rows, as the Variant line's Int32[2×3] says.
      {"2x3 Int32", attr(setpoint, 13, int_array(6, std::vector<std::int32_t>{2, 3})),
       {{"[[1, 2, 3], [4, 5, 6]]", PieceKind::Value}}, true},
      {"3x3 Int32", attr(setpoint, 13, int_array(9, std::vector<std::int32_t>{3, 3})),
       {{"[[1, 2, 3], [4, 5, 6] ... 9 items]", PieceKind::Value}}, true},
      {"2x2x2 Int32", attr(setpoint, 13, int_array(8, std::vector<std::int32_t>{2, 2, 2})),
       {{"[[[1, 2], [3, 4]], [[5, 6]] ... 8 items]", PieceKind::Value}}, true},
      // Dimensions that do not count the elements: the elements as a list.
      {"2x2 of 6", attr(setpoint, 13, int_array(6, std::vector<std::int32_t>{2, 2})),
       {{"[1, 2, 3, 4, 5, 6]", PieceKind::Value}}, true},
      {"Boolean", attr(setpoint, 13, scalar_of<W::Boolean>(true)), {{"true", PieceKind::Enumerated}}, true},
      {"null", attr(setpoint, 13, VariantValue::null()), {{"null", PieceKind::Secondary}}, true},
      {"Uncertain", attr(setpoint, 13, scalar_of<W::Int32>(7), 0x40000000u),
       {{"7", PieceKind::Value}, {" Uncertain", PieceKind::ValueStatus}}, true},
      {"Bad", attr(setpoint, 13, scalar_of<W::Int32>(7), 0x80310000u), {{"Bad_NoCommunication", PieceKind::FailedStatus}}, false},
  };
  for (const Case& c : cases) {
    NodeReadState state;
    state.attributes = {c.value};
    const NodeSummary s = build_node_summary(setpoint, state);
    ASSERT_EQ(s.rows.size(), 1u) << c.name;
    EXPECT_EQ(s.rows[0].pieces, c.pieces) << c.name;
    EXPECT_EQ(s.value.has_value(), c.has_item) << c.name;
  }
  // ValueRank 1 and DataType i=6 come before the Value here, and together they make "Int32[]" with
  // the brackets for one dimension.
  NodeReadState arr;
  arr.attributes = {attr(setpoint, 15, scalar_of<W::Int32>(1)), attr(setpoint, 14, node_value(NodeId::numeric(0, 6))),
                    attr(setpoint, 13, int_array(10))};
  const NodeSummary s = build_node_summary(setpoint, arr);
  EXPECT_EQ(s.data_type_text, "Int32[]");
  // The pointer is used without a check, which holds because attribute 13 was put into the state
  // just above.
  EXPECT_EQ(row_of(s, 13)->type_text, "Int32[]");
  // Integers take no decimals, whereas a Double without a range takes two.
  EXPECT_EQ(s.value->decimals, 0);
}

TEST(OpcNodeSummary, AttributeRowsTable) {
  struct Case {
    AttributeValue value;
    std::string text;
    std::string type;
    PieceKind first;
  };
  // These are Byte values in an attribute that should hold UInt32. Each element that does not fit
  // is shown as "?", so the length of the array stays visible; dims has the right type and shows
  // its numbers.
  std::vector<W> bytes{W::make<W::Byte>(1), W::make<W::Byte>(2)};
  std::vector<W> dims{W::make<W::UInt32>(3), W::make<W::UInt32>(4)};
  // For some attributes the type text is fixed, so NodeClass says "Int32" and ArrayDimensions
  // "UInt32[]" even without a value. For others, such as 3 and 6, it follows the value and is
  // empty when there is none. An access level of 3 has its two lowest bits set, hence two names. A
  // status without a known name is printed with its low 16 bits cleared: 0x80FE1234 becomes
  // Bad_0x80FE0000. A data type with no known name falls back to its NodeId.
  const Case cases[] = {
      {attr(setpoint, 2, scalar_of<W::Int32>(2)), "Variable 2", "Int32", PieceKind::Enumerated},
      {attr(setpoint, 2, scalar_of<W::Int32>(3)), "Unspecified 3", "Int32", PieceKind::Enumerated},
      {attr(setpoint, 3, qualified(2, "Setpoint")), "2:Setpoint", "QualifiedName", PieceKind::Plain},
      {attr(setpoint, 4, text_value("Setpoint", "en")), "\"Setpoint\" en", "LocalizedText", PieceKind::Quoted},
      {attr(setpoint, 5, scalar_of<W::Int32>(1)), "null", "LocalizedText", PieceKind::Secondary},
      {attr(setpoint, 15, scalar_of<W::Int32>(-1)), "-1 Scalar", "Int32", PieceKind::Value},
      {attr(setpoint, 15, scalar_of<W::Int32>(3)), "3 3 dimensions", "Int32", PieceKind::Value},
      {attr(setpoint, 16, VariantValue::array(VariantArray{3, bytes, std::nullopt})), "[?, ?]", "UInt32[]", PieceKind::Value},
      {attr(setpoint, 16, VariantValue::array(VariantArray{7, dims, std::nullopt})), "[3, 4]", "UInt32[]", PieceKind::Value},
      {attr(setpoint, 16, VariantValue::null()), "null", "UInt32[]", PieceKind::Secondary},
      {attr(setpoint, 17, scalar_of<W::Byte>(3)), "3 CurrentRead, CurrentWrite", "Byte", PieceKind::Value},
      {attr(setpoint, 19, scalar_of<W::Double>(250.0)), "250 ms", "Double", PieceKind::Value},
      {attr(setpoint, 14, node_value(NodeId::numeric(0, 26))), " Number", "NodeId", PieceKind::Secondary},
      {attr(setpoint, 14, node_value(NodeId::numeric(0, 30))), " i=30", "NodeId", PieceKind::Secondary},
      {attr(setpoint, 14, node_value(NodeId::numeric(2, 30))), " ns=2;i=30", "NodeId", PieceKind::Secondary},
      {attr(setpoint, 6, scalar_of<W::UInt32>(7)), "7", "UInt32", PieceKind::Plain},
      {attr(setpoint, 3, VariantValue::null()), "null", "", PieceKind::Secondary},
      {attr(setpoint, 14, VariantValue::null(), 0x80350000u), "null Bad_AttributeIdInvalid", "NodeId", PieceKind::Secondary},
      {attr(setpoint, 6, VariantValue::null(), 0x80FE1234u), "Bad_0x80FE0000", "", PieceKind::FailedStatus},
      {attr(setpoint, 2, VariantValue::null(), 0x80340000u), "Bad_NodeIdUnknown", "Int32", PieceKind::FailedStatus},
  };
  for (const Case& c : cases) {
    NodeReadState state;
    state.attributes = {c.value};
    const NodeSummary s = build_node_summary(setpoint, state);
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(joined(s.rows[0].pieces), c.text);
    EXPECT_EQ(s.rows[0].type_text, c.type) << c.text;
    // Stops the case before pieces[0] is read from an empty list.
    ASSERT_FALSE(s.rows[0].pieces.empty());
    EXPECT_EQ(s.rows[0].pieces[0].kind, c.first) << c.text;
  }
  NodeReadState named;
  named.attributes = {attr(setpoint, 14, node_value(NodeId::numeric(2, 30)))};
  // The name normally arrives by a follow-up Read, so the same attributes give " ns=2;i=30" before
  // it and " PumpMode" after it.
  named.data_type_name = "PumpMode";
  const NodeSummary s = build_node_summary(setpoint, named);
  EXPECT_EQ(joined(s.rows[0].pieces), " PumpMode");
  // The link keeps the NodeId, so the row still leads to the type once its text is a name.
  EXPECT_EQ(s.rows[0].link, NodeId::numeric(2, 30));
  EXPECT_EQ(s.data_type_text, "PumpMode");
}

TEST(OpcNodeSummary, AccessHistorizingAndSampling) {
  NodeReadState state;
  // UserAccessLevel is given without AccessLevel, the half-known case.
  state.attributes = {attr(setpoint, 18, scalar_of<W::Byte>(1)), attr(setpoint, 20, scalar_of<W::Boolean>(true)),
                      attr(setpoint, 19, scalar_of<W::Double>(100.0))};
  const NodeSummary s = build_node_summary(setpoint, state);
  ASSERT_TRUE(s.access.has_value());
  // The pair is AccessLevel, then UserAccessLevel. The first reads 0 only because it was not sent,
  // and access_known is what tells that apart from a real 0.
  EXPECT_EQ(*s.access, (std::pair<std::uint8_t, std::uint8_t>{0, 1}));
  EXPECT_FALSE(s.access_known);  // AccessLevel was not rendered
  state.attributes.push_back(attr(setpoint, 17, scalar_of<W::Byte>(3)));
  // The summary is a snapshot. This call builds a new one from the extended state, while s still
  // describes the first three attributes, and the checks below are on s.
  EXPECT_TRUE(build_node_summary(setpoint, state).access_known);
  EXPECT_TRUE(s.historizing);
  EXPECT_EQ(s.minimum_sampling_ms, 100.0);
  // One for each of the three attributes in the state when s was built; the AccessLevel added
  // later is not among them.
  EXPECT_EQ(s.read_value_ids, 3u);
}

TEST(OpcNodeSummary, ReferencesGiveTypeDefinitionChildrenAndPropertyTargets) {
  const NodeId pump = NodeId::string(2, "Line1.P101");
  NodeReadState state;
  state.attributes = {attr(pump, 2, scalar_of<W::Int32>(1))};
  state.references.state = NodeReferences::State::Loaded;
  // Eight references that differ in type, direction and name. The type definition and the
  // modelling rule point to nodes that are not children, and the two marked false point backwards.
  state.references.list = {
      reference(40, NodeId::numeric(0, 58), "BaseObjectType"),
      reference(47, NodeId::string(2, "a"), "Speed"),
      reference(37, NodeId::numeric(0, 78), "Mandatory"),
      reference(46, NodeId::string(2, "eu"), "EURange"),
      reference(46, NodeId::string(2, "un"), "EngineeringUnits"),
      reference(46, NodeId::string(2, "x"), "EURangeX"),
      reference(46, NodeId::string(2, "back"), "EURange", false),
      reference(35, NodeId::numeric(0, 85), "Objects", false),
  };
  state.references.list.back().reference_type = NodeId::numeric(0, 35);
  NodeSummary s = build_node_summary(pump, state);
  EXPECT_EQ(s.type_definition, "BaseObjectType");
  // Of the eight, the type definition, the modelling rule and the two inverse references drop out,
  // which leaves 4.
  EXPECT_EQ(s.children, 4u);  // Speed and the three HasProperty forward references
  const auto targets = property_targets(state.references.list);
  // Three forward HasProperty references remain, but the name must match in full, so "EURangeX" is
  // left out. The inverse "EURange" is left out as well, since its target is not a property of
  // this node.
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].name, "EURange");
  EXPECT_EQ(targets[1].node, NodeId::string(2, "un"));

  // Replaces the references and leaves the attributes alone, so the lost children and type
  // definition come from the failed Browse only. Both are unset, not 0 or an empty text.
  state.references = NodeReferences{NodeReferences::State::Failed, {}, "Bad_Timeout"};
  s = build_node_summary(pump, state);
  EXPECT_FALSE(s.children.has_value());
  EXPECT_FALSE(s.type_definition.has_value());
}

}  // namespace
}  // namespace opc::ui
