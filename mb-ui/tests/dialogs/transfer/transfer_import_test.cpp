// Importing a transfer file: a round trip between two configurations with fresh ids, rows
// already saved, a file with a bad entry and an unticked row, every footer text of a file that
// is not one (the preview staying), a cancelled choice, and a save that fails.
#include <gtest/gtest.h>

#include "korv_test/process.hpp"
#include "transfer_probe.hpp"

namespace fs = std::filesystem;
using mb_probe::jq;
using mb_probe::TransferProbe;

namespace {

// The file holds an empty list rather than being absent. A probe started with it has no saved
// connections, so ids such as "simulator" are free. A probe without it already has two samples,
// which is why the round trip below counts five connections after saving three.
void empty_config(const fs::path& config) { korv_test::write_file(config / "modbus" / "connections.json", "[]"); }

// Name and host are pasted into the JSON unescaped, so neither may hold a quote or a backslash.
// The entry carries no id, as the import makes one from the name.
std::string entry(std::string name, std::string host = "10.0.0.9") {
  return R"({"allow_broadcast":false,"color":"#22c55e","devices":[],"name":")" + name +
         R"(","site":"bench","transport":{"type":"tcp","host":")" + host + R"(","port":502}})";
}

// Entries are pasted in as raw JSON text, not checked. That lets a test pass "[1, 2]" or "3" as an
// entry of the wrong type while the file as a whole still parses. No entries at all gives a valid
// file with an empty list.
std::string file_of(const std::vector<std::string>& entries) {
  std::string list;
  for (const auto& e : entries) list += (list.empty() ? "" : ",") + e;
  return R"({"type":"Mb Vantry Connections","version":1,"connections":[)" + list + "]}";
}

// Compares whole texts, so a longer text that merely contains the wanted one is not counted.
std::size_t count(const std::vector<std::string>& texts, std::string_view text) {
  return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

}  // namespace

