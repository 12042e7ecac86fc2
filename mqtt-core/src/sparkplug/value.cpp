/*
 * Moves metric values between two forms: MetricValue, shaped like the payload field it travels in,
 * and SparkplugValue, typed by a datatype code. interpret_metric_value goes from the first to the
 * second, and metric_value_for_type goes back, answering nullopt where the value has no form in
 * the wanted type. metric_typed_value and find_bdseq choose a datatype code and then rely on
 * interpret_metric_value. The text functions below render the typed form, with dataset_value_text
 * as the common switch. No state is kept between calls.
 */
#include "mqtt/sparkplug/value.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "korv/hex.hpp"
#include "korv/text/shortest_decimal.hpp"
#include "mqtt/sparkplug/dataset.hpp"

namespace mqtt::sparkplug {

using DT = SparkplugDataType;

bool MetricValue::operator==(const MetricValue& o) const {
  if (kind != o.kind) return false;
  switch (kind) {
    case Kind::Int:
    case Kind::Long:
    case Kind::Boolean: return integer == o.integer;
    case Kind::Float: return std::memcmp(&f, &o.f, sizeof f) == 0;
    case Kind::Double: return std::memcmp(&d, &o.d, sizeof d) == 0;
    case Kind::String: return text == o.text;
    default: return bytes == o.bytes;
  }
}

bool Row::operator==(const Row&) const = default;
bool DataSet::operator==(const DataSet&) const = default;
bool Template::operator==(const Template&) const = default;

// The payload integer has no sign of its own; the datatype code supplies it. A stored 254 reads as
// -2 under Int8 and as 254 under UInt8, because the cast keeps the low 8 bits and then widens with
// or without sign.
SparkplugValue interpret_metric_value(const MetricValue& value, std::uint32_t code) {
  using K = MetricValue::Kind;
  switch (value.kind) {
    case K::Int:
    case K::Long: {
      // An Int holds only 32 bits, so anything above them is dropped before the type is applied.
      // 0xFFFFFFFF therefore reads as 4294967295 under Int64, and as -1 only under Int32 or
      // narrower signed types.
      const std::uint64_t v = value.kind == K::Int ? static_cast<std::uint32_t>(value.integer) : value.integer;
      if (!is_known_datatype(code)) return {v};
      switch (static_cast<DT>(code)) {
        case DT::Int8: return {std::int64_t{static_cast<std::int8_t>(v)}};
        case DT::Int16: return {std::int64_t{static_cast<std::int16_t>(v)}};
        case DT::Int32: return {std::int64_t{static_cast<std::int32_t>(v)}};
        case DT::Int64: return {static_cast<std::int64_t>(v)};
        case DT::UInt8: return {std::uint64_t{static_cast<std::uint8_t>(v)}};
        case DT::UInt16: return {std::uint64_t{static_cast<std::uint16_t>(v)}};
        case DT::DateTime: return {sparkplug::DateTime{v}};
        // UInt32, UInt64 and known types that are not integers keep the unsigned number as it
        // came.
        default: return {v};
      }
    }
    case K::Float: return {value.f};
    case K::Double: return {value.d};
    case K::Boolean: return {value.integer != 0};
    case K::String: return {value.text};
    case K::Bytes:
    case K::Extension: return {value.bytes};
    case K::DataSet: {
      // A failed decode is not an error to the caller: the raw bytes come back instead, so the
      // result's kind tells whether decoding worked. Templates below behave the same way.
      auto d = decode_dataset(value.bytes, 0, nullptr);
      if (d) return {std::move(*d)};
      return {value.bytes};
    }
    case K::Template: {
      auto t = decode_template(value.bytes, 0, nullptr);
      if (t) return {std::move(*t)};
      return {value.bytes};
    }
  }
  return {value.bytes};
}

// Nullopt means null or without a value. The metric's own datatype wins when it is a known code,
// then the fallback, then 0. The fallback is not checked here, because interpret_metric_value
// tests the code again.
std::optional<SparkplugValue> metric_typed_value(const Metric& m, std::optional<std::uint32_t> fallback) {
  if (m.is_null || !m.value) return std::nullopt;
  std::uint32_t code = 0;
  if (m.datatype && is_known_datatype(*m.datatype))
    code = *m.datatype;
  else if (fallback)
    code = *fallback;
  return interpret_metric_value(*m.value, code);
}

namespace {

bool is_small_int(DT t) { return t == DT::Int8 || t == DT::Int16 || t == DT::Int32; }
bool is_small_uint(DT t) { return t == DT::UInt8 || t == DT::UInt16 || t == DT::UInt32; }

// Common path for integers, truncated floating-point numbers and unsigned numbers below 2^63.
// Types with no numeric form, such as String, end in nullopt.
std::optional<MetricValue> from_int(std::int64_t i, DT t) {
  // Negative numbers are stored as 32-bit two's complement: -2 becomes 4294967294, which
  // interpret_metric_value turns back into -2 under Int8, Int16 or Int32.
  if (is_small_int(t)) return MetricValue::of_int(static_cast<std::uint32_t>(i));
  if (t == DT::Int64) return MetricValue::of_long(static_cast<std::uint64_t>(i));
  if (is_small_uint(t)) {
    // The bounds come before the cast because it would wrap silently, making -1 into 4294967295.
    if (i >= 0 && i <= 4294967295LL) return MetricValue::of_int(static_cast<std::uint32_t>(i));
    return std::nullopt;
  }
  if (t == DT::UInt64 || t == DT::DateTime) {
    if (i >= 0) return MetricValue::of_long(static_cast<std::uint64_t>(i));
    return std::nullopt;
  }
  if (t == DT::Float) return MetricValue::of_float(static_cast<float>(i));
  if (t == DT::Double) return MetricValue::of_double(static_cast<double>(i));
  if (t == DT::Boolean) return MetricValue::of_bool(i != 0);
  return std::nullopt;
}

// Converting a double outside the range of int64 is undefined behaviour in C++, so NaN and both
// ends are dealt with before the cast.
std::int64_t truncate_saturating(double x) {
  if (std::isnan(x)) return 0;
  // This literal rounds up to 2^63 as a double, the first value that does not fit. Hence >= and
  // not >.
  if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

}  // namespace

// The kind of the value picks the case, and the datatype then decides whether a conversion exists.
// Nullopt means there is none, and callers must handle it.
std::optional<MetricValue> metric_value_for_type(const SparkplugValue& value, std::uint32_t code) {
  if (!is_known_datatype(code)) {
    // With an unknown code there is nothing to convert to, so only raw bytes pass through.
    if (value.kind() == SparkplugValue::Bytes) return MetricValue::of_bytes(MetricValue::Kind::Bytes, std::get<Bytes>(value.v));
    return std::nullopt;
  }
  const DT t = static_cast<DT>(code);
  switch (value.kind()) {
    case SparkplugValue::Int: return from_int(std::get<std::int64_t>(value.v), t);
    case SparkplugValue::UInt: {
      const std::uint64_t u = std::get<std::uint64_t>(value.v);
      // Has to come before the 2^63 test: these two types can hold the full unsigned range, while
      // from_int takes a signed argument and so the rest are refused from 2^63 up, Float and
      // Double included.
      if (t == DT::UInt64 || t == DT::DateTime) return MetricValue::of_long(u);
      if (u >= (1ull << 63)) return std::nullopt;
      return from_int(static_cast<std::int64_t>(u), t);
    }
    case SparkplugValue::Float:
    case SparkplugValue::Double: {
      const double x = value.kind() == SparkplugValue::Float ? static_cast<double>(std::get<float>(value.v)) : std::get<double>(value.v);
      if (t == DT::Float)
        return MetricValue::of_float(value.kind() == SparkplugValue::Float ? std::get<float>(value.v) : static_cast<float>(x));
      if (t == DT::Double) return MetricValue::of_double(x);
      // The fraction is dropped before the range test in from_int. For UInt8, -0.5 becomes 0 and
      // is accepted, while -1.5 becomes -1 and gives nullopt. For Boolean, 0.5 becomes 0 and so
      // false.
      if (is_small_int(t) || t == DT::Int64 || is_small_uint(t) || t == DT::UInt64 || t == DT::DateTime || t == DT::Boolean)
        return from_int(truncate_saturating(x), t);
      return std::nullopt;
    }
    case SparkplugValue::Boolean: {
      const bool b = std::get<bool>(value.v);
      if (is_small_int(t) || is_small_uint(t)) return MetricValue::of_int(b ? 1 : 0);
      if (t == DT::Int64 || t == DT::UInt64 || t == DT::DateTime) return MetricValue::of_long(b ? 1 : 0);
      if (t == DT::Float) return MetricValue::of_float(b ? 1.0f : 0.0f);
      if (t == DT::Double) return MetricValue::of_double(b ? 1.0 : 0.0);
      if (t == DT::Boolean) return MetricValue::of_bool(b);
      return std::nullopt;
    }
    case SparkplugValue::String:
      if (t == DT::String || t == DT::Text || t == DT::UUID) return MetricValue::of_string(std::get<std::string>(value.v));
      return std::nullopt;
    case SparkplugValue::Bytes: {
      const Bytes& x = std::get<Bytes>(value.v);
      if (t == DT::DataSet) return MetricValue::of_bytes(MetricValue::Kind::DataSet, x);
      if (t == DT::Template) return MetricValue::of_bytes(MetricValue::Kind::Template, x);
      // Codes from 22 up are the array types, Int8Array to DateTimeArray in datatype_name, whose
      // elements travel together as bytes.
      if (t == DT::Bytes || t == DT::File || code >= 22) return MetricValue::of_bytes(MetricValue::Kind::Bytes, x);
      return std::nullopt;
    }
    case SparkplugValue::DateTime:
      if (t == DT::UInt64 || t == DT::DateTime) return MetricValue::of_long(std::get<sparkplug::DateTime>(value.v).ms);
      return std::nullopt;
    // Decoded DataSet and Template values land here; those types are accepted only as already
    // encoded bytes, in the case above.
    default: return std::nullopt;
  }
}

// The first metric named bdSeq settles the answer. If it is null, negative or not an integer the
// result is nullopt, and a later metric of the same name is not tried.
std::optional<std::uint64_t> find_bdseq(const std::vector<Metric>& metrics) {
  for (const Metric& m : metrics) {
    if (!m.name || *m.name != "bdSeq") continue;
    if (m.is_null || !m.value) return std::nullopt;
    // Without a known datatype the number is read as Int64, so a Long with all bits set becomes -1
    // and is refused below, not returned as a huge sequence number.
    const std::uint32_t code = m.datatype && is_known_datatype(*m.datatype) ? *m.datatype : static_cast<std::uint32_t>(DT::Int64);
    const SparkplugValue v = interpret_metric_value(*m.value, code);
    if (v.kind() == SparkplugValue::Int) {
      const std::int64_t i = std::get<std::int64_t>(v.v);
      if (i >= 0) return static_cast<std::uint64_t>(i);
      return std::nullopt;
    }
    if (v.kind() == SparkplugValue::UInt) return std::get<std::uint64_t>(v.v);
    return std::nullopt;
  }
  return std::nullopt;
}

// The code is the index, so the order of the table is the order of the codes, 0 to 34. Code 35
// gives "unknown datatype 35".
std::string datatype_name(std::uint32_t code) {
  static constexpr std::array<const char*, 35> names = {
      "Unknown",    "Int8",       "Int16",       "Int32",           "Int64",        "UInt8",        "UInt16",
      "UInt32",     "UInt64",     "Float",       "Double",          "Boolean",      "String",       "DateTime",
      "Text",       "UUID",       "DataSet",     "Bytes",           "File",         "Template",     "PropertySet",
      "PropertySetList", "Int8Array", "Int16Array", "Int32Array", "Int64Array",   "UInt8Array",   "UInt16Array",
      "UInt32Array", "UInt64Array", "FloatArray", "DoubleArray",    "BooleanArray", "StringArray",  "DateTimeArray"};
  if (code < names.size()) return names[code];
  return fmt::format("unknown datatype {}", code);
}

namespace {

constexpr std::string_view plural(std::size_t n) { return n == 1 ? "" : "s"; }

}  // namespace

// A float is passed on at its own width. Widened to double first, 0.1f would be
// 0.10000000149011612.
std::string float_text(float v) { return korv::text::shortest_decimal(v); }
std::string float_text(double v) { return korv::text::shortest_decimal(v); }

std::string dataset_summary(const DataSet& d) {
  std::size_t c = d.columns.size();
  // The declared column count is used only when it exceeds the listed columns: 2 listed and 3
  // declared shows 3, while 3 listed and 2 declared also shows 3.
  if (d.num_of_columns && *d.num_of_columns > c) c = static_cast<std::size_t>(*d.num_of_columns);
  return fmt::format("DataSet {} column{} \u00D7 {} row{}", c, plural(c), d.rows.size(), plural(d.rows.size()));
}

std::string template_summary(const Template& t) {
  std::string head = t.is_definition ? std::string("definition") : t.template_ref ? *t.template_ref : std::string("instance");
  std::string version;
  if (t.version) {
    // Leading v or V is stripped because the format adds its own, so "v1.2" and "1.2" both show as
    // "v1.2".
    std::string_view v = *t.version;
    while (!v.empty() && (v.front() == 'v' || v.front() == 'V')) v.remove_prefix(1);
    version = fmt::format(" v{}", v);
  }
  return fmt::format("Template {}{} · {} metric{}", head, version, t.metrics.size(), plural(t.metrics.size()));
}

// Strings are quoted so that the text "1" can be told from the number 1. value_own_text leaves the
// quotes out.
std::string dataset_value_text(const SparkplugValue& value) {
  switch (value.kind()) {
    case SparkplugValue::Int: return fmt::format("{}", std::get<std::int64_t>(value.v));
    case SparkplugValue::UInt: return fmt::format("{}", std::get<std::uint64_t>(value.v));
    case SparkplugValue::Float: return float_text(std::get<float>(value.v));
    case SparkplugValue::Double: return float_text(std::get<double>(value.v));
    case SparkplugValue::Boolean: return std::get<bool>(value.v) ? "true" : "false";
    case SparkplugValue::String: return fmt::format("\"{}\"", std::get<std::string>(value.v));
    case SparkplugValue::Bytes: return fmt::format("{} bytes", std::get<Bytes>(value.v).size());
    case SparkplugValue::DateTime: return rfc3339_ms(std::get<sparkplug::DateTime>(value.v).ms);
    case SparkplugValue::DataSet: return dataset_summary(std::get<sparkplug::DataSet>(value.v));
    case SparkplugValue::Template: return template_summary(std::get<sparkplug::Template>(value.v));
  }
  return {};
}

std::string value_own_text(const SparkplugValue& value) {
  if (value.kind() == SparkplugValue::String) return std::get<std::string>(value.v);
  return dataset_value_text(value);
}

std::string hex_spaced(ByteView bytes) { return korv::hex_pairs_text(bytes); }

// Splits the time into whole days since 1970 and milliseconds within the day, then turns the day
// number into a calendar date by integer arithmetic, with no time zone or C library call involved.
// Inputs from 2^63 up become negative and give dates before 1970.
std::string rfc3339_ms(std::uint64_t ms_unsigned) {
  const std::int64_t ms = static_cast<std::int64_t>(ms_unsigned);
  constexpr std::int64_t per_day = 86'400'000;
  std::int64_t days = ms / per_day;
  std::int64_t rem = ms % per_day;
  // Division truncates toward zero, so a negative remainder is moved to the day before. For -1 ms,
  // day 0 and remainder -1 become day -1 and 86399999, which is 1969-12-31T23:59:59.999Z.
  if (rem < 0) {
    rem += per_day;
    --days;
  }
  // civil-from-days
  const std::int64_t z = days + 719'468;
  // Days now count from 1 March of year 0, in eras of 400 years or 146,097 days. The adjustment
  // for negative z makes the division round down, which keeps doe within 0 to 146,096.
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const std::int64_t doe = z - era * 146'097;
  // Takes out the leap days so that a plain division by 365 gives the year of the era, 0 to 399.
  // For 1970-01-01, z is 719468, era 4, doe 135080 and yoe 369, so y starts as 1969.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years start in March here, which puts the leap day last. Five months from March span 153 days,
  // hence the fraction. Continuing the example, doy 306 gives mp 10 and d 1.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year: mp
  // 10 is month 1, and 1969 becomes 1970.
  if (m <= 2) ++y;
  const std::int64_t h = rem / 3'600'000;
  const std::int64_t mi = rem / 60'000 % 60;
  const std::int64_t s = rem / 1000 % 60;
  const std::int64_t milli = rem % 1000;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", y, m, d, h, mi, s, milli);
}

}  // namespace mqtt::sparkplug
