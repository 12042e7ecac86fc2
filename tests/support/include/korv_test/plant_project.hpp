#pragma once
// A plant-sized project file's text, generated: Modbus tags in the block form the project
// writer gives, for the tests and benchmarks that open large projects.
#include <cstddef>
#include <iterator>
#include <string>

#include <fmt/format.h>

namespace korv_test {

// `tags` tags "t0", "t1", … on connection "a", one in twenty labelled "Pump {i}": about 61
// bytes a tag, so 1,000,000 tags stay under the 64 MiB read limit.
inline std::string plant_project_text(std::size_t tags) {
  std::string out = "version: 1\nname: Generated plant\nsites:\n  - id: hall\n    name: Hall 1\ntags:\n";
  out.reserve(out.size() + tags * 62 + 16);
  for (std::size_t i = 0; i < tags; ++i) {
    fmt::format_to(std::back_inserter(out), "  - id: t{}\n", i);
    if (i % 20 == 0) fmt::format_to(std::back_inserter(out), "    label: Pump {}\n", i);
    fmt::format_to(std::back_inserter(out), "    connection: a\n    unit: {}\n    reg: {}\n", 1 + i % 9, i % 10000);
  }
  out += "pairs: []\n";
  return out;
}

}  // namespace korv_test
