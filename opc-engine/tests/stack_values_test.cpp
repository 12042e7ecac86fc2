// The adapter between the stack's values and ours: every built-in type there and back, null and
// empty kept apart, nesting, and what cannot be sent.
#include <gtest/gtest.h>

#include "stack/values.hpp"

using namespace opc;
using W = WireValue;

namespace {

// Conversion to the stack can fail, so it gives a result that must be tested before it is
// dereferenced. A failure is recorded with the adapter's message, and a default value is returned
// so the caller's comparison can still run. ASSERT_TRUE can't be used here because it needs a
// function returning void.
VariantValue round_trip(const VariantValue& v) {
  auto stack = to_stack(v);
  EXPECT_TRUE(stack.has_value()) << (stack ? "" : stack.error());
  return stack ? from_stack(*stack) : VariantValue{};
}

}  // namespace

TEST(StackValues, EveryBuiltinTypeThereAndBack) {
  Guid g{0x72962B91, 0xFA75, 0x4AE6, {0x8D, 0x28, 0xB4, 0x04, 0xDC, 0x7D, 0xAF, 0x63}};
  DataValue inner_dv;
  // The source side gets a timestamp without picoseconds and the server side picoseconds without a
  // timestamp, so an adapter that drops one when its partner is absent fails the comparison.
  inner_dv.value = VariantValue::scalar(W::make<W::Double>(1.5));
  inner_dv.status = 0x80000000;
  inner_dv.source_timestamp = 133000000000000000;
  inner_dv.server_picoseconds = 7;
  DiagnosticInfo diag;
  diag.symbolic_id = 3;
  diag.additional_info = "why";
  // Initialised by position: only the sixth member is set, and the empty seventh ends the chain
  // after one nested level. Reordering the struct's members would change what this tests.
  diag.inner_diagnostic_info = Box<DiagnosticInfo>(DiagnosticInfo{{}, {}, {}, {}, {}, 0x80010000, {}});
  ExtensionObject binary{NodeId::numeric(0, 297), ExtensionObject::Body::Binary, ByteString{1, 2, 3}, std::nullopt};
  ExtensionObject none{NodeId::numeric(0, 0), ExtensionObject::Body::None, std::nullopt, std::nullopt};
  // Named, so that GCC's flow check does not take a disengaged temporary for uninitialised.
  const UaByteString two_bytes = ByteString{0, 1}, empty_bytes = ByteString{};
  // Null is a disengaged optional, empty an engaged one of length zero. They compare unequal, so
  // folding one into the other shows up as a failure.
  const UaByteString null_bytes = std::nullopt;
  // Several integers lie outside the range of a narrower type or the same width with the other
  // sign: 200 does not fit an int8, 60000 an int16, 4000000000 an int32. The floating-point values
  // are exact in binary, so plain equality is enough.
  const std::vector<W> scalars = {
      W::make<W::Boolean>(true), W::make<W::SByte>(std::int8_t{-5}), W::make<W::Byte>(std::uint8_t{200}),
      W::make<W::Int16>(std::int16_t{-300}), W::make<W::UInt16>(std::uint16_t{60000}), W::make<W::Int32>(-70000),
      W::make<W::UInt32>(4000000000u), W::make<W::Int64>(std::int64_t{-1} << 40), W::make<W::UInt64>(~0ull),
      W::make<W::Float>(2.5f), W::make<W::Double>(-0.125), W::make<W::String>(UaString("text")),
      W::make<W::String>(UaString()), W::make<W::String>(UaString("")), W::make<W::DateTime>(DateTime{133000000000000000}),
      W::make<W::Guid>(g), W::make<W::ByteString>(two_bytes), W::make<W::ByteString>(null_bytes),
      W::make<W::ByteString>(empty_bytes), W::make<W::XmlElement>(XmlElement{UaString("<a/>")}),
      W::make<W::XmlElement>(XmlElement{UaString()}), W::make<W::NodeId>(NodeId::string(2, "Line.Temp")),
      W::make<W::NodeId>(NodeId::guid(1, g)), W::make<W::NodeId>(NodeId::opaque(3, ByteString{9, 8})),
      W::make<W::ExpandedNodeId>(ExpandedNodeId{std::string("urn:x"), NodeId::numeric(0, 85), 2}),
      W::make<W::ExpandedNodeId>(ExpandedNodeId{std::nullopt, NodeId::numeric(4, 5), 0}),
      W::make<W::StatusCode>(StatusCode{0x80340000}), W::make<W::QualifiedName>(QualifiedName{2, UaString("Temp")}),
      W::make<W::LocalizedText>(LocalizedText{std::nullopt, std::string("hello")}),
      W::make<W::LocalizedText>(LocalizedText{std::string("de"), std::nullopt}), W::make<W::ExtensionObject>(binary),
      W::make<W::ExtensionObject>(none), W::make<W::DataValue>(inner_dv),
      W::make<W::Variant>(VariantValue::scalar(W::make<W::Int32>(7))), W::make<W::DiagnosticInfo>(diag),
  };
  // Every pass fails at the same source line, so the trace adds the built-in type id to tell them
  // apart.
  for (const auto& s : scalars) {
    SCOPED_TRACE(s.builtin_id());
    const VariantValue v = VariantValue::scalar(s);
    EXPECT_EQ(round_trip(v), v);
  }
  EXPECT_EQ(round_trip(VariantValue::null()), VariantValue::null());
}

