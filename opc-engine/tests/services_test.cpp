// The engine's service rules without a server: the values from and to the stack, the Read
// pairs, the NodeTable, the reference-type names, the method arguments and the history
// requests each command builds.
#include <gtest/gtest.h>

#include "engine/conn/requests.hpp"
#include "stack/services.hpp"
#include "stack/values.hpp"
#include "ua/codec/binary_writer.hpp"
#include "ua/types/extension_registry.hpp"

namespace {

using namespace opc;
using W = WireValue;

// The type is passed beside the value because the C++ type alone does not settle it: DateTime and
// Int64 both travel as std::int64_t here.
ua::Variant scalar(ua::BuiltinType type, ua::Scalar value) { return ua::Variant(type, std::move(value)); }

TEST(ServiceValues, FromTheStack) {
  // Each stack value and the engine value it must give.
  ua::Guid guid;
  // The bytes are big-endian for the three leading fields: 00 00 00 01 is data1 = 1, 00 02 is
  // data2 = 2, 00 03 is data3 = 3. Read as little-endian, data1 would be 0x01000000. The last
  // eight bytes are copied in order.
  const std::uint8_t bytes[16] = {0, 0, 0, 1, 0, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  std::copy(std::begin(bytes), std::end(bytes), guid.bytes);
  Guid want_guid;
  want_guid.data1 = 1;
  want_guid.data2 = 2;
  want_guid.data3 = 3;
  for (int i = 0; i < 8; ++i) want_guid.data4[i] = static_cast<std::uint8_t>(4 + i);
  // The first two rows keep a missing text apart from an empty one. A NodeId has no such
  // difference on the engine's side: a null string identifier becomes "". DateTime stays in ticks
  // of 100 ns since 1601, so 10,000,000 is one second and no epoch shift takes place.
  struct Case {
    const char* what;
    ua::Variant in;
    VariantValue want;
  } cases[] = {
      {"null String", scalar(ua::BuiltinType::String, ua::String::null()), VariantValue::scalar(W::make<W::String>(UaString()))},
      {"empty String", scalar(ua::BuiltinType::String, ua::String("")), VariantValue::scalar(W::make<W::String>(UaString("")))},
      {"null XmlElement is absent", scalar(ua::BuiltinType::XmlElement, ua::XmlElement()),
       VariantValue::scalar(W::make<W::XmlElement>(XmlElement{}))},
      {"DateTime 1601", scalar(ua::BuiltinType::DateTime, std::int64_t{0}), VariantValue::scalar(W::make<W::DateTime>(DateTime{0}))},
      {"DateTime 1601 + 1 s", scalar(ua::BuiltinType::DateTime, std::int64_t{10'000'000}),
       VariantValue::scalar(W::make<W::DateTime>(DateTime{10'000'000}))},
      {"Guid in network order", scalar(ua::BuiltinType::Guid, guid), VariantValue::scalar(W::make<W::Guid>(want_guid))},
      {"NodeId with a null string", scalar(ua::BuiltinType::NodeId, ua::NodeId(3, ua::String::null())),
       VariantValue::scalar(W::make<W::NodeId>(NodeId::string(3, "")))},
      {"StatusCode", scalar(ua::BuiltinType::StatusCode, std::uint32_t{0x803B0000}),
       VariantValue::scalar(W::make<W::StatusCode>(StatusCode{0x803B0000}))},
      {"empty Variant", ua::Variant(), VariantValue::null()},
  };
  for (const auto& c : cases) EXPECT_EQ(from_stack(c.in), c.want) << c.what;
}

TEST(ServiceValues, ArraysMatricesAndNestedVariants) {
  ua::Variant matrix = ua::Variant::array(ua::BuiltinType::Int32, {std::int32_t{1}, std::int32_t{2}, std::int32_t{3},
                                                                   std::int32_t{4}, std::int32_t{5}, std::int32_t{6}});
  // The dimensions are set beside a flat list of values: 2 x 3 covers the six elements, and the
  // conversion must carry both over without reshaping.
  matrix.dimensions = std::vector<std::int32_t>{2, 3};
  const VariantValue m = from_stack(matrix);
  ASSERT_TRUE(m.as_array());
  EXPECT_EQ(m.as_array()->element_type, 6);
  EXPECT_EQ(m.as_array()->dimensions, (std::vector<std::int32_t>{2, 3}));
  ASSERT_EQ(m.as_array()->values->size(), 6u);
  // The last element shows that the flat order survives, not just the number of elements.
  EXPECT_EQ((*m.as_array()->values)[5], W::make<W::Int32>(6));

  // 4,294,967,295 on the wire is kept as the largest signed dimension.
  ua::Variant wide = ua::Variant::array(ua::BuiltinType::Byte, {});
  // As a signed 32-bit number, -1 has the same bits as 4,294,967,295 on the wire. The engine keeps
  // dimensions signed, so the value is capped at 2,147,483,647 instead of turning negative.
  wide.dimensions = std::vector<std::int32_t>{3, -1};
  EXPECT_EQ(from_stack(wide).as_array()->dimensions, (std::vector<std::int32_t>{3, 2147483647}));

  // An empty Variant as an element of a Variant array is a Variant holding Null.
  ua::Variant nested = ua::Variant::array(ua::BuiltinType::Variant, {ua::Box<ua::Variant>(ua::Variant())});
  const VariantValue n = from_stack(nested);
  ASSERT_TRUE(n.as_array());
  // The wrapper matters: the same empty Variant at the top level becomes a plain Null, as the
  // empty Variant row of FromTheStack shows, while an element has to keep its own kind.
  EXPECT_EQ((*n.as_array()->values)[0], wire_variant(VariantValue::null()));
}

TEST(ServiceValues, ExtensionObjectsKeepTheirBodyAndGoBackUnchanged) {
  ua::Argument argument;
  argument.name = ua::String("a");
  argument.data_type = ua::NodeId::numeric(6);
  argument.value_rank = -1;
  // This object holds a decoded Argument rather than received bytes, so from_stack has to encode
  // it again to fill the engine's body.
  const ua::ExtensionObject decoded = ua::ExtensionObject::from(argument);
  ua::BinaryWriter w;
  // Encoding the same object directly gives the bytes to expect, so the test holds no byte table
  // of its own.
  decoded.decoded->encode(w);
  const VariantValue v = from_stack(scalar(ua::BuiltinType::ExtensionObject, decoded));
  const auto* e = v.as_scalar()->get_if<W::ExtensionObject>();
  ASSERT_TRUE(e);
  EXPECT_EQ((*e)->body, ExtensionObject::Body::Binary);
  // The type id is that of the binary encoding, not of the data type, because it has to say how
  // the bytes are to be read.
  EXPECT_EQ((*e)->type_id, NodeId::numeric(0, ua::Argument::binary_encoding_id));
  EXPECT_EQ((*e)->bytes, UaByteString(w.data()));

  // Without a body the type is the null NodeId.
  ua::ExtensionObject empty;
  // The id set here is dropped: an object without a body compares equal to one with NodeId 0, body
  // None and neither bytes nor text.
  empty.type_id = ua::NodeId::numeric(297);
  const VariantValue none = from_stack(scalar(ua::BuiltinType::ExtensionObject, empty));
  EXPECT_EQ(**none.as_scalar()->get_if<W::ExtensionObject>(),
            (ExtensionObject{NodeId::numeric(0, 0), ExtensionObject::Body::None, std::nullopt, std::nullopt}));

  // A body the stack does not know keeps its bytes and goes back as it came.
  ua::ExtensionObject raw;
  raw.type_id = ua::NodeId(2, std::uint32_t{5001});
  raw.encoding = ua::ExtensionObject::Encoding::Binary;
  raw.raw = ua::ByteString(std::vector<std::uint8_t>{1, 2, 3});
  const VariantValue r = from_stack(scalar(ua::BuiltinType::ExtensionObject, raw));
  // The way back uses to_stack, which accepts an ExtensionObject. value_to_variant, the path for
  // values a user sends, refuses the same kind in WhatTheEngineRefusesToSend.
  auto back = to_stack(r);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, scalar(ua::BuiltinType::ExtensionObject, raw));
}

// Leaving dims out means a plain array. That is not the same as an empty list of dimensions, which
// is refused when there is an element.
VariantValue array_of(std::uint8_t type, std::vector<W> values, std::optional<std::vector<std::int32_t>> dims = {}) {
  return VariantValue::array(VariantArray{type, std::move(values), std::move(dims)});
}

TEST(ServiceValues, WhatTheEngineSends) {
  const W i32 = W::make<W::Int32>(7);
  Guid guid;
  // The fields are chosen so that big-endian output counts up: 01 02 03 04, 05 06, 07 08, then 9
  // to 16. Any swapped byte breaks the run from 1 to 16 in wire_guid.
  guid.data1 = 0x01020304;
  guid.data2 = 0x0506;
  guid.data3 = 0x0708;
  for (int i = 0; i < 8; ++i) guid.data4[i] = static_cast<std::uint8_t>(9 + i);
  ua::Guid wire_guid;
  for (int i = 0; i < 16; ++i) wire_guid.bytes[i] = static_cast<std::uint8_t>(1 + i);
  // 2^53 + 1 is 9,007,199,254,740,993. A conversion by way of a double would round it to an even
  // neighbour, so equality here proves the integer stays an integer.
  constexpr std::int64_t past_double = (std::int64_t{1} << 53) + 1;  // no double holds it
  // Missing text is handled by kind: a String goes out as null, while XmlElement, LocalizedText
  // and QualifiedName go out with empty strings. A negative dimension is raised to 0, so [-2] with
  // no elements becomes [0], which fits an empty array.
  struct Case {
    const char* what;
    VariantValue in;
    ua::Variant want;
  } cases[] = {
      {"Null", VariantValue::null(), ua::Variant()},
      {"Guid in network order", VariantValue::scalar(W::make<W::Guid>(guid)), scalar(ua::BuiltinType::Guid, wire_guid)},
      {"Int64 2^53 + 1 exact", VariantValue::scalar(W::make<W::Int64>(past_double)),
       scalar(ua::BuiltinType::Int64, past_double)},
      {"String without text", VariantValue::scalar(W::make<W::String>(UaString())),
       scalar(ua::BuiltinType::String, ua::String::null())},
      {"XmlElement without text", VariantValue::scalar(W::make<W::XmlElement>(XmlElement{})),
       scalar(ua::BuiltinType::XmlElement, ua::XmlElement(""))},
      {"LocalizedText without parts", VariantValue::scalar(W::make<W::LocalizedText>(LocalizedText{})),
       scalar(ua::BuiltinType::LocalizedText, ua::LocalizedText{ua::String(""), ua::String("")})},
      {"QualifiedName without name", VariantValue::scalar(W::make<W::QualifiedName>(QualifiedName{2, UaString()})),
       scalar(ua::BuiltinType::QualifiedName, ua::QualifiedName{2, ua::String("")})},
      {"dimensions [-2] of nothing", array_of(6, {}, std::vector<std::int32_t>{-2}), [] {
         ua::Variant v = ua::Variant::array(ua::BuiltinType::Int32, {});
         v.dimensions = std::vector<std::int32_t>{0};
         return v;
       }()},
      {"a 2x3 matrix", array_of(6, {i32, i32, i32, i32, i32, i32}, std::vector<std::int32_t>{2, 3}), [] {
         ua::Variant v = ua::Variant::array(ua::BuiltinType::Int32, std::vector<ua::Scalar>(6, std::int32_t{7}));
         v.dimensions = std::vector<std::int32_t>{2, 3};
         return v;
       }()},
  };
  for (const auto& c : cases) {
    auto got = value_to_variant(c.in);
    // The result is checked before it is dereferenced, and a refusal prints the engine's own
    // message.
    ASSERT_TRUE(got) << c.what << ": " << got.error().message;
    EXPECT_EQ(*got, c.want) << c.what;
  }
}

TEST(ServiceValues, WhatTheEngineRefusesToSend) {
  const W expanded = W::make<W::ExpandedNodeId>(ExpandedNodeId{{}, NodeId::numeric(2, 5), 0});
  const W i32 = W::make<W::Int32>(1);
  // The type name is what the refusal quotes: the message says Range, not Structure, unlike the
  // other kinds, which are named by their kind.
  Structure structure;
  structure.type_name = "Range";
  // The second row breaks two rules at once: type 11 is Double, so the Int32 does not belong, and
  // the other element cannot be sent at all. The expected message pins the order: elements are
  // checked for being sendable before the array is checked as a whole.
  struct Case {
    const char* what;
    VariantValue in;
    std::string message;
    std::uint32_t status;
  } cases[] = {
      {"ExpandedNodeId", VariantValue::scalar(expanded), "the engine cannot send a ExpandedNodeId value", 0x803D0000},
      {"ExpandedNodeId element before the array check", array_of(11, {i32, expanded}),
       "the engine cannot send a ExpandedNodeId value", 0x803D0000},
      {"DataValue", VariantValue::scalar(W::make<W::DataValue>(DataValue{})), "the engine cannot send a DataValue value",
       0x803D0000},
      {"Variant", VariantValue::scalar(wire_variant(VariantValue::null())), "the engine cannot send a Variant value", 0x803D0000},
      {"Structure", VariantValue::scalar(wire_structure(structure)), "the engine cannot send a Range value", 0x803D0000},
      {"ExtensionObject", VariantValue::scalar(W::make<W::ExtensionObject>(ExtensionObject{})),
       "the engine cannot send a ExtensionObject value", 0x803D0000},
  };
  for (const auto& c : cases) {
    auto got = value_to_variant(c.in);
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error().message, c.message) << c.what;
    EXPECT_EQ(got.error().status, c.status) << c.what;
  }
  // The stack's own array refusals.
  for (auto [what, in] : {std::pair{"an Int32 in a Double array", array_of(11, {i32})},
                          std::pair{"5 elements for 2x3", array_of(6, {i32, i32, i32, i32, i32}, std::vector<std::int32_t>{2, 3})},
                          std::pair{"dimensions [] with an element", array_of(6, {i32}, std::vector<std::int32_t>{})}}) {
    // These elements can all be sent, so the refusal comes from building the array: a type that
    // differs from the array's, five values where 2 x 3 needs six, and a present but empty
    // dimension list beside one value.
    auto got = value_to_variant(in);
    ASSERT_FALSE(got) << what;
    EXPECT_EQ(got.error().status, 0x80AB0000u) << what;
    // Only the presence of a message is checked, since its wording belongs to the stack; the
    // status is what callers can rely on.
    EXPECT_FALSE(got.error().message.empty()) << what;
  }
}

