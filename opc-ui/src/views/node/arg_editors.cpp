// Parsing what the user typed for one typed input: integers through a 128-bit accumulator with
// the type's range, floats through from_chars, Boolean words and Strings as typed.
#include "views/node/arg_editors.hpp"

#include <charconv>
#include <cmath>
#include <limits>

#include "korv/text/unicode.hpp"

namespace opc::ui {
namespace {

using W = WireValue;

struct IntRange {
  __int128 low, high;
};

IntRange range_of(ScalarKind kind) {
  switch (kind) {
    case ScalarKind::SByte: return {-128, 127};
    case ScalarKind::Byte: return {0, 255};
    case ScalarKind::Int16: return {-32768, 32767};
    case ScalarKind::UInt16: return {0, 65535};
    case ScalarKind::Int32: return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    case ScalarKind::UInt32: return {0, std::numeric_limits<std::uint32_t>::max()};
    case ScalarKind::Int64: return {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()};
    default: return {0, std::numeric_limits<std::uint64_t>::max()};
  }
}

W integer_value(ScalarKind kind, __int128 v) {
  switch (kind) {
    case ScalarKind::SByte: return W::make<W::SByte>(static_cast<std::int8_t>(v));
    case ScalarKind::Byte: return W::make<W::Byte>(static_cast<std::uint8_t>(v));
    case ScalarKind::Int16: return W::make<W::Int16>(static_cast<std::int16_t>(v));
    case ScalarKind::UInt16: return W::make<W::UInt16>(static_cast<std::uint16_t>(v));
    case ScalarKind::Int32: return W::make<W::Int32>(static_cast<std::int32_t>(v));
    case ScalarKind::UInt32: return W::make<W::UInt32>(static_cast<std::uint32_t>(v));
    case ScalarKind::Int64: return W::make<W::Int64>(static_cast<std::int64_t>(v));
    default: return W::make<W::UInt64>(static_cast<std::uint64_t>(v));
  }
}

std::expected<W, std::string> parse_integer(ScalarKind kind, std::string_view t) {
  const std::string whole = std::string(scalar_type_name(kind)) + " takes a whole number";
  bool negative = false;
  if (!t.empty() && t.front() == '-') {
    negative = true;
    t.remove_prefix(1);
  }
  if (t.empty()) return std::unexpected(whole);
  unsigned __int128 acc = 0;
  constexpr unsigned __int128 limit = static_cast<unsigned __int128>(std::numeric_limits<__int128>::max());
  for (char ch : t) {
    if (ch < '0' || ch > '9') return std::unexpected(whole);
    const unsigned digit = static_cast<unsigned>(ch - '0');
    if (acc > (limit - digit) / 10) return std::unexpected(whole);
    acc = acc * 10 + digit;
  }
  const __int128 v = negative ? -static_cast<__int128>(acc) : static_cast<__int128>(acc);
  const IntRange r = range_of(kind);
  if (v < r.low || v > r.high) {
    return std::unexpected(std::string(scalar_type_name(kind)) + " is " + grouped_integer_text(r.low) + " \u2026 " +
                           grouped_integer_text(r.high));
  }
  return integer_value(kind, v);
}

std::expected<W, std::string> parse_float(ScalarKind kind, std::string_view t) {
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);  // from_chars takes no "+"
  double v = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) {
    return std::unexpected(std::string("Not a number"));
  }
  if (kind == ScalarKind::Double) return W::make<W::Double>(v);
  if (std::fabs(v) > static_cast<double>(std::numeric_limits<float>::max())) {
    return std::unexpected(std::string("Float tops out at 340282350000000000000000000000000000000"));
  }
  return W::make<W::Float>(static_cast<float>(v));
}

}  // namespace

std::string_view scalar_type_name(ScalarKind kind) {
  static constexpr std::string_view names[] = {"Boolean", "SByte",  "Byte",   "Int16", "UInt16", "Int32",
                                               "UInt32",  "Int64",  "UInt64", "Float", "Double", "String"};
  const auto i = static_cast<std::size_t>(kind);
  return i < std::size(names) ? names[i] : "String";
}

std::string grouped_integer_text(__int128 value) {
  const bool negative = value < 0;
  unsigned __int128 u = negative ? static_cast<unsigned __int128>(-(value + 1)) + 1 : static_cast<unsigned __int128>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(u % 10)));
    u /= 10;
  } while (u != 0);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

std::expected<WireValue, std::string> parse_scalar_input(ScalarKind kind, std::string_view text) {
  if (kind == ScalarKind::String) return W::make<W::String>(std::optional<std::string>(std::string(text)));
  const std::string_view t = korv::text::trim_white_space(text);
  switch (kind) {
    case ScalarKind::Boolean: {
      std::string lower(t);
      for (char& ch : lower) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      }
      if (lower == "1" || lower == "on" || lower == "true") return W::make<W::Boolean>(true);
      if (lower == "0" || lower == "off" || lower == "false") return W::make<W::Boolean>(false);
      return std::unexpected(std::string("true or false"));
    }
    case ScalarKind::Float:
    case ScalarKind::Double: return parse_float(kind, t);
    default: return parse_integer(kind, t);
  }
}

std::expected<std::vector<WireValue>, std::string> parse_array_input(ScalarKind kind, std::string_view text) {
  if (korv::text::trim_white_space(text).empty()) {
    return std::unexpected(std::string("Enter at least one value, separated by commas"));
  }
  std::vector<WireValue> out;
  std::size_t index = 0;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    auto v = parse_scalar_input(kind, piece);
    if (!v) return std::unexpected("Element " + std::to_string(index) + ": " + v.error());
    out.push_back(std::move(*v));
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
    ++index;
  }
  return out;
}

}  // namespace opc::ui
