// A plant-sized project, open in the program under openbox, with the GUI thread's processor time
// of each frame logged through KORVEL_FRAME_TIMES (so other programs on a loaded machine add
// nothing): the Tags view's File mode shows the file's text with frames under 50 ms (one may
// reach 250 ms on a busy machine) while the pointer moves over it and the wheel scrolls it;
// Ctrl+S writes the project within the same bounds, the status bar saying the save is under
// way until it is done. A small project opened over it through Ctrl+O lets the large one go
// with no frame of 50 ms.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "korv_test/frame_times.hpp"
#include "korv_test/gui_app.hpp"
#include "korv_test/plant_project.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::GuiSession;
using korv_test::read_file;
namespace fs = std::filesystem;

constexpr std::size_t plant_tags = 500'000;
// Every frame but one under the first bound, and that one under the second: a machine busy
// with other programs can stretch a single frame (a page fault storm), never every frame.
constexpr double frame_bound_ms = 50.0;
constexpr double single_frame_bound_ms = 250.0;

using Frame = korv_test::FrameTime;

// The frames the program logged that started at `from` or later.
std::vector<Frame> frames_since(const fs::path& file, std::int64_t from) {
  std::vector<Frame> out;
  for (const auto& f : korv_test::read_frame_times(file))
    if (f.start_ns >= from) out.push_back(f);
  return out;
}

std::string frames_text(const std::vector<Frame>& frames) {
  std::string all;
  for (const auto& f : frames) all += fmt::format("{:.1f} ", f.cpu_ms);
  return all;
}

// The frames within their bounds (see frame_bound_ms), or what broke them.
testing::AssertionResult frames_within_bounds(const std::vector<Frame>& frames) {
  std::size_t over = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].cpu_ms >= single_frame_bound_ms)
      return testing::AssertionFailure() << "frame " << i << " took " << frames[i].cpu_ms << " ms of "
                                         << frames_text(frames);
    if (frames[i].cpu_ms >= frame_bound_ms) ++over;
  }
  if (over > 1) return testing::AssertionFailure() << over << " frames of 50 ms or more: " << frames_text(frames);
  return testing::AssertionSuccess();
}

// Whether a text the window drew holds `part`.
bool drawn_containing(const GuiSession& gui, std::string_view part) {
  for (const auto& t : gui.trace())
    if (t.text.find(part) != std::string::npos) return true;
  return false;
}

struct LargeProject {
  GuiSession gui{{.window_manager = true, .ui_trace = true}};
  fs::path project = gui.root() / "plant.korv.yaml";
  fs::path times = gui.root() / "frames.txt";
  std::string window;

  // The program with the generated project as its last one, once the project is in.
  testing::AssertionResult open() {
    korv_test::write_file(project, korv_test::plant_project_text(plant_tags));
    gui.write_settings("{\"last_project\": \"" + project.string() + "\", \"window\": [1400, 900]}");
    auto w = korv_test::open_korvel(gui, {{"KORVEL_FRAME_TIMES", times.string()}});
    if (!w) return testing::AssertionFailure() << w.error();
    window = *w;
    // The opening says how far it is (it takes seconds at this size), then goes.
    const auto opening = [&] {
      for (const auto& t : gui.trace())
        if (t.text.starts_with("Opening plant.korv.yaml")) return true;
      return false;
    };
    const bool in = korv_test::wait_until(opening, 120s) && korv_test::wait_until([&] { return !opening(); }, 240s);
    if (!in) return testing::AssertionFailure() << "still opening\n" << read_file(gui.ui_trace_file());
    return testing::AssertionSuccess();
  }
};