TEST(ServiceRead, PairsAndIndexRanges) {
  const NodeId a = NodeId::string(2, "A"), b = NodeId::numeric(0, 85);
  // Pairs go node by node, with all attributes of a node before the next one. A caller that knows
  // the number of attributes can find a pair's node again from its index.
  EXPECT_EQ(read_pairs({a, b}, {13, 4}), (std::vector<ReadPair>{{a, 13}, {a, 4}, {b, 13}, {b, 4}}));
  EXPECT_TRUE(read_pairs({}, {13}).empty());
  EXPECT_TRUE(read_pairs({a}, {}).empty());
  // The last two arguments are a start and an end that is not included, counted in pairs. From
  // (a,13) (a,4) (b,13) (b,4), 1 to 3 takes the middle two.
  EXPECT_EQ(read_pairs({a, b}, {13, 4}, 1, 3), (std::vector<ReadPair>{{a, 4}, {b, 13}}));
  // An end past the list is cut to its size: of four pairs, 3 to 500 leaves the last one, so a
  // final short batch needs no special case.
  EXPECT_EQ(read_pairs({a, b}, {13, 4}, 3, 500), (std::vector<ReadPair>{{b, 4}}));

  // The parse has three outcomes: an error, success without a range, and success with one. Missing
  // and blank text both give the second, so the outer and the inner optional have to be tested
  // apart.
  for (auto text : {std::optional<std::string>(), std::optional<std::string>(" \t ")}) {
    auto none = parse_index_range(text);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none) << "blanks write the whole value";
  }
  auto trimmed = parse_index_range(std::string("  1:3 \n"));
  ASSERT_TRUE(trimmed && *trimmed);
  EXPECT_EQ((*trimmed)->text(), "1:3");
  auto bad = parse_index_range(std::string(" abc "));
  ASSERT_FALSE(bad);
  // The message quotes the text after trimming, so the blanks around abc do not appear in it.
  EXPECT_EQ(bad.error(), (EngineError{"`abc` is not a valid IndexRange", 0x80360000}));
}

