// The program under Xvfb read through its UI trace: a welcome-page text found, a button
// clicked by its label, the effect seen in a later trace; and without KORVEL_UI_TRACE no
// trace file anywhere in the session's folder.
#include <gtest/gtest.h>

#include <thread>

#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::GuiSession;
using korv_test::read_file;

TEST(GuiTrace, FindClickAndSeeTheEffect) {
  GuiSession gui({.window_manager = true, .ui_trace = true});
  auto window = korv_test::open_korvel(gui);
  ASSERT_TRUE(window) << window.error();
  // The top bar and the welcome page, as the window shows them.
  auto search = gui.wait_for_text("Search devices, nodes, topics, tags");
  ASSERT_TRUE(search) << read_file(gui.ui_trace_file());
  auto open = gui.wait_for_text("Watch tags live", 60s, "button");
  ASSERT_TRUE(open) << read_file(gui.ui_trace_file());
  EXPECT_GT(open->w, 0);
  EXPECT_GT(open->h, 0);
  ASSERT_TRUE(open->id.has_value());
  const auto before = gui.trace();
  EXPECT_EQ(std::count_if(before.begin(), before.end(), [](const auto& t) { return t.role == "tab"; }), 0);

  // Its button, clicked at the label's centre, opens a tab: the welcome page goes.
  ASSERT_TRUE(gui.click_text(*window, "Watch tags live"));
  ASSERT_TRUE(gui.wait_for_text_gone("Watch tags live")) << read_file(gui.ui_trace_file());
  const auto after = gui.trace();
  EXPECT_EQ(korv_test::find_trace_text(after, "Open a project"), nullptr);
  EXPECT_GT(std::count_if(after.begin(), after.end(), [](const auto& t) { return t.role == "tab"; }), 0)
      << read_file(gui.ui_trace_file());
  // The top bar is still there, in the same place.
  const auto* still = korv_test::find_trace_text(after, search->text);
  ASSERT_NE(still, nullptr);
  EXPECT_EQ(still->x, search->x);
  EXPECT_EQ(still->y, search->y);
  gui.screenshot(*window, "gui_trace_tab_opened");
}

TEST(GuiTrace, NoTraceFileWithoutTheVariable) {
  GuiSession gui({.window_manager = false});
  auto window = korv_test::open_korvel(gui);
  ASSERT_TRUE(window) << window.error();
  auto& program = gui.program();
  // A few frames of input, then look: no trace file comes.
  gui.click_at(*window, 300, 300);
  const auto any_trace = [&] {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(gui.root(), ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->path().filename().string().find("jsonl") != std::string::npos) return true;
    return false;
  };
  EXPECT_FALSE(korv_test::wait_until(any_trace, 2s));
  EXPECT_TRUE(program.running());
  for (const auto& entry : std::filesystem::recursive_directory_iterator(gui.root())) {
    const auto name = entry.path().filename().string();
    EXPECT_EQ(name.find("jsonl"), std::string::npos) << entry.path();
    EXPECT_NE(name, "ui.jsonl");
  }
  EXPECT_FALSE(std::filesystem::exists(gui.ui_trace_file()));
  EXPECT_TRUE(gui.trace().empty());
}

}  // namespace
