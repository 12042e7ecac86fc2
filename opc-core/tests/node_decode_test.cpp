// node-opcua decodes the Variants our encoder writes to the values we encoded.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <nlohmann/json.hpp>

#include "canonical_text.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/codec/encoder.hpp"

namespace opc {
namespace {

using W = WireValue;

// One sample value of a built-in type; `i` varies it.
WireValue sample(std::uint8_t type, int i) {
  // matrix() asks for types 1 to 25 with i from 0 to 5, and the narrowing casts below stay in
  // range for those values. The cases that test i % 2 alternate, so one array holds both variants.
  switch (type) {
    case 1: return W::make<W::Boolean>(i % 2 == 0);
    case 2: return W::make<W::SByte>(static_cast<std::int8_t>(-5 - i));
    case 3: return W::make<W::Byte>(static_cast<std::uint8_t>(200 + i));
    case 4: return W::make<W::Int16>(static_cast<std::int16_t>(-300 - i));
    case 5: return W::make<W::UInt16>(static_cast<std::uint16_t>(40000 + i));
    case 6: return W::make<W::Int32>(-70000 - i);
    // Above the signed 32-bit maximum, so reading it as signed would give a negative number. The
    // UInt64 sample does the same for 64 bits.
    case 7: return W::make<W::UInt32>(3000000000u + i);
    case 8: return W::make<W::Int64>(-9000000000ll - i);
    case 9: return W::make<W::UInt64>(18000000000000000000ull + i);
    case 10: return W::make<W::Float>(1.5f + i);
    case 11: return W::make<W::Double>(21.5 + i);
    // The umlaut takes two bytes in UTF-8, so the length prefix must count bytes (10) and not
    // characters (9).
    case 12: return W::make<W::String>(i == 1 ? std::string("Füllstand") : fmt::format("text {}", i));
    // DateTime counts 100-nanosecond ticks, so each step of i adds 10,000,000 ticks, one second.
    case 13: return W::make<W::DateTime>(opc::DateTime{133590384002500000ll + i * 10'000'000ll});
    case 14: return W::make<W::Guid>(Guid{0x72962B91u + i, 0xFA75, 0x4AE6, {0x8D, 0x28, 0xB4, 0x04, 0xDC, 0x7D, 0xAF, 0x63}});
    case 15: return W::make<W::ByteString>(ByteString{1, 2, static_cast<std::uint8_t>(0xAB + i)});
    case 16: return W::make<W::XmlElement>(opc::XmlElement{fmt::format("<a n=\"{}\"/>", i)});
    // Odd i gives a numeric id above 65535, too large for the four-byte form, and even i a string
    // id. Elements of one array therefore differ in encoding and length.
    case 17: return W::make<W::NodeId>(i % 2 ? NodeId::numeric(3, 70000 + i) : NodeId::string(2, fmt::format("Tank{}", i)));
    case 18: return W::make<W::ExpandedNodeId>(ExpandedNodeId{"urn:x", NodeId::numeric(0, 5 + i), static_cast<std::uint32_t>(3 + i)});
    case 19: return W::make<W::StatusCode>(opc::StatusCode{i % 2 ? 0x40920000u : 0x80340000u});
    case 20: return W::make<W::QualifiedName>(QualifiedName{2, fmt::format("Name{}", i)});
    case 21: return W::make<W::LocalizedText>(LocalizedText{"en", fmt::format("Hi {}", i)});
    case 22: {
      // The extension object's body is held as a decoded structure with no byte string, so its
      // three fields have to be encoded one by one.
      Structure filter{"DataChangeFilter",
                       {{"Trigger", W::make<W::Int32>(1 + i % 2)}, {"DeadbandType", W::make<W::UInt32>(1)},
                        {"DeadbandValue", W::make<W::Double>(0.5 + i)}}};
      return W::make<W::ExtensionObject>(ExtensionObject{NodeId::numeric(0, 724), ExtensionObject::Body::Decoded,
                                                         std::nullopt, std::move(filter)});
    }
    case 23: {
      // All six members are filled. For i = 0 the server timestamp is one second after the source
      // timestamp, so swapping the two would show in the text.
      DataValue d;
      d.value = VariantValue::scalar(W::make<W::Double>(2.5 + i));
      d.status = 0x40920000;
      d.source_timestamp = 133590384002500000ll + i * 10'000'000ll;
      d.source_picoseconds = static_cast<std::uint16_t>(5 + i);
      d.server_timestamp = 133590384012500000ll;
      d.server_picoseconds = 7;
      return W::make<W::DataValue>(std::move(d));
    }
    // Elements of a Variant array may differ in type: even i holds an Int32, odd i a String.
    case 24: return wire_variant(i % 2 ? VariantValue::scalar(W::make<W::String>("x")) : VariantValue::scalar(W::make<W::Int32>(5 + i)));
    // Reached for type 25. For i = 0 the four outer indexes are 1, 2, 3 and 9, and the inner ones
    // run from 40 to 43, so a mix-up of members or of nesting levels changes the result.
    default: {
      DiagnosticInfo inner;
      inner.symbolic_id = 40;
      inner.namespace_uri = 41;
      inner.locale = 42;
      inner.localized_text = 43;
      inner.additional_info = "inner";
      inner.inner_status_code = 0x80340000;
      DiagnosticInfo d;
      d.symbolic_id = 1 + i;
      d.namespace_uri = 2;
      d.locale = 3;
      d.localized_text = 9;
      d.additional_info = "more";
      d.inner_status_code = 0x800A0000;
      d.inner_diagnostic_info = inner;
      return W::make<W::DiagnosticInfo>(std::move(d));
    }
  }
}

// Builds the named cases in a fixed order: a scalar, a two-element array, a null array and a 2 x 3
// matrix for each type, less one scalar, so 25 x 4 - 1 = 99 cases.
std::vector<std::pair<std::string, VariantValue>> matrix() {
  std::vector<std::pair<std::string, VariantValue>> out;
  for (std::uint8_t type = 1; type <= 25; ++type) {
    auto name = std::string(builtin_type_name(type));
    // OPC UA lets a Variant hold an array of Variants but not a single Variant directly, so type
    // 24 has no scalar case.
    if (type != 24) out.emplace_back(name + " scalar", VariantValue::scalar(sample(type, 0)));
    out.emplace_back(name + " array", VariantValue::array(VariantArray{type, std::vector<W>{sample(type, 0), sample(type, 1)}, std::nullopt}));
    out.emplace_back(name + " null array", VariantValue::array(VariantArray{type, std::nullopt, std::nullopt}));
    std::vector<W> six;
    for (int i = 0; i < 6; ++i) six.push_back(sample(type, i));
    // The six elements must match the product of the dimensions, 2 x 3, or the encoder refuses the
    // array.
    out.emplace_back(name + " matrix", VariantValue::array(VariantArray{type, six, std::vector<std::int32_t>{2, 3}}));
  }
  return out;
}

TEST(NodeDecode, NodeOpcuaReadsWhatWeEncode) {
  // All cases go through a single run of the script: one hex line in and one JSON line out per
  // case, matched by position. The order of cases, encoded and the output must therefore stay the
  // same.
  auto cases = matrix();
  std::string lines;
  std::vector<std::vector<std::uint8_t>> encoded;
  for (const auto& [name, value] : cases) {
    auto bytes = encode_value_bytes(value);
    ASSERT_TRUE(bytes.has_value()) << name << ": " << bytes.error().text();
    // The 02 pads each byte to two digits; 7 has to become "07", or the pairs after it would
    // shift.
    for (auto b : *bytes) lines += fmt::format("{:02x}", b);
    lines += '\n';
    // Moved just after the hex text is built from it. The bytes are kept because their count is
    // compared with what the script consumed.
    encoded.push_back(std::move(*bytes));
  }
  korv_test::TempDir dir("opc-node-decode");
  korv_test::write_file(dir / "variants.hex", lines);
  const std::filesystem::path source = KORVEL_SOURCE_DIR;
  korv_test::SpawnOptions options;
  options.cwd = source / "tests/peers";
  auto r = korv_test::run_capture({korv_test::node_program(), (source / "tests/peers/ua-decode.mjs").string(), (dir / "variants.hex").string()},
                                  options, std::chrono::seconds(120));
  // On failure the script's error output becomes the message, and no attempt is made to parse its
  // partial output.
  ASSERT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  std::istringstream in(r.out);
  std::string line;
  std::size_t i = 0;
  for (; std::getline(in, line) && i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    auto j = nlohmann::json::parse(line);
    ASSERT_TRUE(j["ok"].get<bool>()) << j.dump();
    // Both sides render the value to text, so a change to the format of variant_text needs the
    // same change in ua-decode.mjs.
    EXPECT_EQ(j["text"].get<std::string>(), opc_test::variant_text(cases[i].second));
    // Matching text could still hide trailing bytes that were never read, so the consumed length
    // must equal the encoded length.
    EXPECT_EQ(j["consumed"].get<std::size_t>(), encoded[i].size());
  }
  // If the script prints too few lines the loop ends early with i short of the case count, and
  // this catches it.
  EXPECT_EQ(i, cases.size());
}

}  // namespace
}  // namespace opc
