#pragma once
// What every record reader on the strict JSON tree ends with or reads alike: a record's value
// or the earliest fault its fields met, a name out of a fixed list as an enumeration, and a
// list of records or values.
#include <functional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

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

// The elements of a sequence, each read by `read` (a reader of one value, such as
// read_string or a record's reader); the first element that fails fails the list with its fault.
template <class Read>
auto read_list(const Value& value, Read&& read)
    -> Result<std::vector<typename std::invoke_result_t<Read&, const Value&>::value_type>> {
  using T = typename std::invoke_result_t<Read&, const Value&>::value_type;
  auto elements = read_sequence(value);
  if (!elements) return std::unexpected(std::move(elements.error()));
  std::vector<T> out;
  out.reserve(elements->size());
  for (const Value& element : *elements) {
    auto item = std::invoke(read, element);
    if (!item) return std::unexpected(std::move(item.error()));
    out.push_back(std::move(*item));
  }
  return out;
}

}  // namespace korv::json
