/*
 * Holds the encoder to exact bytes and exact error texts, then runs its output back through the
 * decoder. Small cases come first (node ids, then Variant values, then structures driven by a
 * named schema), and the last test joins both directions: a hand-built chunk is dissected and
 * re-encoded, and a list of values is encoded, decoded and compared. Encoding appends to a Writer,
 * so a Writer used twice keeps earlier bytes until its buffer is cleared.
 */
#include <gtest/gtest.h>

#include "opc/codec/decoders.hpp"
#include "opc/codec/dissector.hpp"
#include "opc/codec/encoder.hpp"
#include "test_bytes.hpp"

namespace opc {
namespace {

using W = WireValue;
using B = std::vector<std::uint8_t>;

// Each call uses a fresh Writer, so the result holds the bytes of this one id. A failed write is
// recorded by EXPECT_TRUE, and the caller's comparison still runs on whatever was written.
B node_bytes(const NodeId& n) {
  Writer w;
  EXPECT_TRUE(write_node_id(w, n, 0).has_value());
  return w.out;
}

// Wraps an Int32 in n further Variants, giving n + 1 Variants in all; nest(0) is the plain scalar.
VariantValue nest(std::size_t n) {
  VariantValue v = VariantValue::scalar(W::make<W::Int32>(1));
  for (std::size_t i = 0; i < n; ++i) v = VariantValue::scalar(wire_variant(std::move(v)));
  return v;
}

TEST(Encoder, SmallestNodeIdForms) {
  // 255 is the largest id that fits the two-byte form, which has no room for a namespace. 256, or
  // a namespace other than 0, moves to the 0x01 form: one namespace byte, then the id in two
  // little-endian bytes, so 256 becomes 00 01.
  EXPECT_EQ(node_bytes(NodeId::numeric(0, 255)), (B{0x00, 0xFF}));
  EXPECT_EQ(node_bytes(NodeId::numeric(0, 256)), (B{0x01, 0x00, 0x00, 0x01}));
  EXPECT_EQ(node_bytes(NodeId::numeric(1, 5)), (B{0x01, 0x01, 0x05, 0x00}));
  // Either part can force the 0x02 form: a namespace above 255 or an id above 65535. It spends two
  // bytes on the namespace and four on the id.
  EXPECT_EQ(node_bytes(NodeId::numeric(256, 5)), (B{0x02, 0x00, 0x01, 0x05, 0x00, 0x00, 0x00}));
  EXPECT_EQ(node_bytes(NodeId::numeric(0, 65536)), (B{0x02, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00}));
  EXPECT_EQ(node_bytes(NodeId::string(2, "ab")), (B{0x03, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 'a', 'b'}));
}

TEST(Encoder, Values) {
  EXPECT_EQ(*encode_value_bytes(VariantValue::null()), (B{0x00}));
  EXPECT_EQ(*encode_value_bytes(VariantValue::scalar(W::make<W::UInt32>(7))), (B{0x07, 0x07, 0x00, 0x00, 0x00}));
  // A null string is written as length -1 and an empty one as length 0, so the two stay distinct
  // on the wire.
  EXPECT_EQ(*encode_value_bytes(VariantValue::scalar(W::make<W::String>(std::nullopt))), (B{12, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(*encode_value_bytes(VariantValue::scalar(W::make<W::String>(""))), (B{12, 0, 0, 0, 0}));
  std::vector<W> three{W::make<W::Int32>(1), W::make<W::Int32>(2), W::make<W::Int32>(3)};
  auto dims3 = encode_value_bytes(VariantValue::array(VariantArray{6, three, std::vector<std::int32_t>{3}}));
  ASSERT_TRUE(dims3.has_value());
  // 0xC6 is 0x80 (array) plus 0x40 (dimensions present) plus type 6, Int32.
  EXPECT_EQ((*dims3)[0], 0xC6);
  // The dimensions must multiply to the element count: 3 x 2 asks for 6 elements and the array has
  // 3.
  EXPECT_EQ(encode_value_bytes(VariantValue::array(VariantArray{6, three, std::vector<std::int32_t>{3, 2}})).error().text(),
            "ArrayDimensions do not match the array elements");
  // A null array has no elements to fill even a single dimension of 1.
  EXPECT_EQ(encode_value_bytes(VariantValue::array(VariantArray{6, std::nullopt, std::vector<std::int32_t>{1}})).error().kind,
            EncodeError::Kind::DimensionsMismatch);
  // Without dimensions the 0x40 bit stays clear: 0x80 plus 6 is 0x86, and the length -1 marks the
  // array as null.
  EXPECT_EQ(*encode_value_bytes(VariantValue::array(VariantArray{6, std::nullopt, std::nullopt})),
            (B{0x86, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Elements are checked against the declared type id; 11 is Double, and the Int32 values are
  // refused, not converted.
  EXPECT_EQ(encode_value_bytes(VariantValue::array(VariantArray{11, three, std::nullopt})).error().text(),
            "Variant array element: expected Double, found Int32");
  EXPECT_EQ(encode_value_bytes(VariantValue::scalar(wire_structure(Structure{"ReadValueId", {}}))).error().text(),
            "Variant scalar cannot be encoded on its own");
  // 31 wrappers and the innermost scalar make 32 Variants, which just fits; one more wrapper makes
  // 33 and fails.
  EXPECT_TRUE(encode_value_bytes(nest(31)).has_value());
  EXPECT_EQ(encode_value_bytes(nest(32)).error().text(), "nesting is deeper than the limit of 32");
}

TEST(Encoder, Structures) {
  Writer w;
  auto missing = encode_structure_body(w, Structure{"ReadValueId", {}});
  EXPECT_EQ(missing.error().text(), "ReadValueId has no value for NodeId");
  EXPECT_EQ(encode_structure_body(w, Structure{"NoSuchThing", {}}).error().text(), "no schema named NoSuchThing");
  Structure rv{"ReadValueId",
               {{"NodeId", W::make<W::NodeId>(NodeId::numeric(0, 85))},
                {"AttributeId", W::make<W::Int32>(13)},
                {"IndexRange", W::make<W::String>(std::nullopt)},
                {"DataEncoding", W::make<W::QualifiedName>(QualifiedName{})}}};
  // Kinds must match exactly: 13 would fit a UInt32, but an Int32 holding it is still refused.
  EXPECT_EQ(encode_structure_body(w, rv).error().text(), "AttributeId: expected UInt32, found Int32");
  // Index 1 is AttributeId by its place in the initializer above, so reordering those fields would
  // patch the wrong one.
  rv.fields[1].second = W::make<W::UInt32>(13);
  // A field the schema doesn't know is left out silently: the expected bytes below have no trace
  // of it.
  rv.fields.emplace_back("Extra", W::make<W::Boolean>(true));
  // The failed attempts above share this Writer and may have left bytes in it, which would spoil
  // the whole-buffer comparison.
  w.out.clear();
  ASSERT_TRUE(encode_structure_body(w, rv).has_value());
  // In order: two-byte NodeId (00 85), AttributeId 13 in four bytes, null IndexRange (-1), then
  // DataEncoding as namespace 0 with a null name. That makes 2 + 4 + 4 + 2 + 4 = 16 bytes.
  EXPECT_EQ(w.out, (B{0x00, 85, 13, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

  // A fault inside a nested structure is reported under the inner structure's name, not under
  // ReadRequest.
  Structure req{"ReadRequest", {{"RequestHeader", wire_structure(Structure{"RequestHeader", {}})}}};
  EXPECT_EQ(encode_structure_body(w, req).error().text(), "RequestHeader has no value for AuthenticationToken");
  Structure call{"CallRequest",
                 {{"RequestHeader", W::make<W::Int32>(1)}, {"MethodsToCall", wire_array(std::nullopt)}}};
  // The first RequestHeader in the message is the field's name, the second the structure type it
  // must hold.
  EXPECT_EQ(encode_structure_body(w, call).error().text(), "RequestHeader: expected RequestHeader, found Int32");
}

// A decoded body encodes back to its bytes.
TEST(Encoder, DecodedBodiesRoundTrip) {
  opc_test::Bytes body;
  // The type id in its four-byte form: marker 1, namespace 0, id 631. The dissector picks the
  // body's type from it.
  body.u8(1).u8(0).u16(631);
  opc_test::request_header(body);
  // Eight zero bytes for MaxAge, the timestamps choice 2, then the array count 2; the next two
  // lines are those two elements, one mostly null and one fully filled.
  body.u64(0).i32(2).i32(2);
  body.u8(0).u8(85).u32(13).i32(-1).u16(0).i32(-1);
  body.u8(3).u16(2).str("Tank.Level").u32(13).str("1:2").u16(1).str("Default Binary");
  auto chunk = opc_test::chunk("MSG", 'F', body.b);
  auto d = dissect_chunk(chunk, DecodeLimits{}, false);
  ASSERT_FALSE(d.error.has_value()) << d.error->text();
  Writer w;
  ASSERT_TRUE(encode_structure_body(w, **d.body->get_if<W::Structure>()).has_value());
  // The body starts at 28: 24 bytes of chunk headers plus the four-byte type id, which
  // encode_structure_body doesn't write.
  EXPECT_EQ(w.out, B(chunk.begin() + 28, chunk.end()));

  // Values of every kind survive encode and decode.
  DiagnosticInfo inner;
  inner.additional_info = "x";
  DiagnosticInfo info;
  info.symbolic_id = 1;
  info.locale = 2;
  info.localized_text = 3;
  info.inner_status_code = 0x80340000;
  info.inner_diagnostic_info = inner;
  DataValue dv;
  // Members are set unevenly, with a source timestamp but no server one and server picoseconds but
  // no source ones, so absent members must come back absent.
  dv.value = VariantValue::scalar(W::make<W::Double>(2.5));
  dv.status = 0x40000000;
  dv.source_timestamp = 5;
  dv.server_picoseconds = 9;
  std::vector<W> values{
      W::make<W::ExpandedNodeId>(ExpandedNodeId{"urn:x", NodeId::guid(0, Guid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}), 4}),
      W::make<W::LocalizedText>(LocalizedText{"en", "Hi"}),
      W::make<W::DiagnosticInfo>(info),
      W::make<W::DataValue>(dv),
      W::make<W::XmlElement>(opc::XmlElement{"<a/>"}),
      W::make<W::Float>(1.5f),
      W::make<W::ExtensionObject>(ExtensionObject{NodeId::numeric(2, 9), ExtensionObject::Body::Binary, ByteString{1, 2}, std::nullopt}),
  };
  for (const auto& v : values) {
    auto value = VariantValue::scalar(v);
    auto bytes = encode_value_bytes(value);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
    DecodeContext ctx(*bytes, DecodeLimits{}, false, true);
    auto back = decode_variant_fields(ctx, false);
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(back->value, value) << variant_type_name(v);
    // Equal values alone would not show bytes left unread at the end, so the decoder must also
    // stop exactly at the end of the buffer.
    EXPECT_EQ(ctx.position, bytes->size());
  }
}

}  // namespace
}  // namespace opc
