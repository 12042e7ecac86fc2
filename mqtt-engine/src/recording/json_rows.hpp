#pragma once
// The leaves of a JSON payload as rows of path, text and number, for the value rows.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mqtt::engine {

struct JsonValueRow {
  std::string path;
  std::string text;
  std::optional<std::string> number;  // as the number column writes it
  bool operator==(const JsonValueRow&) const = default;
};

inline constexpr std::size_t json_rows_kept = 32;
inline constexpr unsigned json_rows_depth = 4;

// At most 32 leaves in visiting order; containers at depth 4 become one compact-text row. An
// integer past 64 bits (as parse_json_exact keeps it) has its written digits in both columns.
// `s` without Unicode White_Space at either end.
std::string_view trim_white_space(std::string_view s);

void json_value_rows(const nlohmann::json& value, std::string path, unsigned depth, std::vector<JsonValueRow>& rows);

}  // namespace mqtt::engine
