// The OPC UA entries of the connections exchange file: the exported text, the checks of an
// entry with their sentences, and imports under fresh ids into a store file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "korv_test/temp_dir.hpp"
#include "actions/exchange.hpp"

namespace opc::ui {
namespace {

// Sets password_missing and a trusted thumbprint on purpose, so that the tests can see both
// change: the export writes the flag as false, and an imported profile comes out with no
// thumbprint.
Profile saved(std::string id, std::string name, bool user) {
  Profile p = Profile::make_default();
  p.id = std::move(id);
  p.name = std::move(name);
  p.url = "opc.tcp://127.0.0.1:4840";
  if (user) p.login = UserNameLogin{"operator"};
  p.password_missing = true;
  p.last_trusted_thumbprint = "AB";
  return p;
}

korv::ConnectionRecord record_of(std::string json) {
  korv::ConnectionRecord r;
  r.kind = korv::kind_opcua;
  r.fields_json = std::move(json);
  return r;
}

TEST(OpcFrontendExchange, ExportedEntriesHaveNoIdAndNoMissingPassword) {
  ConnectionStore store;
  store.profiles = {saved("line1", "Line 1 bench", true)};
  const auto entries = export_entries(store);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].id, "line1");
  EXPECT_EQ(entries[0].name, "Line 1 bench");
  const auto json = nlohmann::json::parse(entries[0].fields_json);
  EXPECT_FALSE(json.contains("id"));
  EXPECT_EQ(json["password_missing"], false);
  // "Line" has four letters, so the name's own blank is at offset 4 from its start. A blank
  // anywhere earlier in the text would make the first find smaller and the check fail.
  EXPECT_EQ(entries[0].fields_json.find(' '), entries[0].fields_json.find("Line 1") + 4);  // compact: no blanks but the name's
  // It reads back through the check.
  auto accepted = check_entry(record_of(entries[0].fields_json));
  ASSERT_TRUE(accepted) << accepted.error();
  EXPECT_EQ(accepted->summary, "opc.tcp://127.0.0.1:4840");
  // The text says password_missing is false, yet the note still speaks of the password, so it does
  // not depend on that flag being true.
  EXPECT_EQ(accepted->note, "its password is not in the file: Connect asks for it");
}

TEST(OpcFrontendExchange, EntriesThatAreRefused) {
  const std::string good = profile_entry_json(saved("x", "Boiler", false));
  // Parses the good text anew on each call and replaces one key, so no case carries over a change
  // from another.
  auto with = [&](const std::string& key, nlohmann::json value) {
    auto j = nlohmann::json::parse(good);
    j[key] = std::move(value);
    return j.dump();
  };
  struct Case {
    std::string text;
    std::string outcome;
  };
  // The pairs mark the borders of the check: blanks after the object pass but a second JSON value
  // does not, a bare scheme passes but one in capitals does not, and a name made only of blanks
  // counts as none.
  const std::vector<Case> cases = {
      {good, "ok opc.tcp://127.0.0.1:4840"},
      {good + " \n\t", "ok opc.tcp://127.0.0.1:4840"},
      {with("url", "opc.tcp://"), "ok opc.tcp://"},
      {with("url", "OPC.TCP://x"), "OPC.TCP://x is not an opc.tcp:// URL"},
      {with("name", "   "), "no name"},
      {good + " {}", "not a server profile"},
      {"[1, 2", "not a server profile"},
  };
  for (const Case& c : cases) {
    auto r = check_entry(record_of(c.text));
    const std::string got = r ? "ok " + r->summary : r.error();
    // Only the start has to match, so an error may go on with details after the sentence given in
    // the case.
    EXPECT_TRUE(got.starts_with(c.outcome)) << c.text << " -> " << got;
  }
}

TEST(OpcFrontendExchange, ImportsGetFreshIdsAndTheShellsSites) {
  korv_test::TempDir dir{"opc-exchange"};
  ConnectionStore store;
  store.path = dir / "workspace.json";
  // "Old" is in neither import's list of sites and is gone from the final one: the shell's list
  // replaces the store's and is not added to it.
  store.sites = {"Old"};
  korv::AcceptedConnection accepted;
  accepted.record = record_of(profile_entry_json(saved("ignored", "Line 1 bench", true)));
  auto first = import_entry(store, accepted, {"Bench", "Plant"}, {}, "Plant");
  // "line-1-bench" is taken by the first import and "line-1-bench-2" is in the reserved ids passed
  // here, so the next free number is 3. The empty last argument names no site.
  auto second = import_entry(store, accepted, {"Bench", "Plant"}, {"line-1-bench-2"}, "");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*first, "line-1-bench");
  EXPECT_EQ(*second, "line-1-bench-3");  // "-2" is reserved by the shell
  // The second keeps the entry's own site, which joins the shell's list.
  EXPECT_EQ(store.sites, (std::vector<std::string>{"Bench", "Plant", "Unsorted"}));
  ASSERT_EQ(store.profiles.size(), 2u);
  EXPECT_EQ(store.profiles[1].site, "Unsorted");
  EXPECT_EQ(store.profiles[0].site, "Plant");
  EXPECT_TRUE(store.profiles[0].password_missing);
  EXPECT_EQ(store.profiles[0].last_trusted_thumbprint, std::nullopt);
  EXPECT_TRUE(std::filesystem::exists(*store.path));
  // Both lists are empty and "uasim" still gets a suffix, so the function itself holds that id
  // back. "***" has nothing an id can use and falls back to a fixed word.
  EXPECT_EQ(opc_unique_connection_id("uasim", {}, {}), "uasim-2");
  EXPECT_EQ(opc_unique_connection_id("***", {}, {}), "connection");
}

}  // namespace
}  // namespace opc::ui