// Builds a child as a Browse would report it, in namespace 2. The children, the browsed mark and
// the type definition keep their defaults, which the merging tests depend on.
AddressNode named(NodeId id, std::string name, NodeClass cls = NodeClass::Object) {
  AddressNode n;
  n.node_id = std::move(id);
  n.browse_name = {std::move(name), 2};
  n.node_class = cls;
  return n;
}

TEST(ServiceNodeTable, MergingAndChildren) {
  using C = NodeClass;
  // Node classes are single bits, so a value with two bits set, such as 3 = 1 + 2, names no class.
  // It becomes Unspecified, like an unknown bit or a negative number, rather than the nearest
  // match.
  for (auto [in, want] : {std::pair{0, C::Unspecified}, {1, C::Object}, {2, C::Variable}, {4, C::Method},
                          {8, C::ObjectType}, {16, C::VariableType}, {32, C::ReferenceType}, {64, C::DataType},
                          {128, C::View}, {3, C::Unspecified}, {256, C::Unspecified}, {-1, C::Unspecified}})
    EXPECT_EQ(node_class_from_wire(in), want) << in;

  NodeTable table;
  const NodeId parent = NodeId::string(2, "Folder"), a = NodeId::string(2, "A"), b = NodeId::string(2, "B");
  // The parent is not in the table yet. set_children has to create its entry, mark it browsed and
  // also add an entry for each child.
  set_children(table, parent, {named(a, "A"), named(b, "B")});
  ASSERT_TRUE(table.find(parent));
  EXPECT_TRUE(table.find(parent)->browsed);
  EXPECT_EQ(table.find(parent)->children, (std::vector<NodeId>{a, b}));
  EXPECT_EQ(table.find(parent)->node_id, parent) << "a blank parent entry names its node";

  // A's own browse keeps its children when its parent is browsed again.
  AddressNode typed = named(NodeId::string(2, "A1"), "A1");
  typed.type_definition = NodeId::numeric(0, 58);
  // A is now browsed in its own right and owns the child A1, the state that the next browse of the
  // parent could wipe out.
  set_children(table, a, {typed});
  AddressNode renamed = named(a, "A-new", NodeClass::Variable);
  // The parent's child list is replaced as a whole, so B leaves it and C joins. A's entry is
  // merged instead: name and class are taken from the new record, its browsed mark and children
  // stay.
  set_children(table, parent, {renamed, named(NodeId::string(2, "C"), "C")});
  const AddressNode* got = table.find(a);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->browse_name.name, "A-new");
  EXPECT_EQ(got->node_class, NodeClass::Variable);
  EXPECT_TRUE(got->browsed);
  EXPECT_EQ(got->children, (std::vector<NodeId>{NodeId::string(2, "A1")}));
  EXPECT_EQ(table.find(parent)->children, (std::vector<NodeId>{a, NodeId::string(2, "C")}));
  EXPECT_TRUE(table.find(b)) << "a child the server no longer lists stays an entry";

  // A type definition is replaced only by a present one.
  AddressNode untyped = named(NodeId::string(2, "A1"), "A1");
  // The second record for A1 has no type definition, so the one stored earlier must survive the
  // merge.
  merge_node(table, untyped);
  EXPECT_EQ(table.find(NodeId::string(2, "A1"))->type_definition, NodeId::numeric(0, 58));
}

