/*
 * Checks the decoding of single typed fields from hand-built bytes: the value, the field list
 * recorded for display, and the text and position of errors. The Decode helper runs one
 * decode_typed_field call under the field name "F" and keeps the context, so a test can look at
 * fields, position and path afterwards. Bytes writes the inputs in wire order. Built-in types are
 * picked by numeric id through builtin(), and structures by name with id 0.
 */
#include <gtest/gtest.h>

#include <bit>

#include <fmt/format.h>

#include "opc/codec/decoders.hpp"
#include "test_bytes.hpp"

namespace opc {
namespace {

using opc_test::Bytes;
using W = WireValue;

// Decodes one field of `type` from `bytes` and returns the context for inspection.
struct Decode {
  // Declaration order matters: ctx is built from bytes, and initialising result runs the decode on
  // ctx. Moving one of them up would use a member that is not yet constructed.
  std::vector<std::uint8_t> bytes;
  DecodeContext ctx;
  std::expected<WireValue, DecodeError> result;
  Decode(std::vector<std::uint8_t> input, FieldType type, bool keep = true, ValueHint h = hint::None)
      : bytes(std::move(input)), ctx(bytes, DecodeLimits{}, true, keep), result(decode_typed_field(ctx, std::string_view("F"), type, h)) {}
  // Returns the first field of that name in recording order, so where a name repeats at several
  // depths the outer one wins. Gives nullptr if none matches.
  const DissectedField* field(std::string_view name) const {
    for (const auto& f : ctx.fields)
      if (f.name.view() == name) return &f;
    return nullptr;
  }
};

FieldType builtin(std::uint8_t id) { return FieldType{id, {}}; }

// Writes n Variant masks of type 24, each holding the next Variant, and then a Variant with the
// Int32 1. For n = 2 the bytes are 18 18 06 01 00 00 00, three Variants in all.
std::vector<std::uint8_t> nested_variants(std::size_t n) {
  Bytes b;
  for (std::size_t i = 0; i < n; ++i) b.u8(24);
  b.u8(6).i32(1);
  return b.b;
}

TEST(Decoders, RefusedInputs) {
  // In a Variant mask the low six bits are the type, 0x80 marks an array and 0x40 its dimensions.
  // 0xC6 is therefore an Int32 array with dimensions, 0x46 has dimensions without an array, and
  // 0x1A is type 26, past the last built-in type, 25.
  struct Case {
    // Several inputs miss by the smallest step: 16777217 is one past the byte limit, and 39 bytes
    // are one short of what ten Int32 need. The two over-limit lengths have no data behind them,
    // so the limit has to be checked before the remaining bytes, or the error would differ.
    std::vector<std::uint8_t> bytes;
    std::uint8_t type;
    std::string_view kind_text;
  } cases[] = {
      {Bytes().i32(-2).b, 12, "length -2 is not valid"},
      {Bytes().str("\xff\xfe").b, 12, "the string is not valid UTF-8"},
      {Bytes().i32(16'777'217).b, 15, "length 16777217 exceeds the limit of 16777216 bytes"},
      {Bytes().u8(0x07).b, 17, "NodeId encoding 0x07 is not defined"},
      {Bytes().u8(0x40).u8(1).b, 17, "NodeId encoding 0x40 is not defined"},
      {Bytes().u8(0x86).b, 18, "NodeId encoding 0x86 is not defined"},
      {Bytes().u8(0x1A).b, 24, "Variant mask 0x1A is not valid"},
      {Bytes().u8(0x46).i32(1).b, 24, "Variant mask 0x46 is not valid"},
      {Bytes().u8(0x40).b, 24, "Variant mask 0x40 is not valid"},
      {Bytes().u8(0).u8(1).u8(3).b, 22, "ExtensionObject encoding 0x03 is not defined"},
      {Bytes().u8(0xC6).i32(5).fill(20).i32(2).i32(2).i32(3).b, 24, "ArrayDimensions do not match the 5 array elements"},
      {Bytes().u8(0xC6).i32(6).fill(24).i32(0).b, 24, "ArrayDimensions do not match the 6 array elements"},
      {Bytes().u8(0xC6).i32(-1).i32(1).i32(0).b, 24, "ArrayDimensions do not match the 0 array elements"},
      {Bytes().u8(0x86).i32(1'000'001).b, 24, "array length 1000001 exceeds the limit of 1000000"},
      {Bytes().u8(0x86).i32(10).fill(39).b, 24, "array of 10 elements cannot fit in the 39 remaining bytes"},
      {nested_variants(33), 24, "nesting is deeper than the limit of 32"},
      {nested_variants(100'000), 24, "nesting is deeper than the limit of 32"},
  };
  for (const auto& c : cases) {
    Decode r(c.bytes, builtin(c.type));
    // Has to be an ASSERT, because reading error() from a result that holds a value is undefined.
    ASSERT_FALSE(r.result.has_value()) << c.kind_text;
    EXPECT_EQ(r.result.error().kind.text(), c.kind_text);
    // A failed leaf records nothing and leaves the position at its start.
    if (c.type != 22) {
      EXPECT_TRUE(r.ctx.fields.empty()) << c.kind_text;
      EXPECT_EQ(r.ctx.position, 0u);
    }
    // Checked for the ExtensionObject case as well: path, depth and suppress must be unwound on
    // every error return, even from deep inside nested Variants.
    EXPECT_TRUE(r.ctx.path.empty());
    EXPECT_EQ(r.ctx.depth, 0u);
    EXPECT_EQ(r.ctx.suppress, 0u);
  }
  Decode nodeid(Bytes().u8(0x07).b, builtin(17));
  EXPECT_EQ(nodeid.result.error().text(), "F at byte 0: NodeId encoding 0x07 is not defined");
  // 31 wrappers and the innermost Variant make 32, which must still decode under a limit of 32.
  EXPECT_TRUE(Decode(nested_variants(31), builtin(24)).result.has_value());
}

TEST(Decoders, StringsAndBytes) {
  Decode null_string(Bytes().i32(-1).b, builtin(12));
  // Length -1 is the null string and length 0 the empty one; the display text has to keep them
  // apart.
  EXPECT_EQ(null_string.field("F")->value_text, "null (-1)");
  EXPECT_EQ(*null_string.result, W::make<W::String>(std::nullopt));
  EXPECT_EQ(Decode(Bytes().i32(0).b, builtin(12)).field("F")->value_text, "\"\"");
  Decode bytes40(Bytes().i32(40).fill(40, 0x11).b, builtin(15));
  EXPECT_EQ(bytes40.field("F")->value_text, "40 bytes");
  EXPECT_EQ(bytes40.field("F")->type_label.view(), "ByteString");

  auto preview = preview_variant(Bytes().u8(15).i32(40).fill(40, 0x11).b);
  ASSERT_EQ(preview.fields.size(), 1u);
  // A preview shows content where the plain field shows just the size. It stops after 32 bytes,
  // which is 64 hex digits, and 0x11 makes all of them `1`.
  EXPECT_EQ(preview.fields[0].value_text, "ByteString " + std::string(64, '1') + "… (40 bytes)");
  EXPECT_EQ(preview.fields[0].name.view(), "Value");
  EXPECT_EQ(preview.fields[0].type_label.view(), "Variant");
  // One mask byte, four length bytes and 40 data bytes make 45.
  EXPECT_EQ(preview.fields[0].end, 45u);

  Decode cut(Bytes().i32(10).raw("abc").b, builtin(12));
  ASSERT_FALSE(cut.result.has_value());
  // Four length bytes and `abc` end the input at 7, and 10 declared minus 3 present leaves 7 to
  // come. The error's position still names the start of the field, 0.
  EXPECT_EQ(cut.result.error().text(), "message ends at byte 7, F needs 7 more bytes");
  EXPECT_EQ(cut.result.error().position, 0u);
}

TEST(Decoders, NodeIdsAndSmallComposites) {
  // Flag 0x40 adds a server index to a two-byte NodeId: the 5 is the identifier and the trailing 3
  // the index.
  Decode expanded(Bytes().u8(0x40).u8(5).u32(3).b, builtin(18));
  ASSERT_TRUE(expanded.result.has_value());
  EXPECT_EQ((*expanded.result->get_if<W::ExpandedNodeId>())->server_index, 3u);
  // 0xC2 is a numeric NodeId with both namespace URI (0x80) and server index (0x40). The text
  // shows the URI in place of the encoded namespace index 2.
  Decode c2(Bytes().u8(0xC2).u16(2).u32(70000).str("urn:x").u32(4).b, builtin(18));
  ASSERT_TRUE(c2.result.has_value());
  EXPECT_EQ(c2.field("F")->value_text, "svr=4;nsu=urn:x;i=70000");
  Decode lt3(Bytes().u8(3).str("en").str("Hi").b, builtin(21));
  EXPECT_EQ(*lt3.result, W::make<W::LocalizedText>(LocalizedText{"en", "Hi"}));
  // Bits 0x01 and 0x02 announce locale and text. Bit 0x04 means neither, so it is ignored and one
  // byte is consumed.
  Decode lt4(Bytes().u8(4).b, builtin(21));
  EXPECT_EQ(*lt4.result, W::make<W::LocalizedText>(LocalizedText{}));
  EXPECT_EQ(lt4.ctx.position, 1u);

  Decode variant(Bytes().u8(11).u64(std::bit_cast<std::uint64_t>(21.5)).b, builtin(24));
  // A scalar Variant records one field that carries type and value together, with no child for the
  // inner Double.
  ASSERT_EQ(variant.ctx.fields.size(), 1u);
  EXPECT_EQ(variant.field("F")->value_text, "Double 21.5");
  EXPECT_EQ(variant.field("F")->type_label.view(), "Variant");

  Decode unknown(Bytes().u8(1).b, FieldType{0, "NoSuchType"});
  // An unresolved type is reported under `?` and not under the field's own name, and the parent
  // path stays in front, as the check with `Parent` shows.
  EXPECT_EQ(unknown.result.error().path, "?");
  EXPECT_EQ(unknown.result.error().kind.text(), "no schema named NoSuchType");
  DecodeContext ctx(unknown.bytes, DecodeLimits{}, true);
  push_path(ctx, std::string_view("Parent"));
  EXPECT_EQ(decode_typed_field(ctx, std::string_view("X"), FieldType{0, "NoSuchType"}, hint::None).error().path, "Parent.?");
}

TEST(Decoders, DataValueAndDiagnosticInfo) {
  // Mask bits are Value 1, StatusCode 2, SourceTimestamp 4 and ServerTimestamp 8, so 0x0D is 1 + 4
  // + 8. The note on Good is expected where a value comes without a status, but not for the empty
  // mask.
  struct Mask {
    std::uint8_t mask;
    std::string_view text;
  } masks[] = {{0x00, "0x00 empty"},
               {0x01, "0x01 Value · Good is implied"},
               {0x0D, "0x0D Value + SourceTimestamp + ServerTimestamp · Good is implied"},
               {0x03, "0x03 Value + StatusCode"}};
  for (const auto& m : masks) {
    Bytes b;
    b.u8(m.mask);
    // The parts have to be appended in wire order: value, status, source time, server time. The
    // single 0 byte is a null Variant.
    if (m.mask & 1) b.u8(0);
    if (m.mask & 2) b.u32(0);
    if (m.mask & 4) b.u64(1);
    if (m.mask & 8) b.u64(1);
    Decode r(b.b, builtin(23));
    ASSERT_TRUE(r.result.has_value()) << r.result.error().text();
    EXPECT_EQ(r.field("EncodingMask")->value_text, m.text);
    EXPECT_EQ(r.field("F")->type_label.view(), "DataValue");
  }
  // A DataValue inside a Variant keeps its value for the text, even without keep_values.
  Bytes dv;
  dv.u8(23).u8(0x01).u8(11).u64(std::bit_cast<std::uint64_t>(21.5));
  EXPECT_EQ(Decode(dv.b, builtin(24), false).field("F")->value_text, "DataValue (Double 21.5)");
  EXPECT_EQ(Decode(dv.b, builtin(24), true).field("F")->value_text, "DataValue (Double 21.5)");

  Decode null_info(Bytes().u8(0).b, builtin(25));
  ASSERT_EQ(null_info.ctx.fields.size(), 1u);
  // A zero mask folds into one plain field. 0x80 announces no part either, but since it is not
  // zero it is shown as a group with the mask as its child.
  EXPECT_FALSE(null_info.ctx.fields[0].is_group);
  EXPECT_EQ(null_info.ctx.fields[0].value_text, "null (mask 0x00)");
  Decode odd_mask(Bytes().u8(0x80).b, builtin(25));
  ASSERT_EQ(odd_mask.ctx.fields.size(), 2u);
  EXPECT_TRUE(odd_mask.ctx.fields[0].is_group);
  EXPECT_EQ(odd_mask.ctx.fields[1].value_text, "0x80 null");

  // Locale (mask 0x08) comes before LocalizedText (mask 0x04) on the wire.
  Decode info(Bytes().u8(0x7F).i32(1).i32(2).i32(3).i32(4).str("more").u32(0x80340000).u8(0x01).i32(9).b, builtin(25));
  ASSERT_TRUE(info.result.has_value()) << info.result.error().text();
  const auto& d = **info.result->get_if<W::DiagnosticInfo>();
  EXPECT_EQ(d.symbolic_id, 1);
  EXPECT_EQ(d.namespace_uri, 2);
  EXPECT_EQ(d.locale, 3);
  EXPECT_EQ(d.localized_text, 4);
  EXPECT_EQ(d.additional_info, "more");
  EXPECT_EQ(d.inner_diagnostic_info->symbolic_id, 9);
  std::vector<std::string> names;
  for (const auto& f : info.ctx.fields) names.emplace_back(f.name.view());
  // Fields appear in wire order, so Locale precedes LocalizedText, while the mask text goes from
  // the lowest bit up and names LocalizedText (0x04) before Locale (0x08). The inner info's fields
  // follow its group.
  EXPECT_EQ(names, (std::vector<std::string>{"F", "EncodingMask", "SymbolicId", "NamespaceUri", "Locale", "LocalizedText",
                                             "AdditionalInfo", "InnerStatusCode", "InnerDiagnosticInfo", "EncodingMask",
                                             "SymbolicId"}));
  EXPECT_EQ(info.field("EncodingMask")->value_text,
            "0x7F SymbolicId + NamespaceUri + LocalizedText + Locale + AdditionalInfo + InnerStatusCode + "
            "InnerDiagnosticInfo");
}

// Array elements are named "[i]" past the names kept ready, and the field names and type labels
// stay readable in copies and moves of the tree.
TEST(Decoders, ArrayElementNamesAndLabelsSurviveCopies) {
  Bytes b;
  // These are the ResponseHeader's fields before the table: timestamp, request handle, service
  // result, an empty DiagnosticInfo mask, then the table's length. Its 1030 entries are null
  // strings of four bytes each.
  b.u64(0).u32(7).u32(0).u8(0).i32(1030);
  for (int i = 0; i < 1030; ++i) b.i32(-1);
  b.u8(0).u8(0).u8(0);
  Decode header(b.b, FieldType{0, "ResponseHeader"});
  ASSERT_TRUE(header.result.has_value()) << header.result.error().text();
  const auto* table = header.field("StringTable");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->type_label.view(), "String[]");
  EXPECT_EQ(table->value_text, "1030 items");
  for (std::string_view name : {"[0]", "[9]", "[10]", "[1023]", "[1024]", "[1029]"})
    EXPECT_NE(header.field(name), nullptr) << name;
  EXPECT_EQ(header.field("[1030]"), nullptr);

  std::vector<DissectedField> copy = header.ctx.fields;
  std::vector<DissectedField> moved = std::move(header.ctx.fields);
  // Moving a vector just hands over its buffer, so the elements stay put. Asking for twice the
  // capacity forces a new buffer, and a name that viewed storage inside its old element would then
  // dangle.
  moved.reserve(moved.capacity() * 2);  // every field moved again
  ASSERT_EQ(copy.size(), moved.size());
  for (std::size_t i = 0; i < copy.size(); ++i) {
    EXPECT_EQ(copy[i].name.view(), moved[i].name.view());
    EXPECT_EQ(copy[i].type_label.view(), moved[i].type_label.view());
  }
  FieldText owned = FieldText::owned("[123456]");
  FieldText again = owned;
  FieldText taken = std::move(owned);
  EXPECT_EQ(again.view(), "[123456]");
  EXPECT_EQ(taken.view(), "[123456]");
  // Equality goes by the text and not by how it is stored, so an owned text also equals one built
  // from a view.
  EXPECT_EQ(again, taken);
  EXPECT_EQ(FieldText(std::string_view("[123456]")), taken);
}

TEST(Decoders, ExtensionObjects) {
  Decode null_eo(Bytes().u8(0).u8(0).u8(0).b, builtin(22));
  ASSERT_EQ(null_eo.ctx.fields.size(), 1u);
  EXPECT_EQ(null_eo.ctx.fields[0].value_text, "null (TypeId i=0, no body)");
  // A leading 1 selects the four-byte NodeId: one namespace byte and a 16-bit id. The missing body
  // is no error, even for an id without a name here.
  Decode other(Bytes().u8(1).u8(0).u16(5000).u8(0).b, builtin(22));
  EXPECT_EQ(other.ctx.fields[0].value_text, "i=5000, no body");

  Bytes token;
  token.str("user-policy").str("operator").i32(5).raw("12345").str("");
  Bytes eo;
  // The declared body length must match exactly: 15 bytes for the policy id, 12 for the user name,
  // 9 for the password and 4 for the empty last string make 40.
  eo.u8(1).u8(0).u16(324).u8(1).i32(static_cast<std::int32_t>(token.size())).bytes(token.b);
  Decode user(eo.b, builtin(22));
  ASSERT_TRUE(user.result.has_value()) << user.result.error().text();
  EXPECT_EQ(user.field("F")->value_text, "UserNameIdentityToken");
  EXPECT_EQ(user.field("F")->type_label.view(), "ExtensionObject");
  EXPECT_EQ(user.field("TypeId")->value_text, "i=324 UserNameIdentityToken_Encoding_DefaultBinary");
  EXPECT_EQ(user.field("Encoding")->value_text, "0x01 binary body");
  EXPECT_EQ(user.field("Length")->value_text, fmt::format("{} bytes", token.size()));
  EXPECT_EQ(user.field("Password")->value_text, "5 bytes");
  EXPECT_EQ(user.field("PolicyId")->depth, 1u);

  // A type without a decoder is no failure; its three body bytes are passed over and marked as not
  // decoded.
  Decode unknown(Bytes().u8(1).u8(0).u16(2041).u8(1).i32(3).fill(3).b, builtin(22));
  EXPECT_EQ(unknown.field("Body")->value_text, "not decoded");
  EXPECT_EQ(unknown.field("F")->value_text, "i=2041");
  // The TypeId is the one decoded above, but encoding 0x02 marks an XML body, which is left
  // undecoded whatever the type.
  Decode xml(Bytes().u8(1).u8(0).u16(324).u8(2).i32(3).raw("<a>").b, builtin(22));
  EXPECT_EQ(xml.field("Body")->value_text, "XML, not decoded");

  // AnonymousIdentityToken: a PolicyId of 34 bytes is 38 bytes; declaring 40 leaves 2 unread.
  Bytes anon;
  anon.u8(1).u8(0).u16(321).u8(1).i32(40).str(std::string(34, 'p')).fill(2);
  Decode mismatch(anon.b, builtin(22));
  ASSERT_FALSE(mismatch.result.has_value());
  EXPECT_EQ(mismatch.result.error().kind.text(), "the body declares 40 bytes but the structure uses 38");
  // A body that needs more than it declares runs out at the body's end, not the input's.
  Bytes shorter;
  shorter.u8(1).u8(0).u16(321).u8(1).i32(10).str(std::string(34, 'p'));
  Decode truncated(shorter.b, builtin(22));
  ASSERT_FALSE(truncated.result.has_value());
  EXPECT_EQ(truncated.result.error().kind.code, DecodeErrorKind::Code::Truncated);
  // The body starts at 9, after four bytes of TypeId, one of encoding and four of length, so ten
  // declared bytes end it at 19. The input itself runs on to byte 47.
  EXPECT_EQ(truncated.result.error().kind.b, 9u + 10u);
}

}  // namespace
}  // namespace opc
