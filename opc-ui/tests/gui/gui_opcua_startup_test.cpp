// The real OPC UA front end in the program under Xvfb, started with a workspace file cut short:
// the file is kept aside unchanged and the Problems tab names the kept file; and started fresh:
// the explorer opens with every site closed, the Bench site's too.
#include <gtest/gtest.h>

#include <fstream>

#include "gui_opcua.hpp"
#include "korv_test/ports.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;
namespace fs = std::filesystem;

TEST(GuiOpcuaStartup, ACutShortWorkspaceFileIsKeptAsideAndNamedInProblems) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  gui.write_settings("{\"side\": \"problems\"}");
  save_line1(gui, "opc.tcp://127.0.0.1:4840/a-long-endpoint-path-so-that-the-saved-workspace-is-long-enough");
  const fs::path opcua = gui.config_dir() / "opcua";
  std::string good = read_file(opcua / "workspace.json");
  ASSERT_GT(good.size(), 40u);
  good.resize(std::min<std::size_t>(300, good.size() - 20));
  std::ofstream(opcua / "workspace.json", std::ios::binary | std::ios::trunc) << good;

  auto window = korv_test::open_korvel(gui);
  ASSERT_TRUE(window) << window.error();
  EXPECT_TRUE(wait_contains(gui, "Saved OPC UA connections could not be read", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(wait_contains(gui, "workspace.json.broken-", 60s))
      << "the Problems tab names the kept file\n" << read_file(gui.ui_trace_file());

  fs::path kept;
  for (const auto& e : fs::directory_iterator(opcua))
    if (e.path().filename().string().starts_with("workspace.json.broken-")) kept = e.path();
  ASSERT_FALSE(kept.empty()) << "the file was kept aside";
  EXPECT_EQ(read_file(kept), good);
  gui.screenshot(*window, "gui_opcua_startup_problem");
}

// A fresh start: the explorer's open branches are the workbench's own and start empty, so the
// Bench site shows closed with its count, and its connections (the OPC UA simulator's among
// them) show once it is clicked.
TEST(GuiOpcuaStartup, AFreshStartShowsEverySiteClosed) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui, {{"OPC_UI_SIM_PORT", std::to_string(korv_test::free_port())}});
  ASSERT_TRUE(window) << window.error();
  auto bench = gui.wait_for_settled_text("Bench", 60s, "tree-row");
  ASSERT_TRUE(bench) << read_file(gui.ui_trace_file());
  // The frame that drew the settled Bench row drew none of its connections.
  const auto drawn = gui.trace();
  EXPECT_TRUE(std::none_of(drawn.begin(), drawn.end(), [](const korv_test::TraceText& t) {
    return t.role == "tree-row" && t.text.starts_with("OPC UA simulator");
  })) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *bench)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(row_with(gui, "OPC UA simulator", 30s)) << read_file(gui.ui_trace_file());
}

}  // namespace
