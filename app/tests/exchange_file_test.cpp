// The connections exchange file: what is exported and in which form, what each kind of file
// reads as, every error of a whole file and of one entry, and the import plan.
#include <gtest/gtest.h>

#include "exchange_fixture.hpp"
#include "frame/transfer/connections_file.hpp"
#include "frame/transfer/exchange.hpp"
#include "frame/transfer/import_row_cell.hpp"
#include "front_end_list.hpp"
#include "korv/protocol_name.hpp"
#include "protocol_kinds.hpp"
#include "korv_test/temp_dir.hpp"
#include "secret_test_log.hpp"

namespace {

using exchange_test::bench_registry;
using exchange_test::bench_sites;
using exchange_test::ExportingFrontEnd;
using nlohmann::json;

// Follows saved connections out to the exchange text and back in. The export gathers entries from
// a registry's front ends into JSON text; the reader turns text into sites and entries, and the
// planner checks those against a registry to make rows, items and a first selection, which the row
// cell turns into words. Failures come at two levels: a file that cannot be read as a whole gives
// one error, while a bad entry keeps its place in the list with an error of its own. Entries, rows
// and items therefore share one index. The file functions wrap the same steps around a path on
// disk.
TEST(ExchangeExport, EntriesInRegistryOrderWithTheSitesTheyUse) {
  korvel::Registry registry = bench_registry();
  auto built = korvel::build_connections_export(registry, bench_sites());
  ASSERT_TRUE(built);
  EXPECT_EQ(built->count, 3u);
  // The parsed object keeps its keys sorted whatever order the text had, so dumping it again gives
  // a reference for the layout comparison further down.
  const json doc = json::parse(built->text);
  EXPECT_EQ(doc["type"], "Korvel Connections");
  EXPECT_EQ(doc["version"], 1);
  EXPECT_EQ(doc["sites"], json::parse(R"([{"id":"bench","name":"Test bench"}])"));
  ASSERT_EQ(doc["connections"].size(), 3u);
  EXPECT_EQ(doc["connections"][0]["protocol"], "modbus");
  EXPECT_EQ(doc["connections"][1]["connection"]["unit"], json::parse("[1,2]"));
  EXPECT_EQ(doc["connections"][2]["protocol"], "mqtt");
  // Layout: sorted keys, two spaces a level, no final line end.
  EXPECT_EQ(built->text, doc.dump(2));
  EXPECT_NE(built->text.back(), '\n');
  // Searching backwards from position 0 can match only at the very start, so this is a starts-with
  // check.
  EXPECT_EQ(built->text.rfind("{\n  \"connections\": [\n    {\n      \"connection\": {\n", 0), 0u);
  // Keys are sorted inside a connection too. "connections" comes before "sites", so both searches
  // go through the connections first.
  EXPECT_LT(built->text.find("\"host\""), built->text.find("\"id\""));
}

TEST(ExchangeExport, AnEntryThatIsNoObjectIsLoggedAndLeftOut) {
  auto& log = secret_test::TestLog::get();
  korvel::Registry registry = bench_registry({korv::kind_modbus});
  // The registry keeps ownership; this borrowed pointer is good only while the registry lives. The
  // cast relies on the fixture having built this very type.
  auto* fe = static_cast<ExportingFrontEnd*>(registry.front_ends[0].get());
  fe->exported.push_back(exchange_test::record(korv::kind_modbus, "bad-array", R"(["secret-value"])"));
  // The closing brace is left out on purpose: this entry does not parse at all, while the one
  // before it is valid JSON of the wrong type. Both must end in the same log message.
  fe->exported.push_back(exchange_test::record(korv::kind_modbus, "bad-text", R"({"password":"hunter2")"));
  // Marks the log after the setup, so that only messages of this export are counted.
  log.mark();
  auto built = korvel::build_connections_export(registry, {});
  ASSERT_TRUE(built);
  // The two bad entries are not counted and do not make the export fail; the 2 are the fixture's
  // own Modbus connections.
  EXPECT_EQ(built->count, 2u);
  // Without a project site of that id, the site is not written.
  EXPECT_EQ(json::parse(built->text)["sites"], json::array());
  const std::string logged = log.since_mark();
  EXPECT_EQ(secret_test::count_of(logged, "a protocol exported an entry that is not a JSON object"), 2u);
  EXPECT_NE(logged.find("korvel::frame::transfer"), std::string::npos);
  EXPECT_NE(logged.find("bad-array"), std::string::npos);
  // The message names the entry by its id but must not quote its contents, since a connection's
  // fields can hold a password.
  EXPECT_EQ(logged.find("secret-value"), std::string::npos);
  EXPECT_EQ(logged.find("hunter2"), std::string::npos);
}

TEST(ExchangeRead, TheExportReadsBackToTheSameEntriesAndSites) {
  korvel::Registry registry = bench_registry();
  auto built = korvel::build_connections_export(registry, bench_sites());
  ASSERT_TRUE(built);
  auto file = korvel::read_connections_file(built->text);
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(file->sites, (std::vector<korv::Site>{{"bench", "Test bench"}}));
  ASSERT_EQ(file->entries.size(), 3u);
  // Runs on across front ends: the file is one flat list, in registry order and then in each front
  // end's export order.
  std::size_t i = 0;
  for (const auto& fe : registry.front_ends) {
    for (const auto& r : fe->export_connections()) {
      ASSERT_TRUE(file->entries[i]);
      EXPECT_EQ(file->entries[i]->kind, fe->kind());
      // Both sides are compared as parsed JSON, so spacing and key order in the front end's text
      // do not matter.
      EXPECT_EQ(file->entries[i]->connection, json::parse(r.fields_json));
      ++i;
    }
  }
}

TEST(ExchangeRead, WholeFileErrors) {
  const std::string not_ours = "Not a connections file of Korvel, Mb Vantry or OPC Vantry";
  // Text that parses but has the wrong shape gets the fixed message, and so does a version that is
  // not a whole number from 0 up. Text that does not parse gets a message ending in the parser's
  // own words, so only its beginning is compared. Too much nesting is named as such even when
  // brackets are also left open, as with the 100,000 of "deep"; "deep but closed" is valid JSON of
  // 1 + 70 = 71 levels, so depth alone refuses it.
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // exact, or the beginning when `prefix`
    bool prefix = false;
  } cases[] = {
      {"newer version", R"({"type":"Korvel Connections","version":2,"connections":[]})",
       "This file is version 2, from a newer Korvel: update to import it"},
      {"version as text", R"({"type":"Korvel Connections","version":"1","connections":[]})", not_ours},
      {"negative version", R"({"type":"Korvel Connections","version":-1})", not_ours},
      {"fractional version", R"({"type":"Korvel Connections","version":1.5})", not_ours},
      {"no version", R"({"type":"Korvel Connections","connections":[]})", not_ours},
      {"an array", "[1,2,3]", not_ours},
      {"another type", R"({"type":"Other Connections","version":1})", not_ours},
      {"a number", "42", not_ours},
      {"trailing text", R"({"type":"Korvel Connections","version":1} x)", "Not a connections file: ", true},
      {"not JSON", "{\"type\": ", "Not a connections file: ", true},
      {"empty", "", "Not a connections file: ", true},
      {"deep", "{\"a\":" + std::string(100000, '['), "Not a connections file: nesting deeper than 64 levels"},
      {"deep but closed", "[" + std::string(70, '[') + std::string(71, ']'),
       "Not a connections file: nesting deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    auto file = korvel::read_connections_file(c.text);
    ASSERT_FALSE(file) << c.what;
    if (c.prefix) {
      EXPECT_EQ(file.error().substr(0, c.error.size()), c.error) << c.what << ": " << file.error();
    } else {
      EXPECT_EQ(file.error(), c.error) << c.what;
    }
  }
  // The reader's message names where it stopped.
  auto trailing = korvel::read_connections_file("{\"type\":1}\n  x");
  ASSERT_FALSE(trailing);
  // The stray x stands after the line break and two spaces, which is column 3 when counting from
  // one.
  EXPECT_NE(trailing.error().find("line 2, column 3"), std::string::npos) << trailing.error();
  // Broken UTF-8 that the reader quotes does not reach the message.
  auto broken = korvel::read_connections_file("{\"a\": \xFF\xFE}");
  ASSERT_FALSE(broken);
  // The byte 0xFF cannot occur in valid UTF-8, so finding it would mean that raw input was copied
  // into the message.
  EXPECT_EQ(broken.error().find('\xFF'), std::string::npos) << broken.error();
  // Whitespace after the value is fine; 64 levels are.
  EXPECT_TRUE(korvel::read_connections_file(" {\"type\":\"Korvel Connections\",\"version\":0} \t\r\n"));
  // The outer object is one level and the arrays are 63, which lands exactly on the limit of 64.
  EXPECT_TRUE(korvel::read_connections_file(R"({"type":"Korvel Connections","version":1,"x":)" +
                                            std::string(63, '[') + std::string(63, ']') + "}"));
}

TEST(ExchangeRead, EntryErrorsLeaveTheOtherEntries) {
  auto file = korvel::read_connections_file(R"({"type":"Korvel Connections","version":1,
    "sites":[{"id":"a"},5,{"id":"b","name":"B"},{"id":1,"name":"n"}],
    "connections":[{"protocol":"modbus","connection":{"name":"M"}},{"protocol":"mqtt"},
                   {"protocol":"bacnet","connection":{}},{"protocol":"opcua","connection":[1]},3,
                   {"connection":{}},{"protocol":2,"connection":{}},{"protocol":"opcua","connection":{"name":"U"}}]})");
  ASSERT_TRUE(file) << file.error();
  // Site entries without a text id and a text name are dropped without an error, so one of the
  // four remains.
  EXPECT_EQ(file->sites, (std::vector<korv::Site>{{"b", "B"}}));
  std::vector<std::string> got;
  // Each entry becomes one string, its protocol key or its error, so a single comparison checks
  // order and outcome. Numbers in the messages count from 1 and include failed entries. The
  // protocol is judged before the connection: the bare 3, which has neither, is reported for its
  // protocol.
  for (const auto& e : file->entries) got.push_back(e ? std::string(korvel::protocol_key(e->kind)) : e.error());
  EXPECT_EQ(got, (std::vector<std::string>{"modbus", "Entry 2 holds no connection",
                                           "Entry 3 names no protocol Korvel knows", "Entry 4 is not a connection",
                                           "Entry 5 names no protocol Korvel knows",
                                           "Entry 6 names no protocol Korvel knows",
                                           "Entry 7 names no protocol Korvel knows", "opcua"}));
}