// Configuration a holds two samples and three saved profiles and exports them all; b starts empty
// and reads the same file. The two probes keep separate stores, so the saved files can be compared
// at the end.
TEST(MbTransferImport, RoundTripBetweenConfigurations) {
  TransferProbe a;
  a.save(mb_probe::bastion_profile("boiler", "Boiler house"));
  a.save(mb_probe::serial_profile("pumps", "Pumps"));
  // The differing site lets the comparison of the two files tell the two "Pumps" entries apart and
  // notice a swap.
  auto again = mb_probe::serial_profile("pumps-b", "Pumps");  // a second connection of one name
  again.site = "yard";
  a.save(again);
  const fs::path file = a.home / "all.json";
  // The answer is set before the action, because the action opens the file choice straight away.
  a.dialogs->answer(file);
  ASSERT_TRUE(a.act("export"));
  ASSERT_TRUE(fs::exists(file));

  TransferProbe b(empty_config);
  b.dialogs->answer(file);
  ASSERT_TRUE(b.act("import"));
  ASSERT_TRUE(b.dialog()->preview) << b.dialog()->message.value_or("");
  EXPECT_EQ(b.dialog()->preview->ticked.size(), 5u);
  EXPECT_TRUE(b.find("5 of 5 selected"));
  EXPECT_TRUE(b.find("Choose another file\xE2\x80\xA6"));
  // The button's label carries the count, so finding it by this text also checks that all five
  // ticked rows are offered.
  ASSERT_TRUE(b.click("Import 5 connections"));
  ASSERT_TRUE(b.dialog()->import_report);
  EXPECT_FALSE(b.dialog()->preview);
  EXPECT_TRUE(b.find("Imported 5 connections.")) << ::testing::PrintToString(b.texts());
  EXPECT_TRUE(b.find("Choose file\xE2\x80\xA6"));
  // A missing map is a warning, not a failure: the connection is still imported and counted.
  EXPECT_EQ(b.dialog()->import_report->failures, std::vector<std::string>{});
  // The maps did not come along: one warning line each, 17.4 points apart, under the count.
  const auto& warnings = b.dialog()->import_report->warnings;
  // At least two are needed, because warnings[0] and warnings[1] are read below.
  ASSERT_GE(warnings.size(), 2u);
  EXPECT_NE(std::find(warnings.begin(), warnings.end(), "Boiler house: Map boiler.mbmap.json is not in the maps folder"),
            warnings.end());
  // All three texts are looked up with no frame drawn between them, so their positions belong to
  // one layout.
  const auto* head = b.find("Imported 5 connections.");
  const auto* first = b.find(warnings[0]);
  const auto* second = b.find(warnings[1]);
  ASSERT_TRUE(head && first && second);
  EXPECT_NEAR(second->min.y - first->min.y, 17.4f, 0.5f);
  EXPECT_GT(first->min.y, head->max.y);

  const fs::path from = a.m().store().connections_path(), to = b.m().store().connections_path();
  // Ids are dropped from both sides because the import hands out new ones. Everything else, the
  // order of the list included, must come through unchanged.
  EXPECT_EQ(jq(from, "map(del(.id))"), jq(to, "map(del(.id))"));
  // New ids follow the names, not the old ids: "boiler" comes back as boiler-house from "Boiler
  // house". Of the two named "Pumps", the first takes pumps and the second, finding it taken, gets
  // pumps-2.
  EXPECT_EQ(jq(to, "[.[].id]"), "[\"simulator\",\"simulator-over-tcp\",\"boiler-house\",\"pumps\",\"pumps-2\"]");

  // The engine hears of each one, in file order.
  b.frame();
  // Commands of other kinds may be in the queue too; get_if passes over them, so just the loads
  // and their order are compared.
  std::vector<std::string> loaded;
  for (const auto& c : b.fake.take())
    if (const auto* l = std::get_if<mb::engine::cmd::LoadConnection>(&c)) loaded.push_back(l->profile.id);
  EXPECT_EQ(loaded, (std::vector<std::string>{"simulator", "simulator-over-tcp", "boiler-house", "pumps", "pumps-2"}));
  const std::string log = mb_probe::log_since_mark();
  EXPECT_NE(log.find("imported connection Boiler house (boiler-house)"), std::string::npos) << log;
  EXPECT_NE(log.find("imported 5 connections from " + file.string() + ", 0 skipped"), std::string::npos) << log;

  // Read again: every row is already saved and starts unticked.
  b.dialogs->answer(file);
  // With the report on screen and no preview, the button reads "Choose file" again instead of
  // "Choose another file".
  ASSERT_TRUE(b.click("Choose file\xE2\x80\xA6"));
  ASSERT_TRUE(b.settle());
  ASSERT_TRUE(b.dialog()->preview);
  EXPECT_TRUE(b.dialog()->preview->ticked.empty());
  for (const auto& row : b.dialog()->preview->rows) EXPECT_TRUE(row.already_saved) << row.name;
  EXPECT_EQ(count(b.texts(), "already saved"), 5u);
  EXPECT_TRUE(b.find("0 of 5 selected"));
  // Ticking one and importing it adds a second connection of that name.
  ASSERT_TRUE(b.click("Boiler house"));
  // With a single row ticked, the label drops the plural. The id boiler-house is taken by now, so
  // the new connection gets the suffix -2, and the four unticked rows are reported as skipped.
  ASSERT_TRUE(b.click("Import 1 connection"));
  EXPECT_NE(b.m().store().find_profile("boiler-house-2"), nullptr);
  EXPECT_TRUE(b.find("Imported 1 connection. 4 skipped.")) << ::testing::PrintToString(b.texts());
}

