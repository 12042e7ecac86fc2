// Fuzz harness: arbitrary text as a map file and as a CSV register list. A map that reads
// writes to a text that reads back to the same text; a CSV that imports exports to a text
// that imports to the same registers.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mb/map.hpp"
#include "mb/map_csv.hpp"
#include "mb/map_diff.hpp"
#include "mb/map_json.hpp"
#include "mb/plan.hpp"

namespace {

// Registers compare equal, NaN bounds included.
bool same_number(const korv::OptionalDouble& a, const korv::OptionalDouble& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return (std::isnan(*a) && std::isnan(*b)) || *a == *b;
}

bool same_registers(const std::vector<mb::MapRegister>& a, const std::vector<mb::MapRegister>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = a[i];
    auto y = b[i];
    if (!same_number(x.min, y.min) || !same_number(x.max, y.max)) return false;
    x.min = y.min = std::nullopt;
    x.max = y.max = std::nullopt;
    // A scale whose multiplier is 1 is written as no scale at all; ÷1 comes back as ×1.
    if (x.scale.multiplier() != y.scale.multiplier()) return false;
    x.scale = y.scale = mb::Scale{};
    if (!(x == y)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto map = mb::read_device_map_json(text)) {
    const std::string first = mb::write_device_map_json(*map);
    auto again = mb::read_device_map_json(first);
    if (!again) std::abort();
    if (mb::write_device_map_json(*again) != first) std::abort();
    (void)mb::check_device_map(*map);
    (void)mb::plan_map_reads(*map);
    (void)mb::diff_device_maps(*map, *again);
  }
  if (auto regs = mb::import_map_csv(text)) {
    auto back = mb::import_map_csv(mb::export_map_csv(*regs));
    if (!back || !same_registers(*regs, *back)) std::abort();
  }
  return 0;
}