// Every protocol of the shell's list is read back from the file it is written to, and the
// front-end list has a demo for each of them: a protocol added to the list is imported and
// served without a second list to change.
TEST(ExchangeRead, EveryListedProtocolIsReadBack) {
  // The entries carry nothing but a name, so reading back depends on the protocol key alone and
  // not on fields that one protocol would need.
  std::vector<korvel::ExportEntry> entries;
  for (korv::ProtocolKind kind : korvel::protocol_kinds)
    entries.push_back({kind, json{{"name", std::string(korv::protocol_name(kind))}}});
  auto file = korvel::read_connections_file(korvel::write_connections_text(entries, {}));
  ASSERT_TRUE(file) << file.error();
  ASSERT_EQ(file->entries.size(), korvel::protocol_kinds.size());
  for (std::size_t i = 0; i < korvel::protocol_kinds.size(); ++i) {
    ASSERT_TRUE(file->entries[i]) << file->entries[i].error();
    EXPECT_EQ(file->entries[i]->kind, korvel::protocol_kinds[i]);
    // Key and kind must be inverses of each other, or an exported entry would come back as another
    // protocol or as none.
    EXPECT_EQ(korvel::protocol_from_key(korvel::protocol_key(korvel::protocol_kinds[i])), korvel::protocol_kinds[i]);
  }
  const auto demos = korvel::demo_front_ends(0);
  ASSERT_EQ(demos.size(), korvel::protocol_kinds.size());
  // The demos must also stand in the same order as the list, not merely cover it.
  for (std::size_t i = 0; i < demos.size(); ++i) EXPECT_EQ(demos[i].front_end->kind(), korvel::protocol_kinds[i]);
}

