// Values of the kinds a number text or an export could lose, in the real OPC UA front end under
// Xvfb against the node-opcua plant (ua-server.mjs --workbench --kinds): a small Double read in
// the tags grid, the DataValue panel and the node page, and the history of Int64, UInt64 and
// DateTime variables exported as CSV and read back by Python's csv module.
#include <gtest/gtest.h>

#include "gui_opcua.hpp"
#include "korv_test/process.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;

// How many texts of the latest trace, fields left out, are `text` itself.
std::size_t shown_count(const korv_test::GuiSession& gui, std::string_view text) {
  std::size_t n = 0;
  for (const auto& t : gui.trace())
    if (t.role != "field" && t.text == text) ++n;
  return n;
}

TEST(GuiOpcuaKinds, SmallDoubleNeverReadsAsZero) {
  ConnectedPlant plant({"--kinds"});
  plant.tags = {{"p101.small", "Small", ""}};
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;

  // The tags grid's cell, then the item details with the DataValue panel.
  ASSERT_EQ(click_project_tag(gui, window, "Small"), "") << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("0.0042", 60s, "cell")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("DataValue", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return shown_count(gui, "0.0042") >= 2; }, 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_EQ(shown_count(gui, "0.00"), 0u) << read_file(gui.ui_trace_file());

  // The node page's Value row.
  ASSERT_TRUE(gui.click_text(window, "Open node", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("attributes", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return shown_count(gui, "0.0042") >= 1; }, 60s))
      << read_file(gui.ui_trace_file());
  EXPECT_EQ(shown_count(gui, "0.00"), 0u) << read_file(gui.ui_trace_file());
  gui.screenshot(window, "gui_opcua_kinds_small");
}

TEST(GuiOpcuaKinds, HistoryExportKeepsSixtyFourBitIntegersAndDateTimes) {
  ConnectedPlant plant({"--kinds"});
  const auto csv = plant.gui.root() / "kinds.csv";
  plant.environment = stub_zenity(plant.gui, csv);
  ASSERT_EQ(plant.start(), "");
  auto& gui = plant.gui;
  const std::string& window = plant.window;

  ASSERT_TRUE(gui.click_text(window, "History", 60s, "tree-row")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Nothing to chart", 60s)) << read_file(gui.ui_trace_file());
  // The value column of every row, as Python's csv reads the file.
  const std::string values =
      "import csv,sys;r=list(csv.reader(open(sys.argv[1],newline='')));"
      "assert r[0]==['source_timestamp','value','status_code','status'];print('|'.join(x[1] for x in r[1:]))";
  struct Case {
    const char* node;
    const char* cell;    // how a value cell of the table that only this node's rows hold starts
    const char* values;  // the rows' values in the server's order
  };
  const Case cases[] = {
      {"BigI", "-9,007,199,254", "9007199254740993|-9007199254740993"},
      {"BigU", "18,446,744,073", "18446744073709551615|1"},
      {"Stamp", "DateTime", "2026-03-01T08:15:30.250Z|1999-12-31T23:59:59.999Z"},
  };
  std::string field_text = "Line1.P101.";  // the field holds a prefilled node of the pump
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    std::filesystem::remove(csv);
    std::optional<korv_test::TraceText> field;
    korv_test::wait_until(
        [&] {
          for (const auto& t : gui.trace())
            if (t.role == "field" && t.text.find(field_text) != std::string::npos) field = t;
          return field.has_value();
        },
        60s);
    ASSERT_TRUE(field) << read_file(gui.ui_trace_file());
    const std::string node = std::string("nsu=urn:korvel:test:plant;s=Line1.P101.") + c.node;
    ASSERT_TRUE(korv_test::edit_text(gui, window, *field, node, 0, 0, false)) << read_file(gui.ui_trace_file());
    field_text = node;
    EXPECT_TRUE(korv_test::window_keys(gui, window, {"key", "Return"}));
    EXPECT_TRUE(text_starting(gui, c.cell, "cell", 60s)) << read_file(gui.ui_trace_file());
    ASSERT_TRUE(gui.click_text(window, "Export CSV", 60s)) << read_file(gui.ui_trace_file());
    korv_test::RunResult read;
    EXPECT_TRUE(korv_test::wait_until(
        [&] {
          if (!std::filesystem::exists(csv)) return false;
          read = korv_test::run_capture({"/usr/bin/python3", "-c", values, csv.string()});
          return read.status.code == 0;
        },
        60s))
        << read.err << "\n" << read_file(gui.ui_trace_file());
    EXPECT_EQ(korv_test::first_line(read.out), c.values) << read_file(csv);
  }
}

}  // namespace
