#pragma once
// The decode panel's sections as rows of text: a multi-word number in all four word and byte
// orders, a single word from its hex through its decoded and scaled value, and the word table.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mb/map.hpp"

namespace mb::ui {

// Whether the register's words get the Byte order section (2- and 4-word numbers), the Decode
// section (single-register types and one-register ascii), or neither.
enum class DecodeSection : std::uint8_t { ByteOrder, Decode, None };
DecodeSection decode_section_of(const MapRegister& reg);

// A number as the decoding sections show it: scientific with two decimals when not finite,
// above 10 000 000 or non-zero below 0.0001 ("1.23e7", "4.50e-5", "NaN", "inf", "-inf");
// else with the given decimals and thousands separators.
std::string number_rule_text(double x, unsigned decimals);
// Decimals of the effective factor: round(-log10 |f|) for a finite non-zero |f| < 1, 0..4.
unsigned scale_decimals_of(const MapRegister& reg);

struct ByteOrderRow {
  WordOrder order = WordOrder::ABCD;
  std::string name;     // "ABCD"
  std::string second;   // the bytes (float types) or the unscaled decode
  std::string value;    // scaled, with the unit
  std::string reinterpreted;
  bool is_map = false;  // the register's own order
};
struct ByteOrderTable {
  std::string note;  // "on the wire: 41 20 00 00"
  std::array<std::string, 4> titles;  // "order", "bytes" or the type, "value", "as …"
  std::array<ByteOrderRow, 4> rows;   // ABCD, CDAB, BADC, DCBA
  // "Map says ", the order's name (drawn strong), ", big endian, high word first. Only one row
  // reads a plausible …."
  std::array<std::string, 3> map_says;
};
ByteOrderTable byte_order_table(const MapRegister& reg, const std::vector<std::uint16_t>& words);

// One piece of the decode line and its palette role.
struct DecodePiece {
  std::string text;
  std::uint8_t role = 12;
  bool operator==(const DecodePiece&) const = default;
};
std::vector<DecodePiece> decode_line(const MapRegister& reg, const std::vector<std::uint16_t>& words);
// "int16", "uint16" and "byte-swapped (BA)" with the first word's values.
std::array<std::pair<std::string, std::string>, 3> word_table_rows(std::uint16_t word);
// The named bits of a bits register (none for any other type), in the block under the strip:
// bit i in column i / rows and row i mod rows, rows = ceil(n / 2); "on" in the danger role
// (21) for a name that tells of a fault, else the success role (19); "off" in role 14.
struct NamedBit {
  std::uint8_t bit = 0;
  std::string name;
  std::string state;
  std::uint8_t role = 14;
  std::size_t column = 0;
  std::size_t row = 0;
  bool operator==(const NamedBit&) const = default;
};
std::vector<NamedBit> named_bits(const MapRegister& reg, std::uint16_t word);
// Whether the strip underlines bit `bit`: a bits register with a non-empty name for it.
bool bit_is_named(const MapRegister& reg, std::size_t bit);
// The note of the Bits section: "0x" and the first word, then each further word after a space.
std::string bits_note(const std::vector<std::uint16_t>& words);

}  // namespace mb::ui
