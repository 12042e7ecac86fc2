#pragma once
// Sparkplug B values: interpreting wire values by datatype, the reverse for values we send,
// and every text shown for Sparkplug values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/sparkplug/model.hpp"

namespace mqtt::sparkplug {

SparkplugValue interpret_metric_value(const MetricValue& value, std::uint32_t datatype);
std::optional<SparkplugValue> metric_typed_value(const Metric& metric, std::optional<std::uint32_t> fallback);
std::optional<MetricValue> metric_value_for_type(const SparkplugValue& value, std::uint32_t datatype);
std::optional<std::uint64_t> find_bdseq(const std::vector<Metric>& metrics);

std::string datatype_name(std::uint32_t code);
std::string dataset_value_text(const SparkplugValue& value);
// The value as a field or a file holds it: a String as itself, without the quotes
// dataset_value_text shows it in; any other value as dataset_value_text writes it.
std::string value_own_text(const SparkplugValue& value);
// "DataSet {c} column{s} × {r} row{s}"
std::string dataset_summary(const DataSet& d);
std::string template_summary(const Template& t);
std::string rfc3339_ms(std::uint64_t ms);
// Two upper-case hex digits per byte, one space between bytes: "0A FF 10"; empty for no bytes.
std::string hex_spaced(ByteView bytes);
// Shortest decimal that reads back as the same value, fixed notation, no trailing ".0".
std::string float_text(float v);
std::string float_text(double v);

}  // namespace mqtt::sparkplug
