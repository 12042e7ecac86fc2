// Metric states of Sparkplug B births and the placing of data metrics by name or alias.
#include <fmt/format.h>

#include <limits>

#include "mqtt/engine/sparkplug.hpp"
#include "mqtt/sparkplug/value.hpp"

namespace mqtt::engine {
namespace {

using sparkplug::Metric;
using sparkplug::SparkplugValue;

// A birth fixes the list of metrics, and later data can only update entries of that list. Births
// and data both build their values through snapshot, which takes the metric's own timestamp or
// else the payload's. Values that can be expressed as a number are also added to the history under
// the receive time. Data that matches no entry is returned as text for the caller to report.
std::optional<std::int64_t> snapshot_time(const Metric& m, std::optional<std::uint64_t> payload_timestamp) {
  const auto t = m.timestamp ? m.timestamp : payload_timestamp;
  // A larger value would turn negative in the signed result.
  if (!t || *t > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  return static_cast<std::int64_t>(*t);
}

std::optional<std::uint8_t> known_datatype(const Metric& m) {
  // Checked before narrowing to a byte, otherwise 266 would pass as 10.
  if (m.datatype && sparkplug::is_known_datatype(*m.datatype)) return static_cast<std::uint8_t>(*m.datatype);
  return std::nullopt;
}

MetricSnapshot snapshot(const Metric& m, std::uint32_t datatype, std::optional<std::uint64_t> payload_timestamp, std::uint64_t now) {
  MetricSnapshot s;
  s.timestamp_ms = snapshot_time(m, payload_timestamp);
  // A null or absent value leaves this empty, while raw still keeps what was sent.
  if (!m.is_null && m.value) s.value = sparkplug::interpret_metric_value(*m.value, datatype);
  s.raw = m.value;
  s.received_ms = now;
  return s;
}

std::string unplaced_text(const Metric& m) {
  if (m.name) return "metric " + *m.name;
  if (m.alias) return fmt::format("alias {}", *m.alias);
  return "a metric with neither name nor alias";
}

}  // namespace

// Gives the number for the history; kinds without one, such as text, return nothing. Integers
// beyond 2^53 may be rounded.
std::optional<double> sparkplug_value_number(const SparkplugValue& value) {
  switch (value.kind()) {
    case SparkplugValue::Int: return static_cast<double>(std::get<std::int64_t>(value.v));
    case SparkplugValue::UInt: return static_cast<double>(std::get<std::uint64_t>(value.v));
    case SparkplugValue::Float: return static_cast<double>(std::get<float>(value.v));
    case SparkplugValue::Double: return std::get<double>(value.v);
    case SparkplugValue::Boolean: return std::get<bool>(value.v) ? 1.0 : 0.0;
    case SparkplugValue::DateTime: return static_cast<double>(std::get<sparkplug::DateTime>(value.v).ms);
    default: return std::nullopt;
  }
}

std::optional<MetricState> metric_state_from_birth(const Metric& metric, std::optional<std::uint64_t> payload_timestamp,
                                                   std::uint64_t now_ms) {
  // Lookups and named data need the name, so a nameless birth metric is dropped.
  if (!metric.name) return std::nullopt;
  MetricState s;
  s.name = *metric.name;
  s.alias = metric.alias;
  s.datatype = known_datatype(metric);
  // 0 is passed when no known datatype was declared.
  s.birth = snapshot(metric, s.datatype.value_or(0), payload_timestamp, now_ms);
  // Data messages later replace only latest, so the birth value stays available for comparison.
  s.latest = s.birth;
  if (s.birth.value)
    if (auto n = sparkplug_value_number(*s.birth.value)) s.history.push(HistoryPoint{now_ms, *n});
  return s;
}

std::vector<MetricState> birth_metric_states(const sparkplug::Payload& payload, std::uint64_t now_ms) {
  std::vector<MetricState> out;
  out.reserve(payload.metrics.size());
  for (const auto& m : payload.metrics)
    if (auto s = metric_state_from_birth(m, payload.timestamp, now_ms)) out.push_back(std::move(*s));
  return out;
}

std::vector<std::string> apply_data_metrics(std::vector<MetricState>& states, const sparkplug::Payload& payload, std::uint64_t now_ms) {
  std::vector<std::string> unplaced;
  for (const auto& m : payload.metrics) {
    MetricState* found = nullptr;
    for (auto& s : states) {
      // A name, when present, decides alone: if it matches nothing, the alias is not tried. The
      // first match wins.
      if (m.name ? s.name == *m.name : (m.alias && s.alias && *s.alias == *m.alias)) {
        found = &s;
        break;
      }
    }
    if (!found) {
      unplaced.push_back(unplaced_text(m));
      continue;
    }
    // The metric's own known datatype comes first, then the birth's, then 0, since data may omit
    // it.
    const std::uint32_t datatype = known_datatype(m).value_or(found->datatype.value_or(0));
    // Replaced even by a null, which then adds no history point.
    found->latest = snapshot(m, datatype, payload.timestamp, now_ms);
    if (found->latest.value)
      if (auto n = sparkplug_value_number(*found->latest.value)) found->history.push(HistoryPoint{now_ms, *n});
  }
  return unplaced;
}

}  // namespace mqtt::engine
