#pragma once
// Decimal and hexadecimal texts made without a format string: the dissector makes one or more
// for every field it records.
#include <charconv>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace opc {

template <std::integral T>
  requires(!std::same_as<T, bool>)
void append_decimal(std::string& out, T value) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

template <std::integral T>
  requires(!std::same_as<T, bool>)
std::string decimal_text(T value) {
  std::string out;
  append_decimal(out, value);
  return out;
}

// The decimal text of `value` followed by `suffix`.
template <std::integral T>
  requires(!std::same_as<T, bool>)
std::string decimal_text(T value, std::string_view suffix) {
  std::string out;
  append_decimal(out, value);
  out += suffix;
  return out;
}

// "0x" and exactly `Width` upper-case hexadecimal digits, zero-filled; `value` fits in them.
template <int Width>
void append_hex_upper(std::string& out, std::uint64_t value) {
  static_assert(Width > 0 && Width <= 16);
  static constexpr char digits[] = "0123456789ABCDEF";
  char text[2 + Width];
  text[0] = '0';
  text[1] = 'x';
  for (int i = Width - 1; i >= 0; --i) {
    text[2 + i] = digits[value & 0xF];
    value >>= 4;
  }
  out.append(text, sizeof text);
}

}  // namespace opc