TEST(StackValues, ArraysKeepNullEmptyAndDimensions) {
  // The members are element type id, elements and dimensions; here the elements themselves are
  // absent, while the next value has a list of length zero.
  const VariantValue null_array = VariantValue::array({6, std::nullopt, std::nullopt});
  const VariantValue empty = VariantValue::array({6, std::vector<W>{}, std::nullopt});
  // Dimensions 1 x 2 multiply to the two elements given.
  const VariantValue matrix =
      VariantValue::array({11, std::vector<W>{W::make<W::Double>(1), W::make<W::Double>(2)}, std::vector<std::int32_t>{1, 2}});
  // A Variant array whose one element holds an Int32 array, so the conversion has to recurse in
  // both directions.
  const VariantValue nested = VariantValue::array(
      {24, std::vector<W>{W::make<W::Variant>(VariantValue::array({6, std::vector<W>{W::make<W::Int32>(1)}, std::nullopt}))},
       std::nullopt});
  EXPECT_EQ(round_trip(empty), empty);
  EXPECT_EQ(round_trip(matrix), matrix);
  EXPECT_EQ(round_trip(nested), nested);
  // The stack has no null array in a Variant: it arrives as an empty one.
  EXPECT_EQ(round_trip(null_array), empty);
}

TEST(StackValues, NodeIdsAndWhatCannotBeSent) {
  for (const NodeId& n : {NodeId::numeric(0, 2258), NodeId::string(2, "a"), NodeId::opaque(1, {1})})
    EXPECT_EQ(from_stack(to_stack_node_id(n)), n);
  // The body is a structure with no encoded bytes beside it. Its name must reappear in the error
  // text below.
  ExtensionObject decoded{NodeId::numeric(0, 862), ExtensionObject::Body::Decoded, std::nullopt,
                          Structure{"BuildInfo", {}}};
  auto refused = to_stack(VariantValue::scalar(W::make<W::ExtensionObject>(decoded)));
  // Stops the test here on an unexpected success, since error() may be read only after a failure.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the value holds a decoded BuildInfo structure, which cannot be sent");
  // Declared as type 6, Int32: the first element fits and the second, a Double, does not, so one
  // mismatch refuses the whole array.
  auto mixed = to_stack(VariantValue::array({6, std::vector<W>{W::make<W::Int32>(1), W::make<W::Double>(2)}, std::nullopt}));
  ASSERT_FALSE(mixed);
  EXPECT_EQ(mixed.error(), "an array element differs from the array's element type");
}