TEST(ServiceNodeTable, TheNodesOwnRecord) {
  // Wraps a value as a Read answer with the default status, so only the value's kind varies
  // between the cases.
  auto dv = [](W v) {
    DataValue d;
    d.value = VariantValue::scalar(std::move(v));
    return d;
  };
  const NodeId node = NodeId::string(2, "Pump");
  // The answers are matched by position: browse name, display name, node class. A caller has to
  // read the attributes in that order.
  std::optional<AddressNode> own =
      own_address_node(node, {dv(W::make<W::QualifiedName>(QualifiedName{2, UaString("Pump")})),
                              dv(W::make<W::LocalizedText>(LocalizedText{UaString("en"), UaString("Pump 1")})),
                              dv(W::make<W::Int32>(2))});
  ASSERT_TRUE(own);
  EXPECT_EQ(own->browse_name, (NodeName{"Pump", 2}));
  EXPECT_EQ(own->display_name, (NodeDisplayName{"en", "Pump 1"}));
  EXPECT_EQ(own->node_class, NodeClass::Variable);
  // Values of the wrong kinds (a text for the name, class 3: two classes) leave the name absent
  // and the class Unspecified.
  std::optional<AddressNode> odd =
      own_address_node(node, {dv(W::make<W::String>(UaString("Pump"))), DataValue{}, dv(W::make<W::Int32>(3))});
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->browse_name.name);
  EXPECT_FALSE(odd->display_name.text);
  EXPECT_EQ(odd->node_class, NodeClass::Unspecified);
  // A node the server does not know answers each attribute with a Bad status and no value: it has
  // no record, so the table holds no empty entry for it. One value back is enough for a record.
  DataValue unknown;
  unknown.status = 0x80340000;  // Bad_NodeIdUnknown
  EXPECT_FALSE(own_address_node(node, {unknown, unknown, unknown}));
  EXPECT_FALSE(own_address_node(node, {}));
  // The two Bad answers leave their fields empty, and the class alone makes the record.
  std::optional<AddressNode> classed = own_address_node(node, {unknown, unknown, dv(W::make<W::Int32>(1))});
  ASSERT_TRUE(classed);
  EXPECT_EQ(classed->node_class, NodeClass::Object);
}

