// The History page of the real OPC UA front end under Xvfb against the node-opcua plant: a
// project tag's node that keeps no history refused, the Level node read raw page by page with
// its continuation point given back when the tab closes, then a processed read exported as CSV
// through a stub zenity and counted by Python's csv module.
#include <gtest/gtest.h>

#include <thread>

#include "gui_opcua.hpp"
#include "korv_test/process.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

constexpr std::string_view level_text = "nsu=urn:korvel:test:plant;s=Line1.P101.Level";

// The History page's node field, waited for: the field whose text names the plant's pump.
std::optional<korv_test::TraceText> node_field(const korv_test::GuiSession& gui, std::chrono::milliseconds timeout = 60s) {
  std::optional<korv_test::TraceText> found;
  korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.role == "field" && t.text.find("Line1.P101.") != std::string::npos) found = t;
        return found.has_value();
      },
      timeout);
  return found;
}

// "3 of 12 intervals have no data." gives 12.
std::optional<int> intervals_of(const korv_test::GuiSession& gui) {
  for (const auto& t : gui.trace()) {
    const auto at = t.text.find(" intervals have no data.");
    const auto of = t.text.find(" of ");
    if (at == std::string::npos || of == std::string::npos || of > at) continue;
    std::string digits;
    for (char c : t.text.substr(of + 4, at - of - 4))
      if (c >= '0' && c <= '9') digits += c;
    if (!digits.empty()) return std::stoi(digits);
  }
  return std::nullopt;
}

TEST(GuiOpcuaHistory, RefusedRawPagesProcessedAndExport) {
  ConnectedPlant plant;
  const auto csv = plant.gui.root() / "level.csv";
  plant.environment = stub_zenity(plant.gui, csv);
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const auto& log = plant.log;
  const std::string& window = plant.window;
  auto keys = [&](const std::vector<std::string>& args) { EXPECT_TRUE(korv_test::window_keys(gui, window, args)); };
  // The node field holds a prefilled node of the plant's pump; it is replaced.
  auto type_node = [&](std::string_view text) {
    auto field = node_field(gui);
    ASSERT_TRUE(field) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(korv_test::edit_text(gui, window, *field, std::string(text), 0, 0, false)) << read_file(gui.ui_trace_file());
  };

  // The explorer's History row: the page reads a project tag's node at once, which keeps no history.
  ASSERT_TRUE(gui.click_text(window, "History", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "Bad_HistoryOperationUnsupported.", 30s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Nothing to chart", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_log(log, {"\"service\":\"HistoryRead\"", "\"continuationPoints\":0"})) << read_file(log);

  // The Level node, typed and sent with Return: the first page of a raw read.
  type_node(level_text);
  keys({"key", "Return"});
  for (const char* text : {"1,000", "values", "ReadRawModifiedDetails \xC2\xB7 NumValuesPerNode 1000 \xC2\xB7 ReturnBounds true",
                           "The server returned 1,000 values and a ContinuationPoint"})
    EXPECT_TRUE(wait_contains(gui, text, 30s)) << text << "\n" << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_history_raw");

  // Next 1,000 sends the continuation point back for the following page.
  ASSERT_TRUE(gui.click_text(window, "Next 1,000", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("2,000", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "in 2 pages", 20s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_log(log, {"\"service\":\"HistoryRead\"", "\"continuationPoints\":1", "\"release\":false"}))
      << read_file(log);

  // Closing the tab gives the last continuation point back.
  keys({"key", "ctrl+w"});
  EXPECT_TRUE(wait_log(log, {"\"service\":\"HistoryRead\"", "\"release\":true"}, 60s)) << read_file(log);
  EXPECT_TRUE(gui.wait_for_text_gone("2,000", 60s)) << read_file(gui.ui_trace_file());

  // Opened again: a processed read of Level, Average every 5 min, over the last hour.
  ASSERT_TRUE(gui.click_text(window, "History", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Nothing to chart", 60s)) << read_file(gui.ui_trace_file());
  type_node(level_text);
  ASSERT_TRUE(gui.click_text(window, "Processed", 60s)) << read_file(gui.ui_trace_file());
  for (const char* text : {"Average", "5 min"})
    EXPECT_TRUE(gui.wait_for_text(text, 60s)) << text << "\n" << read_file(gui.ui_trace_file());
  // The request's details in the inspector turn to the processed read as soon as it is sent; a
  // click a loaded machine lets pass is given again (the button is off while the read is out).
  ASSERT_TRUE(korv_test::click_until_shown(gui, window, "HistoryRead", "button", "ReadProcessedDetails"))
      << read_file(gui.ui_trace_file());
  for (const char* text : {"intervals", "ReadProcessedDetails \xC2\xB7 Average (i=2342) \xC2\xB7 5 min", "Average(Level)",
                           "intervals have no data."})
    EXPECT_TRUE(wait_contains(gui, text, 30s)) << text << "\n" << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_log(log, {"\"service\":\"HistoryRead\"", "ReadProcessed"})) << read_file(log);
  const auto intervals = intervals_of(gui);
  ASSERT_TRUE(intervals) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_history_processed");

  // Export CSV: the stub zenity names the file, and Python reads the header and one row per interval.
  ASSERT_TRUE(gui.click_text(window, "Export CSV", 60s)) << read_file(gui.ui_trace_file());
  const std::string count_rows =
      "import csv,sys;r=list(csv.reader(open(sys.argv[1],newline='')));"
      "assert r[0]==['source_timestamp','value','status_code','status'];print(len(r)-1)";
  korv_test::RunResult counted;
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        if (!std::filesystem::exists(csv)) return false;
        counted = korv_test::run_capture({"/usr/bin/python3", "-c", count_rows, csv.string()});
        return counted.status.code == 0;
      },
      60s))
      << counted.err << "\n" << read_file(gui.ui_trace_file());
  EXPECT_EQ(korv_test::first_line(counted.out), std::to_string(*intervals)) << read_file(csv);
}

}  // namespace
