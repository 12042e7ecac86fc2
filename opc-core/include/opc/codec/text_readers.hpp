#pragma once
// The strict readers of the values.csv date-time and StatusCode texts: none, never a guess.
#include <cstdint>
#include <optional>
#include <string_view>

namespace opc {

// "2024-05-01T12:00:00.25Z" to 100-ns ticks since 1601.
std::optional<std::int64_t> parse_utc_datetime(std::string_view text);
// "0x80340000" or a table name ("Bad_NodeIdUnknown").
std::optional<std::uint32_t> parse_status_code_text(std::string_view text);

}  // namespace opc