TEST(ExchangeRead, SiblingProductsFiles) {
  // This text carries both a format and the type of another kind of file: the format decides, so
  // the entries are read from "profiles" as OPC UA. Its sites are ignored.
  auto opc = korvel::read_connections_file(
      R"({"format":"opc-ui-connections","type":"Mb Vantry Connections","profiles":[{"name":"S"},"x"],"sites":[{"id":"a","name":"A"}]})");
  ASSERT_TRUE(opc) << opc.error();
  EXPECT_TRUE(opc->sites.empty());
  ASSERT_EQ(opc->entries.size(), 2u);
  EXPECT_EQ(opc->entries[0]->kind, korv::kind_opcua);
  EXPECT_EQ(opc->entries[1].error(), "Entry 2 is not a connection");

  auto no_profiles = korvel::read_connections_file(R"({"format":"opc-ui-connections","profiles":{}})");
  ASSERT_TRUE(no_profiles);
  // A "profiles" member that is not an array counts as no entries, not as an error of the file.
  EXPECT_TRUE(no_profiles->entries.empty());

  auto mb = korvel::read_connections_file(R"({"type":"Mb Vantry Connections","connections":[7,{"name":"PLC"}]})");
  ASSERT_TRUE(mb) << mb.error();
  ASSERT_EQ(mb->entries.size(), 2u);
  EXPECT_EQ(mb->entries[0].error(), "Entry 1 is not a connection");
  // Entries here are the bare connection without a protocol beside it, so the kind follows from
  // the type of the file.
  EXPECT_EQ(mb->entries[1]->kind, korv::kind_modbus);
  EXPECT_EQ(mb->entries[1]->connection["name"], "PLC");
}

