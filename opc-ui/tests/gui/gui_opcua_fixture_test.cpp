// The OPC UA front end on its built-in sample plant under Xvfb: the sample servers are listed
// in the explorer under their sites, a subscription row shows its revised interval, the
// Problems tab counts the plant's notices, and the run leaves no file in the OPC UA folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace fs = std::filesystem;

// The narrow explorer cuts long names short, so rows are found by their first ten bytes.
bool tree_row_starts(const korv_test::GuiSession& gui, std::string_view name) {
  const std::string_view start = name.substr(0, 10);
  for (const auto& t : gui.trace())
    if (t.role == "tree-row" && t.text.starts_with(start)) return true;
  return false;
}

// Clicks the tree row `name` open unless `inside` already shows.
bool open_row(const korv_test::GuiSession& gui, const std::string& window, std::string_view name,
              std::string_view inside) {
  if (korv_test::wait_until([&] { return tree_row_starts(gui, inside); }, 2s)) return true;
  std::optional<korv_test::TraceText> row;
  for (const auto& t : gui.trace())
    if (t.role == "tree-row" && t.text.starts_with(name.substr(0, 10))) row = t;
  if (!row) return false;
  std::optional<korv_test::TraceText> chevron;
  for (const auto& t : gui.trace())
    if (t.role == "tree-row" && t.id == row->id && (!chevron || t.x < chevron->x)) chevron = t;
  if (!chevron || !gui.click_at(window, chevron->centre_x(), chevron->centre_y())) return false;
  return korv_test::wait_until([&] { return tree_row_starts(gui, inside); }, 60s);
}

TEST(GuiOpcuaFixture, TheSamplePlantIsListedWithItsNoticesAndSavesNothing) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {{"OPC_UI_FIXTURE", "1"}}, {}, 60s);
  ASSERT_TRUE(window) << window.error();
  for (const char* site : {"Bench", "Water treatment plant", "Packaging line 2"})
    ASSERT_TRUE(gui.wait_for_text(site, 60s, "tree-row")) << site << "\n" << read_file(gui.ui_trace_file());
  // Each site opens onto its sample servers (the lowest first, so the rows above stay put).
  struct Site {
    const char* name;
    std::vector<const char*> servers;
  };
  for (const Site& site : std::vector<Site>{{"Packaging line 2", {"Line 2 edge gateway", "Palletizer"}},
                                            {"Water treatment plant", {"Treatment SCADA", "Plant historian"}},
                                            {"Bench", {"Lab PLC", "OPC UA simulator"}}}) {
    ASSERT_TRUE(open_row(gui, *window, site.name, site.servers.front())) << site.name << "\n" << read_file(gui.ui_trace_file());
    for (const char* server : site.servers)
      EXPECT_TRUE(korv_test::wait_until([&] { return tree_row_starts(gui, server); }, 60s))
          << server << "\n" << read_file(gui.ui_trace_file());
  }
  // The SCADA's rows: "Fast trend" was granted 250 ms for the 100 ms it asked.
  ASSERT_TRUE(open_row(gui, *window, "Treatment SCADA", "Fast trend")) << read_file(gui.ui_trace_file());
  std::optional<korv_test::TraceText> fast;
  for (const auto& t : gui.trace())
    if (t.role == "tree-row" && t.text == "Fast trend") fast = t;
  ASSERT_TRUE(fast);
  bool interval = false;
  for (const auto& t : gui.trace())
    if (t.id == fast->id && t.text == "250 ms*") interval = true;
  EXPECT_TRUE(interval) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_opcua_fixture_rows");

  // The Problems view, the sixth button of the activity bar, counts the plant's ten notices.
  std::vector<korv_test::TraceText> stripe;
  for (const auto& t : gui.trace())
    if (t.role == "button" && t.x < 44) stripe.push_back(t);
  std::sort(stripe.begin(), stripe.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
  ASSERT_GE(stripe.size(), 6u) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_at(*window, stripe[5].centre_x(), stripe[5].centre_y()));
  auto header = gui.wait_for_text("Problems", 60s);
  ASSERT_TRUE(header) << read_file(gui.ui_trace_file());
  const bool counted = korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text == "10" && std::abs(t.centre_y() - header->centre_y()) <= 4 && t.x > header->x) return true;
        return false;
      },
      60s);
  EXPECT_TRUE(counted) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("Queue overflow", 60s)) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_opcua_fixture_problems");

  // The window manager's close ends the run; the sample plant wrote nothing of its own.
  auto closed = gui.run({"wmctrl", "-c", "Korvel"});
  EXPECT_EQ(closed.status.code, 0) << closed.err;
  auto status = gui.program().wait_for(20s);
  ASSERT_TRUE(status) << "still running after wmctrl -c";
  EXPECT_TRUE(status->exited && status->code == 0) << read_file(gui.program_stderr());
  std::vector<std::string> files;
  if (fs::exists(gui.config_dir() / "opcua"))
    for (const auto& e : fs::recursive_directory_iterator(gui.config_dir() / "opcua"))
      if (e.is_regular_file()) files.push_back(e.path().string());
  EXPECT_TRUE(files.empty()) << files.front();
}

}  // namespace
