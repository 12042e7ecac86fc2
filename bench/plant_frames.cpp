// Plant-sized files in the running window: the program under its own Xvfb with openbox and a
// fresh configuration folder, each frame's GUI-thread CPU and wall time recorded through
// KORVEL_FRAME_TIMES, the files opened as a user opens them:
//   a watch list of 1,000,000 items and one of 10,000, each from the palette's "Open watch
//     list" (the file dialog answered by a zenity of the bench's own);
//   a register map of 300,000 registers and one of 3,000 in the register maps folder, whose
//     reading is held (MB_UI_MAPS_READ_GATE) until their tabs are open from the palette;
//   a project of 1,000,000 tags, from Ctrl+O the same way.
// The pointer moves over the status bar while a file loads and while the window idles, so the
// window draws frames throughout: a frame held up by the load shows as a long one.
// Prints, from the frames' GUI-thread CPU time (their wall time beside it, for reading):
//   idle_frame_ms: the median frame of the idle window, before any file is read;
//   <file>_load_frame_ms and <file>_load_frame_ratio for map, watch and project: the longest
//     frame from the open until the file shows, and that over the idle median;
//   load_frame_ratio: the largest of the three (at most 3 is the goal);
//   <file>_switch_ms for the large and the small map and watch list: the longest frame of a
//     switch from the decoder's tab to the file's tab and back, the median of the rounds;
//   map_switch_ratio, watch_switch_ratio: the large file's over the small one's (at most 1.5);
// and last `ratio R`, the largest figure over its goal (at most 1 meets them all). It judges
// nothing.
//
//   plant_frames [--smoke] [--items N] [--registers N] [--tags N] [--rounds R]
// --smoke: 20,000 items, 6,000 registers and 20,000 tags (the small files a tenth), one round,
// so the tree's bench test stays quick.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "korv_test/gui_app.hpp"
#include "korv_test/plant_project.hpp"
#include "plant_texts.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One drawn frame as the program recorded it.
struct Frame {
  std::int64_t start_ns = 0;  // CLOCK_MONOTONIC, the steady clock here
  double cpu_ms = 0;
  double wall_ms = 0;
};

std::vector<Frame> read_frames(const fs::path& file) {
  std::vector<Frame> frames;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Frame f;
    std::int64_t cpu_us = 0, wall_us = 0;
    if (fields >> f.start_ns >> cpu_us >> wall_us) {
      f.cpu_ms = static_cast<double>(cpu_us) / 1000.0;
      f.wall_ms = static_cast<double>(wall_us) / 1000.0;
      frames.push_back(f);
    }
  }
  return frames;
}

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The frames that began in [from, to].
std::vector<Frame> frames_between(const fs::path& file, std::int64_t from, std::int64_t to) {
  std::vector<Frame> out;
  for (const auto& f : read_frames(file))
    if (f.start_ns >= from && f.start_ns <= to) out.push_back(f);
  return out;
}

// The longest of `frames` by CPU time; zero when there are none.
Frame longest(const std::vector<Frame>& frames) {
  Frame best;
  for (const auto& f : frames)
    if (f.cpu_ms > best.cpu_ms) best = f;
  return best;
}

template <class T, class Key>
double median_of(std::vector<T> values, Key key) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end(), [&](const T& a, const T& b) { return key(a) < key(b); });
  return key(values[values.size() / 2]);
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

class Bench {
 public:
  Bench() {
    maps_ = gui_.config_dir() / "modbus" / "maps";
    fs::create_directories(maps_);
    fs::create_directories(gui_.root() / "bin");
    // The file dialog: a zenity that answers with the path the bench put in `answer_`.
    write_file(gui_.root() / "bin" / "zenity", "#!/bin/sh\ncat '" + answer_.string() + "'\n");
    fs::permissions(gui_.root() / "bin" / "zenity", fs::perms::owner_all);
  }

  const fs::path& maps() const { return maps_; }
  const fs::path& root() const { return gui_.root(); }

