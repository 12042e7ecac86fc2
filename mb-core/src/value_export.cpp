// A register's value as exported tables and recordings carry it.
#include "mb/value_export.hpp"

#include <fmt/format.h>

namespace mb {

// Sentinels are tried in list order and the first match is returned, or nullopt when none fits.
// Signed, unsigned and bit values are compared as integers; a value of another kind can match only
// through its raw word.
std::optional<std::int64_t> sentinel_match(const MapRegister& reg, const DecodedValue& v, std::uint16_t first_word) {
  // A one-register type's sentinel also matches its raw word (a scaled int16's 0x7FFF, say).
  const bool raw_counts = reg.type.register_count() == 1;
  for (const std::int64_t s : reg.extras->sentinel) {
    switch (v.kind) {
      case DecodedValue::Kind::Signed:
        if (v.i == s) return s;
        break;
      case DecodedValue::Kind::Unsigned:
        // The bound comes before the cast because a larger unsigned value would turn negative:
        // 18446744073709551615 would become -1 and match a sentinel of -1.
        if (v.u <= 9223372036854775807ULL && static_cast<std::int64_t>(v.u) == s) return s;
        break;
      case DecodedValue::Kind::Bits:
        if (s == v.bits) return s;
        break;
      default: break;
    }
    if (raw_counts && s == first_word) return s;
  }
  return std::nullopt;
}

std::string export_value_text(const MapRegister& reg, const RegisterText& value) {
  const TypedValue& v = value.value;
  if (v.kind == TypedValue::Kind::Integer) return fmt::format("{}", v.i);
  const bool plain = reg.offset == 0.0 && reg.scale.multiplier() == 1.0;
  // An unscaled unsigned number is printed from the decoded integer, not from the display text.
  if (plain && v.kind == TypedValue::Kind::Number && value.decoded.kind == DecodedValue::Kind::Unsigned) {
    return fmt::format("{}", value.decoded.u);
  }
  switch (v.kind) {
    case TypedValue::Kind::Enum: return fmt::format("{}", v.i);
    case TypedValue::Kind::Bits: return fmt::format("{}", v.word);
    default: return value.text;
  }
}

ExportCells export_cells(const MapRegister& reg, const RegisterText& text, std::span<const std::uint16_t> words) {
  ExportCells out;
  if (reg.type.kind != DataTypeKind::TimeOfDay) out.unit = reg.unit;
  // With no words there is no words[0] to compare, so the value is exported without the test. A
  // sentinel match leaves the value cell as constructed but keeps the unit.
  if (words.empty() || !sentinel_match(reg, text.decoded, words[0])) out.value = export_value_text(reg, text);
  return out;
}

}  // namespace mb