TEST(MbTransferImport, BadEntryAndUntickedRowAreSkipped) {
  TransferProbe t(empty_config);
  const fs::path file = t.home / "three.json";
  // The middle entry is valid JSON but an array, so the file parses and that one row fails.
  // Messages count entries from 1: index 1 is called "Entry 2".
  korv_test::write_file(file, file_of({entry("North line"), "[1, 2]", entry("South line")}));
  t.dialogs->answer(file);
  ASSERT_TRUE(t.act("import"));
  ASSERT_TRUE(t.dialog()->preview);
  EXPECT_TRUE(t.find("can't import"));
  EXPECT_TRUE(t.find("Can't import: Entry 2 is not a connection"));
  EXPECT_TRUE(t.find("(unnamed)"));
  // A bad row counts in the total but cannot be ticked, hence 2 of 3.
  EXPECT_TRUE(t.find("2 of 3 selected"));
  ASSERT_TRUE(t.click("South line"));  // unticks it
  EXPECT_TRUE(t.find("1 of 3 selected"));
  ASSERT_TRUE(t.click("Import 1 connection"));
  const auto& report = *t.dialog()->import_report;
  EXPECT_EQ(report.imported, 1u);
  // Skipped adds up the bad entry and the unticked "South line"; with the one imported that makes
  // three rows. The unticked row is a choice, so it is missing from the failures.
  EXPECT_EQ(report.skipped, 2u);
  EXPECT_EQ(report.failures, std::vector<std::string>{"Entry 2 is not a connection"});
  EXPECT_TRUE(t.find("Imported 1 connection. 2 skipped."));
  EXPECT_TRUE(t.find("Entry 2 is not a connection"));
  EXPECT_EQ(jq(t.m().store().connections_path(), "[.[].name]"), "[\"North line\"]");
}

// Row 0 is already saved, row 1 is new and row 2 is a bare number that cannot be imported. Only
// row 1 starts ticked, though row 0 may be ticked by hand.
TEST(MbTransferImport, SelectAllTicksEveryImportableRow) {
  TransferProbe t;  // the samples are saved: "Simulator" is already saved
  const fs::path file = t.home / "select.json";
  korv_test::write_file(file, file_of({entry("Simulator"), entry("West line"), "3"}));
  t.dialogs->answer(file);
  ASSERT_TRUE(t.act("import"));
  ASSERT_TRUE(t.dialog()->preview);
  EXPECT_EQ(t.dialog()->preview->ticked, (std::set<std::size_t>{1}));
  ASSERT_TRUE(t.click("Select all"));  // not all ticked: ticks every importable row
  EXPECT_EQ(t.dialog()->preview->ticked, (std::set<std::size_t>{0, 1}));
  EXPECT_TRUE(t.find("2 of 3 selected"));
  // "All ticked" is judged on the importable rows {0, 1}. If the bad row 2 counted as well, the
  // state would never be reached and this second click could not clear the ticks.
  ASSERT_TRUE(t.click("Select all"));  // all ticked: clears
  EXPECT_TRUE(t.dialog()->preview->ticked.empty());
  EXPECT_TRUE(t.find("Import 0 connections"));
  // Cancelling another choice keeps the preview.
  t.dialogs->cancel();
  ASSERT_TRUE(t.click("Choose another file\xE2\x80\xA6"));
  ASSERT_TRUE(t.settle());
  ASSERT_TRUE(t.dialog()->preview);
  EXPECT_EQ(t.dialog()->preview->path, file);
}

