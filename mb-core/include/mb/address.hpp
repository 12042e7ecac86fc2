#pragma once
// Register addresses as engineers write them: the protocol (0-based) address, the one-based
// register number and the Modicon form whose leading digit names the table.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "mb/map.hpp"

namespace mb {

enum class AddressNotation : std::uint8_t { Protocol = 0, OneBased = 1, Modicon = 2 };
inline constexpr std::size_t address_notation_count = static_cast<std::size_t>(AddressNotation::Modicon) + 1;

// "protocol", "one_based", "modicon".
std::string_view notation_name(AddressNotation notation);
std::optional<AddressNotation> notation_from_name(std::string_view name);

// "Coil", "Discrete input", "Input register", "Holding register".
std::string_view kind_display_name(RegisterKind kind);
// The Modicon table digit: coil 0, discrete input 1, input register 3, holding register 4.
char modicon_digit(RegisterKind kind);

struct AddressError {
  enum class Kind : std::uint8_t { Empty, NotANumber, OutOfRange, WrongTable };
  Kind kind = Kind::Empty;
  std::string text;  // the typed text, trimmed
  RegisterKind table = RegisterKind::Holding;  // WrongTable

  std::string message() const;
  bool operator==(const AddressError&) const = default;
};

std::string format_register_address(std::uint16_t address, RegisterKind kind, AddressNotation notation);
std::expected<std::uint16_t, AddressError> parse_register_address(std::string_view text, RegisterKind kind,
                                                                  AddressNotation notation);
// The table a typed Modicon address names by its first character, if any.
std::optional<RegisterKind> modicon_table_digit(std::string_view text);

}  // namespace mb