  bool start() {
    gui_.write_settings(R"({"window": [1800, 1000], "side_width": 260})");
    const char* path = std::getenv("PATH");
    auto window =
        korv_test::open_korvel(gui_,
                               {{"KORVEL_FRAME_TIMES", frames_.string()},
                                {"MB_UI_MAPS_READ_GATE", gate_.string()},
                                {"PATH", (gui_.root() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}},
                               "Bench", 120s);
    if (!window) return fail("the program did not start: " + window.error());
    window_ = *window;
    return true;
  }

  // The median frame while the pointer moves over the idle window.
  std::optional<Frame> idle(int moves) {
    gui_.wait_for_frame_after(gui_.frame_mark());
    const auto from = now_ns();
    for (int i = 0; i < moves; ++i) move_and_wait_frame([] { return false; });
    const auto frames = frames_between(frames_, from, now_ns());
    if (frames.size() < static_cast<std::size_t>(moves / 2)) {
      fail(fmt::format("only {} idle frames for {} pointer moves", frames.size(), moves));
      return std::nullopt;
    }
    Frame f;
    f.cpu_ms = median_of(frames, [](const Frame& x) { return x.cpu_ms; });
    f.wall_ms = median_of(frames, [](const Frame& x) { return x.wall_ms; });
    std::printf("plant_frames: idle, %zu frames\n", frames.size());
    return f;
  }

  // The longest frame from `open` until `loaded` holds, the pointer moving meanwhile.
  template <class Open, class Loaded>
  std::optional<Frame> load(const char* what, Open open, Loaded loaded) {
    const auto from = now_ns();
    if (!open()) {
      fail(fmt::format("{} could not be opened", what));
      return std::nullopt;
    }
    const auto t0 = Clock::now();
    const auto deadline = t0 + 600s;
    while (!loaded()) {
      if (Clock::now() > deadline || !gui_.program().running()) {
        fail(fmt::format("{} did not show", what));
        return std::nullopt;
      }
      move_and_wait_frame(loaded);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    gui_.wait_for_frame_after(gui_.frame_mark());
    const auto frames = frames_between(frames_, from, now_ns());
    std::printf("plant_frames: %s shown after %.1f s, %zu frames\n", what, seconds, frames.size());
    return longest(frames);
  }

  // The longest frame of a switch from the decoder's tab to `tab` and back.
  std::optional<Frame> switch_to(const std::string& tab) {
    if (!shown_tab("Decoder") && !show_tab("Decoder")) return std::nullopt;
    gui_.wait_for_frame_after(gui_.frame_mark());
    const auto from = now_ns();
    if (!show_tab(tab) || !show_tab("Decoder")) return std::nullopt;
    return longest(frames_between(frames_, from, now_ns()));
  }

  bool palette(const std::string& query) {
    if (!korv_test::run_palette_entry(gui_, window_, query)) return fail("the palette did not run " + query);
    return true;
  }
  bool open_file(const fs::path& file, const std::string& query) {
    write_file(answer_, file.string() + "\n");
    return palette(query);
  }
  // Ctrl+O, while no field takes typing.
  bool open_project(const fs::path& file) {
    write_file(answer_, file.string() + "\n");
    return korv_test::window_keys(gui_, window_, {"key", "ctrl+o"});
  }
  void open_gate() { write_file(gate_, ""); }

  // Whether the latest trace shows a text holding `part` (of `role`, unless empty).
  bool shows(std::string_view part, std::string_view role = {}) const {
    for (const auto& t : gui_.trace())
      if (t.text.find(part) != std::string::npos && (role.empty() || t.role == role)) return true;
    return false;
  }

  bool fail(const std::string& why) {
    std::fprintf(stderr, "plant_frames: %s\n", why.c_str());
    return false;
  }

  void stop() { gui_.program().stop(60s); }

  // Whether the top bar's path ends in `tab`: the tab shown.
  bool shown_tab(const std::string& tab) const {
    for (const auto& t : gui_.trace())
      if (t.text == tab && t.role == "label" && t.y < 40) return true;
    return false;
  }
  bool show_tab(const std::string& tab) {
    if (!gui_.click_text(window_, tab, 60s, "tab")) return fail("no tab " + tab);
    if (!korv_test::wait_until([&] { return shown_tab(tab); }, 120s)) return fail("the tab " + tab + " did not show");
    gui_.wait_for_frame_after(gui_.frame_mark());
    return true;
  }

 private:
  korv_test::GuiSession gui_{{.window_manager = true, .ui_trace = true}};
  fs::path maps_;
  fs::path frames_ = gui_.root() / "frames.txt";
  fs::path gate_ = gui_.root() / "maps-read-gate";
  fs::path answer_ = gui_.root() / "answer";
  std::string window_;
  int pointer_ = 0;

  // The pointer moves between two points of the status bar; then a new frame is waited for,
  // a second at most (or until `done`).
  template <class Done>
  void move_and_wait_frame(Done done) {
    const std::size_t before = read_frames(frames_).size();
    pointer_ ^= 1;
    gui_.run({"xdotool", "mousemove", "--window", window_, std::to_string(1200 + 40 * pointer_), "990"});
    korv_test::wait_until([&] { return read_frames(frames_).size() > before || done(); }, 1s);
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::size_t items = 1'000'000, registers = 300'000, tags = 1'000'000;
  std::size_t small_items = 10'000, small_registers = 3'000;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--smoke") {
      items = tags = 20'000;
      registers = 6'000;
      small_items = 2'000;
      small_registers = 600;
      rounds = 1;
    } else if (a == "--items" && i + 1 < argc) {
      items = std::stoul(argv[++i]);
      small_items = std::max<std::size_t>(1, items / 100);
    } else if (a == "--registers" && i + 1 < argc) {
      registers = std::stoul(argv[++i]);
      small_registers = std::max<std::size_t>(1, registers / 100);
    } else if (a == "--tags" && i + 1 < argc) {
      tags = std::stoul(argv[++i]);
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::stoi(argv[++i]));
    }
  }

