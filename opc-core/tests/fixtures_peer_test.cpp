// node-opcua reproduces the committed fixtures byte for byte, and its StatusCode list agrees with
// our status table.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/codec/status_codes.hpp"

namespace opc {
namespace {

const std::filesystem::path source = KORVEL_SOURCE_DIR;

// Runs the node program with the given script and arguments from tests/peers, passing a 120-second
// limit. args is taken by value, so putting the program in front changes only this copy.
korv_test::RunResult node(std::vector<std::string> args) {
  args.insert(args.begin(), korv_test::node_program());
  korv_test::SpawnOptions options;
  options.cwd = source / "tests/peers";
  return korv_test::run_capture(args, options, std::chrono::seconds(120));
}

TEST(FixturePeers, NodeOpcuaReproducesTheCommittedFixtures) {
  korv_test::TempDir dir("opc-fixtures");
  auto r = node({(source / "tests/peers/ua-encode.mjs").string(), "--out", dir.path().string()});
  ASSERT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  std::set<std::string> made, committed;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) made.insert(e.path().filename().string());
  for (const auto& e : std::filesystem::directory_iterator(source / "opc-core/tests/fixtures"))
    committed.insert(e.path().filename().string());
  // Comparing the name sets catches a difference in both directions: a fixture the script no
  // longer writes, and one that was never committed.
  EXPECT_EQ(made, committed);
  for (const auto& name : made) {
    // A name without a committed counterpart has already failed the set comparison, and there is
    // no file to compare it with.
    if (!committed.contains(name)) continue;
    EXPECT_EQ(korv_test::read_file(dir / name), korv_test::read_file(source / "opc-core/tests/fixtures" / name)) << name;
  }
}

TEST(FixturePeers, StatusTableAgreesWithNodeOpcua) {
  auto r = node({(source / "tests/peers/ua-decode.mjs").string(), "--status-codes"});
  ASSERT_TRUE(r.status.exited && r.status.code == 0) << r.err;
  auto list = nlohmann::json::parse(r.out);
  // Keyed by numeric code, so rows are matched by value and a differing name shows up as a
  // mismatch, not as a missing row.
  std::map<std::uint32_t, std::pair<std::string, std::string>> theirs;
  for (const auto& s : list)
    theirs[s["value"].get<std::uint32_t>()] = {s["name"].get<std::string>(), s["description"].get<std::string>()};
  std::vector<std::string> lacking;
  for (const auto& row : status_code_table()) {
    auto it = theirs.find(row.code);
    if (it == theirs.end()) {
      // A code node-opcua lacks is collected and printed at the end; it doesn't fail the test.
      lacking.push_back(std::string(row.name));
      continue;
    }
    std::string name(row.name);
    // Just the first underscore is dropped before comparing, so a name like Bad_Timeout would be
    // compared as BadTimeout.
    if (auto us = name.find('_'); us != std::string::npos) name.erase(us, 1);
    EXPECT_EQ(name, it->second.first) << std::hex << row.code;
    EXPECT_EQ(row.description, it->second.second) << row.name;
  }
  std::cout << "status rows node-opcua does not know: " << lacking.size() << "\n";
  for (const auto& n : lacking) std::cout << "  " << n << "\n";
}

}  // namespace
}  // namespace opc
