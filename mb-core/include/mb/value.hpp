#pragma once
// Register values: raw words to typed values and texts by data type, word order, scale and
// offset, bit names and enum labels, and engineering values back to words.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mb/map.hpp"

namespace mb {

struct DecodedValue {
  enum class Kind : std::uint8_t { Signed, Unsigned, Float, Bits, Text };
  Kind kind = Kind::Unsigned;
  std::int64_t i = 0;   // Signed
  std::uint64_t u = 0;  // Unsigned
  double f = 0;         // Float
  std::uint16_t bits = 0;
  std::string text{};

  static DecodedValue signed_value(std::int64_t v);
  static DecodedValue unsigned_value(std::uint64_t v);
  static DecodedValue float_value(double v);
  static DecodedValue bits_value(std::uint16_t v);
  static DecodedValue text_value(std::string v);

  // Integers in decimal, floats in the shortest form, Bits as 0b and 16 digits, Text unchanged.
  std::string to_text() const;
  bool operator==(const DecodedValue&) const = default;
};

struct TypedValue {
  enum class Kind : std::uint8_t { Bool, Integer, Number, Bits, Enum, TimeOfDay, Text };
  Kind kind = Kind::Integer;
  bool flag = false;       // Bool
  std::int64_t i = 0;      // Integer, Enum
  double scaled = 0;       // Number (already scaled)
  std::uint16_t word = 0;  // Bits, TimeOfDay (minutes)
  std::string text;        // Text

  // The value as a number: Bool 0 or 1; Integer and Enum their integer, Number its scaled
  // value (NaN and infinities included), Bits their word, TimeOfDay its minutes; none for Text.
  // Every reader that needs a register's value as a number (range checks, charts, banners,
  // guesses, the simulator) takes it from here.
  std::optional<double> number() const;
  bool operator==(const TypedValue&) const = default;
};

struct RegisterText {
  std::string text{};
  DecodedValue decoded;
  TypedValue value;
};

struct EncodeError {
  enum class Kind : std::uint8_t { NotFinite, OutOfRange, NotNumeric, TextTooLong };
  Kind kind = Kind::NotFinite;
  DataType type;
  double raw = 0;
  double min = 0;
  double max = 0;
  std::size_t limit = 0;
  std::string raw_text{};  // the raw value's exact digits when it was typed as an integer

  std::string text() const;
  bool operator==(const EncodeError&) const = default;
};

// The number of addresses a register occupies: 1 in a bit table, its type's register_count
// in a register table.
std::uint16_t register_width(const MapRegister& reg);

DecodedValue decode_register_value(std::span<const std::uint16_t> words, DataType type, WordOrder order);
RegisterText register_value_text(const MapRegister& reg, std::span<const std::uint16_t> words);
// x with exactly `decimals` decimals; a negative zero after rounding loses its sign.
std::string format_decimals(double x, int decimals);
// The decimals the scale's multiplier implies (0..4).
int scale_decimals(double multiplier);
// The decimals a register's value is shown with: those of its scale, except a float at factor
// exactly 1, which shows one.
unsigned value_decimals(const MapRegister& reg);
std::expected<std::vector<std::uint16_t>, EncodeError> encode_register_value(const MapRegister& reg, double x);
// Whether integers written to the register are its raw value exactly: an integer type (bcd16
// aside) without scale or offset.
bool takes_exact_integers(const MapRegister& reg);
// The integer `negative`, `magnitude` written to such a register exactly, never through a
// double: the range is the type's own, compared as integers.
std::expected<std::vector<std::uint16_t>, EncodeError> encode_register_integer(const MapRegister& reg, bool negative,
                                                                               std::uint64_t magnitude);
// A text written to an ascii register: printable ASCII of at most its length, the rest of its
// words NUL.
std::expected<std::vector<std::uint16_t>, EncodeError> encode_register_text(const MapRegister& reg, std::string_view text);

MapRegister with_bits(MapRegister reg, const std::vector<std::string>& names);
MapRegister with_enum(MapRegister reg, const std::vector<std::pair<std::int64_t, std::string>>& labels);

}  // namespace mb
