#include "model/text/value_text.hpp"

#include <cmath>
#include <span>

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "opc/codec/value_csv.hpp"
#include "model/text/matrix_shape.hpp"
#include "model/text/scalar_text.hpp"
#include "model/text/value_status.hpp"

namespace opc::ui {

bool is_integer_value(const WireValue& value) {
  switch (value.tag()) {
    case WireValue::SByte:
    case WireValue::Byte:
    case WireValue::Int16:
    case WireValue::UInt16:
    case WireValue::Int32:
    case WireValue::UInt32:
    case WireValue::Int64:
    case WireValue::UInt64: return true;
    default: return false;
  }
}

namespace {

// The fixed text of number_text, before a nonzero value that reads as zero is mended.
std::string fixed_number_text(double x, std::uint8_t decimals) {
  std::string magnitude;
  if (std::isnan(x)) magnitude = "NaN";
  else if (std::isinf(x)) magnitude = "inf";
  else magnitude = fmt::format("{:.{}f}", std::fabs(x), decimals);
  const auto point = magnitude.find('.');
  const std::string_view whole = std::string_view(magnitude).substr(0, point);
  std::string out;
  out.reserve(magnitude.size() + magnitude.size() / 3 + 4);
  // An infinite magnitude keeps its sign: "-inf" is what a reader expects of negative infinity.
  if (x < 0 && (std::isinf(x) || magnitude.find_first_of("123456789") != std::string::npos)) out.push_back('-');
  const bool digits = !whole.empty() && whole.front() >= '0' && whole.front() <= '9';
  out += digits ? korv::group_digit_text(whole) : std::string(whole);
  if (point != std::string::npos) out.append(magnitude, point);
  return out;
}

// A finite nonzero value whose fixed text holds no digit but zeros.
bool reads_as_zero(double x, std::string_view fixed) {
  return x != 0 && std::isfinite(x) && fixed.find_first_of("123456789") == std::string_view::npos;
}

// A finite value too large for the fixed text to read well: its digits past a Float's 7th or a
// Double's 17th significant one are noise of the binary form.
bool past_fixed_range(double x) { return std::isfinite(x) && std::fabs(x) >= 1e15; }

}  // namespace

std::string number_text(double x, std::uint8_t decimals) {
  if (past_fixed_range(x)) return ua_double_text(x);
  std::string fixed = fixed_number_text(x, decimals);
  return reads_as_zero(x, fixed) ? ua_double_text(x) : fixed;
}

std::optional<std::string> value_number_text(const WireValue& value, std::uint8_t decimals) {
  // A 64-bit integer does not survive a double: it is written from its own digits.
  if (value.tag() == WireValue::Int64 || value.tag() == WireValue::UInt64) return scalar_value_text(value, decimals);
  if (const float* f = value.get_if<WireValue::Float>()) {
    if (past_fixed_range(*f)) return ua_float_text(*f);
    std::string fixed = fixed_number_text(*f, decimals);
    return reads_as_zero(*f, fixed) ? ua_float_text(*f) : fixed;
  }
  if (auto number = numeric_value(value)) return number_text(*number, decimals);
  return std::nullopt;
}

namespace {

// One level of a matrix: `dims[level]` elements, each a bracketed row of the next level, until
// `budget` elements have been written (the rest is left out).
void append_matrix_level(std::string& text, const std::vector<WireValue>& values, std::span<const std::int32_t> dims,
                         std::size_t level, std::size_t& next, std::size_t& budget) {
  text += '[';
  for (std::int32_t i = 0; i < dims[level] && budget > 0; ++i) {
    if (i > 0) text += ", ";
    if (level + 1 < dims.size()) {
      append_matrix_level(text, values, dims, level + 1, next, budget);
    } else {
      text += shown_variant_text(values[next++]);
      --budget;
    }
  }
  text += ']';
}

}  // namespace

std::string array_value_text(const VariantArray& array) {
  constexpr std::size_t shown = 6;
  if (auto dims = matrix_dimensions(array)) {
    // A matrix keeps its rows: 2×3 reads "[[1, 2, 3], [4, 5, 6]]".
    std::string text;
    std::size_t next = 0, budget = shown;
    append_matrix_level(text, *array.values, *dims, 0, next, budget);
    if (next < array.values->size()) text.insert(text.size() - 1, fmt::format(" ... {} items", array.values->size()));
    return text;
  }
  std::string text = "[";
  if (array.values) {
    const std::size_t n = array.values->size();
    for (std::size_t i = 0; i < n && i < shown; ++i) {
      if (i > 0) text += ", ";
      text += shown_variant_text((*array.values)[i]);
    }
    if (n > shown) text += fmt::format(" ... {} items", n);
  }
  text += "]";
  return text;
}

CellText value_cell_text(const SubscriptionRow& row) {
  if (!row.value || row.value->is_null()) return {"null", CellKind::Placeholder};
  const WireValue* scalar = row.value->as_scalar();
  if (const VariantArray* array = row.value->as_array(); array != nullptr && array->values)
    return {array_value_text(*array), CellKind::Plain};
  if (scalar == nullptr) return {"...", CellKind::Placeholder};
  if (scalar->tag() == WireValue::Boolean) {
    return {std::get<WireValue::Boolean>(scalar->v) ? "true" : "false", CellKind::Plain};
  }
  if (scalar->tag() == WireValue::String) {
    const auto& text = std::get<WireValue::String>(scalar->v);
    return {"\"" + (text ? std::string(*text) : std::string()) + "\"", CellKind::Quoted};
  }
  if (auto number = value_number_text(*scalar, row.decimals)) {
    if (row.value_label) return {*row.value_label, CellKind::Plain};
    return {std::move(*number), CellKind::Number};
  }
  if (auto text = scalar_value_text(*scalar)) return {std::move(*text), CellKind::Plain};
  return {"...", CellKind::Placeholder};
}

}  // namespace opc::ui
