#pragma once
// The publishing grid's nine columns and the text and colour of each of its cells.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "views/publishing/model.hpp"

namespace opc::ui::views {

struct PublishingColumn {
  const char* title;
  const char* second;  // "" for none
  float width;
  bool right;
  bool grows;
};
extern const std::array<PublishingColumn, 9> publishing_columns;

// An item's name as the grid and the overflow notice show it.
struct ItemName {
  std::string name, label;  // label empty for none
};

// Colour roles of the cells: 12 text, 14 faint, 20 warning.
struct CellText {
  std::string text;
  std::uint8_t role = 12;
  std::string second;  // the faint second part of the item name
};

// The text of cell `column` of `row`, given the item names by client handle, the publishing
// interval in effect and whether the row is the highlighted one.
CellText publishing_cell_text(const PublishingRow& row, std::size_t column,
                              const std::unordered_map<std::uint32_t, ItemName>& names, double publishing_ms,
                              bool highlighted);

// The highlighted row: the selected handle's, else the first overflowing row, else the first.
std::optional<std::size_t> highlighted_row(const PublishingModel& model, std::optional<std::uint32_t> selection);

}  // namespace opc::ui::views