TEST(ExchangePlan, RowsErrorsSavedNamesAndSelection) {
  // The build has Modbus and OPC UA but no MQTT; OPC UA refuses entries without an endpoint.
  korvel::Registry registry = bench_registry({korv::kind_modbus, korv::kind_opcua});
  auto* ua = static_cast<ExportingFrontEnd*>(registry.front_ends[1].get());
  // Stands in for the front end's own check of an entry: with an endpoint it accepts and adds a
  // summary and a note, without one it refuses with a reason.
  ua->judge = [](const korv::ConnectionRecord& r) -> std::expected<korv::AcceptedConnection, std::string> {
    if (json::parse(r.fields_json).contains("endpoint"))
      return korv::AcceptedConnection{r, "opc.tcp://h:4840", "the password does not travel in the file"};
    return std::unexpected(std::string("the entry has no endpoint"));
  };
  auto file = korvel::read_connections_file(R"({"type":"Korvel Connections","version":1,
    "sites":[{"id":"bench","name":"Bench"}],
    "connections":[{"protocol":"modbus","connection":{"name":"Line A","id":"x"}},
                   {"protocol":"modbus","connection":{"name":"Line C"}},
                   {"protocol":"bacnet","connection":{}},
                   {"protocol":"mqtt","connection":{"name":"Broker"}},
                   {"protocol":"opcua","connection":{"name":"Line A"}},
                   {"protocol":"opcua","connection":{"name":"Line A","endpoint":"opc.tcp://h:4840"}}]})");
  ASSERT_TRUE(file) << file.error();
  // The file is moved into the plan and must not be read afterwards. Rows and items both keep one
  // place for each of the six entries, good or bad.
  const korvel::ImportPlan plan = korvel::plan_connections_import(registry, "/tmp/c.korv.json", std::move(*file));
  ASSERT_EQ(plan.rows.size(), 6u);
  ASSERT_EQ(plan.items.size(), 6u);
  EXPECT_EQ(plan.path, "/tmp/c.korv.json");
  EXPECT_EQ(plan.sites, (std::vector<korv::Site>{{"bench", "Bench"}}));

  EXPECT_EQ(plan.rows[0].name, "Line A");
  // A connection of this name already exists under Modbus. The row is only marked: its item stays
  // valid, so the user can still choose to import it.
  EXPECT_TRUE(plan.rows[0].already_saved);
  EXPECT_EQ(plan.rows[0].kind, korv::kind_modbus);
  ASSERT_TRUE(plan.items[0]);
  EXPECT_EQ(plan.items[0]->front_end, 0u);
  EXPECT_EQ(json::parse(plan.items[0]->connection)["id"], "x");
  EXPECT_EQ(plan.items[0]->accepted.record.id, "x");

  EXPECT_FALSE(plan.rows[1].already_saved);
  // The next three errors come from three stages: the reader did not know the protocol, the
  // registry has no front end for it, or the front end refused the entry, whose reason then gets
  // the protocol's name in front.
  EXPECT_EQ(plan.rows[2].error, "Entry 3 names no protocol Korvel knows");
  EXPECT_EQ(plan.rows[3].error, "MQTT is not in this build");
  EXPECT_EQ(plan.rows[4].error, "OPC UA: the entry has no endpoint");
  for (std::size_t i : {2u, 3u, 4u}) {
    // A failed row has no kind even where the protocol was recognised, as with MQTT and the
    // refused OPC UA entry.
    EXPECT_EQ(plan.rows[i].kind, korv::no_kind) << i;
    EXPECT_FALSE(plan.items[i]) << i;
  }
  // The same name under another protocol is not saved.
  EXPECT_FALSE(plan.rows[5].already_saved);
  EXPECT_EQ(plan.items[5]->front_end, 1u);
  // The check's summary and note reach the row, and a note asks for attention.
  EXPECT_EQ(plan.rows[5].summary, "opc.tcp://h:4840");
  EXPECT_EQ(plan.rows[5].note, "the password does not travel in the file");
  EXPECT_EQ(plan.rows[1].summary, "");
  EXPECT_FALSE(plan.rows[1].note);
  // Preselected are the rows that have no error and are not saved yet: row 0 is saved and rows 2
  // to 4 failed, which leaves 1 and 5. The note on row 5 does not keep it out.
  EXPECT_EQ(plan.selection, (std::set<std::size_t>{1, 5}));
}

