// Plant-sized files: the memory and the time the readers take for generated files near the 64 MiB
// read limit against the same readers on a tenth of them, in the same run:
//   a project of 1,000,000 tags (about 61 MB) against 100,000, read by the project reader;
//   a watch list of 1,000,000 items (about 56 MB) against 100,000, loaded into the form its
//     page keeps;
//   a register map of 300,000 registers (about 45 MB; 1,000,000 would pass the read limit)
//     against 30,000, read into the map its tab keeps.
// Prints for each, as project_, watch_ and map_:
//   <file>_bytes_per_file_byte: resident bytes the opened file adds, over the file's size (at
//     most 4 is the goal);
//   <file>_open_growth: the time to open the large file over 10 times the time to open the
//     small one (at most 1.2);
// then `open_growth`, the largest of the three, and last `ratio R`, the largest of the six
// figures each over its goal (at most 1 meets them all). It judges nothing, and measures no
// frames.
//
//   plant_files [--smoke] [--tags N] [--items N] [--registers N] [--rounds R]
// --smoke: 20,000 tags, 20,000 items and 6,000 registers against a tenth, one round, so the
// tree's bench test stays quick.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "korv/private_folder.hpp"
#include "korv/read_file.hpp"
#include "korv_test/plant_project.hpp"
#include "mb/map_json.hpp"
#include "plant_texts.hpp"
#include "project/reader.hpp"
#include "store/watch_jobs.hpp"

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

fs::path write_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  return path;
}

struct Figures {
  double bytes_per_file_byte = 0;
  double growth = 0;
};

// One kind of file: `text(n)` makes a file of n entries, `open(path)` reads it into what the
// program keeps, `count(kept)` says how many entries it holds (none when it failed).
template <class Text, class Open, class Count>
std::optional<Figures> measure(const char* what, const char* entries, const fs::path& folder, std::size_t large,
                               int rounds, Text text, Open open, Count count) {
  const std::size_t small = large / 10;
  const auto large_path = write_file(folder / fmt::format("plant-{}-{}", what, large), text(large));
  const auto small_path = write_file(folder / fmt::format("plant-{}-{}", what, small), text(small));
  const auto file_bytes = fs::file_size(large_path);
  if (file_bytes > read_limit) {
    std::fprintf(stderr, "plant_files: %s of %zu %s is %ju bytes, past the 64 MiB read limit\n", what, large, entries,
                 static_cast<std::uintmax_t>(file_bytes));
    return std::nullopt;
  }

  // Memory first, while the heap holds nothing of an earlier open.
  malloc_trim(0);
  const std::size_t before = resident_bytes();
  std::size_t after = 0, trimmed = 0;
  {
    auto kept = open(large_path);
    after = resident_bytes();
    malloc_trim(0);
    trimmed = resident_bytes();
    if (count(kept) != large) {
      std::fprintf(stderr, "plant_files: the generated %s of %zu %s does not read back\n", what, large, entries);
      return std::nullopt;
    }
  }
  malloc_trim(0);

  // The fastest of `rounds` opens, in seconds; 0 when the file does not read back whole.
  const auto open_seconds = [&](const fs::path& path, std::size_t n) {
    double best = 0;
    for (int r = 0; r < rounds; ++r) {
      const auto t0 = Clock::now();
      const std::size_t got = count(open(path));
      const double t = std::chrono::duration<double>(Clock::now() - t0).count();
      if (got != n) return 0.0;
      best = r == 0 ? t : std::min(best, t);
    }
    return best;
  };
  const double small_s = open_seconds(small_path, small);
  const double large_s = open_seconds(large_path, large);
  fs::remove(large_path);
  fs::remove(small_path);
  if (small_s <= 0 || large_s <= 0) {
    std::fprintf(stderr, "plant_files: a generated %s does not read back\n", what);
    return std::nullopt;
  }
  Figures f;
  f.bytes_per_file_byte = static_cast<double>(after - std::min(after, before)) / static_cast<double>(file_bytes);
  f.growth = large_s / (10 * small_s);
  std::printf("plant_files: %s of %zu and %zu %s, the larger %ju bytes, best of %d rounds\n", what, small, large,
              entries, static_cast<std::uintmax_t>(file_bytes), rounds);
  std::printf("  open %zu %s: %.3f s, %zu %s: %.3f s\n", small, entries, small_s, large, entries, large_s);
  std::printf("  resident before %zu, after %zu bytes (%zu once the free heap is given back)\n", before, after,
              trimmed);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t tags = 1'000'000, items = 1'000'000, registers = 300'000;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--smoke") {
      tags = items = 20'000;
      registers = 6'000;
      rounds = 1;
    } else if (a == "--tags" && i + 1 < argc) {
      tags = std::stoul(argv[++i]);
    } else if (a == "--items" && i + 1 < argc) {
      items = std::stoul(argv[++i]);
    } else if (a == "--registers" && i + 1 < argc) {
      registers = std::stoul(argv[++i]);
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::stoi(argv[++i]));
    }
  }
  auto folder = korv::make_private_folder("korvel-plant-files-");
  if (!folder) {
    std::fprintf(stderr, "plant_files: no private folder: %s\n", folder.error().c_str());
    return 1;
  }

  const auto project = measure(
      "project", "tags", *folder, tags, rounds, korv_test::plant_project_text,
      [](const fs::path& p) { return korvel::read_project_file(p); },
      [](const auto& doc) { return doc ? doc->project.tags.size() : 0; });
  // The watch list as its page keeps it (not the whole list a subscription is made from).
  const auto watch = measure(
      "watch list", "items", *folder, items, rounds, bench::watch_list_text,
      [](const fs::path& p) { return opc::ui::load_watch_list(p, false); },
      [](const opc::ui::WatchLoadOutcome& out) { return out.list ? out.list->size() : 0; });
  // The map as the maps folder's reader keeps it: the file read whole, parsed, its text let go.
  const auto map = measure(
      "register map", "registers", *folder, registers, rounds, bench::register_map_text,
      [](const fs::path& p) -> std::optional<mb::DeviceMap> {
        auto text = korv::read_whole_file(p);
        if (!text) return std::nullopt;
        auto read = mb::read_device_map_json(*text);
        if (!read) return std::nullopt;
        return std::move(*read);
      },
      [](const std::optional<mb::DeviceMap>& m) { return m ? m->registers.size() : 0; });
  fs::remove_all(*folder);
  if (!project || !watch || !map) return 1;

  std::printf("project_bytes_per_file_byte %.2f\n", project->bytes_per_file_byte);
  std::printf("watch_bytes_per_file_byte %.2f\n", watch->bytes_per_file_byte);
  std::printf("map_bytes_per_file_byte %.2f\n", map->bytes_per_file_byte);
  std::printf("project_open_growth %.3f\n", project->growth);
  std::printf("watch_open_growth %.3f\n", watch->growth);
  std::printf("map_open_growth %.3f\n", map->growth);
  const double growth = std::max({project->growth, watch->growth, map->growth});
  const double bytes = std::max({project->bytes_per_file_byte, watch->bytes_per_file_byte, map->bytes_per_file_byte});
  std::printf("open_growth %.3f\n", growth);
  std::printf("ratio %.3f\n", std::max(bytes / 4, growth / 1.2));
  return 0;
}
