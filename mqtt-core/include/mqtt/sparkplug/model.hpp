#pragma once
// The Sparkplug B payload model (the protobuf message Payload of sparkplug_b.proto), the
// typed value model and the error of every Sparkplug read.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "mqtt/types.hpp"

namespace mqtt::sparkplug {

// DataType codes 0..34 travel as unsigned 32-bit numbers; a code above 34 is not known.
enum class SparkplugDataType : std::uint32_t {
  Unknown = 0, Int8, Int16, Int32, Int64, UInt8, UInt16, UInt32, UInt64, Float, Double, Boolean, String, DateTime,
  Text, UUID, DataSet, Bytes, File, Template, PropertySet, PropertySetList, Int8Array, Int16Array, Int32Array,
  Int64Array, UInt8Array, UInt16Array, UInt32Array, UInt64Array, FloatArray, DoubleArray, BooleanArray, StringArray,
  DateTimeArray,
};
inline constexpr std::uint32_t max_known_datatype = 34;
inline bool is_known_datatype(std::uint32_t code) { return code <= max_known_datatype; }

// A metric's value as it stands on the wire (fields 10 to 19 of Metric).
struct MetricValue {
  enum class Kind : std::uint8_t { Int, Long, Float, Double, Boolean, String, Bytes, DataSet, Template, Extension };
  Kind kind = Kind::Int;
  std::uint64_t integer = 0;  // Int (low 32 bits), Long, Boolean (0 or 1)
  float f = 0;
  double d = 0;
  std::string text;  // String
  Bytes bytes;       // Bytes, DataSet, Template, Extension

  static MetricValue of_int(std::uint32_t v) { MetricValue m; m.kind = Kind::Int; m.integer = v; return m; }
  static MetricValue of_long(std::uint64_t v) { MetricValue m; m.kind = Kind::Long; m.integer = v; return m; }
  static MetricValue of_float(float v) { MetricValue m; m.kind = Kind::Float; m.f = v; return m; }
  static MetricValue of_double(double v) { MetricValue m; m.kind = Kind::Double; m.d = v; return m; }
  static MetricValue of_bool(bool v) { MetricValue m; m.kind = Kind::Boolean; m.integer = v ? 1 : 0; return m; }
  static MetricValue of_string(std::string v) { MetricValue m; m.kind = Kind::String; m.text = std::move(v); return m; }
  static MetricValue of_bytes(Kind k, Bytes v) { MetricValue m; m.kind = k; m.bytes = std::move(v); return m; }

  // Floats compare bit for bit, so a NaN equals itself and -0 differs from 0.
  bool operator==(const MetricValue& other) const;
};

struct Metric {
  std::optional<std::string> name;
  std::optional<std::uint64_t> alias;
  std::optional<std::uint64_t> timestamp;
  std::optional<std::uint32_t> datatype;
  bool is_historical = false;
  bool is_transient = false;
  bool is_null = false;
  std::optional<Bytes> metadata;    // the encoded MetaData, never interpreted
  std::optional<Bytes> properties;  // the encoded PropertySet, never interpreted
  std::optional<MetricValue> value;
  bool operator==(const Metric&) const = default;
};

struct Payload {
  std::optional<std::uint64_t> timestamp;  // milliseconds since 1970-01-01 UTC
  std::vector<Metric> metrics;
  std::optional<std::uint64_t> seq;
  std::optional<std::string> uuid;
  std::optional<Bytes> body;
  bool operator==(const Payload&) const = default;
};

struct SparkplugValue;
struct Parameter;

// One DataSet row: its cells in wire order, each absent when its element had no value.
struct Row {
  std::vector<std::optional<SparkplugValue>> cells;
  bool operator==(const Row&) const;
};

struct DataSet {
  std::optional<std::uint64_t> num_of_columns;
  std::vector<std::string> columns;
  std::vector<std::uint32_t> types;
  std::vector<Row> rows;
  bool operator==(const DataSet&) const;
};

struct Template {
  std::optional<std::string> version;
  std::vector<Metric> metrics;
  std::vector<Parameter> parameters;
  std::optional<std::string> template_ref;
  bool is_definition = false;
  bool operator==(const Template&) const;
};

struct DateTime {
  std::uint64_t ms = 0;
  bool operator==(const DateTime&) const = default;
};

// A value interpreted by its datatype.
struct SparkplugValue {
  enum Kind : std::uint8_t { Int, UInt, Float, Double, Boolean, String, Bytes, DateTime, DataSet, Template };
  using Variant = std::variant<std::int64_t, std::uint64_t, float, double, bool, std::string, mqtt::Bytes,
                               sparkplug::DateTime, sparkplug::DataSet, sparkplug::Template>;
  Variant v;
  Kind kind() const { return static_cast<Kind>(v.index()); }
  bool operator==(const SparkplugValue&) const = default;
};

struct Parameter {
  std::optional<std::string> name;
  std::optional<std::uint32_t> type;
  std::optional<SparkplugValue> value;
  bool operator==(const Parameter&) const = default;
};

// The error of every Sparkplug read: the byte it is about (from the payload's first byte).
struct SpError {
  std::size_t at = 0;
  std::string message;
  bool operator==(const SpError&) const = default;
};

}  // namespace mqtt::sparkplug
