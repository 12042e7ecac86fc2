// A map of 100,000 registers opened in the map editor of the program under Xvfb, with the map
// tab's frame times logged at debug level (the GUI thread's processor time, so other programs
// on a loaded machine add nothing): the table and its summary chips show, the read plan's
// 1,563 blocks cut with an ellipsis where its chip's line ends, and no frame of the map tab
// takes 50 ms or more, the first ones included. Its JSON tab is written on a worker and drawn by
// the lines in view: no frame from the click on the tab on takes 50 ms either, while the text
// shows and scrolls. An edit's checks and its save are made on workers: the header says
// "Saving…" until the notice says it is saved, the file holds the edit, and no frame from the
// edit on takes 25 ms (one at most 10 ms or more). The Diff tab compares on a worker and Revert
// copies the file's map on one: the edit's two lines, then the register as the file has it with
// the file left alone, and the frames as short. Closing the tab, its JSON text made, keeps the
// window's frames as short too.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include "korv_test/frame_times.hpp"
#include "mb_map_gui.hpp"

namespace {

using namespace std::chrono_literals;
using korv_test::read_file;
namespace fs = std::filesystem;

constexpr int register_count = 100'000;

// The map: 65,536 holding registers, then input registers, each with a label as a plant's map
// has them (too long to be kept inline), every tenth word with a unit.
void write_large_map(const fs::path& path) {
  std::ofstream out(path);
  out << "{\n  \"schema\": 1,\n  \"title\": \"Large map\",\n  \"address_base\": 0,\n  \"registers\": [\n";
  for (int i = 0; i < register_count; ++i) {
    const bool holding = i < 65536;
    const int address = holding ? i : i - 65536;
    out << fmt::format(R"(    {{ "address": {}, "name": "{}", "label": "Register {}", "kind": "{}", "type": "uint16"{} }}{})",
                       address, i == 0 ? std::string("setpoint") : fmt::format("r{}", i), i, holding ? "holding" : "input",
                       i % 10 == 0 ? R"(, "unit": "V")" : "", i + 1 < register_count ? ",\n" : "\n");
  }
  out << "  ]\n}\n";
}

struct FrameTimes {
  std::vector<double> ms;
};

// The large map's tab's frame times in the log, those where it holds no map (before its copy
// is made) too.
FrameTimes frame_times(const fs::path& log) {
  FrameTimes out;
  // A line "… map tab frame file=large.mbmap.json registers=100000 cpu_ms=12.5 …".
  std::istringstream in(read_file(log));
  for (std::string l; std::getline(in, l);) {
    const auto frame = l.find("map tab frame ");
    if (frame == std::string::npos) continue;
    const auto file = l.find("file=large.mbmap.json ", frame);
    if (file == std::string::npos) continue;
    const auto ms = l.find("cpu_ms=", file);
    if (ms == std::string::npos) continue;
    const auto digits = l.find_first_not_of("0123456789.", ms + 7);
    const std::string figure = l.substr(ms + 7, digits == std::string::npos ? std::string::npos : digits - ms - 7);
    if (!figure.empty()) out.ms.push_back(std::stod(figure));
  }
  return out;
}

// The map tab's frames from frame `from` on, read once the log holds `least` frames: how many
// took 10 ms or more, the longest, and each one's time.
struct FrameSpan {
  std::size_t over_10ms = 0;
  double longest = 0;
  std::string all;
  void add(double ms) {
    all += fmt::format("{:.2f} ", ms);
    over_10ms += ms >= 10.0;
    longest = std::max(longest, ms);
  }
};
std::optional<FrameSpan> frames_from(const fs::path& log, std::size_t from, std::size_t least) {
  FrameTimes times;
  if (!korv_test::wait_until([&] { return (times = frame_times(log)).ms.size() >= least; }, 60s)) return std::nullopt;
  FrameSpan out;
  for (std::size_t i = from; i < times.ms.size(); ++i) out.add(times.ms[i]);
  return out;
}

// The window's frames recorded in `file` that began from `from` (CLOCK_MONOTONIC) to `to`, once
// one begun after `until` (an input's time) is there, as frames_from reads the map tab's.
std::optional<FrameSpan> window_frames_from(const fs::path& file, std::int64_t from, std::int64_t until,
                                            std::int64_t to = std::numeric_limits<std::int64_t>::max()) {
  std::vector<korv_test::FrameTime> frames;
  if (!korv_test::wait_until(
          [&] {
            frames = korv_test::read_frame_times(file);
            return !frames.empty() && frames.back().start_ns > until;
          },
          60s))
    return std::nullopt;
  FrameSpan out;
  for (const auto& f : frames)
    if (f.start_ns >= from && f.start_ns <= to) out.add(f.cpu_ms);
  return out;
}

// The large map in the maps folder, opened from the palette with the map tab's frame times
// logged (and `frames`, the whole window's, unless empty), once its table and its plan's chip
// show.
void open_large_map(mb_map_gui::MapSession& s, const fs::path& frames = {}) {
  fs::create_directories(s.maps);
  write_large_map(s.maps / "large.mbmap.json");
  korv_test::write_file(s.gui.config_dir() / "modbus" / "connections.json", "[]");
  auto& gui = s.gui;
  gui.write_settings(R"({"window": [1600, 900], "side_width": 260})");
  korv_test::Environment env{{"KORVEL_LOG", "warn,mb_ui::map=debug"}};
  if (!frames.empty()) env["KORVEL_FRAME_TIMES"] = frames.string();
  auto window = korv_test::open_korvel(gui, env, {}, 60s);
  ASSERT_TRUE(window) << window.error();
  s.window = *window;
  ASSERT_TRUE(korv_test::run_palette_entry(gui, s.window, "large.mbmap.json")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("setpoint", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("no overlaps", 60s)) << read_file(gui.ui_trace_file());
}

TEST(GuiMbMapLarge, AHundredThousandRegistersKeepFramesShort) {
  mb_map_gui::MapSession s;
  open_large_map(s);
  if (HasFatalFailure()) return;
  auto& gui = s.gui;
  const std::string& window = s.window;
  // The strip is handed the plan's whole text, some 30,000 characters: it shows the start of
  // it on one line inside the window.
  std::optional<korv_test::TraceText> plan;
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.starts_with("1563 reads \u00B7 FC03 ")) plan = t;
        return plan.has_value();
      },
      60s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(plan->text.ends_with("\u2026")) << plan->text;
  EXPECT_LT(plan->text.size(), 2'000u) << plan->text;
  const auto size = gui.window_size(window);
  ASSERT_TRUE(size);
  EXPECT_LE(plan->x + plan->w, size->width) << plan->text;
  EXPECT_LE(plan->h, 20) << plan->text;

  // Frames after the opening ones (those that laid the table out for the first time are in the
  // log already): the pointer moved over the table a few times.
  const std::size_t opening = frame_times(gui.log_file()).ms.size();
  for (int i = 0; i < 10; ++i) {
    const auto mark = gui.frame_mark();
    gui.run({"xdotool", "mousemove", "--window", window, std::to_string(600 + 20 * i), "400"});
    gui.wait_for_frame_after(mark);
  }
  FrameTimes times;
  ASSERT_TRUE(korv_test::wait_until([&] { return (times = frame_times(gui.log_file())).ms.size() >= opening + 10; }, 60s))
      << read_file(gui.log_file());
  std::string all;
  for (double t : times.ms) all += fmt::format("{:.2f} ", t);
  for (std::size_t i = opening; i < times.ms.size(); ++i)
    EXPECT_LT(times.ms[i], 50.0) << "map tab frame " << i << " of " << all << "(after " << opening << " opening frames)";
  gui.program().stop(10s);
}

TEST(GuiMbMapLarge, TheJsonTabOfAHundredThousandRegistersKeepsFramesShort) {
  mb_map_gui::MapSession s;
  open_large_map(s);
  if (HasFatalFailure()) return;
  auto& gui = s.gui;
  const std::string& window = s.window;

  const std::size_t opening = frame_times(gui.log_file()).ms.size();
  const std::string first_register = R"("name": "setpoint",)";
  const auto drawn = [&](std::string_view part) {
    std::size_t n = 0;
    for (const auto& t : gui.trace())
      if (t.text.find(part) != std::string::npos) ++n;
    return n;
  };
  ASSERT_TRUE(gui.click_text(window, "JSON", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until([&] { return drawn(first_register) == 1; }, 60s)) << read_file(gui.ui_trace_file());
  // The lines in view are drawn, one text each; the registers far below are not.
  ASSERT_TRUE(korv_test::wait_until([&] { return drawn(R"("name": "r1",)") == 1; }, 60s)) << read_file(gui.ui_trace_file());
  EXPECT_LT(drawn(R"("address": )"), 100u);
  EXPECT_EQ(drawn(fmt::format(R"("name": "r{}",)", register_count - 1)), 0u);

  // The wheel over the text scrolls it: the first register leaves the view, later ones come in.
  std::optional<korv_test::TraceText> at;
  for (const auto& t : gui.trace())
    if (t.text.find(first_register) != std::string::npos) at = t;
  ASSERT_TRUE(at);
  gui.run({"xdotool", "mousemove", "--window", window, std::to_string(static_cast<int>(at->x + 40)),
           std::to_string(static_cast<int>(at->centre_y()))});
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        if (drawn(first_register) == 0) return true;
        const auto mark = gui.frame_mark();
        gui.run({"xdotool", "click", "--repeat", "5", "--delay", "30", "5"});
        gui.wait_for_frame_after(mark);
        return drawn(first_register) == 0;
      },
      120s))
      << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until([&] { return drawn(R"("name": "r)") > 0; }, 60s)) << read_file(gui.ui_trace_file());
  EXPECT_LT(drawn(R"("address": )"), 100u);
  FrameTimes times = frame_times(gui.log_file());
  ASSERT_GT(times.ms.size(), opening + 2);
  std::string all;
  for (double t : times.ms) all += fmt::format("{:.2f} ", t);
  for (std::size_t i = opening; i < times.ms.size(); ++i)
    EXPECT_LT(times.ms[i], 50.0) << "map tab frame " << i << " of " << all << "(after " << opening << " opening frames)";
  gui.program().stop(10s);
}

TEST(GuiMbMapLarge, EditingAndSavingAHundredThousandRegistersKeepFramesShort) {
  mb_map_gui::MapSession s;
  open_large_map(s);
  if (HasFatalFailure()) return;
  auto& gui = s.gui;
  const std::string& window = s.window;
  const fs::path map = s.maps / "large.mbmap.json";

  const std::size_t before_edit = frame_times(gui.log_file()).ms.size();
  ASSERT_TRUE(s.type_into_cell("setpoint", "V", "kPa")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("kPa", 60s)) << read_file(gui.ui_trace_file());
  for (int i = 0; i < 2; ++i) {
    const auto mark = gui.frame_mark();
    gui.run({"xdotool", "mousemove", "--window", window, std::to_string(600 + 20 * i), "400"});
    gui.wait_for_frame_after(mark);
  }
  const std::size_t edited = frame_times(gui.log_file()).ms.size();
  ASSERT_GT(edited, before_edit);

  ASSERT_TRUE(korv_test::window_keys(gui, window, {"key", "ctrl+s"}));
  bool under_way = false;
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace()) {
          under_way |= t.text == "Saving\u2026";
          if (t.text == "Map saved") return true;
        }
        return false;
      },
      60s))
      << read_file(gui.ui_trace_file());
  EXPECT_TRUE(under_way) << "the save was never shown under way";
  const std::string saved = read_file(map);
  EXPECT_NE(saved.find(R"("name": "setpoint")"), std::string::npos);
  EXPECT_NE(saved.find(R"("unit": "kPa")"), std::string::npos);
  EXPECT_NE(saved.find(fmt::format(R"("name": "r{}")", register_count - 1)), std::string::npos);
  for (const auto& entry : fs::directory_iterator(s.maps))
    EXPECT_FALSE(entry.path().string().ends_with(".tmp")) << entry.path();

  // The save is shown under way above, so it was not written in a frame; nor is the edited map
  // copied in one (tens of milliseconds) for the workers that check it or write it, nor a copy
  // no longer wanted freed in one: of the frames from the edit on one may be stretched by a
  // loaded machine, none past 25 ms.
  const auto span = frames_from(gui.log_file(), before_edit, edited + 2);
  ASSERT_TRUE(span) << read_file(gui.log_file());
  const std::string from = fmt::format("(from frame {}, the edit; {} the save)", before_edit, edited);
  EXPECT_LE(span->over_10ms, 1u) << span->over_10ms << " map tab frames of 10 ms or more: " << span->all << from;
  EXPECT_LT(span->longest, 25.0) << span->all << from;
  gui.program().stop(10s);
}

