#pragma once
// The live chart's series selection one page keeps: the labels to start from and the handles
// chosen, at most four, in the order they were chosen.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace opc::ui::views {

inline constexpr std::size_t chart_series_limit = 4;

struct ChartSelection {
  std::vector<std::string> series_keys;
  std::optional<std::vector<std::uint32_t>> chosen;  // none until the chart first runs
};

}  // namespace opc::ui::views
