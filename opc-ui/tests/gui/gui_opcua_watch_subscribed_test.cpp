// A watch list of 100,000 items (generated here: two in five on the bench simulator's moving
// values, the rest on nodes it does not have) opened from the palette while the simulator is
// connected, under Xvfb with the program's own frame times (KORVEL_FRAME_TIMES, the GUI
// thread's processor time, so other programs on a loaded machine add nothing). Once the items
// are subscribed and updating, the frames take not much longer than the idle window's, whether the
// subscription's page is shown or another tab is; the not-Good note says how many and names a
// few; the explorer counts the problems without a notice per item.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "gui_opcua.hpp"
#include "korv_test/frame_times.hpp"

namespace {

using namespace std::chrono_literals;
using namespace gui_opcua;
using korv_test::read_file;
namespace fs = std::filesystem;

constexpr int item_count = 100'000;

// Two items in five on a value the simulator moves, the others on nodes it does not have.
void write_plant_watch_list(const fs::path& path) {
  static const char* const moving[] = {"Intake.P101.Speed", "Intake.P101.MotorCurrent", "Intake.P102.Speed",
                                       "Dosing.ChlorineResidual", "Dosing.PumpStroke", "Storage.T301.Level"};
  std::ofstream out(path);
  out << "version: 1\nserver:\n  applicationUri: urn:korvel:simulator\nnamespaces:\n  plant: urn:korvel:sim:water-plant\n"
         "subscription:\n  name: Plant\n  publishingInterval: 500ms\nitems:\n";
  for (int i = 0; i < item_count; ++i) {
    if (i % 5 < 2) out << fmt::format("  - node: plant:s={}\n    label: Tag {}\n", moving[i % 6], i);
    else out << fmt::format("  - node: plant:s=Line1.Tag{:06}\n    label: Tag {}\n", i, i);
  }
}

using korv_test::read_frame_times;

// `count` frames drawn while the pointer moves over the status bar, a new frame waited for
// after each move; their processor times.
std::vector<double> frames_while_moving(const korv_test::GuiSession& gui, const std::string& window,
                                        const fs::path& times, int count) {
  const std::size_t before = read_frame_times(times).size();
  for (int i = 0; i < count; ++i) {
    const auto mark = gui.frame_mark();
    gui.run({"xdotool", "mousemove", "--window", window, std::to_string(1100 + 30 * (i % 2)), "885"});
    gui.wait_for_frame_after(mark);
  }
  korv_test::wait_until([&] { return read_frame_times(times).size() >= before + static_cast<std::size_t>(count); }, 30s);
  std::vector<double> out;
  const auto frames = read_frame_times(times);
  for (std::size_t i = before; i < frames.size(); ++i) out.push_back(frames[i].cpu_ms);
  return out;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::string listed(const std::vector<double>& v) {
  std::string out;
  for (double t : v) out += fmt::format("{:.2f} ", t);
  return out;
}

// A frame may take three times the idle median, or 80 ms where that is more: this
// tree is built with the sanitizers, whose frames of a 100,000-item list take 10 to 35 ms, a
// few up to 60 ms on a loaded machine (before, every frame took 95 to 500 ms); the benchmark
// holds a Release build to three times the idle frame.
double frame_bound(double idle) { return std::max(3.0 * idle, 80.0); }

// What is wrong with frames measured while the items update, empty when nothing is: a frame
// that costs per item is over the bound every time (95 to 500 ms each before the rows were kept
// in place), while on a machine shared with a whole test run (and a memory load beside it) one
// frame in twenty may be stretched by what the machine does meanwhile, by any amount.
std::string frame_faults(const std::vector<double>& frames, double bound) {
  const auto over = std::count_if(frames.begin(), frames.end(), [&](double t) { return t > bound; });
  if (static_cast<std::size_t>(over) * 20 <= frames.size()) return "";
  return fmt::format("{} of {} frames over {:.0f} ms", over, frames.size(), bound);
}

TEST(GuiOpcuaWatchSubscribed, AHundredThousandItemsUpdatingKeepEveryFrameShort) {
  korv_test::GuiSession gui({.window_manager = true, .ui_trace = true});
  gui.write_settings(R"({"window": [1600, 900], "side_width": 260})");
  const auto file = gui.root() / "plant.uawatch.yaml";
  write_plant_watch_list(file);
  const auto times = gui.root() / "frames.txt";
  korv_test::Environment env = stub_zenity(gui, file);
  env["KORVEL_FRAME_TIMES"] = times.string();
  auto window = korv_test::open_korvel(gui, env, "Bench", 60s);
  ASSERT_TRUE(window) << window.error();
  ASSERT_EQ(connect_bench(gui, *window), "") << read_file(gui.ui_trace_file());

  const std::vector<double> idle = frames_while_moving(gui, *window, times, 30);
  ASSERT_GE(idle.size(), 20u) << listed(idle);
  const double idle_ms = median(idle);

  // The list opened on the connected simulator: its subscription page with the note.
  const std::size_t before_open = read_frame_times(times).size();
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "Open watch list")) << read_file(gui.ui_trace_file());
  std::optional<korv_test::TraceText> note;
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.ends_with(fmt::format(" of {} items are not Good.", item_count))) note = t;
        return note.has_value();
      },
      300s))
      << read_file(gui.ui_trace_file());
  // The items answered: the unknown ones are Bad, the moving ones have values.
  ASSERT_TRUE(gui.wait_for_text("Good", 300s, "cell")) << read_file(gui.ui_trace_file());
  {
    double longest = 0;
    std::vector<double> over;
    const auto frames = read_frame_times(times);
    for (std::size_t i = before_open; i < frames.size(); ++i) {
      longest = std::max(longest, frames[i].cpu_ms);
      if (frames[i].cpu_ms > frame_bound(idle_ms)) over.push_back(frames[i].cpu_ms);
    }
    std::printf("subscribing: the longest of %zu frames took %.1f ms, the idle median %.1f ms; over %.0f ms: %s\n",
                frames.size() - before_open, longest, idle_ms, frame_bound(idle_ms), listed(over).c_str());
  }
  // The note names the first few and counts the rest; the grid stays in view below it.
  EXPECT_TRUE(wait_contains(gui, " more. Their values are shown but never as plain numbers.", 30s))
      << read_file(gui.ui_trace_file());
  for (const auto& t : gui.trace())
    EXPECT_LT(t.text.size(), 1'000u) << t.text.substr(0, 200);
  EXPECT_TRUE(gui.wait_for_text("ns=2;s=Line1.Tag000002", 30s)) << read_file(gui.ui_trace_file());
  // The explorer row counts the problems: a few unknown nodes named, the rest in one notice,
  // beside what the simulator's faults give; never one for each item.
  std::optional<int> problems;
  EXPECT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.ends_with(" problems") && t.text.find_first_not_of("0123456789") == t.text.size() - 9)
            problems = std::stoi(t.text);
        return problems.has_value();
      },
      30s))
      << read_file(gui.ui_trace_file());
  if (problems) {
    EXPECT_LT(*problems, 50) << *problems;
  }

  // Subscribed and updating, with the page shown.
  const std::vector<double> shown = frames_while_moving(gui, *window, times, 40);
  ASSERT_GE(shown.size(), 30u) << listed(shown);
  std::printf("page shown: %s\n", listed(shown).c_str());
  EXPECT_EQ(frame_faults(shown, frame_bound(idle_ms)), "") << "page shown: " << listed(shown) << "idle " << listed(idle);

  // Another tab shown: the decoder.
  ASSERT_TRUE(korv_test::run_palette_entry(gui, *window, "decode")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Auto-detect", 60s)) << read_file(gui.ui_trace_file());
  const std::vector<double> hidden = frames_while_moving(gui, *window, times, 40);
  ASSERT_GE(hidden.size(), 30u) << listed(hidden);
  std::printf("page hidden: %s\n", listed(hidden).c_str());
  EXPECT_EQ(frame_faults(hidden, frame_bound(idle_ms)), "") << "page hidden: " << listed(hidden) << "idle " << listed(idle);
  gui.screenshot(*window, "gui_opcua_watch_subscribed");
  gui.program().stop(30s);
}

}  // namespace
