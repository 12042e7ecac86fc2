#pragma once
// A JSON text as the rows of a tree: one row per value in document order, with its depth, its
// member name or array index, and its value text as written (numbers keep their digits).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "views/common/value_cells.hpp"

namespace mqtt::ui {

struct JsonRow {
  std::uint32_t depth = 0;
  std::string key;    // a member's name, "[i]" for an array element, empty for the root
  std::string value;  // "{3}" and "[2]" for containers, strings in double quotes
  ValueCellKind kind = ValueCellKind::other;
  bool member = false;  // the key is a member's name
  friend bool operator==(const JsonRow&, const JsonRow&) = default;
};

inline constexpr std::uint32_t json_depth_limit = 128;

// One JSON value followed only by white space, nested at most `limit` levels; none otherwise.
std::optional<std::vector<JsonRow>> json_tree_rows(std::string_view text, std::uint32_t limit = json_depth_limit);

}  // namespace mqtt::ui
