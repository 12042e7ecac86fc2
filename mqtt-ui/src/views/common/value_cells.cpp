/*
 * Formats Sparkplug metric values and timestamps as one-line text, pairing each value with the
 * kind that decides its colour. The value's own variant picks the branch; the datatype matters
 * only for a Double, where 9 asks for the digits of a 32-bit float.
 */
#include "views/common/value_cells.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "lib/formats.hpp"
#include "mqtt/sparkplug/value.hpp"

namespace mqtt::ui {
std::string value_float_text(double value, bool single) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  const double magnitude = std::fabs(value);
  // Zero is kept out of the scientific branch, since its magnitude is below 0.001 too.
  if (value != 0 && (magnitude >= 10'000'000 || magnitude < 0.001)) {
    std::string s = fmt::format("{:.4e}", value);  // "1.2346e+07"
    const auto e = s.find('e');
    std::string mantissa = s.substr(0, e);
    std::string_view exp = std::string_view(s).substr(e + 1);
    bool negative = false;
    // Trims the exponent's sign and padding: "1.2346e+07" becomes "1.2346e7" and "5.0000e-04"
    // becomes "5.0000e-4". The loop leaves at least one digit.
    if (!exp.empty() && (exp.front() == '+' || exp.front() == '-')) negative = exp.front() == '-', exp.remove_prefix(1);
    while (exp.size() > 1 && exp.front() == '0') exp.remove_prefix(1);
    return fmt::format("{}e{}{}", mantissa, negative ? "-" : "", exp);
  }
  char buf[400];
  // Narrowing first matters for a float that was widened: 0.1f held as a double would print as
  // 0.10000000149011612, but as a float prints 0.1.
  std::to_chars_result r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(value), std::chars_format::fixed)
                                  : std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  // to_chars writes no terminating null, so the text ends at r.ptr.
  std::string s(buf, r.ptr);
  // Marks whole numbers as floating point: 5 reads "5.0".
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

ValueCell metric_value_cell(const std::optional<mqtt::sparkplug::SparkplugValue>& value, std::uint32_t datatype) {
  using V = mqtt::sparkplug::SparkplugValue;
  if (!value) return {"null", ValueCellKind::null};
  switch (value->kind()) {
    case V::Int: return {fmt::format("{}", std::get<std::int64_t>(value->v)), ValueCellKind::number};
    case V::UInt: return {fmt::format("{}", std::get<std::uint64_t>(value->v)), ValueCellKind::number};
    case V::Float: return {value_float_text(std::get<float>(value->v), true), ValueCellKind::number};
    case V::Double: return {value_float_text(std::get<double>(value->v), datatype == 9), ValueCellKind::number};
    case V::Boolean: return {std::get<bool>(value->v) ? "true" : "false", ValueCellKind::boolean};
    case V::String: return {fmt::format("\"{}\"", std::get<std::string>(value->v)), ValueCellKind::string};
    case V::Bytes: return {fmt::format("{} bytes", std::get<mqtt::Bytes>(value->v).size()), ValueCellKind::other};
    case V::DateTime:
      return {date_time_minutes_ms(static_cast<std::int64_t>(std::get<mqtt::sparkplug::DateTime>(value->v).ms)),
              ValueCellKind::other};
    case V::DataSet:
    case V::Template: return {mqtt::sparkplug::dataset_value_text(*value), ValueCellKind::other};
  }
  return {"null", ValueCellKind::null};
}

std::string date_time_minutes_ms(std::int64_t ms) { return local_time_text(ms, "%Y-%m-%d %H:%M"); }
std::string time_of_day_s(std::int64_t ms) { return local_time_text(ms, "%H:%M:%S"); }

}  // namespace mqtt::ui