// A good file is loaded first, so every bad one has a preview it could wrongly replace.
TEST(MbTransferImport, FilesThatAreNotTransferFilesGiveTheirTexts) {
  TransferProbe t;
  const fs::path good = t.home / "good.json";
  korv_test::write_file(good, file_of({entry("Kept line")}));
  t.dialogs->answer(good);
  ASSERT_TRUE(t.act("import"));
  ASSERT_TRUE(t.dialog()->preview);

  const std::string unrecognized = "Unrecognized file (expected a Modbus connections export, Korvel's or Mb Vantry's)";
  const std::string no_version = "Not a recognized connections file: no valid version";
  struct Case {
    std::string text;
    std::string message;  // a text ending in ": " is a prefix
  };
  // The checks run in the order type, version, list, and the first that fails gives the text. The
  // type must match exactly, case included. The version must be written as a positive whole
  // number: 1.0 and 1e0 are refused although they equal 1, while 2 is well formed and gets the
  // text about a newer program. Seventy brackets go past the limit of 64 levels.
  const std::vector<Case> cases = {
      {"{\"type\": ", "Not a recognized connections file: "},
      {"", "Not a recognized connections file: "},
      {file_of({}) + "x", "Not a recognized connections file: "},
      {std::string(70, '[') + std::string(70, ']'), "Not a recognized connections file: nesting deeper than 64 levels"},
      {"[]", unrecognized},
      {R"({"version":1,"connections":[]})", unrecognized},
      {R"({"type":"mb vantry connections","version":1,"connections":[]})", unrecognized},
      {R"({"type":7,"version":1,"connections":[]})", unrecognized},
      {R"({"type":"Mb Vantry Connections","connections":[]})", no_version},
      {R"({"type":"Mb Vantry Connections","version":0,"connections":[]})", no_version},
      {R"({"type":"Mb Vantry Connections","version":-1,"connections":[]})", no_version},
      {R"({"type":"Mb Vantry Connections","version":1.5,"connections":[]})", no_version},
      {R"({"type":"Mb Vantry Connections","version":1.0,"connections":[]})", no_version},
      {R"({"type":"Mb Vantry Connections","version":1e0,"connections":[]})", no_version},
      {R"({"type":"Mb Vantry Connections","version":"1","connections":[]})", no_version},
      {R"({"type":"Mb Vantry Connections","version":2,"connections":[]})",
       "This file is version 2, from a newer Mb Vantry or Korvel: update to import it"},
      {R"({"type":"Mb Vantry Connections","version":1})", "Not a recognized connections file: no connections list"},
      {R"({"type":"Mb Vantry Connections","version":1,"connections":{}})",
       "Not a recognized connections file: no connections list"},
  };
  // The loop calls the reader directly, without a file choice or a frame, so it checks the
  // dialog's state and not what is drawn.
  auto ctx = t.context();
  int n = 0;
  for (const auto& c : cases) {
    const fs::path bad = t.home / ("bad-" + std::to_string(n++) + ".json");
    korv_test::write_file(bad, c.text);
    mb::ui::read_transfer_file(ctx, *t.dialog(), bad);
    ASSERT_TRUE(t.dialog()->message) << c.text;
    if (c.message.ends_with(": ")) {
      EXPECT_TRUE(t.dialog()->message->starts_with(c.message)) << *t.dialog()->message;
      // The prefix is 35 characters long, so the message needs more than 45. A bare prefix with no
      // reason after it fails here.
      EXPECT_GT(t.dialog()->message->size(), c.message.size() + 10) << *t.dialog()->message;
    } else {
      EXPECT_EQ(*t.dialog()->message, c.message) << c.text;
    }
    ASSERT_TRUE(t.dialog()->preview);
    EXPECT_EQ(t.dialog()->preview->path, good);
  }
  // A file that cannot be read names itself; through the dialog, the footer shows the text.
  const fs::path folder = t.home / "a-folder.json";
  // A directory with a .json name makes the read fail for every user, whereas a file without read
  // permission can still be opened by root.
  fs::create_directories(folder);
  t.dialogs->answer(folder);
  ASSERT_TRUE(t.click("Choose another file\xE2\x80\xA6"));
  ASSERT_TRUE(t.settle());
  // The message is optional; comparing it with a string also fails when it is not set.
  EXPECT_EQ(t.dialog()->message, folder.string() + ": Is a directory");
  EXPECT_TRUE(t.find(folder.string() + ": Is a directory")) << ::testing::PrintToString(t.texts());
  EXPECT_TRUE(t.find("Kept line"));
  // Choosing again clears the message first.
  t.dialogs->cancel();
  ASSERT_TRUE(t.click("Choose another file\xE2\x80\xA6"));
  ASSERT_TRUE(t.settle());
  // The cancelled choice reads no file, so the message can have gone only through the new choice
  // itself.
  EXPECT_FALSE(t.dialog()->message);
}

