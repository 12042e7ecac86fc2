// Plant-sized project files: the memory and the time the project reader takes for a generated
// project of 1,000,000 tags (about 61 MB, under the 64 MiB read limit) against the same reader
// on 100,000 tags in the same run. Prints
//   project_bytes_per_file_byte: resident bytes the opened project adds, over the file's size
//     (at most 4 is the goal);
//   open_growth: the time to open 1,000,000 tags over 10 times the time to open 100,000 (at
//     most 1.2);
// and last `ratio R`, the larger of the two figures each over its goal (at most 1 meets both).
// It judges nothing, and reads projects only (not watch lists or register maps).
//
//   plant_files [--smoke] [--tags N] [--rounds R]
// --smoke: 20,000 and 2,000 tags, one round, so the tree's bench test stays quick.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "korv/private_folder.hpp"
#include "korv_test/plant_project.hpp"
#include "project/reader.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The resident set of this process in bytes.
std::size_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

std::filesystem::path write_file(const std::filesystem::path& folder, std::size_t tags) {
  const auto path = folder / fmt::format("plant-{}.korv.yaml", tags);
  const std::string text = korv_test::plant_project_text(tags);
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  return path;
}

// The fastest of `rounds` opens, in seconds; 0 when the file does not read back whole.
double open_seconds(const std::filesystem::path& path, std::size_t tags, int rounds) {
  double best = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = Clock::now();
    auto doc = korvel::read_project_file(path);
    const double t = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!doc || doc->project.tags.size() != tags) return 0;
    best = r == 0 ? t : std::min(best, t);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t large = 1'000'000;
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--smoke") {
      large = 20'000;
      rounds = 1;
    } else if (a == "--tags" && i + 1 < argc) {
      large = std::stoul(argv[++i]);
    } else if (a == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::stoi(argv[++i]));
    }
  }
  const std::size_t small = large / 10;
  auto folder = korv::make_private_folder("korvel-plant-files-");
  if (!folder) {
    std::fprintf(stderr, "plant_files: no private folder: %s\n", folder.error().c_str());
    return 1;
  }
  const auto large_path = write_file(*folder, large);
  const auto small_path = write_file(*folder, small);
  const auto file_bytes = std::filesystem::file_size(large_path);

  // Memory first, while the heap holds nothing of an earlier open.
  malloc_trim(0);
  const std::size_t before = resident_bytes();
  auto doc = korvel::read_project_file(large_path);
  const std::size_t after = resident_bytes();
  if (!doc || doc->project.tags.size() != large) {
    std::fprintf(stderr, "plant_files: the generated project does not read back: %s\n",
                 doc ? "tags missing" : doc.error().c_str());
    return 1;
  }
  doc = std::unexpected(std::string());
  const double bytes_per_file_byte = static_cast<double>(after - std::min(after, before)) / static_cast<double>(file_bytes);

  const double small_s = open_seconds(small_path, small, rounds);
  const double large_s = open_seconds(large_path, large, rounds);
  std::filesystem::remove_all(*folder);
  if (small_s <= 0 || large_s <= 0) {
    std::fprintf(stderr, "plant_files: a generated project does not read back\n");
    return 1;
  }
  const double growth = large_s / (10 * small_s);
  std::printf("plant_files: projects of %zu and %zu tags, the larger %ju bytes, best of %d rounds\n", small, large,
              static_cast<std::uintmax_t>(file_bytes), rounds);
  std::printf("  open %zu tags: %.3f s, %zu tags: %.3f s\n", small, small_s, large, large_s);
  std::printf("  resident before %zu, after %zu bytes\n", before, after);
  std::printf("project_bytes_per_file_byte %.2f\n", bytes_per_file_byte);
  std::printf("open_growth %.3f\n", growth);
  std::printf("ratio %.3f\n", std::max(bytes_per_file_byte / 4, growth / 1.2));
  return 0;
}
