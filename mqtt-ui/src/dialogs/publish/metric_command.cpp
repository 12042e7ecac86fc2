// Reading and encoding a Sparkplug B metric command, and its fields.
#include "dialogs/publish/metric_command.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <span>
#include <vector>

#include <imgui.h>

#include "korv/text/decimal.hpp"
#include "korv/text/unicode.hpp"
#include "mqtt/sparkplug/encode.hpp"
#include "mqtt/sparkplug/value.hpp"
#include "vantry/choices.hpp"
#include "vantry/inputs.hpp"
#include "vantry/kit_fonts.hpp"
#include "vantry/text.hpp"
#include "views/common/draw.hpp"

namespace mqtt::ui {
namespace {

using mqtt::sparkplug::SparkplugDataType;
using mqtt::sparkplug::SparkplugValue;

// Reads a typed metric value by its Sparkplug datatype, encodes it as a payload with one metric,
// and draws the fields it is typed in. metric_command_block edits the PublishMetric in place and
// offers the types from offered_datatypes; metric_command_payload sends the text through
// parse_metric_value and encodes only what that accepts. A refusal travels as text in
// std::expected, so callers can show it unchanged.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Splits off the sign to recognise the special words, then checks the form of an ordinary number,
// and only then converts. "-inf" leaves body "inf" with negative set and gives minus infinity; the
// sign of a NaN is ignored.
template <class F>
std::optional<F> parse_float(std::string_view t) {
  std::string_view body = t;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (korv::text::is_special_float_word(t)) {
    if (korv::text::ascii_lower(body) == "nan") return std::numeric_limits<F>::quiet_NaN();
    return negative ? -std::numeric_limits<F>::infinity() : std::numeric_limits<F>::infinity();
  }
  // Has to come before t[0] is read: indexing an empty view is undefined, and this check is what
  // is relied on to turn an empty text away.
  if (!korv::text::is_decimal_number(t)) return std::nullopt;
  // from_chars takes no "+"; a "-" it reads itself.
  if (t[0] == '+') t.remove_prefix(1);
  F value{};
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // Catches numbers too large for F as well as leftover characters: "1e99" is refused as a float,
  // where it would exceed the range, but is accepted as a double.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parse_integer(std::string_view t) {
  std::string_view digits = t;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // Checked by hand because the plus sign is removed before the conversion: "+-5" would otherwise
  // reach from_chars as "-5" and pass.
  for (char c : digits)
    if (!is_digit(c)) return std::nullopt;
  if (t[0] == '+') t.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // Digits alone do not guarantee a fit: a number past the 64-bit signed range comes back with an
  // error code and is refused, not wrapped.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

// The range of an integer datatype; none for a datatype without one of its own.
std::optional<std::pair<std::int64_t, std::int64_t>> integer_range(std::uint32_t datatype) {
  using T = SparkplugDataType;
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  // Int64 takes the default, as parse_integer already holds it to its range. A code that is no
  // known datatype goes the same way, so nullopt means no further limit, not a refusal.
  switch (static_cast<T>(datatype)) {
    case T::Int8: return std::pair<std::int64_t, std::int64_t>{-128, 127};
    case T::Int16: return std::pair<std::int64_t, std::int64_t>{-32'768, 32'767};
    case T::Int32: return std::pair<std::int64_t, std::int64_t>{-2'147'483'648LL, 2'147'483'647LL};
    case T::UInt8: return std::pair<std::int64_t, std::int64_t>{0, 255};
    case T::UInt16: return std::pair<std::int64_t, std::int64_t>{0, 65'535};
    case T::UInt32: return std::pair<std::int64_t, std::int64_t>{0, 4'294'967'295LL};
    case T::DateTime: return std::pair<std::int64_t, std::int64_t>{0, max};
    default: return std::nullopt;
  }
}

// A UInt64 as typed, up to 18446744073709551615.
std::optional<std::uint64_t> parse_unsigned(std::string_view t) {
  // Only a plus sign is dropped. A minus stays and fails the digit test, so "-1" is refused
  // instead of wrapping to a huge value; a lone "+" leaves an empty text and is refused too.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (!is_digit(c)) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return value;
}

// Whether the form reads a value of the datatype: the scalars but Bytes, UUID and DateTime.
bool typed_by_the_form(std::uint32_t datatype) {
  using T = SparkplugDataType;
  // A datatype listed here can become a segment in the dialog through offered_datatypes, so
  // parse_metric_value needs a fitting reading for it.
  switch (static_cast<T>(datatype)) {
    case T::Int8: case T::Int16: case T::Int32: case T::Int64: case T::UInt8: case T::UInt16: case T::UInt32:
    case T::UInt64: case T::Float: case T::Double: case T::Boolean: case T::String: case T::Text: return true;
    default: return false;
  }
}

}  // namespace

std::vector<std::uint32_t> offered_datatypes(const PublishMetric& metric) {
  std::vector<std::uint32_t> out;
  for (const SparkplugDataType t : {SparkplugDataType::Boolean, SparkplugDataType::Float, SparkplugDataType::Int32,
                                    SparkplugDataType::String})
    out.push_back(static_cast<std::uint32_t>(t));
  // The search keeps a type from appearing twice: a birth datatype of Float leaves the four
  // standard entries, while Double is added as a fifth.
  if (metric.birth_datatype && typed_by_the_form(*metric.birth_datatype) &&
      std::find(out.begin(), out.end(), *metric.birth_datatype) == out.end())
    out.push_back(*metric.birth_datatype);
  return out;
}

std::expected<SparkplugValue, std::string> parse_metric_value(std::string_view text, std::uint32_t datatype) {
  const std::string_view t = korv::text::trim_white_space(text);
  const auto refused = [](std::string_view why) { return std::unexpected(std::string(why)); };
  switch (static_cast<SparkplugDataType>(datatype)) {
    case SparkplugDataType::Float:
      if (auto f = parse_float<float>(t)) return SparkplugValue{*f};
      return refused(number_refused);
    case SparkplugDataType::Double:
      if (auto d = parse_float<double>(t)) return SparkplugValue{*d};
      return refused(number_refused);
    case SparkplugDataType::Boolean: {
      // Case does not matter, so "TRUE" and "True" both read as true; 1 and 0 are the only numbers
      // taken.
      const std::string word = korv::text::ascii_lower(t);
      if (word == "true" || word == "1") return SparkplugValue{true};
      if (word == "false" || word == "0") return SparkplugValue{false};
      return refused(boolean_refused);
    }
    case SparkplugDataType::String:
    // A string is not refused, even when empty, but the white space around it is already gone.
    case SparkplugDataType::Text: return SparkplugValue{std::string(t)};
    case SparkplugDataType::UInt64:
      // The whole unsigned range, which no signed reading holds.
      if (auto u = parse_unsigned(t)) return SparkplugValue{*u};
      return refused(number_refused);
    default: break;
  }
  // Datatypes without a case above are read here as signed 64-bit integers, which is wide enough
  // to hold a value that is out of range for a smaller type and then refuse it below.
  const std::optional<std::int64_t> n = parse_integer(t);
  if (!n) return refused(number_refused);
  // For UInt8, "300" parses to 300, exceeds 255 and is refused; "255" passes, since both ends
  // belong to the range.
  if (const auto range = integer_range(datatype); range && (*n < range->first || *n > range->second))
    return refused(number_refused);
  return SparkplugValue{*n};
}

std::expected<mqtt::Bytes, std::string> metric_command_payload(const PublishMetric& metric, std::int64_t now_ms) {
  auto value = parse_metric_value(metric.value, metric.datatype);
  if (!value) return std::unexpected(value.error());
  // A clock before the epoch becomes 0: casting -1 directly would give 18446744073709551615.
  const auto stamp = static_cast<std::uint64_t>(now_ms < 0 ? 0 : now_ms);
  mqtt::sparkplug::Metric m;
  m.name = metric.name;
  m.timestamp = stamp;
  m.datatype = metric.datatype;
  // parse_metric_value returns the smaller integer types as std::int64_t, so the value is fitted
  // to the metric's datatype before it is encoded.
  m.value = mqtt::sparkplug::metric_value_for_type(*value, metric.datatype);
  mqtt::sparkplug::Payload payload;
  payload.timestamp = stamp;
  payload.metrics.push_back(std::move(m));
  return mqtt::sparkplug::encode_sparkplug_payload(payload);
}

void metric_command_block(const vantry::Palette& palette, PublishMetric& metric) {
  // Built anew at each call, as the offered types depend on the metric's birth datatype.
  std::vector<vantry::SegItem<std::uint32_t>> types;
  for (const std::uint32_t code : offered_datatypes(metric)) {
    vantry::SegItem<std::uint32_t> item;
    item.label = mqtt::sparkplug::datatype_name(code);
    item.value = code;
    types.push_back(std::move(item));
  }
  const vantry::Color caption = palette[vantry::Role::text];
  ImGui::PushID("metric-command");
  ImGui::BeginGroup();
  painted_text("Metric", vantry::proportional(12), caption);
  ImGui::SameLine(0, 6);
  vantry::kit_text_field(metric.name, "metric", false, 240);
  ImGui::SameLine(0, 10);
  painted_text("Datatype", vantry::proportional(12), caption);
  ImGui::SameLine(0, 6);
  vantry::SegControl<std::uint32_t>::show(metric.datatype, std::span<const vantry::SegItem<std::uint32_t>>(types));
  ImGui::SameLine(0, 10);
  // A dialog narrower than the row takes the value on a line of its own: drawn past the
  // dialog's edge, the field would not take a click.
  const float value_group = vantry::kit_layout_plain("Value", vantry::proportional(12), caption).size.x + 6 + 120;
  // value_group is the caption's width plus the gap of 6 and the field's 120, so a change to
  // either number below has to be made there too. The test comes after SameLine, when the space
  // left on the row is known, and NewLine undoes that SameLine.
  if (ImGui::GetContentRegionAvail().x < value_group) ImGui::NewLine();
  painted_text("Value", vantry::proportional(12), caption);
  ImGui::SameLine(0, 6);
  ImGui::PushID("value");
  vantry::kit_text_field(metric.value, "value", false, 120);
  ImGui::PopID();
  ImGui::EndGroup();
  ImGui::PopID();
}

}  // namespace mqtt::ui