TEST(ExchangeFiles, ExportWritesAndImportReads) {
  korv_test::TempDir dir("korvel-exchange");
  korvel::Registry registry = bench_registry();
  const auto path = dir / "connections.korv.json";
  // The last argument is the folder to shorten to "~" in the path that is shown; the file itself
  // is written to the full path.
  auto done = korvel::export_connections_file(registry, bench_sites(), path, dir.path());
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->exported, 3u);
  EXPECT_EQ(done->shown_path, "~/connections.korv.json");
  EXPECT_EQ(korv_test::read_file(path), korvel::build_connections_export(registry, bench_sites())->text);

  auto plan = korvel::import_connections_file(registry, path);
  ASSERT_TRUE(plan) << plan.error();
  EXPECT_EQ(plan->rows.size(), 3u);
  EXPECT_TRUE(plan->selection.empty());  // every name is saved already

  const auto missing = dir / "none.json";
  // Errors from the system are given as the path, a colon and the system's own text.
  EXPECT_EQ(korvel::import_connections_file(registry, missing).error(), missing.string() + ": No such file or directory");
  korv_test::write_file(dir / "array.json", "[]");
  EXPECT_EQ(korvel::import_connections_file(registry, dir / "array.json").error(),
            "Not a connections file of Korvel, Mb Vantry or OPC Vantry");
  // A folder that is a file cannot be written into.
  korv_test::write_file(dir / "plain", "x");
  auto unwritable = korvel::export_connections_file(registry, {}, dir / "plain" / "c.json", std::nullopt);
  ASSERT_FALSE(unwritable);
  // Only the path at the front is compared, because the wording after it belongs to the system.
  EXPECT_EQ(unwritable.error().rfind((dir / "plain" / "c.json").string() + ": ", 0), 0u) << unwritable.error();
}

TEST(ExchangeRowCell, LabelsAndStatus) {
  using korvel::ImportRow;
  using R = vantry::Role;
  // The row's fields are name, summary, note, error, already saved and kind. A saved row stays
  // enabled though unticked, and a note changes only the status. An error overrules the rest: the
  // last case is passed as selected yet must come out disabled and unticked, with a fixed label
  // because it has no kind to take a prefix from.
  struct Case {
    ImportRow row;
    bool selected;
    std::string label, status;
    R role;
    bool enabled, ticked;
  } cases[] = {
      {{"Line A", "", {}, {}, false, korv::kind_modbus}, true, "MB \xC2\xB7 Line A", "", R::text_faint, true, true},
      {{"Broker", "", {}, {}, true, korv::kind_mqtt}, false, "MQ \xC2\xB7 Broker", "already saved", R::text_faint, true, false},
      {{"S", "", std::string("no password"), {}, false, korv::kind_opcua}, true, "UA \xC2\xB7 S", "needs attention", R::warning, true,
       true},
      {{"", "", {}, std::string("MQTT is not in this build"), false, korv::no_kind}, true, "Can't import", "can't import",
       R::danger, false, false},
  };
  for (const auto& c : cases) {
    const auto cell = korvel::import_row_cell(c.row, c.selected);
    EXPECT_EQ(cell.label, c.label);
    EXPECT_EQ(cell.status, c.status) << c.label;
    // Without a status text there is nothing to colour, so the role listed for the first case is
    // not compared.
    if (!c.status.empty()) {
      EXPECT_EQ(cell.status_role, c.role) << c.label;
    }
    EXPECT_EQ(cell.enabled, c.enabled) << c.label;
    EXPECT_EQ(cell.ticked, c.ticked) << c.label;
  }
}

}  // namespace