  try {
    Bench bench;
    // The maps folder's order puts the large map first, so its reading is the one held.
    const std::string big_map = "a-big.mbmap.json", small_map = "b-small.mbmap.json";
    const std::string big_watch = "big.uawatch.yaml", small_watch = "small.uawatch.yaml";
    write_file(bench.maps() / big_map, bench::register_map_text(registers));
    write_file(bench.maps() / small_map, bench::register_map_text(small_registers));
    write_file(bench.root() / big_watch, bench::watch_list_text(items));
    write_file(bench.root() / small_watch, bench::watch_list_text(small_items));
    const fs::path project = bench.root() / "plant.korv.yaml";
    write_file(project, korv_test::plant_project_text(tags));
    std::printf(
        "plant_frames: maps of %zu and %zu registers, watch lists of %zu and %zu items, a project of %zu tags\n",
        registers, small_registers, items, small_items, tags);

    if (!bench.start()) return 1;
    const auto idle = bench.idle(60);
    if (!idle) return 1;
    // The project first, from the idle window it is measured against, as a user opens theirs
    // at start (opened over a map's tab, the frames are that tab's, twice the idle window's).
    const auto project_load = bench.load(
        "the project", [&] { return bench.open_project(project); }, [&] { return bench.shows("Hall 1"); });
    if (!project_load) return 1;

    // The watch lists and the decoder open from the palette while the window holds no other
    // large file: the palette matches what the files hold. The project's tags name a
    // connection the window does not have, so the palette lists none of them.
    const auto watch_load = bench.load(
        "the large watch list", [&] { return bench.open_file(bench.root() / big_watch, "Open watch list"); },
        [&] { return bench.shows(fmt::format("{} items, not opened on a server yet", items)); });
    if (!watch_load) return 1;
    if (!bench.open_file(bench.root() / small_watch, "Open watch list") ||
        !korv_test::wait_until([&] { return bench.shows(fmt::format("{} items, not opened", small_items)); }, 120s))
      return bench.fail("the small watch list did not show"), 1;
    if (!bench.palette("decode") || !korv_test::wait_until([&] { return bench.shows("Auto-detect"); }, 60s))
      return bench.fail("the decoder did not open"), 1;
    // The maps' tabs open while their reading is held; the large map is read first, so the
    // small one's tab shows once both are read.
    for (const auto& map : {big_map, small_map})
      if (!bench.palette(map) || !korv_test::wait_until([&] { return bench.shows("Loading the map"); }, 120s))
        return bench.fail("the tab of " + map + " did not open"), 1;
    const auto map_load = bench.load(
        "the maps",
        [&] {
          bench.open_gate();
          return true;
        },
        [&] { return !bench.shows("Loading the map"); });
    if (!map_load) return 1;

    // Switches, the large and the small file taking turns in each round.
    std::vector<Frame> switches[4];
    const std::string tabs[4] = {big_map, small_map, big_watch, small_watch};
    for (int r = 0; r < rounds; ++r) {
      for (int t = 0; t < 4; ++t) {
        auto f = bench.switch_to(tabs[t]);
        if (!f) return 1;
        switches[t].push_back(*f);
      }
    }

    bench.stop();

    const auto cpu = [](const Frame& f) { return f.cpu_ms; };
    const auto wall = [](const Frame& f) { return f.wall_ms; };
    std::printf("idle_frame_ms %.3f (wall %.3f)\n", idle->cpu_ms, idle->wall_ms);
    double load_ratio = 0;
    const std::pair<const char*, Frame> loads[] = {
        {"map", *map_load}, {"watch", *watch_load}, {"project", *project_load}};
    for (const auto& [name, f] : loads) {
      const double r = f.cpu_ms / std::max(idle->cpu_ms, 0.001);
      std::printf("%s_load_frame_ms %.3f (wall %.3f)\n", name, f.cpu_ms, f.wall_ms);
      std::printf("%s_load_frame_ratio %.3f\n", name, r);
      load_ratio = std::max(load_ratio, r);
    }
    const char* names[4] = {"map_large", "map_small", "watch_large", "watch_small"};
    double ms[4];
    for (int t = 0; t < 4; ++t) {
      ms[t] = median_of(switches[t], cpu);
      std::printf("%s_switch_ms %.3f (wall %.3f)\n", names[t], ms[t], median_of(switches[t], wall));
    }
    const double map_switch = ms[0] / std::max(ms[1], 0.001);
    const double watch_switch = ms[2] / std::max(ms[3], 0.001);
    std::printf("map_switch_ratio %.3f\n", map_switch);
    std::printf("watch_switch_ratio %.3f\n", watch_switch);
    std::printf("load_frame_ratio %.3f\n", load_ratio);
    std::printf("ratio %.3f\n", std::max({map_switch / 1.5, watch_switch / 1.5, load_ratio / 3}));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "plant_frames: %s\n", e.what());
    return 1;
  }
}
