#pragma once
// The JSON rows of an inspector: a JSON value drawn as name and value rows, nested levels
// indented.
#include <cstdint>

#include "vantry/theme.hpp"
#include "views/sparkplug/json_tree.hpp"

namespace mqtt::ui {

// Draws the rows as parameter rows (name purple, value in its kind's colour, a container's
// faint), each level 16 pt further right; an empty array or object draws nothing.
void json_tree_rows(const JsonNode& value, std::uint32_t depth, const vantry::Palette& palette);

}  // namespace mqtt::ui
