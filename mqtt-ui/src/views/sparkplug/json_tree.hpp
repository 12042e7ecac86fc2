#pragma once
// A JSON document as shown: our own tree that keeps member order, repeated keys and every
// number's text ("1.50" stays "1.50"), its one-line cell texts, and its rows of name and value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/text/value_cells.hpp"

namespace mqtt::ui {

struct JsonNode;
struct JsonMember;

struct JsonNode {
  enum class Kind : std::uint8_t { null, boolean, number, string, array, object };
  Kind kind = Kind::null;
  bool flag = false;
  std::string text;                  // a number as written, a string's characters unescaped
  std::vector<JsonMember> children;  // array elements (no key) or object members, in order
  bool container() const { return kind == Kind::array || kind == Kind::object; }
};
struct JsonMember {
  std::string key;
  JsonNode value;
};

inline constexpr std::uint32_t json_nesting_limit = 128;

// One JSON value followed only by white space (space, tab, line feed, carriage return), nested
// at most `limit` levels; none for anything else.
std::optional<JsonNode> parse_json_node(std::string_view text, std::uint32_t limit = json_nesting_limit);

// The value's cell: "null", "true", a number as written, a string quoted (its characters as
// they are when `raw_strings`), "[n]" for an array of n elements, "{…}" for an object.
ValueCell json_value_cell(const JsonNode& value, bool raw_strings);

// One drawn row: its depth, key (an array index in decimal, a member's key, "$" for a lone
// scalar) and value cell; a container's value is drawn faint and its rows follow at depth + 1.
struct JsonTreeRow {
  std::uint32_t depth = 0;
  std::string key;
  ValueCell value;
  bool container = false;
  friend bool operator==(const JsonTreeRow&, const JsonTreeRow&) = default;
};
std::vector<JsonTreeRow> json_tree_entries(const JsonNode& value, std::uint32_t depth);

}  // namespace mqtt::ui
