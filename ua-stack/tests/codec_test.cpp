// The binary codec: every generated type, the node-opcua fixtures byte for byte, the built-in
// types' corner cases and the hostile lengths and depths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ua/codec/builtins_codec.hpp"
#include "ua/codec/message.hpp"
#include "ua/types/extension_registry.hpp"
#include "ua/types/generated.hpp"

namespace ua {
namespace {

// Encodes values to bytes and decodes them back, comparing both the value and the bytes, since a
// field lost in both directions would escape one comparison alone. Expected wire forms are written
// out by hand or read from fixture files, whose hex this function turns into bytes. Most tests go
// through `decode_all`, which reports a decoding failure or leftover input through its `error`
// argument. The last test feeds it lengths and nestings that must be refused.
std::vector<std::uint8_t> hex(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  return out;
}

// Decodes one T from the start of the bytes. `error` is set on every call: empty on success, "left
// over" when bytes remain, otherwise the reader's text. The value is returned even after a
// failure, so a caller that passes no `error` has to judge by the value.
template <class T>
T decode_all(const std::vector<std::uint8_t>& bytes, std::string* error = nullptr) {
  BinaryReader r(bytes);
  T v;
  decode(r, v);
  if (error) *error = r.ok() ? (r.remaining() ? "left over" : "") : r.error();
  return v;
}

TEST(GeneratedTypes, EveryTypeEncodesAndDecodesBackToTheSameBytes) {
  int count = 0;
  for_each_generated_type([&]<class T>() {
    ++count;
    T value{};
    auto bytes = encode_to_bytes(value);
    std::string error;
    auto back = decode_all<T>(bytes, &error);
    EXPECT_EQ(error, "") << T::type_name;
    // Comparing the bytes again catches a difference that the type's own `==` might not look at.
    EXPECT_EQ(encode_to_bytes(back), bytes) << T::type_name;
    EXPECT_TRUE(back == value) << T::type_name;
  });
  // Guards against a visit that covers few types or none, which would otherwise pass without
  // checking anything.
  EXPECT_GT(count, 80);
}

TEST(GeneratedTypes, EachNodeOpcuaFixtureDecodesAndReEncodesByteForByte) {
  const std::filesystem::path dir = std::filesystem::path(KORVEL_SOURCE_DIR) / "opc-core/tests/fixtures";
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path());
    // Declared inside the loop, so a fixture that lacks a line cannot pick up the type or chunk of
    // the file before it.
    std::string line, type, chunk_hex;
    while (std::getline(in, line)) {
      if (line.starts_with("type ")) type = line.substr(5);
      if (line.starts_with("chunk ")) chunk_hex = line.substr(6);
    }
    auto chunk = hex(chunk_hex);
    // The first 24 bytes are the chunk's headers and are not part of the message. The check must
    // come before the subtraction below, which is unsigned and would wrap for a shorter chunk.
    ASSERT_GT(chunk.size(), 24u) << entry.path();
    std::span<const std::uint8_t> body(chunk.data() + 24, chunk.size() - 24);
    const auto tid = read_message_type(body);
    const auto* e = ExtensionRegistry::standard().find(tid.id);
    ASSERT_NE(e, nullptr) << type;
    EXPECT_EQ(e->name, type);
    // `body_start` is where the message begins after its type id, which has already been used to
    // find the decoder.
    BinaryReader r(body.subspan(tid.body_start));
    auto decoded = e->decode(r);
    ASSERT_TRUE(r.ok()) << type << ": " << r.error();
    EXPECT_EQ(r.remaining(), 0u) << type;
    BinaryWriter w;
    // The decoded object writes only its own fields, so the type id has to be put in front again
    // for the bytes to match the whole body.
    encode(w, NodeId::numeric(tid.id));
    decoded->encode(w);
    EXPECT_EQ(w.data(), std::vector<std::uint8_t>(body.begin(), body.end())) << type;
    ++checked;
  }
  // An empty or incomplete fixture directory would make the loop pass trivially; this makes it
  // fail.
  EXPECT_GE(checked, 50);
}

TEST(GeneratedTypes, EnumerationsAndArraysKeepTheirValues) {
  ReadRequest req;
  req.max_age = 250;
  req.timestamps_to_return = TimestampsToReturn::Both;
  ReadValueId id;
  id.node_id = NodeId(2, String("Pump 1;Speed"));
  id.attribute_id = 13;
  id.index_range = String("1:2");
  req.nodes_to_read.push_back(id);
  req.request_header.additional_header = ExtensionObject::from(AnonymousIdentityToken{String("anon")});
  auto back = decode_all<ReadRequest>(encode_to_bytes(req));
  EXPECT_TRUE(back == req);
  // Checked with ASSERT because the next line dereferences the pointer.
  ASSERT_NE(back.request_header.additional_header.as<AnonymousIdentityToken>(), nullptr);
  EXPECT_EQ(back.request_header.additional_header.as<AnonymousIdentityToken>()->policy_id.str(), "anon");
  // The name was not set, so it must come back as null and not as an empty string.
  EXPECT_EQ(back.nodes_to_read[0].data_encoding.name.is_null(), true);
}

