// Plant-sized files: the memory and the time the readers take for generated files near the 64 MiB
// read limit against the same readers on a tenth of them, in the same run:
//   a project of 1,000,000 tags (about 61 MB) against 100,000, read by the project reader;
//   a watch list of 1,000,000 items (about 56 MB) against 100,000, loaded into the form its
//     page keeps;
//   a register map of 300,000 registers (about 45 MB; 1,000,000 would pass the read limit)
//     against 30,000, read into the map its tab keeps, and indexed as its tab does (its read
//     plan and its check);
//   a register map of 2,000,000 registers in their array form, defaults left out (about 63 MB),
//     against 200,000, the same way.
// Each open is timed by its phases: read (the file's bytes), parse (the text into what the
// program keeps) and index (what is made from that: the watch list's line index; the map's plan
// and check, which its tab makes after the open and which count in no open's time); the
// project's phases are its reader's passes (lines: the file read in pieces, its lines, tree and
// records made as they come; records: the tags' ids checked), each timed from the first report
// of its pass. Beside each open: its minor page faults, the memory it touched first.
// Prints for each, as project_, watch_, map_ and compact_map_:
//   <file>_bytes_per_file_byte: resident bytes the opened file adds, over the file's size (at
//     most 4 is the goal);
//   <file>_peak_per_file_byte: the most resident bytes the open added at any time (the high
//     water mark) over the file's size (at most 4);
//   <file>_close_ratio: the resident set once what was kept is let go, over the one before the
//     open, the reader's heap left as the reader leaves it (at most 1.1; a figure, not in
//     `ratio`: the program's close decides what it gives back);
//   <file>_<phase>_growth: the phase's time on the large file over 10 times its time on the
//     small one, printed so another machine shows which phase grows;
//   <file>_open_growth: the time to open the large file over 10 times the time to open the
//     small one (at most 1.2);
// then `open_growth`, the largest of them, and last `ratio R`, the largest of the memory,
// peak and growth figures each over its goal (at most 1 meets them all). It judges nothing,
// and measures no frames.
//
//   plant_files [--smoke] [--tags N] [--items N] [--registers N] [--compact-registers N]
//               [--rounds R]
// --smoke: 20,000 tags, 20,000 items, 6,000 registers and 40,000 compact registers against a
// tenth, one round, so the tree's bench test stays quick.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "korv/private_folder.hpp"
#include "korv/read_file.hpp"
#include "korv/yaml/progress.hpp"
#include "korv_test/plant_project.hpp"
#include "mb/map_json.hpp"
#include "mb/plan.hpp"
#include "plant_texts.hpp"
#include "project/reader.hpp"
#include "store/watch_jobs.hpp"
#include "watch/kept_list.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::uintmax_t read_limit = 64ull << 20;  // what korv::read_whole_file reads at most

// The resident set of this process in bytes.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// The most resident bytes since the last `reset_peak` (the process's start when none did).
std::size_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// Starts the high water mark again from the resident set of now; false when the system does not
// let it (the peak then counts from the process's start).
bool reset_peak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5" << std::flush); }