TEST(ServiceReferences, TypeNames) {
  ua::ReferenceDescription r;
  r.reference_type_id = ua::NodeId::numeric(47);
  r.is_forward = false;
  r.node_id = ua::NodeId(2, ua::String("Methods"));
  r.node_class = ua::NodeClass::Object;
  ua::ReferenceDescription pump = r;
  pump.reference_type_id = ua::NodeId(2, ua::String("Pump"));
  ua::ReferenceDescription empty = r;
  empty.reference_type_id = ua::NodeId::numeric(40);
  // The last entry repeats the first one's type, so there are four references but three types.
  // Before any lookup each name is just the NodeId as text.
  std::vector<ReferenceInfo> refs = {reference_info(r), reference_info(pump), reference_info(empty), reference_info(r)};
  EXPECT_EQ(refs[0].reference_type_name, "i=47");
  EXPECT_EQ(refs[1].reference_type_name, "ns=2;s=Pump");
  EXPECT_FALSE(refs[0].is_forward);
  EXPECT_EQ(refs[0].target, NodeId::string(2, "Methods"));
  EXPECT_FALSE(refs[0].type_definition) << "the null NodeId is no type definition";

  auto qn = [](UaString name) {
    DataValue d;
    d.value = VariantValue::scalar(W::make<W::QualifiedName>(QualifiedName{0, std::move(name)}));
    return d;
  };
  DataValue unreadable;
  unreadable.status = 0x80350000;
  // Ids and answers run in parallel, one per distinct type, and names reach the references by id
  // rather than by position. That is how refs[3] gets a name although only three answers exist.
  name_reference_types(refs, {NodeId::numeric(0, 47), NodeId::string(2, "Pump"), NodeId::numeric(0, 40)},
                       {qn(UaString("HasComponent")), unreadable, qn(UaString(""))});
  EXPECT_EQ(refs[0].reference_type_name, "HasComponent");
  EXPECT_EQ(refs[3].reference_type_name, "HasComponent") << "every entry of the type";
  // An answer without a usable value leaves the NodeId text in place, so the entry still shows
  // which type it has.
  EXPECT_EQ(refs[1].reference_type_name, "ns=2;s=Pump");
  EXPECT_EQ(refs[2].reference_type_name, "") << "an empty, present name";
}

