/*
 * Converts register addresses between 16-bit zero-based values and their text in three notations:
 * plain protocol numbers, one-based numbers, and Modicon numbers whose leading digit names the
 * table. Parsing trims the input, checks its shape, reads the digits under a 32-bit limit and
 * returns either the zero-based address or an error value that builds its message on demand.
 * Formatting applies the same rules the other way round, so the two directions have to change
 * together.
 */
#include "mb/address.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "korv/hex.hpp"
#include "korv/text/unicode.hpp"

namespace mb {
namespace {

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value of decimal digits, or nullopt when it does not fit in 32 bits.
std::optional<std::uint64_t> decimal_u32(std::string_view s) {
  // The text must hold digits and nothing else, since characters are converted unchecked. v is at
  // most 0xFFFFFFFF before each step, so v * 10 + 9 fits in 64 bits and text of any length is
  // caught: "4294967296" gives nullopt. Empty text gives 0.
  std::uint64_t v = 0;
  for (char c : s) {
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > 0xFFFFFFFFULL) return std::nullopt;
  }
  return v;
}

// `table` matters to the WrongTable message alone, so other errors leave the default. The text is
// copied, as the view passed in may not outlive the error.
AddressError error(AddressError::Kind kind, std::string_view text, RegisterKind table = RegisterKind::Holding) {
  return AddressError{kind, std::string(text), table};
}

}  // namespace

std::string_view notation_name(AddressNotation notation) {
  switch (notation) {
    case AddressNotation::Protocol: return "protocol";
    case AddressNotation::OneBased: return "one_based";
    case AddressNotation::Modicon: return "modicon";
  }
  return "protocol";
}

// Exact match, without trimming or case folding: "Modicon" gives nullopt.
std::optional<AddressNotation> notation_from_name(std::string_view name) {
  if (name == "protocol") return AddressNotation::Protocol;
  if (name == "one_based") return AddressNotation::OneBased;
  if (name == "modicon") return AddressNotation::Modicon;
  return std::nullopt;
}

std::string_view kind_display_name(RegisterKind kind) {
  switch (kind) {
    case RegisterKind::Coil: return "Coil";
    case RegisterKind::Discrete: return "Discrete input";
    case RegisterKind::Input: return "Input register";
    case RegisterKind::Holding: return "Holding register";
  }
  return "Holding register";
}

char modicon_digit(RegisterKind kind) {
  switch (kind) {
    case RegisterKind::Coil: return '0';
    case RegisterKind::Discrete: return '1';
    case RegisterKind::Input: return '3';
    case RegisterKind::Holding: return '4';
  }
  return '4';
}

std::string AddressError::message() const {
  switch (kind) {
    case Kind::Empty: return "empty address";
    case Kind::NotANumber: return fmt::format("\"{}\" is not a number", text);
    case Kind::OutOfRange: return fmt::format("{} is outside the address range for this notation", text);
    case Kind::WrongTable:
      return fmt::format("\"{}\" starts with {}, but a {} address starts with {}", text,
                         korv::text::to_utf8(korv::text::decode_utf8_at(text, 0).code), kind_display_name(table),
                         modicon_digit(table));
  }
  return {};
}

std::string format_register_address(std::uint16_t address, RegisterKind kind, AddressNotation notation) {
  // Widened before adding 1: address 65535 becomes 65536, which 16 bits would wrap to 0.
  const std::uint32_t one = std::uint32_t{address} + 1;
  switch (notation) {
    case AddressNotation::Protocol: return std::to_string(address);
    case AddressNotation::OneBased: return std::to_string(one);
    case AddressNotation::Modicon:
      // Four digits follow the table digit up to 9999 and five beyond it: holding address 0 gives
      // "40001", 9998 gives "49999" and 9999 gives "410000".
      return one <= 9999 ? fmt::format("{}{:04}", modicon_digit(kind), one) : fmt::format("{}{:05}", modicon_digit(kind), one);
  }
  return std::to_string(address);
}

std::expected<std::uint16_t, AddressError> parse_register_address(std::string_view input, RegisterKind kind,
                                                                  AddressNotation notation) {
  const std::string_view text = korv::text::trim_white_space(input);
  using K = AddressError::Kind;
  if (text.empty()) return std::unexpected(error(K::Empty, text));
  switch (notation) {
    case AddressNotation::Protocol: {
      // Hex is read in protocol notation alone, with an optional '+' after the prefix: "0x1F"
      // gives 31. Values above 65535 are OutOfRange, but passing 32 bits ends the loop with
      // NotANumber.
      if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::string_view rest = text.substr(2);
        if (!rest.empty() && rest[0] == '+') rest.remove_prefix(1);
        if (rest.empty()) return std::unexpected(error(K::NotANumber, text));
        std::uint64_t v = 0;
        for (char c : rest) {
          const int digit = korv::hex_digit_value(c);
          if (digit < 0) return std::unexpected(error(K::NotANumber, text));
          v = v * 16 + static_cast<std::uint64_t>(digit);
          if (v > 0xFFFFFFFFULL) return std::unexpected(error(K::NotANumber, text));
        }
        if (v > 65535) return std::unexpected(error(K::OutOfRange, text));
        return static_cast<std::uint16_t>(v);
      }
      if (!all_digits(text)) return std::unexpected(error(K::NotANumber, text));
      const auto v = decimal_u32(text);
      if (!v || *v > 65535) return std::unexpected(error(K::OutOfRange, text));
      return static_cast<std::uint16_t>(*v);
    }
    case AddressNotation::OneBased: {
      if (!all_digits(text)) return std::unexpected(error(K::NotANumber, text));
      const auto v = decimal_u32(text);
      // Zero has to be refused before the subtraction, which would wrap it. The accepted 1 to
      // 65536 map to 0 to 65535.
      if (!v || *v < 1 || *v > 65536) return std::unexpected(error(K::OutOfRange, text));
      return static_cast<std::uint16_t>(*v - 1);
    }
    case AddressNotation::Modicon: {
      if (!all_digits(text)) return std::unexpected(error(K::NotANumber, text));
      // Tested before the table digit, so "123" is OutOfRange whatever table was asked for.
      if (text.size() != 5 && text.size() != 6) return std::unexpected(error(K::OutOfRange, text));
      if (text[0] != modicon_digit(kind)) return std::unexpected(error(K::WrongTable, text, kind));
      // Both lengths are read alike: "40001" and "400001" each give address 0.
      const auto v = decimal_u32(text.substr(1));
      if (!v || *v < 1 || *v > 65536) return std::unexpected(error(K::OutOfRange, text));
      return static_cast<std::uint16_t>(*v - 1);
    }
  }
  return std::unexpected(error(K::NotANumber, text));
}

// Looks at the first character and does not check the rest, so "4abc" gives Holding.
std::optional<RegisterKind> modicon_table_digit(std::string_view input) {
  const std::string_view text = korv::text::trim_white_space(input);
  if (text.empty()) return std::nullopt;
  switch (text[0]) {
    case '0': return RegisterKind::Coil;
    case '1': return RegisterKind::Discrete;
    case '3': return RegisterKind::Input;
    case '4': return RegisterKind::Holding;
    default: return std::nullopt;
  }
}

}  // namespace mb
