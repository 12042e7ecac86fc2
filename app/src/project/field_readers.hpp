#pragma once
// Readers of one field of a mapping of the project file's tree. Errors name the value's line,
// except a missing key, which names the mapping's line.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv/yaml/value.hpp"
#include "project/project_file_error.hpp"

namespace korvel {

using korv::yaml::YamlValue;

// The value of a key, or nullptr.
const YamlValue* entry_lookup(const YamlValue& mapping, std::string_view key);
// Absent: nothing; Null: empty text; a scalar: its text; a collection: "must be text".
std::expected<std::optional<std::string>, ProjectFileError> entry_optional_text(const YamlValue& mapping,
                                                                                std::string_view key);
// Absent: Missing; Null or empty: "must not be empty"; a collection: "must be text".
std::expected<std::string, ProjectFileError> entry_required_text(const YamlValue& mapping, std::string_view key);
// Absent or Null: no items; a sequence: its items; anything else: "must be a list".
std::expected<const std::vector<YamlValue>*, ProjectFileError> entry_list(const YamlValue& mapping,
                                                                          std::string_view key);
// An optional '+' and ASCII digits, at most 18446744073709551615 ("007" is 7).
std::expected<std::uint64_t, ProjectFileError> read_whole_number(const YamlValue& value, std::string_view key);

}  // namespace korvel
