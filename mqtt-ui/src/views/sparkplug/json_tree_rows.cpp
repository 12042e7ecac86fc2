/*
 * Draws each entry of json_tree_entries, in order, as one parameter row; containers are faint
 * whatever their cell's kind, other values take the colour of their kind.
 */
#include "views/sparkplug/json_tree_rows.hpp"

#include "vantry/rows.hpp"
#include "views/common/payload_cell.hpp"

namespace mqtt::ui {

void json_tree_rows(const JsonNode& value, std::uint32_t depth, const vantry::Palette& palette) {
  for (const JsonTreeRow& row : json_tree_entries(value, depth)) {
    const vantry::Color colour =
        row.container ? palette[vantry::Role::text_faint] : palette[value_cell_role(row.value.kind)];
    vantry::kit_param_row(static_cast<int>(row.depth), row.key, row.value.text, colour, std::nullopt);
  }
}

}  // namespace mqtt::ui
