// Parsing what the user typed for one typed input: integers through a 128-bit accumulator with
// the type's range, floats through from_chars, Boolean words and Strings as typed.
#include "views/node/arg_editors.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "korv/text/durations.hpp"
#include "korv/text/unicode.hpp"
#include "model/text/value_status.hpp"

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
  // The words for infinity and not-a-number ("inf", "Infinity", "-Infinity", "NaN", any letter
  // case) are values a Float or Double holds and the value texts write: a field prefilled with
  // one takes it back. Digits past the range stay refused (from_chars reports them out of range).
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) {
    return std::unexpected(std::string("Not a number"));
  }
  if (kind == ScalarKind::Double) return W::make<W::Double>(v);
  if (!std::isfinite(v)) return W::make<W::Float>(static_cast<float>(v));
  // A text is refused only when its nearest f32 is past the largest one: the largest Float's
  // own shortest text, 3.4028235e38, reads as a double a little above it and still names it.
  constexpr double largest = std::numeric_limits<float>::max();
  constexpr double rounds_past = 0x1.ffffffp127;  // half an f32 step above the largest
  if (std::fabs(v) >= rounds_past) {
    return std::unexpected(std::string("Float tops out at 340282350000000000000000000000000000000"));
  }
  if (std::fabs(v) > largest) return W::make<W::Float>(static_cast<float>(std::copysign(largest, v)));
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
  const std::string out = korv::group_digit_text(digits);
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

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// One String piece from the start of `text`: a quoted element ("" stands for one quote, blanks
// around the quotes ignored) when it closes before the next comma or the end; otherwise the
// text up to the next comma, as typed. `rest` gets what follows the piece's comma, or none.
std::string string_piece(std::string_view text, std::optional<std::string_view>& rest) {
  std::size_t at = 0;
  while (at < text.size() && blank(text[at])) ++at;
  if (at < text.size() && text[at] == '"') {
    std::string element;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
      if (text[i] != '"') {
        element += text[i];
        continue;
      }
      if (i + 1 < text.size() && text[i + 1] == '"') {
        element += '"';
        ++i;
        continue;
      }
      std::size_t end = i + 1;
      while (end < text.size() && blank(text[end])) ++end;
      if (end == text.size()) {
        rest.reset();
        return element;
      }
      if (text[end] == ',') {
        rest = text.substr(end + 1);
        return element;
      }
      break;
    }
  }
  // Unquoted, the element is what stands between the commas without the blanks around it, as
  // "alpha, beta" is typed; blanks that belong to it are kept by quoting it.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) {
    rest.reset();
    return std::string(korv::text::trim_white_space(text));
  }
  rest = text.substr(comma + 1);
  return std::string(korv::text::trim_white_space(text.substr(0, comma)));
}

bool needs_quotes(std::string_view element) {
  if (element.empty() || blank(element.front()) || blank(element.back())) return true;
  return element.find_first_of(",\"") != std::string_view::npos;
}

}  // namespace

std::expected<std::vector<WireValue>, std::string> parse_array_input(ScalarKind kind, std::string_view text) {
  if (korv::text::trim_white_space(text).empty()) {
    return std::unexpected(std::string("Enter at least one value, separated by commas"));
  }
  std::vector<WireValue> out;
  std::size_t index = 0;
  std::optional<std::string_view> rest = text;
  while (rest) {
    std::string piece;
    if (kind == ScalarKind::String) {
      piece = string_piece(*rest, rest);
    } else {
      const std::size_t comma = rest->find(',');
      piece = std::string(rest->substr(0, comma));
      if (comma == std::string_view::npos) rest.reset();
      else rest = rest->substr(comma + 1);
    }
    auto v = parse_scalar_input(kind, piece);
    if (!v) return std::unexpected("Element " + std::to_string(index) + ": " + v.error());
    out.push_back(std::move(*v));
    ++index;
  }
  return out;
}

std::string array_input_text(const VariantArray& array) {
  std::string out;
  if (!array.values) return out;
  const bool strings = array.element_type == static_cast<std::uint8_t>(ScalarKind::String) + 1;
  for (std::size_t i = 0; i < array.values->size(); ++i) {
    const WireValue& element = (*array.values)[i];
    if (!strings) {
      if (i != 0) out += ", ";
      out += scalar_text(element);
      continue;
    }
    // Elements are taken as typed up to each comma, so Strings are joined without a space and
    // quoted where they hold a comma, a quote or blanks at an end, or are empty.
    if (i != 0) out += ',';
    const std::string text = scalar_text(element);
    if (!needs_quotes(text)) {
      out += text;
      continue;
    }
    out += '"';
    for (char c : text) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::string input_text(const VariantValue& value) {
  if (const VariantArray* array = value.as_array()) return array_input_text(*array);
  return value_text(value);
}

}  // namespace opc::ui
