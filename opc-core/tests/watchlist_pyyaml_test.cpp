// Watch lists we write, read by an outside YAML reader: PyYAML must see exactly our strings.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"
#include "opc/watchlist/watch_list.hpp"

namespace opc {
namespace {

// Loads the file with PyYAML's safe loader and prints it as JSON; a value JSON cannot hold (a
// date PyYAML made of a plain scalar) fails the script.
constexpr const char* load_script =
    "import json, sys, yaml\n"
    "with open(sys.argv[1], encoding='utf-8') as f:\n"
    "    doc = yaml.safe_load(f)\n"
    "print(json.dumps(doc))\n";

// Returns a null JSON value when the script fails. The check is an EXPECT because a fatal gtest
// assertion cannot be used in a function that returns a value; callers stop at their own is_object
// assertion.
nlohmann::json load_with_pyyaml(const korv_test::TempDir& dir, const std::string& text) {
  korv_test::write_file(dir / "list.uawatch.yaml", text);
  // With `-c`, Python puts the argument after the script text in sys.argv[1], which is where the
  // script looks for the path.
  auto r = korv_test::run_capture({"/usr/bin/python3", "-c", load_script, (dir / "list.uawatch.yaml").string()});
  EXPECT_TRUE(r.status.exited && r.status.code == 0) << r.err << "\n" << text;
  if (!(r.status.exited && r.status.code == 0)) return nullptr;
  return nlohmann::json::parse(r.out);
}

TEST(OutsideReaders, PyYamlReadsOurWatchLists) {
  WatchList list;
  list.application_uri = "urn:plant:server";
  list.namespaces = {{"plc", "urn:plant:plc"}, {"x", "urn:x;y"}};
  list.subscription = {"Boiler hall", 500, 10, std::nullopt};

  // Each label must come back as a string, so the writer has to quote whatever a reader would type
  // or misparse. Left plain, PyYAML would load `yes` as a boolean and `12:30` as the base-60
  // number 750.
  const std::vector<std::string> labels = {
      "Pump #1", "yes", "Off", "42", "a: b", "- spare", "Füllstand", "first line\nsecond line",
      // Texts other YAML readers type on their own.
      "null", "~", "true", "NO", "1e5", "0x1F", "0o17", "12:30", "1_000", "+1", ".inf", "-.inf", ".NaN", "=",
      "<<", "a,b", "[x]", "{y}", "2024-05-01", "@at", "%pct", "tab\there", "quote\" and \\", "\u2028", "x: "};
  // Items take these three in turn by index modulo 3, so each node form meets many labels.
  const std::vector<std::pair<WatchNode, std::string>> nodes = {
      {WatchNode{WatchNode::Standard{Identifier{std::in_place_index<0>, 2258u}}}, "i=2258"},
      {WatchNode{WatchNode::Alias{"plc", Identifier{std::in_place_index<1>, std::string("Tank.Level")}}},
       "plc:s=Tank.Level"},
      {WatchNode{WatchNode::Uri{"urn:x;y", Identifier{std::in_place_index<0>, 5u}}}, "nsu=urn:x%3By;i=5"},
  };
  for (std::size_t i = 0; i < labels.size(); ++i) {
    WatchItem item{nodes[i % nodes.size()].first, labels[i], std::nullopt, std::nullopt, Deadband{}};
    // Only item 1 has a sampling time and only item 2 a deadband other than the default; the
    // checks on doc["items"] below rely on these positions.
    if (i == 1) item.sampling_ms = 250;
    if (i == 2) item.deadband = Deadband{Deadband::Absolute{0.5}};
    list.items.push_back(std::move(item));
  }
  auto text = write_watch_list(list);
  ASSERT_TRUE(text.has_value()) << text.error().text();

  korv_test::TempDir dir("opc-pyyaml");
  const nlohmann::json doc = load_with_pyyaml(dir, *text);
  // Must be fatal: doc is const, and looking up a missing key in a const nlohmann::json is
  // undefined behaviour.
  ASSERT_TRUE(doc.is_object());
  EXPECT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["server"]["applicationUri"], "urn:plant:server");
  EXPECT_EQ(doc["namespaces"], (nlohmann::json{{"plc", "urn:plant:plc"}, {"x", "urn:x;y"}}));
  EXPECT_EQ(doc["subscription"]["name"], "Boiler hall");
  EXPECT_EQ(doc["subscription"]["publishingInterval"], "500ms");
  EXPECT_EQ(doc["subscription"]["keepAliveCount"], 10);
  // The sizes have to agree before the loop indexes both by the same i.
  ASSERT_EQ(doc["items"].size(), labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    const auto& item = doc["items"][i];
    // Testing the type first makes a label that was read as a number or boolean show up with the
    // value PyYAML gave it.
    ASSERT_TRUE(item["label"].is_string()) << labels[i] << " read as " << item["label"].dump();
    EXPECT_EQ(item["label"].get<std::string>(), labels[i]);
    ASSERT_TRUE(item["node"].is_string());
    EXPECT_EQ(item["node"].get<std::string>(), nodes[i % nodes.size()].second);
  }
  EXPECT_EQ(doc["items"][1]["sampling"], "250ms");
  // 0.5 has an exact binary form, so comparing it for equality after the trip through text is
  // sound.
  EXPECT_EQ(doc["items"][2]["deadband"], (nlohmann::json{{"absolute", 0.5}}));

  // And our reader gives back the list PyYAML read.
  auto back = parse_watch_list_text(*text);
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, list);

  // An empty list too.
  list.items.clear();
  // The empty list must still write `items` as an empty sequence, not as a key without a value,
  // which PyYAML would load as null. The namespaces key is left out altogether.
  list.namespaces.clear();
  const nlohmann::json empty = load_with_pyyaml(dir, write_watch_list(list).value());
  ASSERT_TRUE(empty.is_object());
  EXPECT_EQ(empty["items"], nlohmann::json::array());
  EXPECT_FALSE(empty.contains("namespaces"));
}

}  // namespace
}  // namespace opc
