// The committed node-opcua fixtures: each dissects without error into the leaves node-opcua
// wrote, and each decoded body encodes back to its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <fstream>

#include "canonical_text.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/codec/dissector.hpp"
#include "opc/codec/encoder.hpp"
#include "opc/codec/hex_text.hpp"
#include "opc/codec/structure_table.hpp"

namespace opc {
namespace {

// One parsed fixture. The leaves keep their order in the file, because the comparison later goes
// index by index.
struct Fixture {
  std::string file;
  std::string type;
  std::vector<std::uint8_t> chunk;
  opc_test::Leaves leaves;
};

std::filesystem::path fixture_dir() { return std::filesystem::path(KORVEL_SOURCE_DIR) / "opc-core/tests/fixtures"; }

// Reads each .txt file line by line and picks the target by the line's prefix; lines with none of
// the three prefixes are skipped. The chunk's hex is dereferenced without a check, so it has to
// parse.
std::vector<Fixture> load_fixtures() {
  std::vector<Fixture> out;
  for (const auto& entry : std::filesystem::directory_iterator(fixture_dir())) {
    if (entry.path().extension() != ".txt") continue;
    Fixture f;
    f.file = entry.path().filename().string();
    std::istringstream in(korv_test::read_file(entry.path()));
    std::string line;
    while (std::getline(in, line)) {
      if (line.starts_with("type ")) f.type = line.substr(5);
      else if (line.starts_with("chunk ")) f.chunk = *parse_hex_pairs(line.substr(6));
      else if (line.starts_with("leaf ")) {
        auto rest = line.substr(5);
        // The path ends at the first space and the rest is the value, so a value may contain
        // spaces: "leaf A.B two words" gives "A.B" and "two words".
        auto space = rest.find(' ');
        f.leaves.emplace_back(rest.substr(0, space), rest.substr(space + 1));
      }
    }
    out.push_back(std::move(f));
  }
  // Directory iteration has no specified order; sorting by file name makes runs and failure output
  // repeatable.
  std::sort(out.begin(), out.end(), [](const Fixture& a, const Fixture& b) { return a.file < b.file; });
  return out;
}

TEST(Fixtures, EveryEncodableTypeHasOne) {
  auto fixtures = load_fixtures();
  std::set<std::string> types;
  for (const auto& f : fixtures) types.insert(f.type);
  std::size_t with_id = 0;
  for (const auto& t : structure_types()) {
    // Types without an encoding id need no fixture of their own and are counted just in the
    // table's total.
    if (!t.has_encoding_id) continue;
    ++with_id;
    EXPECT_TRUE(types.contains(std::string(t.name))) << t.name;
  }
  // The two totals pin the structure table: adding or removing a type means changing them here,
  // and a new type with an encoding id also needs a fixture.
  EXPECT_EQ(with_id, 61u);
  EXPECT_EQ(structure_types().size(), 93u);
}

TEST(Fixtures, DissectToNodeOpcuasLeavesAndEncodeBack) {
  for (const auto& f : load_fixtures()) {
    SCOPED_TRACE(f.file);
    // The last argument asks for the field tree; the quiet call further down passes false and must
    // get an empty one.
    auto d = dissect_chunk(f.chunk, DecodeLimits{}, true);
    ASSERT_FALSE(d.error.has_value()) << d.error->text();
    EXPECT_EQ(d.trailing_bytes, 0u);
    EXPECT_EQ(d.service_name, f.type);
    ASSERT_TRUE(d.body.has_value());
    const auto& body = **d.body->get_if<WireValue::Structure>();
    opc_test::Leaves ours;
    opc_test::walk_structure(body, "", ours);
    // This has to stop the test on a mismatch, since the loop below uses one index for both lists.
    ASSERT_EQ(ours.size(), f.leaves.size());
    for (std::size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], f.leaves[i]) << "leaf " << i;

    Writer w;
    auto encoded = encode_structure_body(w, body);
    ASSERT_TRUE(encoded.has_value()) << encoded.error().text();
    // Offset 24 is the first byte of the type id. A 0 there marks the two-byte NodeId form and
    // anything else is taken as the four-byte form, so the body starts at 26 or 28.
    std::size_t type_id_length = f.chunk[24] == 0 ? 2 : 4;
    EXPECT_EQ(w.out, std::vector<std::uint8_t>(f.chunk.begin() + 24 + type_id_length, f.chunk.end()));

    // The quiet path gives the same header values and service.
    auto quiet = dissect_chunk(f.chunk, DecodeLimits{}, false);
    EXPECT_TRUE(quiet.fields.empty());
    EXPECT_FALSE(quiet.error.has_value());
    EXPECT_EQ(quiet.service_name, d.service_name);
    // Building the tree must not affect decoding: both calls have to produce equal bodies.
    EXPECT_EQ(quiet.body, d.body);
  }
}

TEST(Fixtures, DiagnosticInfoCarriesDifferentLocaleAndTextIndexes) {
  // node-opcua writes Locale before LocalizedText; the tree shows them in wire order.
  for (const auto& f : load_fixtures()) {
    // The first matching fixture in file-name order decides the test and returns. If none matches,
    // control reaches FAIL, so the test can't pass without having checked anything.
    if (f.type != "ActivateSessionResponse") continue;
    auto d = dissect_chunk(f.chunk, DecodeLimits{}, true);
    std::vector<std::string> order;
    // Keeps just these two names in tree order, so order[0] and order[1] show which came first.
    for (const auto& field : d.fields)
      if (field.name.view() == "Locale" || field.name.view() == "LocalizedText") order.emplace_back(field.name.view());
    ASSERT_GE(order.size(), 2u);
    EXPECT_EQ(order[0], "Locale");
    EXPECT_EQ(order[1], "LocalizedText");
    return;
  }
  FAIL() << "no ActivateSessionResponse fixture";
}

}  // namespace
}  // namespace opc