fs::path write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  return path;
}

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The phases of one open, in seconds, in the order they ran; the ones after the open (what a
// tab makes of the file once it is read) count in no open's time.
struct Phases {
  struct Phase {
    std::string name;
    double seconds = 0;
    bool after_open = false;
  };
  std::vector<Phase> times;
  long faults = 0;  // the minor page faults of the whole open
  void add(std::string name, double seconds, bool after_open = false) {
    times.push_back({std::move(name), seconds, after_open});
  }
  double total() const {
    double t = 0;
    for (const auto& p : times)
      if (!p.after_open) t += p.seconds;
    return t;
  }
};

// This process's minor page faults so far: the pages the kernel gave it on their first touch.
long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Times the phases of a call that reports its passes through a yaml::ReadProgress: a watcher
// notes when each pass is first reported.
template <class Call>
auto timed_by_passes(Phases& phases, Call call) {
  korv::yaml::ReadProgress progress;
  std::atomic<bool> done{false};
  constexpr const char* names[] = {"lines", "tree", "records"};
  Clock::time_point first[3];
  bool seen[3] = {};
  const auto t0 = Clock::now();
  std::thread watcher([&] {
    while (!done.load(std::memory_order_acquire)) {
      const auto stage = static_cast<std::size_t>(progress.seen().stage);
      if (stage < 3 && !seen[stage] && (stage > 0 || progress.seen().done > 0)) {
        seen[stage] = true;
        first[stage] = Clock::now();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  auto out = call(&progress);
  const auto end = Clock::now();
  done.store(true, std::memory_order_release);
  watcher.join();
  // Before the first report: the file's read (and the start of the line pass).
  Clock::time_point from = t0;
  std::string name = "read";
  for (std::size_t s = 0; s < 3; ++s) {
    if (!seen[s]) continue;
    phases.add(name, std::chrono::duration<double>(first[s] - from).count());
    from = first[s];
    name = names[s];
  }
  phases.add(name, std::chrono::duration<double>(end - from).count());
  return out;
}

struct Figures {
  double bytes_per_file_byte = 0;
  double peak_per_file_byte = 0;
  double close_ratio = 0;
  double growth = 0;
  std::vector<std::pair<std::string, double>> phase_growth;
};

// One kind of file: `text(n)` makes a file of n entries, `open(path, phases)` reads it into what
// the program keeps, timing its phases, `count(kept)` says how many entries it holds (none when
// it failed). `after(kept, phases)` times what is made of it after the open; the memory figures
// are taken without it.
template <class Text, class Open, class After, class Count>
std::optional<Figures> measure(const char* what, const char* entries, const fs::path& folder, std::size_t large,
                               int rounds, Text text, Open open, After after_open, Count count) {
  const std::size_t small = large / 10;
  const auto large_path = write_file(folder / fmt::format("plant-{}-{}", what, large), text(large));
  const auto small_path = write_file(folder / fmt::format("plant-{}-{}", what, small), text(small));
  const auto file_bytes = fs::file_size(large_path);
  if (file_bytes > read_limit) {
    std::fprintf(stderr, "plant_files: %s of %zu %s is %ju bytes, past the 64 MiB read limit\n", what, large, entries,
                 static_cast<std::uintmax_t>(file_bytes));
    return std::nullopt;
  }

  // Memory first, while the heap holds nothing of an earlier open. The code and the lasting
  // state an open touches the first time are no memory of the file's: the small file is opened
  // once before, as a running program has opened some file already.
  {
    Phases ignored;
    const auto warm = open(small_path, ignored);
  }
  malloc_trim(0);
  const std::size_t before = resident_bytes();
  const bool peak_counted = reset_peak();
  std::size_t after = 0, trimmed = 0, peak = 0;
  {
    Phases ignored;
    auto kept = open(large_path, ignored);
    after = resident_bytes();
    peak = peak_resident_bytes();
    malloc_trim(0);
    trimmed = resident_bytes();
    if (count(kept) != large) {
      std::fprintf(stderr, "plant_files: the generated %s of %zu %s does not read back\n", what, large, entries);
      return std::nullopt;
    }
  }
  const std::size_t closed = resident_bytes();
  malloc_trim(0);

  // The fastest of `rounds` opens, and of each phase, in seconds; none when the file does not
  // read back whole.
  const auto open_seconds = [&](const fs::path& path, std::size_t n) -> std::optional<Phases> {
    Phases best;
    for (int r = 0; r < rounds; ++r) {
      Phases phases;
      const long faults = minor_faults();
      const auto kept = open(path, phases);
      phases.faults = minor_faults() - faults;
      const std::size_t got = count(kept);
      after_open(kept, phases);
      if (got != n) return std::nullopt;
      if (r == 0) {
        best = phases;
        continue;
      }
      best.faults = std::min(best.faults, phases.faults);
      for (std::size_t i = 0; i < best.times.size() && i < phases.times.size(); ++i)
        best.times[i].seconds = std::min(best.times[i].seconds, phases.times[i].seconds);
    }
    return best;
  };
  const auto small_s = open_seconds(small_path, small);
  const auto large_s = open_seconds(large_path, large);
  fs::remove(large_path);
  fs::remove(small_path);
  if (!small_s || !large_s || small_s->total() <= 0) {
    std::fprintf(stderr, "plant_files: a generated %s does not read back\n", what);
    return std::nullopt;
  }
  const auto file = static_cast<double>(file_bytes);
  Figures f;
  f.bytes_per_file_byte = static_cast<double>(after - std::min(after, before)) / file;
  f.peak_per_file_byte = static_cast<double>(peak - std::min(peak, before)) / file;
  f.close_ratio = static_cast<double>(closed) / static_cast<double>(std::max<std::size_t>(before, 1));
  f.growth = large_s->total() / (10 * small_s->total());
  std::printf("plant_files: %s of %zu and %zu %s, the larger %ju bytes, best of %d rounds\n", what, small, large,
              entries, static_cast<std::uintmax_t>(file_bytes), rounds);
  std::printf("  open %zu %s: %.3f s, %zu %s: %.3f s; %ld and %ld minor page faults\n", small, entries,
              small_s->total(), large, entries, large_s->total(), small_s->faults, large_s->faults);
  for (const auto& phase : large_s->times) {
    // A pass too short to be reported on the small file has no growth of its own.
    const auto small_it =
        std::find_if(small_s->times.begin(), small_s->times.end(), [&](const auto& p) { return p.name == phase.name; });
    const double small_t = small_it == small_s->times.end() ? 0 : small_it->seconds;
    std::printf("  %s%s: %.4f s and %.4f s\n", phase.name.c_str(), phase.after_open ? " (after the open)" : "", small_t,
                phase.seconds);
    if (small_t > 0) f.phase_growth.emplace_back(phase.name, phase.seconds / (10 * small_t));
  }
  std::printf("  resident before %zu, after %zu bytes (%zu once the free heap is given back), %zu once closed\n",
              before, after, trimmed, closed);
  std::printf("  resident at most %zu bytes during the open%s\n", peak,
              peak_counted ? "" : " (counted from the start: the system keeps its high water mark)");
  return f;
}

// A register map as the maps folder's reader keeps it: the file read whole, parsed, its text
// let go.
std::optional<mb::DeviceMap> open_map(const fs::path& p, Phases& phases) {
  auto t0 = Clock::now();
  std::optional<mb::DeviceMap> out;
  {
    auto text = korv::read_whole_file(p);
    phases.add("read", seconds_since(t0));
    if (!text) return std::nullopt;
    t0 = Clock::now();
    auto read = mb::read_device_map_json(*text);
    if (!read) return std::nullopt;
    out = std::move(*read);
  }
  phases.add("parse", seconds_since(t0));
  return out;
}

// What the map's tab makes of it once read: its read plan and its check.
void index_map(const std::optional<mb::DeviceMap>& map, Phases& phases) {
  if (!map) return;
  const auto t0 = Clock::now();
  const auto plan = mb::plan_map_reads(*map);
  const auto issues = mb::check_device_map(*map, &plan);
  phases.add("index", seconds_since(t0), true);
}

// Nothing after the open.
constexpr auto nothing_after = [](const auto&, Phases&) {};

}  // namespace

int main(int argc, char** argv) {
  std::size_t tags = 1'000'000, items = 1'000'000, registers = 300'000, compact_registers = 2'000'000;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--smoke") {
      tags = items = 20'000;
      registers = 6'000;
      compact_registers = 40'000;
      rounds = 1;
    } else if (a == "--tags" && i + 1 < argc) {
      tags = std::stoul(argv[++i]);
    } else if (a == "--items" && i + 1 < argc) {
      items = std::stoul(argv[++i]);
    } else if (a == "--registers" && i + 1 < argc) {
      registers = std::stoul(argv[++i]);
    } else if (a == "--compact-registers" && i + 1 < argc) {
      compact_registers = std::stoul(argv[++i]);
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::stoi(argv[++i]));
    }
  }
  double load[3] = {};
  if (getloadavg(load, 3) == 3)
    std::printf("plant_files: load average %.1f %.1f %.1f on %ld cores\n", load[0], load[1], load[2],
                sysconf(_SC_NPROCESSORS_ONLN));
  auto folder = korv::make_private_folder("korvel-plant-files-");
  if (!folder) {
    std::fprintf(stderr, "plant_files: no private folder: %s\n", folder.error().c_str());
    return 1;
  }

  const auto project = measure(
      "project", "tags", *folder, tags, rounds, korv_test::plant_project_text,
      [](const fs::path& p, Phases& phases) {
        return timed_by_passes(
            phases, [&](korv::yaml::ReadProgress* progress) { return korvel::read_project_file(p, progress); });
      },
      nothing_after, [](const auto& doc) { return doc ? doc->project.tags.size() : 0; });
  // The watch list as its page keeps it (not the whole list a subscription is made from). Its
  // loader reads, parses and packs the text with its line index in one call: the read and the
  // packing are timed again alone, and the parse is what the loader took beyond them.
  const auto watch = measure(
      "watch list", "items", *folder, items, rounds, bench::watch_list_text,
      [](const fs::path& p, Phases& phases) {
        auto t0 = Clock::now();
        auto out = opc::ui::load_watch_list(p, false);
        const double whole = seconds_since(t0);
        t0 = Clock::now();
        const auto text = korv::read_whole_file(p);
        const double read = seconds_since(t0);
        t0 = Clock::now();
        const opc::ui::WatchFileText packed(text ? std::string_view(*text) : std::string_view());
        const double index = seconds_since(t0);
        phases.add("read", read);
        phases.add("parse", std::max(0.0, whole - read - index));
        phases.add("index", index);
        return out;
      },
      nothing_after, [](const opc::ui::WatchLoadOutcome& out) { return out.list ? out.list->size() : 0; });
  const auto map_count = [](const std::optional<mb::DeviceMap>& m) { return m ? m->registers.size() : 0; };
  const auto map = measure("register map", "registers", *folder, registers, rounds, bench::register_map_text, open_map,
                           index_map, map_count);
  const auto compact_map = measure("compact register map", "registers", *folder, compact_registers, rounds,
                                   bench::compact_register_map_text, open_map, index_map, map_count);
  fs::remove_all(*folder);
  if (!project || !watch || !map || !compact_map) return 1;

  const std::pair<const char*, const Figures*> files[] = {
      {"project", &*project}, {"watch", &*watch}, {"map", &*map}, {"compact_map", &*compact_map}};
  double bytes = 0, peak = 0, growth = 0;
  for (const auto& [name, f] : files) {
    std::printf("%s_bytes_per_file_byte %.2f\n", name, f->bytes_per_file_byte);
    std::printf("%s_peak_per_file_byte %.2f\n", name, f->peak_per_file_byte);
    std::printf("%s_close_ratio %.3f\n", name, f->close_ratio);
    for (const auto& [phase, g] : f->phase_growth) std::printf("%s_%s_growth %.3f\n", name, phase.c_str(), g);
    std::printf("%s_open_growth %.3f\n", name, f->growth);
    bytes = std::max(bytes, f->bytes_per_file_byte);
    peak = std::max(peak, f->peak_per_file_byte);
    growth = std::max(growth, f->growth);
  }
  std::printf("open_growth %.3f\n", growth);
  std::printf("ratio %.3f\n", std::max({bytes / 4, peak / 4, growth / 1.2}));
  return 0;
}
