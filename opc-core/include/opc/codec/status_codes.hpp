#pragma once
// StatusCode names, description sentences and display texts, from the built-in table of the
// OPC UA StatusCodes (looked up by the code with its low 16 bits cleared).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace opc {

struct StatusCodeRow {
  std::uint32_t code;
  std::string_view name;         // "Bad_NodeIdUnknown"
  std::string_view description;  // one sentence
};

// The whole table, sorted by code.
std::span<const StatusCodeRow> status_code_table();

std::optional<std::string_view> status_code_name(std::uint32_t code);
std::optional<std::string_view> status_code_description(std::uint32_t code);
// The name when known, else the class fallback "Bad_0x80FF0000".
std::string status_code_text(std::uint32_t code);
// "Overflow", "Calculated" / "Interpolated", "Partial", in that order, when they apply.
std::vector<std::string_view> status_info_bits(std::uint32_t code);
// status_code_text followed by ", " and each info-bit name.
std::string status_code_full_text(std::uint32_t code);
// The code of a table name ("Good", "Bad_NodeIdUnknown"), case-sensitive.
std::optional<std::uint32_t> status_code_by_name(std::string_view name);

}  // namespace opc
