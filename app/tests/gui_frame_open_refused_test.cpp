// A project file from a newer Korvel, chosen in zenity's "Open a project" dialog under
// openbox: the window says why it was refused in a toast, keeps the built-in project (the
// status bar still names it), and no setting changes, whether or not a settings file was
// there before.
#include <gtest/gtest.h>

#include <thread>

#include "gui_texts.hpp"
#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::GuiSession;
using korv_test::have;
using korv_test::jq;
using korv_test::read_file;

using gui_texts::unwrapped;

struct Case {
  const char* name;
  std::optional<std::string> seeded_settings;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class GuiFrameOpenRefused : public ::testing::TestWithParam<Case> {};

TEST_P(GuiFrameOpenRefused, ANewerProjectIsRefusedAndNothingChanges) {
  if (!have("zenity")) GTEST_SKIP() << "zenity is not installed";
  const Case& c = GetParam();
  GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto settings = gui.config_dir() / "settings.json";
  if (c.seeded_settings) gui.write_settings(*c.seeded_settings);
  const auto file = gui.root() / "newer.korv.yaml";
  korv_test::write_file(file, "# Korvel project\nversion: 2\n");

  auto window = korv_test::open_korvel(gui);
  ASSERT_TRUE(window) << window.error();
  auto& program = gui.program();
  ASSERT_TRUE(gui.wait_for_text("plant-floor.korv.yaml", 60s)) << read_file(gui.ui_trace_file());

  const auto dialog = korv_test::open_dialog(gui, *window, "ctrl+o", "^Open a project$");
  ASSERT_TRUE(dialog) << dialog.error();
  const auto toast = [&] {
    auto texts = gui.trace();
    return korv_test::find_trace_text(texts, "The project could not be opened", "toast") != nullptr;
  };
  ASSERT_TRUE(korv_test::answer_dialog(
      gui, *dialog, {{"key", "ctrl+l"}, {"key", "ctrl+a"}, {"type", "--delay", "20", file.string()}, {"key", "Return"}},
      toast))
      << read_file(gui.ui_trace_file());

  auto title = gui.wait_for_text("The project could not be opened", 60s, "toast");
  ASSERT_TRUE(title) << read_file(gui.ui_trace_file());
  // The detail is wrapped at the toast's width: its line breaks are the layout's, not the text's.
  const std::string expected_why = "line 2: version 2 was made by a newer Korvel (this one reads version 1)";
  bool why = false;
  for (const auto& t : gui.trace())
    if (t.role == "toast" && unwrapped(t.text) == expected_why) why = true;
  EXPECT_TRUE(why) << read_file(gui.ui_trace_file());
  // The open project stays: the status bar still shows it, and no connection.
  const auto texts = gui.trace();
  const double H = gui.window_size(*window).value_or(GuiSession::Size{0, 0}).height;
  auto in_status_bar = [&](std::string_view text) {
    for (const auto& t : texts)
      if (t.text == text && t.y >= H - 26 && t.y + t.h <= H) return true;
    return false;
  };
  EXPECT_TRUE(in_status_bar("Workspace")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(in_status_bar("plant-floor.korv.yaml")) << read_file(gui.ui_trace_file());
  gui.screenshot(*window, std::string("gui_frame_open_refused_") + c.name);

  // No setting changed, now nor at the exit, which saves whatever is still pending.
  if (c.seeded_settings) {
    EXPECT_EQ(jq(settings, ".last_project"), "null");
  } else {
    EXPECT_FALSE(std::filesystem::exists(settings));
  }
  auto status = program.stop(30s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  if (c.seeded_settings) {
    EXPECT_EQ(jq(settings, ".last_project"), "null");
  } else {
    EXPECT_FALSE(std::filesystem::exists(settings));
  }
}

INSTANTIATE_TEST_SUITE_P(Settings, GuiFrameOpenRefused,
                         ::testing::Values(Case{"fresh", std::nullopt}, Case{"seeded", R"({"last_project": null})"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