TEST(ServiceMethodArguments, OnlyArgumentStructures) {
  ua::Argument a;
  // A null name has to come out as "", since the expected ArgumentInfo below holds an empty name.
  a.name = ua::String::null();
  a.data_type = ua::NodeId::numeric(6);
  a.value_rank = 1;
  a.array_dimensions = ua::Array<std::uint32_t>({4});
  a.description = ua::LocalizedText{ua::String("en"), ua::String("count")};
  ua::DataValue value;
  // The Range stands first on purpose for the index: it is skipped and leaves no blank entry, so
  // the Argument ends up at position 0.
  value.value = ua::Variant::array(ua::BuiltinType::ExtensionObject,
                                   {ua::ExtensionObject::from(ua::Range{}), ua::ExtensionObject::from(a)});
  const auto infos = argument_infos(value);
  ASSERT_EQ(infos.size(), 1u);
  // Only the description's text is kept; its locale "en" has no place in the result.
  EXPECT_EQ(infos[0], (ArgumentInfo{"", NodeId::numeric(0, 6), 1, {4}, "count"}));
  EXPECT_TRUE(argument_infos(ua::DataValue{}).empty());
}

TEST(ServiceHistory, TheRequestEachCursorMakes) {
  const NodeId node = NodeId::string(2, "Hist.Level");
  cmd::HistoryReadRaw raw{ConnId{1}, RequestId{1}, node, DateTime{100}, DateTime{200}, 1000, true};
  // The cursor carries the command's node, times and limits together with a continuation point.
  // Every later page and the release can then be built from it without the command.
  const HistoryCursor first = first_history_cursor(raw);
  EXPECT_TRUE(first.continuation_point.empty());
  ua::HistoryReadRequest r = history_request(first, false);
  ASSERT_EQ(r.nodes_to_read.size(), 1u);
  // An empty continuation point must be sent as null, not as a ByteString of length 0, because
  // null is what tells a server to start a new read.
  EXPECT_TRUE(r.nodes_to_read[0].continuation_point.is_null()) << "the first page sends the null ByteString";
  EXPECT_EQ(r.timestamps_to_return, ua::TimestampsToReturn::Source);
  EXPECT_FALSE(r.release_continuation_points);
  // as<>() gives null when the details are of another kind, so the check also proves which kind of
  // history read was built.
  const auto* details = r.history_read_details.as<ua::ReadRawModifiedDetails>();
  ASSERT_TRUE(details);
  EXPECT_EQ(details->start_time, 100);
  EXPECT_EQ(details->end_time, 200);
  EXPECT_EQ(details->num_values_per_node, 1000u);
  EXPECT_TRUE(details->return_bounds);
  EXPECT_FALSE(details->is_read_modified);

  // A later page is the same cursor with the server's continuation point put in. Passing true then
  // changes only the release flag: point and details go out as they would for a read.
  HistoryCursor next = first;
  next.continuation_point = {7, 8};
  ua::HistoryReadRequest release = history_request(next, true);
  EXPECT_TRUE(release.release_continuation_points);
  EXPECT_EQ(release.nodes_to_read[0].continuation_point.bytes(), (std::vector<std::uint8_t>{7, 8}));
  EXPECT_EQ(release.history_read_details, r.history_read_details) << "the release names the read's details";

  // Aggregates are named on the wire by standard node ids in namespace 0. They do not follow the
  // order of the enum, so each pair is checked, not just one.
  for (auto [aggregate, id] : {std::pair{Aggregate::Average, 2342u}, {Aggregate::Minimum, 2346u}, {Aggregate::Maximum, 2347u},
                               {Aggregate::Interpolative, 2341u}, {Aggregate::Count, 2352u}, {Aggregate::TimeAverage, 2343u}}) {
    cmd::HistoryReadProcessed p{ConnId{1}, RequestId{2}, node, DateTime{1}, DateTime{2}, 60000, aggregate};
    ua::HistoryReadRequest pr = history_request(first_history_cursor(p), false);
    const auto* pd = pr.history_read_details.as<ua::ReadProcessedDetails>();
    ASSERT_TRUE(pd);
    // The list holds one aggregate because the request reads one node; the two lists go together
    // by index.
    EXPECT_EQ(pd->aggregate_type, (ua::Array<ua::NodeId>({ua::NodeId::numeric(id)})));
    EXPECT_EQ(pd->processing_interval, 60000);
    // The server's own aggregate settings are asked for, so the fields beside this flag do not
    // decide the result.
    EXPECT_TRUE(pd->aggregate_configuration.use_server_capabilities_defaults);
    EXPECT_FALSE(pd->aggregate_configuration.treat_uncertain_as_bad);
  }
}

}  // namespace