TEST(GuiMbMapLarge, DiffAndRevertOfAHundredThousandRegistersKeepFramesShort) {
  mb_map_gui::MapSession s;
  open_large_map(s);
  if (HasFatalFailure()) return;
  auto& gui = s.gui;
  const fs::path map = s.maps / "large.mbmap.json";
  const std::string on_disk = read_file(map);
  ASSERT_TRUE(s.type_into_cell("setpoint", "V", "kPa")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("kPa", 60s)) << read_file(gui.ui_trace_file());

  const std::size_t before_diff = frame_times(gui.log_file()).ms.size();
  ASSERT_TRUE(gui.click_text(s.window, "Diff")) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("unsaved edits -- large.mbmap.json", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("\u22121", 60s)) << read_file(gui.ui_trace_file());
  EXPECT_TRUE(gui.wait_for_text("+1", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(s.window, "Table")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.click_text(s.window, "Revert", 60s, "button")) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(gui.wait_for_text("Edits reverted", 60s)) << read_file(gui.ui_trace_file());
  // The register as the file has it, once the copy is in.
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        const auto trace = gui.trace();
        const bool edited = std::any_of(trace.begin(), trace.end(), [](const auto& t) { return t.text == "kPa"; });
        return !edited && korv_test::find_text_on_row(trace, "setpoint", "V") != nullptr;
      },
      60s))
      << read_file(gui.ui_trace_file());
  EXPECT_EQ(read_file(map), on_disk);

  // Compared or copied in the frame, the map held it some 30 ms or more under the sanitizers.
  const auto span = frames_from(gui.log_file(), before_diff, before_diff + 2);
  ASSERT_TRUE(span) << read_file(gui.log_file());
  EXPECT_LE(span->over_10ms, 1u) << span->over_10ms << " map tab frames of 10 ms or more from the Diff on: " << span->all;
  EXPECT_LT(span->longest, 25.0) << span->all;
  gui.program().stop(10s);
}

