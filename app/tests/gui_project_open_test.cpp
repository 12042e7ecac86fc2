// A plant-sized last project at start-up, under openbox: the status bar says how far its
// opening is, the window answers a click and refuses Ctrl S with a line while the file is read,
// and the project's tags are there once it is in (the Tags view's File mode).
#include <gtest/gtest.h>

#include "korv_test/gui_app.hpp"
#include "korv_test/plant_project.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::GuiSession;
using korv_test::read_file;

// Large enough that reading it takes seconds in the sanitized build, small enough to make here
// in a moment.
constexpr std::size_t plant_tags = 500'000;
constexpr std::string_view opening = "Opening plant.korv.yaml";

TEST(GuiProjectOpen, ALargeProjectOpensWhileTheWindowAnswers) {
  GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto project = gui.root() / "plant.korv.yaml";
  korv_test::write_file(project, korv_test::plant_project_text(plant_tags));
  gui.write_settings("{\"last_project\": \"" + project.string() + "\"}");
  auto window = korv_test::open_korvel(gui);
  ASSERT_TRUE(window) << window.error();
  const double height = gui.window_size(*window).value_or(GuiSession::Size{0, 0}).height;

  // The progress line, in the status bar, with the file's name and how far.
  const auto progress_in = [&](const std::vector<korv_test::TraceText>& texts) -> const korv_test::TraceText* {
    for (const auto& t : texts)
      if (t.text.starts_with(opening) && t.y >= height - 26) return &t;
    return nullptr;
  };
  std::string first_line;
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        const auto texts = gui.trace();
        const auto* line = progress_in(texts);
        if (line) first_line = line->text;
        return line != nullptr;
      },
      60s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(first_line == opening || first_line.ends_with(" MB read") || first_line.ends_with(" MB parsed") ||
              first_line.ends_with(" tags read"))
      << first_line;

  // A click on the search box opens the palette while the file is still being read: one frame
  // shows both.
  auto search = gui.wait_for_text("Search devices, nodes, topics, tags");
  ASSERT_TRUE(search) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_on(*window, *search)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        const auto texts = gui.trace();
        return progress_in(texts) != nullptr &&
               korv_test::find_trace_text(texts, "Devices, registers, nodes, topics, tags, actions") != nullptr;
      },
      60s))
      << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_project_open_loading");
  ASSERT_TRUE(korv_test::window_keys(gui, *window, {"key", "Escape"}));
  ASSERT_TRUE(gui.wait_for_text_gone("Devices, registers, nodes, topics, tags, actions"))
      << read_file(gui.ui_trace_file());

  // Ctrl S would write the half-read project: it is refused with a line that says why.
  ASSERT_TRUE(korv_test::window_keys(gui, *window, {"key", "ctrl+s"}));
  ASSERT_TRUE(gui.wait_for_text("The project is still opening", 60s, "toast")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(progress_in(gui.trace()) != nullptr) << read_file(gui.ui_trace_file());

  // Once in, the line goes and the tags are the file's.
  ASSERT_TRUE(korv_test::wait_until([&] { return progress_in(gui.trace()) == nullptr; }, 240s))
      << read_file(gui.ui_trace_file());
  // Its rows need the connection in the build; the File mode shows the project as it stands.
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Open the project's tags")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(*window, "File", 60s, "button")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.find("Pump 0") != std::string::npos) return true;
        return false;
      },
      120s))
      << read_file(gui.ui_trace_file());
  gui.screenshot(*window, "gui_project_open");
  // The file was never written meanwhile.
  EXPECT_EQ(read_file(project), korv_test::plant_project_text(plant_tags));

  auto status = gui.program().stop(60s);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
}

}  // namespace
