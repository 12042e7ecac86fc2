// Plant-sized files in the running window: the program under its own Xvfb with openbox and a
// fresh configuration folder, each frame's GUI-thread CPU and wall time recorded through
// KORVEL_FRAME_TIMES, the files opened as a user opens them:
//   a watch list of 1,000,000 items and one of 10,000, each from the palette's "Open watch
//     list" (the file dialog answered by a zenity of the bench's own);
//   a register map of 300,000 registers and one of 3,000 in the register maps folder, whose
//     reading is held (MB_UI_MAPS_READ_GATE) until their tabs are open from the palette;
//   a project of 1,000,000 tags, from Ctrl+O the same way;
// and then, in a second run of the program connected to its bench simulator from the welcome
// page, a watch list of 100,000 items opened on it, which subscribes them. The bench simulator
// serves on a port the bench picked (korv_test::free_port), checked to be the program's own.
// The pointer moves over the status bar while a file loads and while the window idles, so the
// window draws frames throughout: a frame held up by the load shows as a long one.
// Prints, from the frames' GUI-thread CPU time (their wall time beside it, for reading):
//   idle_frame_ms: the median frame of the idle window, before any file is read, and
//     idle_frame_faults, the GUI thread's minor page faults in it;
//   <file>_load_frame_ms and <file>_load_frame_ratio for map, watch and project: the longest
//     frame from the open until the file shows, and that over the idle median;
//   load_frame_ratio: the largest of the three (at most 3 is the goal);
//   <file>_switch_ms for the large and the small map and watch list: the longest frame of a
//     switch from the decoder's tab to the file's tab and back, the median of the rounds;
//   map_switch_ratio, watch_switch_ratio: the large file's over the small one's (at most 1.5);
//   <file>_peak_per_file_byte: the program's most resident bytes while the file opened (its
//     high water mark) less those before, over the large file's size (at most 4);
//   file_mode_first_frame_ratio, file_mode_frame_ratio: the Tags view's File mode over the
//     project, its longest frame until the text shows and its median frame after, over idle;
//   project_save_frame_ratio: the longest frame of Ctrl+S until the file is written, over idle;
//   map_edit_frame_ratio, map_save_frame_ratio: the longest frame of typing a register's unit on
//     the large map's tab until the table shows it, then of its Ctrl+S until it is saved; and
//     beside them, for reading them, map_table_frame_ms and its ratio, the tab's median frame
//     before the edit (no goal);
//   map_json_first_frame_ratio, map_json_frame_ratio: the large map's JSON tab, the same way;
//   watch_close_ratio, map_json_close_ratio: the resident set once the large watch list's tab
//     is closed over the one before the close less what the list's open added (the files opened
//     after it stay open), and once the large map's JSON tab is left and the map's tab closed
//     over the one before the JSON tab showed (at most 1.1);
//   project_close_ratio: the resident set once a small project is opened over the large one,
//     over the one before less what the large project's open added (at most 1.1);
//   subscribed_bytes_per_item: the resident bytes the subscribed list added, an item (at most
//     1,024); subscribe_frame_ratio: the longest frame from the open until every item has its
//     status; subscribed_shown_frame_ratio, subscribed_hidden_frame_ratio: the median frame
//     with the subscription's page shown and with the simulator's page shown instead, each
//     over that run's idle median on the simulator's page before the list opened (at most 3);
// and last `ratio R`, the largest figure over its goal (at most 1 meets them all). It judges
// nothing.
//
//   plant_frames [--smoke] [--items N] [--registers N] [--tags N] [--subscribed N] [--rounds R]
//                [--subscribed-only] [--map-only]
// --smoke: 20,000 items, 6,000 registers, 20,000 tags (the small files a tenth) and 2,000
// subscribed items, one round, and fewer frames a figure, so the tree's bench test stays quick.
// --subscribed-only: only the second run, connected to the bench simulator, and its figures.
// --map-only: only the large map's JSON tab, its tab opened from the palette in the idle window
// (no other file opened before it), and its figures with the idle frame's.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "korv_test/frame_times.hpp"
#include "korv_test/gui_app.hpp"
#include "korv_test/listener.hpp"
#include "korv_test/plant_project.hpp"
#include "korv_test/ports.hpp"
#include "plant_texts.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One drawn frame as the program recorded it (its start on CLOCK_MONOTONIC, the steady clock here).
using Frame = korv_test::FrameTime;

