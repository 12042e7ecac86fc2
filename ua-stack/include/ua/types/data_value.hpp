#pragma once
// The DataValue built-in type: a Variant with its status, time stamps and picoseconds.
#include <cstdint>
#include <optional>

#include "ua/types/status.hpp"
#include "ua/types/strings.hpp"
#include "ua/types/variant.hpp"

namespace ua {

// A DataValue; each member is present exactly when its bit of the encoding mask is set.
struct DataValue {
  std::optional<Variant> value;
  std::optional<StatusCode> status;
  std::optional<DateTime> source_timestamp;
  std::optional<std::uint16_t> source_picoseconds;
  std::optional<DateTime> server_timestamp;
  std::optional<std::uint16_t> server_picoseconds;
  bool operator==(const DataValue&) const = default;
};

inline bool Variant::operator==(const Variant& o) const {
  return type == o.type && is_array == o.is_array && values == o.values && dimensions == o.dimensions;
}

}  // namespace ua
