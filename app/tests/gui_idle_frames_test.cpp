// The idle window's frames, recorded by the program through KORVEL_FRAME_TIMES while the
// pointer moves over its status bar: the memory the software GL driver takes for each frame
// stays in the heap between frames, so a frame takes next to no page faults. glibc gave it back
// at the end of each frame until a large block happened to be freed, and then every frame of
// the window took about 200 faults again (a third of its time, so the same window's frames
// took 1.2 ms in one run and 1.8 in the next).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "korv_test/frame_times.hpp"
#include "korv_test/gui_app.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::GuiSession;
using korv_test::read_file;

std::string faults_text(const std::vector<korv_test::FrameTime>& frames) {
  std::string all;
  for (const auto& f : frames) all += std::to_string(f.faults) + " ";
  return all;
}

TEST(GuiIdleFrames, TheIdleWindowsFramesKeepTheirHeap) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator keeps freed blocks aside";
#endif
  GuiSession gui({.window_manager = true, .ui_trace = true});
  const auto times = gui.root() / "frames.txt";
  gui.write_settings(R"({"window": [1800, 1000]})");
  auto window = korv_test::open_korvel(gui, {{"KORVEL_FRAME_TIMES", times.string()}}, "Korvel");
  ASSERT_TRUE(window) << window.error();

  // The pointer to and fro over the status bar, a frame each, after the window's first frames
  // (its fonts, its first drawing).
  const auto frames_now = [&] { return korv_test::read_frame_times(times).size(); };
  ASSERT_TRUE(gui.wait_for_frame_after(gui.frame_mark()));
  const std::size_t from = frames_now();
  for (int i = 0; i < 40; ++i) {
    const std::size_t before = frames_now();
    gui.run({"xdotool", "mousemove", "--window", *window, std::to_string(1200 + 40 * (i % 2)), "990"});
    ASSERT_TRUE(korv_test::wait_until([&] { return frames_now() > before; }, 10s)) << "no frame after move " << i;
  }
  auto frames = korv_test::read_frame_times(times);
  ASSERT_GE(frames.size(), from + 40);
  frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(from));

  // The first of them may still place a page or two; the window draws the same thing each time.
  std::vector<long> faults;
  for (const auto& f : frames) faults.push_back(f.faults);
  std::sort(faults.begin(), faults.end());
  EXPECT_LE(faults[faults.size() / 2], 4) << "faults a frame: " << faults_text(frames);
  EXPECT_LE(faults[faults.size() * 9 / 10], 32) << "faults a frame: " << faults_text(frames);
}

}  // namespace
