#pragma once
// A small captioned table for the MQTT inspectors: a header with a hairline, then one line a
// row, each cell a caller-made text cut with an ellipsis to its column.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "vantry/text.hpp"

namespace mqtt::ui {

struct TableColumn {
  std::string title;
  float width = 0;  // 0: the flexible column; else the most this column may take
  std::uint8_t right = 0;  // non-zero: title and cells aligned right
};

// The columns' widths in points: each the widest of its title (proportional 11 pt) and its cells
// plus 12, cut to its declared width; the first flexible column takes what is left of
// `available` less 24, at least 40. `measured[c]` is the widest measured text of column c.
std::vector<float> compact_column_widths(float available, const std::vector<TableColumn>& columns,
                                         const std::vector<float>& measured);

// Draws the table where the layout stands; the index of the row clicked this frame, never one
// when the table is not clickable.
std::optional<std::size_t> compact_table(const std::vector<TableColumn>& columns,
                                         const std::vector<std::vector<vantry::TextJob>>& rows,
                                         const std::function<bool(std::size_t)>& tinted, bool clickable);

}  // namespace mqtt::ui
