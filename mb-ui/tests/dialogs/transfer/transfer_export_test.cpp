// Exporting saved connections into a transfer file: the envelope's order and type, sorted
// connection objects without ids, identical bytes from two exports, the empty list, the
// dialog's report, a cancelled save, and a failed write that leaves the old file alone.
#include <gtest/gtest.h>

#include "korv_test/process.hpp"
#include "transfer_probe.hpp"

namespace fs = std::filesystem;
using mb_probe::jq;
using mb_probe::TransferProbe;

// The expected 4 are the two connections saved here and the two simulator ones the probe already
// holds.
TEST(MbTransferExport, TwoExportsGiveTheSameSortedFile) {
  TransferProbe t;
  t.save(mb_probe::bastion_profile("boiler", "Boiler house"));
  t.save(mb_probe::serial_profile("pumps", "Pumps"));
  const fs::path a = t.home / "a.json", b = t.home / "b.json";
  // Answers are used up in the order they are queued: the export action takes a.json, the button's
  // export b.json.
  t.dialogs->answer(a);
  t.dialogs->answer(b);
  ASSERT_TRUE(t.act("export"));
  ASSERT_NE(t.dialog(), nullptr);
  ASSERT_TRUE(fs::exists(a));
  EXPECT_TRUE(t.find("Exported 4 connections.")) << ::testing::PrintToString(t.texts());
  // The second export through the dialog's own button.
  ASSERT_TRUE(t.click("Export to file\xE2\x80\xA6"));
  ASSERT_TRUE(t.settle());
  ASSERT_TRUE(fs::exists(b));
  {
    const auto shown = t.dialogs->asked();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].title, "Export connections");
    EXPECT_TRUE(shown[0].save);
    EXPECT_EQ(shown[0].default_name, "connections.json");
    EXPECT_EQ(shown[0].filter_name, "JSON");
    EXPECT_EQ(shown[0].extensions, std::vector<std::string>{"json"});
  }

  EXPECT_EQ(korv_test::run_capture({"cmp", a.string(), b.string()}).status.code, 0);
  EXPECT_EQ(jq(a, ".type", true), "Mb Vantry Connections");
  // keys_unsorted lists the keys as they stand in the file; jq's plain keys would sort them and
  // hide a wrong order.
  EXPECT_EQ(jq(a, "keys_unsorted"), "[\"type\",\"version\",\"connections\"]");
  EXPECT_EQ(jq(a, ".version"), "1");
  EXPECT_EQ(jq(a, "[.connections[]|has(\"id\")]|any"), "false");
  // With -S jq sorts the keys of every object, so equal output means the file's objects were
  // sorted already. The raw output ends in a newline, hence the one added to the other side.
  auto sorted = korv_test::run_capture({"jq", "-S", "-c", ".connections", a.string()});
  EXPECT_EQ(jq(a, ".connections") + "\n", sorted.out);
  // Only keys are sorted, not the list: "Boiler house" stays behind the simulators.
  EXPECT_EQ(jq(a, "[.connections[].name]"), "[\"Simulator\",\"Simulator over TCP\",\"Boiler house\",\"Pumps\"]");
  const std::string text = korv_test::read_file(a);
  ASSERT_FALSE(text.empty());
  // The file ends at the closing brace, without a newline.
  EXPECT_EQ(text.back(), '}');
  EXPECT_TRUE(text.starts_with("{\n  \"type\": \"Mb Vantry Connections\",\n  \"version\": 1,\n  \"connections\": [\n    {\n"))
      << text.substr(0, 120);
  EXPECT_NE(mb_probe::log_since_mark().find("exported 4 connections; secrets included: no"), std::string::npos);
}

TEST(MbTransferExport, NoConnectionsGiveAnEmptyList) {
  // An empty saved list replaces the two simulator connections that a plain probe has.
  TransferProbe t([](const fs::path& config) { korv_test::write_file(config / "modbus" / "connections.json", "[]"); });
  ASSERT_TRUE(t.m().store().profiles.empty());
  const fs::path a = t.home / "empty.json";
  t.dialogs->answer(a);
  ASSERT_TRUE(t.act("export"));
  const std::string text = korv_test::read_file(a);
  EXPECT_NE(text.find("\"connections\": []"), std::string::npos) << text;
  EXPECT_TRUE(t.find("Exported 0 connections.")) << ::testing::PrintToString(t.texts());
}

TEST(MbTransferExport, CancelChangesNothingAndAFailedWriteKeepsTheOldFile) {
  TransferProbe t;
  t.dialogs->cancel();
  ASSERT_TRUE(t.act("export"));
  ASSERT_NE(t.dialog(), nullptr);
  // A cancel is neither a success nor an error, so the dialog stays open with no report and no
  // message.
  EXPECT_FALSE(t.dialog()->export_report);
  EXPECT_FALSE(t.dialog()->message);

  // The temporary file's place is taken: the write fails and the old file stays.
  const fs::path p = t.home / "kept.json";
  korv_test::write_file(p, "old");
  // A directory in that place can't be opened for writing, whereas a leftover plain file could
  // simply be overwritten.
  fs::create_directories(t.home / "kept.json.tmp");
  t.dialogs->answer(p);
  ASSERT_TRUE(t.click("Export to file\xE2\x80\xA6"));
  ASSERT_TRUE(t.settle());
  ASSERT_TRUE(t.dialog()->message);
  // The colon right after the path shows that the message names the chosen file, not
  // kept.json.tmp.
  EXPECT_TRUE(t.dialog()->message->starts_with(p.string() + ": ")) << *t.dialog()->message;
  EXPECT_FALSE(t.dialog()->export_report);
  EXPECT_EQ(korv_test::read_file(p), "old");

  // Close ends the dialog.
  ASSERT_TRUE(t.click("Close"));
  EXPECT_EQ(t.dialog(), nullptr);
}