TEST(MbTransferImport, FailedSaveIsReportedAndLeavesTheProfiles) {
  TransferProbe t;
  const fs::path file = t.home / "one.json";
  korv_test::write_file(file, file_of({entry("East line")}));
  t.dialogs->answer(file);
  ASSERT_TRUE(t.act("import"));
  // A copy, not a reference, so that a profile left behind in the store would show up in the
  // comparison.
  const auto before = t.m().store().profiles;
  const std::string on_disk = korv_test::read_file(t.m().store().connections_path());
  // A directory now sits where the save writes its temporary file, so the write fails while
  // connections.json stays untouched. It is made after the preview is up and before the import
  // button is pressed.
  fs::create_directories(t.m().store().modbus_dir / "connections.json.tmp");
  ASSERT_TRUE(t.click("Import 1 connection"));
  const auto& report = *t.dialog()->import_report;
  EXPECT_EQ(report.imported, 0u);
  EXPECT_EQ(report.skipped, 1u);
  ASSERT_EQ(report.failures.size(), 1u);
  // The system's own reason follows this prefix, so the rest of the text is left open.
  EXPECT_TRUE(report.failures[0].starts_with("\"East line\" not saved: ")) << report.failures[0];
  EXPECT_TRUE(t.find("Imported 0 connections. 1 skipped."));
  // Memory, file and engine have to agree after a failed save: the profile is taken back out of
  // the list, the file keeps its bytes, and no command about the connection is queued.
  EXPECT_EQ(t.m().store().profiles, before);
  EXPECT_EQ(korv_test::read_file(t.m().store().connections_path()), on_disk);
  EXPECT_TRUE(t.m().queued_commands().empty());
  // The next save elsewhere writes no trace of it.
  fs::remove(t.m().store().modbus_dir / "connections.json.tmp");
  // The save writes the whole list from memory, so an "East line" still held there would reach the
  // file now that the blocking directory is gone.
  ASSERT_TRUE(t.m().store().save_profiles());
  EXPECT_EQ(korv_test::read_file(t.m().store().connections_path()).find("East line"), std::string::npos);
}

TEST(MbTransferImport, EmptyListAndLongListKeepTheDialogOnScreen) {
  TransferProbe t;
  const fs::path empty = t.home / "empty.json";
  // A list without entries is still a transfer file: it gives a preview with no rows, not an error
  // text.
  korv_test::write_file(empty, file_of({}));
  t.dialogs->answer(empty);
  ASSERT_TRUE(t.act("import"));
  ASSERT_TRUE(t.dialog()->preview);
  t.frame();
  EXPECT_TRUE(t.find("0 of 0 selected"));
  const auto* close = t.find("Close");
  ASSERT_NE(close, nullptr);
  // The number is copied out because close is looked up again after further frames.
  const float short_close = close->min.y;
  EXPECT_LT(short_close, 800);

  // Twenty rows scroll inside a box of at most 288 points.
  std::vector<std::string> many;
  for (int i = 0; i < 20; ++i) many.push_back(entry("Line " + std::to_string(i)));
  const fs::path long_file = t.home / "long.json";
  korv_test::write_file(long_file, file_of(many));
  t.dialogs->answer(long_file);
  // The same dialog stays open, so the long list takes the place of the empty one and the layout
  // has to adapt.
  ASSERT_TRUE(t.click("Choose another file\xE2\x80\xA6"));
  ASSERT_TRUE(t.settle());
  t.frame();
  EXPECT_TRUE(t.find("20 of 20 selected"));
  close = t.find("Close");
  ASSERT_NE(close, nullptr);
  const auto* select = t.find("Select all");
  ASSERT_NE(select, nullptr);
  // Measured from the top of "Select all" to the top of "Close", the limit is 416 points, of which
  // the row box may take 288. Twenty rows share that at 14.4 points each, so taller rows have to
  // scroll instead of pushing the button down.
  EXPECT_LT(close->min.y - select->min.y, 288 + 32 + 56 + 40);
}
