#pragma once
// A whole number as every form field reads one: the trimmed text, one optional leading "+",
// ASCII digits only (leading zeros allowed), at most the field's own limit.
#include <cstdint>
#include <optional>
#include <string_view>

namespace korv::text {

// " +0042 " reads as 42; "", "+", "-1", "1 2", "4e3", "0x10" and anything past `max` read as
// nothing. Each field says in its own words what it takes.
std::optional<std::uint64_t> whole_number(std::string_view text, std::uint64_t max);

}  // namespace korv::text
