#pragma once
// The texts of numbers and item values in tables: a fixed count of decimals with thousands
// separators, and an item's value cell with the kind of styling it takes.
#include <cstdint>
#include <optional>
#include <string>

#include "model/model.hpp"

namespace opc::ui {

// 1234567.891 with 2 decimals: "1,234,567.89"; infinities read "inf" and "-inf", not-a-number
// "NaN". A nonzero value never reads as zero: where the decimals would leave nothing but zeros
// it shows its shortest digits instead (0.0042 with 2 decimals: "0.0042", -4.2e-7: "-4.2e-7");
// -0.0 reads "0.00". From 1e15 up the text is the shortest decimal that reads back, in exponent
// form (6.02214076e23: "6.02214076e23").
std::string number_text(double x, std::uint8_t decimals);
// The text of a number value with `decimals`, as number_text writes it: a 64-bit integer from its
// own digits (grouped), a Float too small for the decimals or from 1e15 up by its own shortest
// digits ("0.0042", "3e38", not the widened double's); none for a kind without a number.
std::optional<std::string> value_number_text(const WireValue& value, std::uint8_t decimals);

enum class CellKind : std::uint8_t { Plain = 0, Quoted = 1, Number = 2, Placeholder = 3 };
struct CellText {
  std::string text;
  CellKind kind = CellKind::Placeholder;
  friend bool operator==(const CellText&, const CellText&) = default;
};
// "null" without a value, "..." for arrays and kinds a cell does not show, "true"/"false", a
// quoted string, or the number (the row's label replacing it when it has one).
// An array as a cell shows it: "[1, 2, 3]", the first six elements, each as a scalar cell
// writes it, then " ... n items" for seven and more; a matrix row by row ("[[1, 2, 3], [4, 5,
// 6]]" for 2×3), its first six elements too.
std::string array_value_text(const VariantArray& array);
CellText value_cell_text(const SubscriptionRow& row);

// True for the eight integer types.
bool is_integer_value(const WireValue& value);

}  // namespace opc::ui