std::vector<Frame> read_frames(const fs::path& file) { return korv_test::read_frame_times(file); }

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

// What a file is on disk: a save writes a new file over it, so its inode or its time changes.
std::optional<std::pair<ino_t, std::int64_t>> file_stamp(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return std::pair{st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

// A process's resident bytes now, and at most since its peak was last started again.
std::size_t resident_bytes(pid_t pid) {
  std::ifstream statm(fmt::format("/proc/{}/statm", pid));
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}
std::size_t peak_resident_bytes(pid_t pid) {
  std::ifstream status(fmt::format("/proc/{}/status", pid));
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}
// Starts the process's high water mark again from its resident set of now; false when the system
// does not let it (the peak then counts from the program's start).
bool reset_peak(pid_t pid) {
  return static_cast<bool>(std::ofstream(fmt::format("/proc/{}/clear_refs", pid)) << "5" << std::flush);
}

// A watch list for the bench simulator's plant: `items` items, two in five on its pumps' speeds
// (which change) and the rest on nodes it does not have, as a list made on another plant is.
std::string subscribed_list_text(std::size_t items) {
  std::string out =
      "version: 1\nserver:\n  applicationUri: urn:korvel:simulator\nnamespaces:\n  p: urn:korvel:sim:water-plant\n"
      "subscription:\n  name: Plant\n  publishingInterval: 1s\nitems:\n";
  for (std::size_t i = 0; i < items; ++i) {
    if (i % 5 < 2)
      fmt::format_to(std::back_inserter(out), "  - node: p:s=Intake.P10{}.Speed\n    label: Speed {}\n", 1 + i % 5, i);
    else fmt::format_to(std::back_inserter(out), "  - node: p:s=Line1.Tag{:06}\n    label: Tag {}\n", i, i);
  }
  return out;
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
  pid_t pid() { return gui_.program().pid(); }

  bool start() {
    gui_.write_settings(R"({"window": [1800, 1000], "side_width": 260})");
    const char* path = std::getenv("PATH");
    // The bench simulator starts with the window: on a port picked free here, which the program
    // must then be the one listening on.
    const int port = korv_test::free_port();
    if (port <= 0) return fail("no free port for the bench simulator");
    auto window =
        korv_test::open_korvel(gui_,
                               {{"KORVEL_FRAME_TIMES", frames_.string()},
                                {"MB_UI_MAPS_READ_GATE", gate_.string()},
                                {"OPC_UI_SIM_PORT", std::to_string(port)},
                                {"PATH", (gui_.root() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}},
                               "Bench", 120s);
    if (!window) return fail("the program did not start: " + window.error());
    window_ = *window;
    const auto listening = korv_test::wait_for_own_listener(pid(), static_cast<std::uint16_t>(port), 120s);
    if (!listening) return fail("the bench simulator: " + listening.error());
    return true;
  }

  // The median frame while the pointer moves over the window, of at least `least` frames (half
  // the moves unless told: a window that crawls draws fewer); with `settle`, from the frames
  // after the one being drawn (a caller that just saw its state drawn has waited for them).
  std::optional<Frame> idle(int moves, const char* what = "idle", int least = -1, bool settle = true) {
    if (settle) gui_.wait_for_frame_after(gui_.frame_mark());
    const auto from = now_ns();
    for (int i = 0; i < moves; ++i) move_and_wait_frame([] { return false; });
    const auto frames = frames_between(frames_, from, now_ns());
    if (frames.size() < static_cast<std::size_t>(least < 0 ? moves / 2 : least)) {
      fail(fmt::format("only {} frames for {} pointer moves ({})", frames.size(), moves, what));
      return std::nullopt;
    }
    Frame f;
    f.cpu_ms = median_of(frames, [](const Frame& x) { return x.cpu_ms; });
    f.wall_ms = median_of(frames, [](const Frame& x) { return x.wall_ms; });
    f.faults = static_cast<long>(median_of(frames, [](const Frame& x) { return static_cast<double>(x.faults); }));
    std::printf("plant_frames: %s, %zu frames\n", what, frames.size());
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
    // The frame that did what was seen (a save writes its file before the frame ends) is
    // recorded once it ends: wait for one begun after it.
    const auto seen = now_ns();
    const auto begun_after = [&] {
      const auto frames = read_frames(frames_);
      return !frames.empty() && frames.back().start_ns >= seen;
    };
    while (!begun_after() && Clock::now() < deadline && gui_.program().running()) move_and_wait_frame(begun_after);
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
    return keys("ctrl+o");
  }
  bool keys(const std::string& keys) { return korv_test::window_keys(gui_, window_, {"key", keys}); }
  // Clicks the text `cell` on the row of the register `name`, types `text` over it and presses
  // Return.
  bool type_into_cell(const std::string& name, const std::string& cell, const std::string& text) {
    std::optional<korv_test::TraceText> found;
    korv_test::wait_until(
        [&] {
          const auto trace = gui_.trace();
          if (const auto* t = korv_test::find_text_on_row(trace, name, cell)) found = *t;
          return found.has_value();
        },
        60s);
    if (!found || !korv_test::edit_text(gui_, window_, *found, text, 0, 0, true, false))
      return fail(fmt::format("no cell {} on the row of {} to type into", cell, name));
    return true;
  }
  void open_gate() { write_file(gate_, ""); }
  bool click(std::string_view text, std::string_view role = {}) {
    if (!gui_.click_text(window_, text, 60s, role)) return fail(fmt::format("no {} to click", text));
    return true;
  }
  // Connects the bench simulator from the welcome page's row under "Connect".
  bool connect_bench() {
    std::optional<korv_test::TraceText> row;
    korv_test::wait_until(
        [&] {
          const auto trace = gui_.trace();
          const auto* heading = korv_test::find_trace_text(trace, "Connect");
          if (heading == nullptr) return false;
          for (const auto& t : trace)
            if (t.text == "OPC UA simulator" && t.role != "tree-row" && t.x >= heading->x - 1 && t.y > heading->y)
              row = t;
          return row.has_value();
        },
        120s);
    if (!row || !gui_.click_on(window_, *row)) return fail("no welcome row for the bench simulator");
    // The session's own subscription listed under it (its name cut to the side panel's width).
    if (!korv_test::wait_until([&] { return shows("Intake ove", "tree-row"); }, 120s))
      return fail("the bench simulator did not connect");
    return true;
  }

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
  // Shows `tab` unless shown, closes it (Ctrl+W) and waits until it is gone from the tab row.
  bool close_tab(const std::string& tab) {
    if ((!shown_tab(tab) && !show_tab(tab)) || !keys("ctrl+w")) return false;
    if (!korv_test::wait_until(
            [&] {
              for (const auto& t : gui_.trace())
                if (t.text == tab && t.role == "tab") return false;
              return true;
            },
            120s))
      return fail("the tab " + tab + " did not close");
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

  // The pointer moves between two points of the status bar; then a new frame is waited for, a
  // second at most (or until `done`).
  template <class Done>
  void move_and_wait_frame(Done done) {
    const std::size_t before = read_frames(frames_).size();
    pointer_ ^= 1;
    gui_.run({"xdotool", "mousemove", "--window", window_, std::to_string(1200 + 40 * pointer_), "990"});
    korv_test::wait_until([&] { return read_frames(frames_).size() > before || done(); }, 1s);
  }
};

// The figures printed, each with its goal, in order: `ratio` is the largest over its goal.
class Figures {
 public:
  void ms(const std::string& name, const Frame& f) {
    std::printf("%s %.3f (wall %.3f)\n", name.c_str(), f.cpu_ms, f.wall_ms);
  }
  void add(const std::string& name, double value, double goal) {
    std::printf("%s %.3f\n", name.c_str(), value);
    ratio_ = std::max(ratio_, value / goal);
  }
  // A frame's CPU time over the idle one's, and its goal of 3.
  double frame_ratio(const std::string& name, const Frame& f, const Frame& idle) {
    const double r = f.cpu_ms / std::max(idle.cpu_ms, 0.001);
    ms(name + "_ms", f);
    add(name + "_ratio", r, 3);
    return r;
  }
  double ratio() const { return ratio_; }

 private:
  double ratio_ = 0;
};

// Memory of an open: the peak over the file, reported as <name>_peak_per_file_byte.
// Also what the open left resident once the file showed.
struct PeakWatch {
  std::size_t before = 0;
  std::size_t after = 0;
  bool counted = false;
  void start(Bench& bench) {
    before = resident_bytes(bench.pid());
    counted = reset_peak(bench.pid());
  }
  double per_file_byte(Bench& bench, std::uintmax_t file_bytes) {
    after = resident_bytes(bench.pid());
    const std::size_t peak = peak_resident_bytes(bench.pid());
    if (!counted) std::printf("plant_frames: the peak counts from the program's start\n");
    return static_cast<double>(peak - std::min(peak, before)) /
           static_cast<double>(std::max<std::uintmax_t>(file_bytes, 1));
  }
};

// The resident set now that a file was let go over the one `before` that less what its open
// added (the files opened after it stay open), printed with those figures.
double close_ratio(Bench& bench, const char* what, const PeakWatch& open, std::size_t before) {
  const std::size_t added = open.after - std::min(open.after, open.before);
  const std::size_t after = resident_bytes(bench.pid());
  std::printf("plant_frames: %s added %zu resident bytes; %zu before it was let go, %zu after\n", what, added, before,
              after);
  return static_cast<double>(after) / static_cast<double>(std::max<std::size_t>(before - std::min(before, added), 1));
}

// The large map's JSON tab: its first frames until the text shows, its frames after, and the
// resident set once it is left and the map's tab closed over the one before it showed.
struct JsonTabFigures {
  Frame first, after;
  double close = 0;
  void add(Figures& out, const Frame& idle) const {
    out.frame_ratio("map_json_first_frame", first, idle);
    out.frame_ratio("map_json_frame", after, idle);
    out.add("map_json_close_ratio", close, 1.1);
  }
};
std::optional<JsonTabFigures> json_tab_figures(Bench& bench, const std::string& map, int moves) {
  if (!bench.show_tab(map)) return std::nullopt;
  const std::size_t before = resident_bytes(bench.pid());
  const auto first = bench.load(
      "the large map's JSON tab", [&] { return bench.click("JSON"); },
      [&] { return bench.shows("\"title\": \"Plant map\""); });
  if (!first) return std::nullopt;
  const auto after = bench.idle(moves, "the large map's JSON tab", 3, false);
  if (!after || !bench.click("Table") || !bench.close_tab(map)) return std::nullopt;
  bench.idle(4, "the large map's tab closed", 2, false);
  return JsonTabFigures{*first, *after,
                        static_cast<double>(resident_bytes(bench.pid())) / static_cast<double>(before)};
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t items = 1'000'000, registers = 300'000, tags = 1'000'000, subscribed = 100'000;
  std::size_t small_items = 10'000, small_registers = 3'000;
  int rounds = 3;
  int idle_moves = 60;  // the pointer's moves the idle window's median frame is taken over
  int moves = 30;       // and a figure of frames after a load
  bool subscribed_only = false, map_only = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--smoke") {
      items = tags = 20'000;
      registers = 6'000;
      small_items = 2'000;
      small_registers = 600;
      subscribed = 2'000;
      rounds = 1;
      idle_moves = 12;
      moves = 5;
    } else if (a == "--items" && i + 1 < argc) {
      items = std::stoul(argv[++i]);
      small_items = std::max<std::size_t>(1, items / 100);
    } else if (a == "--registers" && i + 1 < argc) {
      registers = std::stoul(argv[++i]);
      small_registers = std::max<std::size_t>(1, registers / 100);
    } else if (a == "--tags" && i + 1 < argc) {
      tags = std::stoul(argv[++i]);
    } else if (a == "--subscribed" && i + 1 < argc) {
      subscribed = std::max<std::size_t>(1, std::stoul(argv[++i]));
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::stoi(argv[++i]));
    } else if (a == "--subscribed-only") {
      subscribed_only = true;
    } else if (a == "--map-only") {
      map_only = true;
    }
  }

  try {
    Figures out;
    Frame idle, map_load, watch_load, project_load;
    double map_switch = 0, watch_switch = 0;
    // The second run of the program, connected to its bench simulator, starts while the first
    // one takes its last figures (the JSON tab, hundreds of times the idle frame today, and the
    // closes), so that the tree's smoke run stays short; it idles meanwhile.
    std::unique_ptr<Bench> connected;
    bool connected_ok = false;
    std::jthread connecting;
    const auto connect = [&] {
      try {
        connected = std::make_unique<Bench>();
        connected_ok = connected->start() && connected->connect_bench() &&
                       (connected->shown_tab("Simulator") || connected->show_tab("Simulator"));
      } catch (const std::exception& e) {
        std::fprintf(stderr, "plant_frames: %s\n", e.what());
      }
    };
    if (map_only) {
      Bench bench;
      const std::string big_map = "a-big.mbmap.json";
      write_file(bench.maps() / big_map, bench::register_map_text(registers));
      bench.open_gate();
      std::printf("plant_frames: a map of %zu registers\n", registers);
      if (!bench.start()) return 1;
      const auto idle_frame = bench.idle(idle_moves);
      if (!idle_frame) return 1;
      if (!bench.palette(big_map) ||
          !korv_test::wait_until([&] { return bench.shown_tab(big_map) && !bench.shows("Loading the map"); }, 600s))
        return bench.fail("the tab of " + big_map + " did not open"), 1;
      const auto json = json_tab_figures(bench, big_map, moves);
      if (!json) return 1;
      bench.stop();
      out.ms("idle_frame_ms", *idle_frame);
      std::printf("idle_frame_faults %ld\n", idle_frame->faults);
      json->add(out, *idle_frame);
      std::printf("ratio %.3f\n", out.ratio());
      return 0;
    }
    if (subscribed_only) connecting = std::jthread(connect);
    else {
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
      const auto map_bytes = fs::file_size(bench.maps() / big_map);
      const auto watch_bytes = fs::file_size(bench.root() / big_watch);
      const auto project_bytes = fs::file_size(project);
      std::printf(
          "plant_frames: maps of %zu and %zu registers, watch lists of "
          "%zu and %zu items, a project of %zu tags\n",
          registers, small_registers, items, small_items, tags);

      if (!bench.start()) return 1;
      const auto idle_frame = bench.idle(idle_moves);
      if (!idle_frame) return 1;
      idle = *idle_frame;
      // The project first, from the idle window it is measured against, as a user opens theirs at
      // start (opened over a map's tab, the frames are that tab's, twice the idle window's).
      PeakWatch project_peak;
      project_peak.start(bench);
      const auto project_frame = bench.load(
          "the project", [&] { return bench.open_project(project); }, [&] { return bench.shows("Hall 1"); });
      if (!project_frame) return 1;
      project_load = *project_frame;
      const double project_peak_ratio = project_peak.per_file_byte(bench, project_bytes);

      // The watch lists and the decoder open from the palette while the window holds no other large
      // file: the palette matches what the files hold. The project's tags name a connection the
      // window does not have, so the palette lists none of them.
      PeakWatch watch_peak;
      watch_peak.start(bench);
      const auto watch_frame = bench.load(
          "the large watch list", [&] { return bench.open_file(bench.root() / big_watch, "Open watch list"); },
          [&] { return bench.shows(fmt::format("{} items, not opened on a server yet", items)); });
      if (!watch_frame) return 1;
      watch_load = *watch_frame;
      const double watch_peak_ratio = watch_peak.per_file_byte(bench, watch_bytes);
      if (!bench.open_file(bench.root() / small_watch, "Open watch list") ||
          !korv_test::wait_until([&] { return bench.shows(fmt::format("{} items, not opened", small_items)); }, 120s))
        return bench.fail("the small watch list did not show"), 1;
      if (!bench.palette("decode") || !korv_test::wait_until([&] { return bench.shows("Auto-detect"); }, 60s))
        return bench.fail("the decoder did not open"), 1;
      // The maps' tabs open while their reading is held; the large map is read first, so the small
      // one's tab shows once both are read.
      for (const auto& map : {big_map, small_map})
        if (!bench.palette(map) || !korv_test::wait_until([&] { return bench.shows("Loading the map"); }, 120s))
          return bench.fail("the tab of " + map + " did not open"), 1;
      PeakWatch map_peak;
      map_peak.start(bench);
      const auto map_frame = bench.load(
          "the maps",
          [&] {
            bench.open_gate();
            return true;
          },
          [&] { return !bench.shows("Loading the map"); });
      if (!map_frame) return 1;
      map_load = *map_frame;
      const double map_peak_ratio = map_peak.per_file_byte(bench, map_bytes);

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
      // The Tags view's File mode over the project, once the other figures are taken (its tab then
      // stays open): its first frames, then its frames after.
      if (!bench.click("Tags", "tree-row")) return 1;
      const auto file_first = bench.load(
          "the project's File mode", [&] { return bench.click("File", "button"); },
          [&] { return bench.shows("label: Pump 0"); });
      if (!file_first) return 1;
      const auto file_frame = bench.idle(moves, "the project's File mode", 3, false);
      if (!file_frame || !bench.click("Tags", "button")) return 1;
      // Ctrl+S writes the project over itself.
      const auto before_save = file_stamp(project);
      const auto project_save = bench.load(
          "the project's save", [&] { return bench.keys("ctrl+s"); },
          [&] { return file_stamp(project) != before_save; });
      if (!project_save) return 1;
      // A unit typed on the large map's tab until its table shows it, then Ctrl+S writes the map
      // over itself (in the project's maps folder, where the open project keeps it) until the
      // window says so. The tab's own frame first, for reading the two against.
      if (!bench.show_tab(big_map)) return 1;
      const auto map_table = bench.idle(moves, "the large map's tab", 3);
      if (!map_table) return 1;
      const auto map_edit = bench.load(
          "the large map's edit", [&] { return bench.type_into_cell("reg_0", "V", "kPa"); },
          [&] { return bench.shows("kPa"); });
      if (!map_edit) return 1;
      const auto map_save = bench.load(
          "the large map's save", [&] { return bench.keys("ctrl+s"); }, [&] { return bench.shows("Map saved"); });
      if (!map_save) return 1;

      connecting = std::jthread(connect);

      const auto json = json_tab_figures(bench, big_map, moves);
      if (!json) return 1;
      // The large watch list's tab closed. The small list, the maps' tabs and the File mode's
      // text, opened after it, are still held: the close is judged against the resident set
      // before it less what the large list's open added.
      const std::size_t before_close = resident_bytes(bench.pid());
      if (!bench.close_tab(big_watch)) return 1;
      bench.idle(4, "the large watch list's tab closed", 2, false);
      const double watch_close = close_ratio(bench, "the large watch list", watch_peak, before_close);
      // A small project opened over the large one: what the large one held is let go, the small
      // watch list and the File mode's tab still open.
      const fs::path small_project = bench.root() / "small.korv.yaml";
      const std::string small_text = korv_test::plant_project_text(10);
      const std::size_t hall = small_text.find("Hall 1");
      write_file(small_project, small_text.substr(0, hall) + "Hall 2" + small_text.substr(hall + 6));
      const std::size_t before_project = resident_bytes(bench.pid());
      if (!bench.open_project(small_project) ||
          !korv_test::wait_until([&] { return bench.shows("Hall 2") && !bench.shows("Hall 1"); }, 600s))
        return bench.fail("the small project did not show"), 1;
      bench.idle(8, "the small project shown", 2, false);
      const double project_close = close_ratio(bench, "the large project", project_peak, before_project);
      bench.stop();

      const char* names[4] = {"map_large", "map_small", "watch_large", "watch_small"};
      double ms[4];
      const auto cpu = [](const Frame& f) { return f.cpu_ms; };
      const auto wall = [](const Frame& f) { return f.wall_ms; };
      out.ms("idle_frame_ms", idle);
      std::printf("idle_frame_faults %ld\n", idle.faults);
      double load_ratio = 0;
      const std::pair<const char*, Frame> loads[] = {
          {"map", map_load}, {"watch", watch_load}, {"project", project_load}};
      for (const auto& [name, f] : loads) {
        const double r = f.cpu_ms / std::max(idle.cpu_ms, 0.001);
        out.ms(fmt::format("{}_load_frame_ms", name), f);
        std::printf("%s_load_frame_ratio %.3f\n", name, r);
        load_ratio = std::max(load_ratio, r);
      }
      for (int t = 0; t < 4; ++t) {
        ms[t] = median_of(switches[t], cpu);
        std::printf("%s_switch_ms %.3f (wall %.3f)\n", names[t], ms[t], median_of(switches[t], wall));
      }
      map_switch = ms[0] / std::max(ms[1], 0.001);
      watch_switch = ms[2] / std::max(ms[3], 0.001);
      out.add("map_switch_ratio", map_switch, 1.5);
      out.add("watch_switch_ratio", watch_switch, 1.5);
      out.add("load_frame_ratio", load_ratio, 3);
      out.add("project_peak_per_file_byte", project_peak_ratio, 4);
      out.add("watch_peak_per_file_byte", watch_peak_ratio, 4);
      out.add("map_peak_per_file_byte", map_peak_ratio, 4);
      out.frame_ratio("file_mode_first_frame", *file_first, idle);
      out.frame_ratio("file_mode_frame", *file_frame, idle);
      out.frame_ratio("project_save_frame", *project_save, idle);
      out.ms("map_table_frame_ms", *map_table);
      std::printf("map_table_frame_ratio %.3f\n", map_table->cpu_ms / std::max(idle.cpu_ms, 0.001));
      out.frame_ratio("map_edit_frame", *map_edit, idle);
      out.frame_ratio("map_save_frame", *map_save, idle);
      json->add(out, idle);
      out.add("watch_close_ratio", watch_close, 1.1);
      out.add("project_close_ratio", project_close, 1.1);
    }

    // The second run, connected to its bench simulator: a watch list opened on it subscribes its
    // items.
    connecting.join();
    if (!connected_ok) return 1;
    {
      Bench& bench = *connected;
      const fs::path list = bench.root() / "subscribed.uawatch.yaml";
      write_file(list, subscribed_list_text(subscribed));
      std::printf("plant_frames: a watch list of %zu items subscribed on the bench simulator\n", subscribed);
      const auto connected_idle = bench.idle(moves, "connected to the bench simulator");
      if (!connected_idle) return 1;
      const std::size_t before = resident_bytes(bench.pid());
      // Every item has its status once the page's banner counts the items not Good among all.
      const auto subscribe = bench.load(
          "the subscribed list", [&] { return bench.open_file(list, "Open watch list"); },
          [&] { return bench.shows(fmt::format(" of {} items are not Good", subscribed)); });
      if (!subscribe) return 1;
      const auto shown = bench.idle(moves, "the subscription's page", 3, false);
      const std::size_t after = resident_bytes(bench.pid());
      if (!shown) return 1;
      // The simulator's page again, the one the run's idle frame was taken on: a click on its
      // tab, which a window that crawls still takes.
      if (!bench.show_tab("Simulator")) return 1;
      const auto hidden = bench.idle(moves, "the simulator's page over the subscription", 3, false);
      if (!hidden) return 1;
      bench.stop();

      out.ms("connected_idle_frame_ms", *connected_idle);
      out.add("subscribed_bytes_per_item",
              static_cast<double>(after - std::min(after, before)) / static_cast<double>(subscribed), 1024);
      out.frame_ratio("subscribe_frame", *subscribe, *connected_idle);
      out.frame_ratio("subscribed_shown_frame", *shown, *connected_idle);
      out.frame_ratio("subscribed_hidden_frame", *hidden, *connected_idle);
    }
    std::printf("ratio %.3f\n", out.ratio());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "plant_frames: %s\n", e.what());
    return 1;
  }
}
