#pragma once
// What every record reader on the strict JSON tree ends with or reads alike: a record's value
// or the earliest fault its fields met, and a name out of a fixed list as an enumeration.
#include <span>
#include <string_view>
#include <utility>

#include "korv/json/record.hpp"

namespace korv::json {

// `value`, the record read from `fields`, unless one of its fields failed: then that field's
// fault, the earliest one.
template <class T>
Result<T> record_result(Fields& fields, T value) {
  if (fields.error) return std::unexpected(std::move(*fields.error));
  return value;
}

// A unit variant out of `names` (read_unit_variant) as the enumeration `E` whose values are
// the names' positions.
template <class E>
Result<E> read_enum(const Value& value, std::span<const std::string_view> names) {
  auto index = read_unit_variant(value, names);
  if (!index) return std::unexpected(std::move(index.error()));
  return static_cast<E>(*index);
}

}  // namespace korv::json
