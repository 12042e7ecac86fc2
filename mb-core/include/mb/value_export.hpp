#pragma once
// A register's value as exported tables and recordings carry it: the value itself, not its
// display text, and no value at all where the device says it has no reading.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "mb/map.hpp"
#include "mb/value.hpp"

namespace mb {

// The first of the register's sentinels that the decoded value equals, or, for a one-register
// type, that its first raw word equals.
std::optional<std::int64_t> sentinel_match(const MapRegister& reg, const DecodedValue& value, std::uint16_t first_word);

// The value at full precision and without digit grouping: an integer exactly (a 64-bit one
// from its decoded words, never through a double), an enum or a bit field as its number, a
// time of day as "hh:mm", anything else as its value text.
std::string export_value_text(const MapRegister& reg, const RegisterText& value);

struct ExportCells {
  std::string value;  // empty when a sentinel says there is no reading
  std::string unit;   // empty for a time of day: the map's unit does not apply to a clock reading
};

// The value and unit cells of a register decoded from `words` into `text`.
ExportCells export_cells(const MapRegister& reg, const RegisterText& text, std::span<const std::uint16_t> words);

}  // namespace mb
