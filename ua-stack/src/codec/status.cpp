/*
 * Turns status codes into names and errors into readable text. The lookup is a binary search, so
 * the rows must be sorted by code.
 */
#include "ua/types/status.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "ua/types/error.hpp"

namespace ua::generated {
struct StatusRow {
  std::uint32_t code;
  std::string_view name;
};
}  // namespace ua::generated

#include "ua_status_data.inc"

namespace ua {

std::string_view status_name(StatusCode code) {
  // Clears the low 16 bits, so codes that differ just there share a name.
  const std::uint32_t key = code & 0xFFFF0000u;
  const auto& rows = generated::status_rows;
  auto it = std::lower_bound(std::begin(rows), std::end(rows), key,
                             [](const generated::StatusRow& r, std::uint32_t k) { return r.code < k; });
  if (it != std::end(rows) && it->code == key) return it->name;
  // The view returned for an unknown code points into this per-thread buffer, which the next
  // unknown code on the thread overwrites.
  thread_local std::array<char, 12> text{};
  std::snprintf(text.data(), text.size(), "0x%08X", static_cast<unsigned>(code));
  return std::string_view(text.data(), 10);
}

std::string Error::message() const {
  std::string out(status_name(status));
  out += ": ";
  out += detail;
  return out;
}

}  // namespace ua
