/*
 * Checks length prefixes and nesting depth in wire data before a caller reserves memory or
 * recurses on them. The length readers return the count, -1 for null and -2 after a failure, so
 * callers test the sign before using it.
 */
#include "ua/codec/binary_reader.hpp"

namespace ua {

// The first error wins, so a later failure that it causes cannot replace its byte position.
void BinaryReader::fail(const std::string& what) {
  if (error_.empty()) error_ = "at byte " + std::to_string(pos_) + ": " + what;
}

std::int32_t BinaryReader::array_length(std::size_t min_element_bytes) {
  const auto n = fixed<std::int32_t>();
  if (!ok()) return -2;
  if (n == -1) return -1;
  if (n < -1) {
    fail("the array length " + std::to_string(n) + " is negative");
    return -2;
  }
  if (n > max_array_length) {
    fail("the array length " + std::to_string(n) + " exceeds the limit of " + std::to_string(max_array_length));
    return -2;
  }
  // Multiplies in 64 bits, so a big count cannot wrap; 1,000 elements of 4 bytes need 4,000 bytes
  // left.
  if (static_cast<std::uint64_t>(n) * (min_element_bytes ? min_element_bytes : 1) > remaining()) {
    fail("the array of " + std::to_string(n) + " elements is longer than the " + std::to_string(remaining()) +
         " bytes left");
    return -2;
  }
  return n;
}

std::int32_t BinaryReader::string_length() {
  const auto n = fixed<std::int32_t>();
  if (!ok()) return -2;
  if (n == -1) return -1;
  if (n < -1) {
    fail("the length " + std::to_string(n) + " is negative");
    return -2;
  }
  if (n > max_string_bytes) {
    fail("the length " + std::to_string(n) + " exceeds the limit of " + std::to_string(max_string_bytes) + " bytes");
    return -2;
  }
  if (static_cast<std::size_t>(n) > remaining()) {
    fail("the length " + std::to_string(n) + " is longer than the " + std::to_string(remaining()) + " bytes left");
    return -2;
  }
  return n;
}

// Counts the level even when it refuses it.
bool BinaryReader::enter() {
  if (++depth_ > max_nesting_depth) {
    fail("the nesting exceeds the limit of " + std::to_string(max_nesting_depth));
    return false;
  }
  return true;
}

}  // namespace ua
