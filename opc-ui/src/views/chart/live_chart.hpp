#pragma once
// The live chart of up to four numeric items: the section bar, the plot or its empty states,
// the mixed-units notice, the legend, and the "Series" picker beside it.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/model.hpp"
#include "views/chart/chart_selection.hpp"

namespace opc::ui::views {

// The window note, the series-list hint and the title of the latest-value column.
using ChartCaptions = std::array<std::string_view, 3>;

void live_items_chart(std::string_view id, std::span<const SubscriptionRow> rows, ChartSelection& selection,
                      std::uint64_t points, std::uint64_t step_ms, const ChartCaptions& captions);

}  // namespace opc::ui::views
