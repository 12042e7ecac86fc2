// node-opcua reads back what the Variant editor and the call preview encode: each Variant
// consumed to its last byte, and the MethodsToCall array with its object, method and inputs.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "views/node/call_preview.hpp"
#include "views/node/variant_editor.hpp"

namespace opc::ui {
namespace {

using K = ScalarKind;

// Every byte becomes exactly two digits, so 1 is written as 01 and the pairs stay aligned. The
// newline ends the message, which lets several be joined into one input for decode.
std::string hex_line(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  for (auto b : bytes) out += fmt::format("{:02x}", b);
  return out + "\n";
}

// Writes the lines to a temporary file, runs the Node script on it and parses each line of its
// output as one JSON value. The results keep the output's order, and callers match them to their
// inputs by index.
std::vector<nlohmann::json> decode(const std::string& lines, std::vector<std::string> flags) {
  korv_test::TempDir dir("opc-node-codec");
  korv_test::write_file(dir / "in.hex", lines);
  const std::filesystem::path source = KORVEL_SOURCE_DIR;
  korv_test::SpawnOptions options;
  options.cwd = source / "tests/peers";
  std::vector<std::string> argv{korv_test::node_program(), (source / "tests/peers/ua-decode.mjs").string()};
  argv.insert(argv.end(), flags.begin(), flags.end());
  // The file's path goes last, after the flags.
  argv.push_back((dir / "in.hex").string());
  auto r = korv_test::run_capture(argv, options, std::chrono::seconds(120));
  // An EXPECT is used because the fatal ASSERT forms need a function returning void. After a
  // failed run the parsing still goes on, so callers check the number of results before they index
  // them.
  EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  std::vector<nlohmann::json> out;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

TEST(OpcNodePageCodec, NodeOpcuaReadsTheEditorsVariants) {
  struct Case {
    VariantEditInput in;
    const char* text;
  };
  // The rows sit at the edges of their types: 18446744073709551615 is the largest UInt64 and would
  // lose digits as a double, and -128 is the smallest SByte. " On " shows that spaces and case are
  // ignored for a Boolean.
  const Case cases[] = {
      {{std::nullopt, "1", "", "", false, K::Double}, "Double:1"},
      {{std::nullopt, "1, 2, 3", "", "", true, K::Int32}, "Int32[1,2,3]"},
      {{std::nullopt, "18446744073709551615", "", "", false, K::UInt64}, "UInt64:18446744073709551615"},
      {{std::nullopt, "-128", "", "", false, K::SByte}, "SByte:-128"},
      {{std::nullopt, " On ", "", "", false, K::Boolean}, "Boolean:true"},
  };
  std::string lines;
  std::vector<std::size_t> sizes;
  for (const Case& c : cases) {
    const VariantEdit e = variant_editor_eval(c.in);
    ASSERT_FALSE(e.error) << *e.error;
    lines += hex_line(e.bytes);
    sizes.push_back(e.bytes.size());
  }
  // All cases go through one run of the script, so Node starts once and not once per row.
  const auto got = decode(lines, {});
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_TRUE(got[i]["ok"].get<bool>()) << got[i].dump();
    EXPECT_EQ(got[i]["text"].get<std::string>(), cases[i].text);
    // A right value is not enough: the reader must also stop exactly at the end, or the encoder
    // wrote bytes that do not belong to the Variant.
    EXPECT_EQ(got[i]["consumed"].get<std::size_t>(), sizes[i]);
  }
}

TEST(OpcNodePageCodec, NodeOpcuaReadsTheCallPreview) {
  const NodeId pump = NodeId::string(2, "Line1.P101");
  const NodeId add = NodeId::string(2, "Line1.P101.Add");
  const auto two = call_request_preview(
      pump, add, {VariantValue::scalar(WireValue::make<WireValue::Int32>(2)), VariantValue::scalar(WireValue::make<WireValue::Int32>(3))});
  const auto none = call_request_preview(NodeId::numeric(0, 2253), NodeId::numeric(0, 11492), {});
  const auto got = decode(hex_line(two) + hex_line(none), {"--call-request"});
  ASSERT_EQ(got.size(), 2u);
  ASSERT_TRUE(got[0]["ok"].get<bool>()) << got[0].dump();
  ASSERT_EQ(got[0]["calls"].size(), 1u);
  EXPECT_EQ(got[0]["calls"][0]["object"], "ns=2;s=Line1.P101");
  EXPECT_EQ(got[0]["calls"][0]["method"], "ns=2;s=Line1.P101.Add");
  EXPECT_EQ(got[0]["calls"][0]["inputs"], nlohmann::json::array({"Int32:2", "Int32:3"}));
  EXPECT_EQ(got[0]["consumed"].get<std::size_t>(), two.size());
  ASSERT_TRUE(got[1]["ok"].get<bool>()) << got[1].dump();
  // The comparison is with an empty JSON array, which differs from null, so a method without
  // inputs must still decode to a present, empty list.
  EXPECT_EQ(got[1]["calls"][0]["inputs"], nlohmann::json::array());
  EXPECT_EQ(got[1]["consumed"].get<std::size_t>(), none.size());
}

TEST(OpcNodePageCodec, PreviewTexts) {
  const auto none = call_request_preview(NodeId::numeric(0, 2253), NodeId::numeric(0, 11492), {});
  // Four bytes take 11 characters: eight digits and the three spaces between them.
  EXPECT_EQ(hex_preview_text(none, 160).substr(0, 11), "01 00 00 00");
  std::vector<std::uint8_t> long_bytes(200, 0xAB);
  const std::string text = hex_preview_text(long_bytes, 160);
  // Each of the 160 bytes shown takes three characters, two digits and a space, which makes 480.
  // The note adds 15, since the ellipsis is three bytes in UTF-8, for 495 in all.
  EXPECT_EQ(text.size(), 160 * 3 + std::string("\u2026 (200 bytes)").size());
  EXPECT_TRUE(text.ends_with(" \u2026 (200 bytes)"));
  // Below the limit there is no note and no space after the last byte.
  EXPECT_EQ(hex_preview_text(std::vector<std::uint8_t>{1, 0, 0}, 160), "01 00 00");
}

}  // namespace
}  // namespace opc::ui