TEST(Builtins, NullAndEmptyStayApart) {
  // The four bytes are a length: -1 stands for null and 0 for present but empty. Strings, byte
  // strings, XML elements and arrays share this rule.
  EXPECT_EQ(encode_to_bytes(String()), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(encode_to_bytes(String("")), (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_TRUE(decode_all<String>({0xFF, 0xFF, 0xFF, 0xFF}).is_null());
  EXPECT_FALSE(decode_all<String>({0, 0, 0, 0}).is_null());
  EXPECT_TRUE(decode_all<ByteString>({0xFF, 0xFF, 0xFF, 0xFF}).is_null());
  EXPECT_TRUE(decode_all<XmlElement>({0xFF, 0xFF, 0xFF, 0xFF}).is_null());
  EXPECT_FALSE(decode_all<XmlElement>({0, 0, 0, 0}).is_null());
  EXPECT_TRUE(decode_all<Array<std::int32_t>>({0xFF, 0xFF, 0xFF, 0xFF}).is_null);
  EXPECT_FALSE(decode_all<Array<std::int32_t>>({0, 0, 0, 0}).is_null);
}

TEST(Builtins, GuidIsHeldInTextOrderAndWrittenLittleEndian) {
  // 72962B91-FA75-4AE6-8D28-B404DC7DAF63
  Guid g{{0x72, 0x96, 0x2B, 0x91, 0xFA, 0x75, 0x4A, 0xE6, 0x8D, 0x28, 0xB4, 0x04, 0xDC, 0x7D, 0xAF, 0x63}};
  // The first three groups, of 4, 2 and 2 bytes, are reversed: 72 96 2B 91 becomes 91 2B 96 72.
  // The last eight bytes keep their order.
  auto wire = encode_to_bytes(g);
  EXPECT_EQ(wire, (std::vector<std::uint8_t>{0x91, 0x2B, 0x96, 0x72, 0x75, 0xFA, 0xE6, 0x4A, 0x8D, 0x28, 0xB4, 0x04,
                                             0xDC, 0x7D, 0xAF, 0x63}));
  EXPECT_EQ(decode_all<Guid>(wire), g);
}

TEST(Builtins, NodeIdsTakeTheirSixEncodings) {
  struct Case {
    NodeId id;
    std::vector<std::uint8_t> wire;
  };
  // The shortest numeric form that fits is chosen. 85 in namespace 0 takes two bytes; 1025 is
  // 0x0401 and takes the four-byte form; namespace 300 does not fit in that form's single
  // namespace byte, so the full form is used. The remaining forms follow from the identifier's
  // type.
  const Case cases[] = {
      {NodeId(0, std::uint32_t{85}), {0x00, 85}},
      {NodeId(2, std::uint32_t{1025}), {0x01, 2, 0x01, 0x04}},
      {NodeId(300, std::uint32_t{70000}), {0x02, 0x2C, 0x01, 0x70, 0x11, 0x01, 0x00}},
      {NodeId(2, String("A")), {0x03, 2, 0, 1, 0, 0, 0, 'A'}},
      {NodeId(1, Guid{}), {0x04, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {NodeId(1, ByteString::from_text("x")), {0x05, 1, 0, 1, 0, 0, 0, 'x'}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode_to_bytes(c.id), c.wire);
    EXPECT_EQ(decode_all<NodeId>(c.wire), c.id);
  }
  ExpandedNodeId x{NodeId(0, std::uint32_t{5}), String("urn:x"), 3};
  auto wire = encode_to_bytes(x);
  // The node id alone would start with 0x00. The flags 0x80, for a namespace URI, and 0x40, for a
  // server index, are added to that byte.
  EXPECT_EQ(wire[0], 0xC0);
  EXPECT_EQ(decode_all<ExpandedNodeId>(wire), x);
}

TEST(Builtins, DiagnosticInfoWritesLocaleBeforeLocalizedText) {
  DiagnosticInfo d;
  d.locale = 1;
  d.localized_text = 2;
  DiagnosticInfo inner;
  inner.symbolic_id = 9;
  d.inner_diagnostic_info = Box<DiagnosticInfo>(inner);
  auto wire = encode_to_bytes(d);
  // 0x4C is 0x40 for the inner info, 0x08 for the locale and 0x04 for the localized text. The
  // locale, 1, is written before the text, 2, although its flag is the higher one, so the fields
  // cannot be written in flag order.
  EXPECT_EQ(wire, (std::vector<std::uint8_t>{0x4C, 1, 0, 0, 0, 2, 0, 0, 0, 0x01, 9, 0, 0, 0}));
  EXPECT_TRUE(decode_all<DiagnosticInfo>(wire) == d);
}

TEST(Builtins, VariantsAndDataValuesRoundTrip) {
  Variant matrix = Variant::array(BuiltinType::UInt16, {std::uint16_t{1}, std::uint16_t{2}, std::uint16_t{3},
                                                        std::uint16_t{4}, std::uint16_t{5}, std::uint16_t{6}});
  // The dimensions multiply to 6, the number of elements.
  matrix.dimensions = std::vector<std::int32_t>{2, 3};
  DataValue dv;
  dv.value = matrix;
  dv.status = 0x40920000;
  dv.source_timestamp = 1;
  dv.source_picoseconds = 2;
  dv.server_timestamp = 3;
  Variant nested = Variant::array(BuiltinType::Variant, {Box<Variant>(Variant(BuiltinType::String, String("x")))});
  Variant holder(BuiltinType::DataValue, Box<DataValue>(dv));
  // Covers a matrix, a Variant array inside a Variant, a DataValue inside a Variant, a plain
  // scalar and the null Variant.
  for (const Variant& v : {matrix, nested, holder, Variant(BuiltinType::DateTime, std::int64_t{5}), Variant()}) {
    auto wire = encode_to_bytes(v);
    std::string error;
    auto back = decode_all<Variant>(wire, &error);
    EXPECT_EQ(error, "");
    EXPECT_TRUE(back == v);
    EXPECT_EQ(encode_to_bytes(back), wire);
  }
}

TEST(Builtins, AnUnknownExtensionObjectKeepsItsBytes) {
  ExtensionObject e;
  // No type is registered for this id, so decoding leaves `decoded` null and keeps the body as raw
  // bytes, which can then be written out unchanged.
  e.type_id = NodeId(3, std::uint32_t{5001});
  e.encoding = ExtensionObject::Encoding::Binary;
  e.raw = ByteString(std::vector<std::uint8_t>{1, 2, 3});
  auto wire = encode_to_bytes(e);
  auto back = decode_all<ExtensionObject>(wire);
  EXPECT_EQ(back.decoded, nullptr);
  EXPECT_EQ(back.raw, e.raw);
  EXPECT_EQ(encode_to_bytes(back), wire);
}

TEST(HostileInput, LengthsAndDepthsAreRefusedBeforeAllocating) {
  auto le = [](std::int32_t v) {
    std::vector<std::uint8_t> b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
  };
  struct Case {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::string error;
  };
  std::vector<Case> cases;
  // One over the limit, with no element data at all. The error at byte 4 shows that the length is
  // judged as soon as it has been read.
  cases.push_back({"array over the limit", le(1'000'001), "at byte 4: the array length 1000001 exceeds the limit of 1000000"});
  auto longer = le(1000);
  longer.resize(4 + 100);
  // 1000 is within the limit, but four-byte elements would need 4000 bytes and only 100 follow.
  cases.push_back({"array longer than the data", longer, "at byte 4: the array of 1000 elements is longer than the 100 bytes left"});
  // -1 would mean a null array; other negative lengths are errors.
  cases.push_back({"negative length", le(-7), "at byte 4: the array length -7 is negative"});
  for (const auto& c : cases) {
    std::string error;
    decode_all<Array<std::int32_t>>(c.bytes, &error);
    EXPECT_EQ(error, c.error) << c.name;
  }
  std::string error;
  decode_all<String>(le(16 * 1024 * 1024 + 1), &error);
  EXPECT_EQ(error, "at byte 4: the length 16777217 exceeds the limit of 16777216 bytes");
  // Within the size limit this time, but nothing follows the length.
  decode_all<ByteString>(le(50), &error);
  EXPECT_EQ(error, "at byte 4: the length 50 is longer than the 0 bytes left");

  // Variants nested 33 deep: arrays of one Variant each.
  std::vector<std::uint8_t> deep;
  for (int i = 0; i < 33; ++i) {
    // The array flag 0x80 with the type number of Variant, 24. Together with the length of 1 after
    // it, a level takes five bytes.
    deep.push_back(0x80 | 24);
    auto one = le(1);
    deep.insert(deep.end(), one.begin(), one.end());
  }
  // The innermost Variant is null, a single zero byte, which ends the nesting.
  deep.push_back(0);
  decode_all<Variant>(deep, &error);
  EXPECT_NE(error.find("the nesting exceeds the limit of 32"), std::string::npos) << error;
  // Two levels of five bytes are cut from the front, leaving 31 arrays around the null Variant.
  // That is within the limit, so the same input now decodes without an error.
  deep.erase(deep.begin(), deep.begin() + 5 * 2);
  decode_all<Variant>(deep, &error);
  EXPECT_EQ(error, "");

  // DiagnosticInfo chains count too.
  std::vector<std::uint8_t> chain(40, 0x40);
  // Each 0x40 says only that another DiagnosticInfo follows; the zero ends the chain after 40 of
  // them.
  chain.push_back(0);
  decode_all<DiagnosticInfo>(chain, &error);
  EXPECT_NE(error.find("the nesting exceeds the limit of 32"), std::string::npos) << error;
}

}  // namespace
}  // namespace ua