// Closing the tab lets the map go on a worker: its copies, its JSON text and the heap they
// leave, freed in the frame of the close, held it some tens of milliseconds.
TEST(GuiMbMapLarge, ClosingTheTabOfAHundredThousandRegistersKeepsFramesShort) {
  mb_map_gui::MapSession s;
  const fs::path frames = s.gui.root() / "frames.txt";
  open_large_map(s, frames);
  if (HasFatalFailure()) return;
  auto& gui = s.gui;
  ASSERT_TRUE(gui.click_text(s.window, "JSON", 60s)) << read_file(gui.ui_trace_file());
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text.find(R"("name": "setpoint",)") != std::string::npos) return true;
        return false;
      },
      60s))
      << read_file(gui.ui_trace_file());

  const std::int64_t before_close = korv_test::frame_clock_ns();
  ASSERT_TRUE(korv_test::window_keys(gui, s.window, {"key", "ctrl+w"}));
  ASSERT_TRUE(korv_test::wait_until(
      [&] {
        for (const auto& t : gui.trace())
          if (t.text == "large.mbmap.json" && t.role == "tab") return false;
        return true;
      },
      60s))
      << read_file(gui.ui_trace_file());
  // A few frames more, the pointer moving: the frames up to the last move's are read.
  std::int64_t last_move = 0;
  for (int i = 0; i < 3; ++i) {
    const auto mark = gui.frame_mark();
    last_move = korv_test::frame_clock_ns();
    gui.run({"xdotool", "mousemove", "--window", s.window, std::to_string(600 + 20 * i), "400"});
    gui.wait_for_frame_after(mark);
  }
  // The close's own frames (those begun within 300 ms of the key, the one that drops the tab
  // first among them) take under 10 ms; none after takes 50 (under the address sanitizer one
  // about half a second on empties its quarantine of what the worker freed, some 20 ms).
  const auto close = window_frames_from(frames, before_close, last_move, before_close + 300'000'000);
  const auto span = window_frames_from(frames, before_close, last_move);
  ASSERT_TRUE(close && span) << read_file(frames);
  EXPECT_EQ(close->over_10ms, 0u) << "the close's frames: " << close->all << "; all from the close: " << span->all;
  EXPECT_LT(span->longest, 50.0) << span->all;
  gui.program().stop(10s);
}

}  // namespace
