/*
 * Converts variants between builtin types, element by element, and gives nothing when any element
 * does not fit. Most conversions pass through Number: number_of reads the source, then the target
 * type decides the rounding and range check. Text to Boolean and Boolean to text go by fixed words
 * instead. builtin_of_data_type maps a data type's node to the builtin type that can serve as
 * target.
 */
#include "ua/server/variant_conversion.hpp"

#include <charconv>
#include <cmath>
#include <limits>

namespace ua::server {

namespace {

bool is_integer(BuiltinType t) {
  switch (t) {
    case BuiltinType::SByte: case BuiltinType::Byte: case BuiltinType::Int16: case BuiltinType::UInt16:
    case BuiltinType::Int32: case BuiltinType::UInt32: case BuiltinType::Int64: case BuiltinType::UInt64: return true;
    default: return false;
  }
}

// A number as it travels through the conversion: an exact integer or a floating value.
struct Number {
  // Decides whether the value is rounded on its way to an integer, and which form it is printed
  // in.
  bool floating = false;
  long double value = 0;
};

std::optional<Number> number_of(const Scalar& s) {
  return std::visit(
      [](const auto& v) -> std::optional<Number> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, bool>) return Number{false, v ? 1.0L : 0.0L};
        else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
          // NaN and infinity have no number to convert, so they fail for every target that comes
          // this way.
          if (!std::isfinite(v)) return std::nullopt;
          return Number{true, static_cast<long double>(v)};
        } else if constexpr (std::is_integral_v<T>) return Number{false, static_cast<long double>(v)};
        else if constexpr (std::is_same_v<T, String>) {
          const std::string& text = v.str();
          if (text.empty()) return std::nullopt;
          // Text with none of these characters is read as an integer, which avoids a detour
          // through double that would lose digits of large 64-bit values. "1e3" takes the floating
          // path and gives 1000.
          if (text.find_first_of(".eE") == std::string::npos) {
            if (text[0] == '-') {
              std::int64_t i = 0;
              auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
              // The whole text must be used: "12abc" and "12 " are refused.
              if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
              return Number{false, static_cast<long double>(i)};
            }
            // Unsigned, so that text up to 18446744073709551615 is accepted; the signed read above
            // covers the negative side.
            std::uint64_t u = 0;
            auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), u);
            if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
            return Number{false, static_cast<long double>(u)};
          }
          double d = 0;
          auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
          if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(d)) return std::nullopt;
          return Number{true, d};
        } else return std::nullopt;
      },
      s);
}

template <class T>
std::optional<Scalar> integer_scalar(Number n) {
  // Rounding follows the current rounding mode, by default to nearest with ties to even, and comes
  // before the range check. For a Byte, 255.4 becomes 255 and fits, while 255.5 becomes 256 and is
  // refused.
  long double v = n.floating ? std::nearbyint(n.value) : n.value;
  if (v < static_cast<long double>(std::numeric_limits<T>::min()) ||
      v > static_cast<long double>(std::numeric_limits<T>::max()))
    return std::nullopt;
  return Scalar(static_cast<T>(v));
}

std::optional<Scalar> convert_scalar(const Scalar& s, BuiltinType from, BuiltinType to) {
  if (from == to) return s;
  if (to == BuiltinType::String) {
    if (from == BuiltinType::Boolean) return Scalar(String(std::get<bool>(s) ? "true" : "false"));
    auto n = number_of(s);
    // number_of goes by the stored C++ type; this also checks the declared type, so only integers
    // and floating values become text here.
    if (!n || (!is_integer(from) && from != BuiltinType::Float && from != BuiltinType::Double)) return std::nullopt;
    char buf[64];
    std::to_chars_result r;
    // Gives the shortest text that reads back as the same double, which fits well within the
    // buffer.
    if (n->floating) r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(n->value));
    else if (n->value < 0) r = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(n->value));
    else r = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint64_t>(n->value));
    return Scalar(String(std::string(buf, r.ptr)));
  }
  if (from == BuiltinType::String && to == BuiltinType::Boolean) {
    // Only these four spellings count; "TRUE" or "1.0" is refused, although "1.0" does convert to
    // a numeric type.
    const std::string& t = std::get<String>(s).str();
    if (t == "true" || t == "1") return Scalar(true);
    if (t == "false" || t == "0") return Scalar(false);
    return std::nullopt;
  }
  const bool numeric_from = is_integer(from) || from == BuiltinType::Float || from == BuiltinType::Double ||
                            from == BuiltinType::Boolean || from == BuiltinType::String;
  if (!numeric_from) return std::nullopt;
  auto n = number_of(s);
  if (!n) return std::nullopt;
  switch (to) {
    case BuiltinType::Boolean:
      // Only 0 and 1 have a Boolean; 2 or 0.5 is refused rather than taken as true.
      if (n->value == 0) return Scalar(false);
      if (n->value == 1) return Scalar(true);
      return std::nullopt;
    case BuiltinType::SByte: return integer_scalar<std::int8_t>(*n);
    case BuiltinType::Byte: return integer_scalar<std::uint8_t>(*n);
    case BuiltinType::Int16: return integer_scalar<std::int16_t>(*n);
    case BuiltinType::UInt16: return integer_scalar<std::uint16_t>(*n);
    case BuiltinType::Int32: return integer_scalar<std::int32_t>(*n);
    case BuiltinType::UInt32: return integer_scalar<std::uint32_t>(*n);
    case BuiltinType::Int64: return integer_scalar<std::int64_t>(*n);
    case BuiltinType::UInt64: return integer_scalar<std::uint64_t>(*n);
    case BuiltinType::Float:
      // Only the range is checked; lost precision is accepted, so the integer 16777217 becomes
      // 16777216.
      if (std::fabs(n->value) > std::numeric_limits<float>::max()) return std::nullopt;
      return Scalar(static_cast<float>(n->value));
    case BuiltinType::Double: return Scalar(static_cast<double>(n->value));
    default: return std::nullopt;
  }
}

}  // namespace

std::optional<Variant> convert_variant(const Variant& value, BuiltinType target) {
  // A value already of the target type is returned unchanged, even a NaN that a conversion would
  // refuse.
  if (value.type == target) return value;
  if (value.is_null() || target == BuiltinType::Null) return std::nullopt;
  Variant out;
  out.type = target;
  out.is_array = value.is_array;
  // Conversion keeps the number and order of the elements, so the dimensions still hold.
  out.dimensions = value.dimensions;
  for (const auto& s : value.values) {
    auto c = convert_scalar(s, value.type, target);
    // One element that fails drops the whole result; an Int32 array of 1 and 300 gives no Byte
    // array at all.
    if (!c) return std::nullopt;
    out.values.push_back(std::move(*c));
  }
  return out;
}

BuiltinType builtin_of_data_type(const NodeId& data_type) {
  const std::uint32_t id = data_type.ns0_numeric();
  // Within this range the numeric id is also the value of the enum.
  if (id >= 1 && id <= 25) return static_cast<BuiltinType>(id);
  switch (id) {
    case 290: return BuiltinType::Double;    // Duration
    case 294: return BuiltinType::DateTime;  // UtcTime
    case 295: return BuiltinType::String;    // LocaleId
    case 852: return BuiltinType::Int32;     // ServerState
    // Null stands for no known builtin; convert_variant refuses it as a target for any value of
    // another type.
    default: return BuiltinType::Null;
  }
}

}  // namespace ua::server