TEST(GuiProjectLarge, TheFileModeDrawsOnlyTheLinesInView) {
  LargeProject s;
  ASSERT_TRUE(s.open());
  auto& gui = s.gui;
  ASSERT_TRUE(korv_test::run_palette_entry(gui, s.window, "Open the project's tags")) << read_file(gui.ui_trace_file());
  const std::int64_t from = korv_test::frame_clock_ns();
  ASSERT_TRUE(gui.click_text(s.window, "File", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until([&] { return drawn_containing(gui, "Pump 0"); }, 120s))
      << read_file(gui.ui_trace_file());

  // The pointer over the text, then the wheel down it: the lines in view follow.
  for (int i = 0; i < 10; ++i) {
    const auto mark = gui.frame_mark();
    gui.run({"xdotool", "mousemove", "--window", s.window, std::to_string(600 + 20 * i), "450"});
    gui.wait_for_frame_after(mark);
  }
  for (int i = 0; i < 10; ++i) {
    const auto mark = gui.frame_mark();
    gui.run({"xdotool", "click", "--window", s.window, "5"});
    gui.wait_for_frame_after(mark);
  }
  EXPECT_TRUE(korv_test::wait_until(
      [&] { return !drawn_containing(gui, "Pump 0") && drawn_containing(gui, "  - id: t"); }, 60s))
      << read_file(gui.ui_trace_file());
  gui.screenshot(s.window, "gui_project_large_file_mode");

  const std::vector<Frame> frames = frames_since(s.times, from);
  ASSERT_GE(frames.size(), 20u) << frames_text(frames);
  EXPECT_TRUE(frames_within_bounds(frames)) << "the File mode";
  gui.program().stop(60s);
}

TEST(GuiProjectLarge, CtrlSSavesOffTheFrame) {
  LargeProject s;
  ASSERT_TRUE(s.open());
  auto& gui = s.gui;
  const double height = gui.window_size(s.window).value_or(GuiSession::Size{0, 0}).height;
  const auto saving_line = [&] {
    for (const auto& t : gui.trace())
      if (t.text == "Saving plant.korv.yaml" && t.y >= height - 26) return true;
    return false;
  };
  const std::int64_t from = korv_test::frame_clock_ns();
  ASSERT_TRUE(korv_test::window_keys(gui, s.window, {"key", "ctrl+s"}));
  ASSERT_TRUE(korv_test::wait_until(saving_line, 60s)) << read_file(gui.ui_trace_file());
  // The window answers meanwhile: the pointer moves over it.
  for (int i = 0; i < 5; ++i) {
    const auto mark = gui.frame_mark();
    gui.run({"xdotool", "mousemove", "--window", s.window, std::to_string(600 + 20 * i), "450"});
    gui.wait_for_frame_after(mark);
  }
  ASSERT_TRUE(gui.wait_for_text("Project saved", 120s, "toast")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(korv_test::wait_until([&] { return !saving_line(); }, 60s)) << read_file(gui.ui_trace_file());

  // The tags as they were read, in the writer's own layout (which the generated file shares).
  const std::string saved = read_file(s.project);
  const std::string generated = korv_test::plant_project_text(plant_tags);
  const std::size_t tags_at = generated.find("tags:\n");
  const std::string tags = generated.substr(tags_at, generated.rfind("pairs: []\n") - tags_at);
  EXPECT_TRUE(saved.starts_with("# Korvel project\nversion: 1\nname: Generated plant\n")) << saved.substr(0, 200);
  ASSERT_NE(saved.find("tags:\n"), std::string::npos);
  EXPECT_TRUE(saved.substr(saved.find("tags:\n")) == tags) << saved.size() << " bytes against " << tags.size();
  // What was written is the project's own file now: focusing the window takes nothing back in.
  gui.run({"xdotool", "windowfocus", "--sync", s.window});
  const auto mark = gui.frame_mark();
  gui.run({"xdotool", "mousemove", "--window", s.window, "500", "500"});
  gui.wait_for_frame_after(mark);
  for (const auto& t : gui.trace()) EXPECT_FALSE(t.text.starts_with("Opening plant.korv.yaml")) << t.text;

  const std::vector<Frame> frames = frames_since(s.times, from);
  ASSERT_GE(frames.size(), 5u) << frames_text(frames);
  EXPECT_TRUE(frames_within_bounds(frames)) << "after Ctrl+S";
  gui.program().stop(60s);
}

// A small project opened over the plant-sized one from Ctrl+O: the large one's tags are freed
// off the frame (freed in the frame that first drew without them, they held it well past the
// bound under the sanitizers), so no frame from the open on takes 50 ms.
TEST(GuiProjectLarge, ASmallProjectOpenedOverItLetsTheLargeOneGoOffTheFrame) {
  LargeProject s;
  ASSERT_TRUE(s.open());
  auto& gui = s.gui;
  const fs::path small = gui.root() / "small.korv.yaml";
  korv_test::write_file(small, korv_test::plant_project_text(10));
  const double height = gui.window_size(s.window).value_or(GuiSession::Size{0, 0}).height;
  const auto in_status_bar = [&](std::string_view text) {
    for (const auto& t : gui.trace())
      if (t.text == text && t.y >= height - 26) return true;
    return false;
  };

  const std::int64_t from = korv_test::frame_clock_ns();
  const auto dialog = korv_test::open_dialog(gui, s.window, "ctrl+o", "^Open a project$");
  ASSERT_TRUE(dialog) << dialog.error();
  ASSERT_TRUE(korv_test::answer_dialog(
      gui, *dialog, {{"key", "ctrl+l"}, {"key", "ctrl+a"}, {"type", "--delay", "20", small.string()}, {"key", "Return"}},
      [&] { return in_status_bar("small.korv.yaml"); }, 120s))
      << read_file(gui.ui_trace_file());
  // The pointer over the window for a few frames more, while the old project goes.
  for (int i = 0; i < 10; ++i) {
    const auto mark = gui.frame_mark();
    gui.run({"xdotool", "mousemove", "--window", s.window, std::to_string(600 + 20 * i), "450"});
    gui.wait_for_frame_after(mark);
  }
  EXPECT_TRUE(in_status_bar("small.korv.yaml")) << read_file(gui.ui_trace_file());

  const std::vector<Frame> frames = frames_since(s.times, from);
  ASSERT_GE(frames.size(), 10u) << frames_text(frames);
  for (std::size_t i = 0; i < frames.size(); ++i)
    EXPECT_LT(frames[i].cpu_ms, frame_bound_ms) << "frame " << i << " of " << frames_text(frames);
  gui.program().stop(60s);
}

}  // namespace
