// The device map check and the diff of two versions of a map over 10,000 and 100,000
// registers (spread over the four tables, with validity rules, gaps and a few repeated names;
// the new version changes every tenth register, drops some and adds others), against sorting
// the same register names with std::sort in the same run, each run after the caches were
// filled with other data. Prints each case's fastest time,
// check_growth and diff_growth (the 100k time over ten times the 10k time: 1 when the cost
// grows linearly, 10 when it grows with the square), sort_growth as the same figure of the
// reference sort, and last `ratio R`, R the larger of the two growth figures. It judges no time.
//
//   mb_map_check [--smoke]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "mb/map.hpp"
#include "mb/map_diff.hpp"

namespace {

constexpr mb::RegisterKind tables[] = {mb::RegisterKind::Holding, mb::RegisterKind::Input, mb::RegisterKind::Coil,
                                       mb::RegisterKind::Discrete};

mb::DeviceMap make_map(std::size_t count) {
  mb::DeviceMap map;
  map.title = "Bench map";
  map.max_per_read = 125;
  map.registers.reserve(count);
  const std::size_t per_table = (count + 3) / 4;
  for (std::size_t i = 0; i < count; ++i) {
    const auto table = tables[i / per_table];
    const std::size_t slot = i % per_table;
    mb::MapRegister r;
    r.kind = table;
    r.type = mb::DataType::of(mb::is_bit_table(table) ? mb::DataTypeKind::Bool : mb::DataTypeKind::U16);
    // A gap of three words after every hundredth register, so the check reports gaps too.
    r.address = static_cast<std::uint16_t>(slot + 3 * (slot / 100));
    r.name = i % 5000 == 4999 ? fmt::format("reg_{}", i - 1) : fmt::format("reg_{}", i);
    r.unit = "V";
    if (i % 50 == 0 && !mb::is_bit_table(table)) {
      r.extras.edit().invalid_when = mb::BitRef{static_cast<std::uint16_t>(r.address + 1), 3};
    }
    map.registers.push_back(std::move(r));
  }
  return map;
}

mb::DeviceMap changed_map(const mb::DeviceMap& map) {
  mb::DeviceMap out = map;
  out.title = "Bench map, edited";
  std::vector<mb::MapRegister> regs;
  regs.reserve(out.registers.size());
  for (std::size_t i = 0; i < out.registers.size(); ++i) {
    auto r = out.registers[i];
    if (i % 97 == 0) continue;  // removed
    if (i % 10 == 0) r.unit = "mV";
    if (i % 89 == 0) r.name = r.name + "_new";  // added under a new name
    regs.push_back(std::move(r));
  }
  out.registers = std::move(regs);
  return out;
}

// Evicts the caches: the map tab checks a map once per change, so neither size is measured
// with its registers still in the cache from the run before.
void evict_caches() {
  static std::vector<char> other(std::size_t{96} << 20);
  static char round = 0;
  ++round;
  for (std::size_t i = 0; i < other.size(); i += 64) other[i] = round;
}

// The CPU time of this thread: on a machine with more runnable work than cores, the time a
// run waits for a core would otherwise count as its own, and more of it lands on the longer
// runs of the larger map.
double thread_seconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename F>
double fastest_seconds(int runs, F&& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    evict_caches();
    const double start = thread_seconds();
    work();
    const double s = thread_seconds() - start;
    best = std::min(best, s);
  }
  return best;
}

struct Times {
  double check = 0;
  double diff = 0;
  double sort = 0;
};

Times measure(std::size_t count, int runs) {
  const mb::DeviceMap map = make_map(count);
  const mb::DeviceMap edited = changed_map(map);
  std::size_t sink = 0;
  Times t;
  t.check = fastest_seconds(runs, [&] { sink += mb::check_device_map(map).size(); });
  t.diff = fastest_seconds(runs, [&] { sink += mb::diff_device_maps(map, edited).size(); });
  t.sort = fastest_seconds(runs, [&] {
    std::vector<std::string> names;
    names.reserve(map.registers.size());
    for (const auto& r : map.registers) names.push_back(r.name);
    std::sort(names.begin(), names.end());
    sink += names.size();
  });
  std::printf("%zu registers: check %.2f ms, diff %.2f ms, sort %.2f ms (%zu)\n", count, t.check * 1e3, t.diff * 1e3,
              t.sort * 1e3, sink);
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  const int runs = smoke ? 1 : 15;
  const Times small = measure(10'000, runs);
  const Times large = measure(100'000, smoke ? 1 : 9);
  const double check_growth = large.check / (10 * small.check);
  const double diff_growth = large.diff / (10 * small.diff);
  const double sort_growth = large.sort / (10 * small.sort);
  std::printf("check_growth %.3f\ndiff_growth %.3f\nsort_growth %.3f\n", check_growth, diff_growth, sort_growth);
  std::printf("ratio %.3f\n", std::max(check_growth, diff_growth));
  return 0;
}
