// Payload text read as a JSON tree for the inspectors: reading never crashes, and a tree that
// reads gives one row per value, each nested one level below its container.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "views/sparkplug/json_tree.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = mqtt::ui::parse_json_node(text);
  if (!value) return 0;
  const auto rows = mqtt::ui::json_tree_entries(*value, 0);
  std::uint32_t previous = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].depth > mqtt::ui::json_nesting_limit) std::abort();
    if (i > 0 && rows[i].depth > previous + 1) std::abort();
    if (i > 0 && rows[i].depth == previous + 1 && !rows[i - 1].container) std::abort();
    previous = rows[i].depth;
  }
  return 0;
}
