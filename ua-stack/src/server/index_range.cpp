/*
 * Cuts the part named by a one-dimensional index range out of an array, a string or a byte string.
 * Both bounds are inclusive. A start past the last element is an error, while an end past it is
 * cut back: 2 to 9 on an array of five gives elements 2, 3 and 4.
 */
#include "server/index_range.hpp"

#include <algorithm>

#include "ua/server/status_codes.hpp"

namespace ua::server {

std::expected<Variant, StatusCode> apply_range(const Variant& value, const NumericRange& range) {
  if (range.dimensions.size() != 1) return std::unexpected(status::BadIndexRangeInvalid);
  const auto& d = range.dimensions.front();
  if (value.is_array) {
    if (d.min >= value.values.size()) return std::unexpected(status::BadIndexRangeNoData);
    const std::size_t end = std::min<std::size_t>(d.max + 1u, value.values.size());
    return Variant::array(value.type, std::vector<Scalar>(value.values.begin() + d.min, value.values.begin() +
                                                                                           static_cast<std::ptrdiff_t>(end)));
  }
  if (value.type == BuiltinType::String || value.type == BuiltinType::ByteString) {
    if (value.type == BuiltinType::String) {
      const auto& s = std::get<String>(value.scalar()).str();
      if (d.min >= s.size()) return std::unexpected(status::BadIndexRangeNoData);
      // substr takes a length, so 1 to 3 asks for 3 bytes, and it stops at the end of the string
      // by itself.
      return Variant(BuiltinType::String, String(s.substr(d.min, d.max - d.min + 1u)));
    }
    const auto& b = std::get<ByteString>(value.scalar()).bytes();
    if (d.min >= b.size()) return std::unexpected(status::BadIndexRangeNoData);
    const std::size_t end = std::min<std::size_t>(d.max + 1u, b.size());
    return Variant(BuiltinType::ByteString, ByteString(std::vector<std::uint8_t>(b.begin() + d.min, b.begin() +
                                                                                         static_cast<std::ptrdiff_t>(end))));
  }
  // Other scalars have no elements to pick from, which counts as no data and not as an invalid
  // range.
  return std::unexpected(status::BadIndexRangeNoData);
}

}  // namespace ua::server
