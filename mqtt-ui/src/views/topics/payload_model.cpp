/*
 * Works out the texts and table rows of the payload pane from bytes and decoded Sparkplug data,
 * with no drawing and no state. The kind is decided first by the topic's identity and then by the
 * bytes, and the header is built on it. For a metric table, each metric is joined with the edge
 * node's birth data through its alias, and with the topic maps for its unit.
 */
#include "views/topics/payload_model.hpp"

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "mqtt/payload.hpp"
#include "mqtt/sparkplug/value.hpp"
#include "views/common/payload_cell.hpp"
#include "model/text/texts.hpp"
#include "views/session/negotiation_model.hpp"

namespace mqtt::ui {

using mqtt::sparkplug::SparkplugMessageType;

// The order matters: a Sparkplug topic wins whatever its bytes are, and JSON must be tested before
// text, since JSON is valid UTF-8 as well.
std::string_view payload_kind(const SparkplugIdentity& id, std::span<const std::uint8_t> payload) {
  if (id.node_or_device()) return "Sparkplug B";
  if (mqtt::looks_like_json(mqtt::ByteView(payload.data(), payload.size()))) return "JSON";
  if (korv::text::is_valid_utf8(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()))) return "text";
  return "binary";
}

std::string payload_header_text(const SparkplugIdentity& id, std::span<const std::uint8_t> payload, std::uint64_t cut) {
  return fmt::format("{} \u00b7 {} B", payload_kind(id, payload), payload.size() + cut);
}

std::optional<std::string> payload_cut_note(std::uint64_t cut) {
  if (cut == 0) return std::nullopt;
  return fmt::format("\u2026 {} more not kept", byte_size_text(cut));
}

// Looks back over at most four bytes, the longest UTF-8 sequence, for the last lead byte. For a
// kept end of 61 E2 82, the byte two from the end is E2, which needs three, so both E2 and 82 are
// dropped. With E2 82 AC the sequence is complete and nothing is dropped.
std::span<const std::uint8_t> whole_characters(std::span<const std::uint8_t> payload, std::uint64_t cut) {
  if (cut == 0) return payload;
  // The last lead byte among the final four, and whether its sequence runs past the end.
  for (std::size_t back = 1; back <= 4 && back <= payload.size(); ++back) {
    const std::uint8_t b = payload[payload.size() - back];
    // Continuation bytes have the form 10xxxxxx and say nothing about the length.
    if ((b & 0xC0) == 0x80) continue;
    const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return length > back ? payload.first(payload.size() - back) : payload;
  }
  // Four continuation bytes in a row, or nothing but such bytes, is not a split character, so the
  // bytes stay as they are.
  return payload;
}

std::string_view empty_payload_note(bool retain) {
  return retain ? "Zero-length payload: a retained empty message clears what the broker kept." : "Zero-length payload.";
}

std::string not_utf8_note(std::size_t length, bool sparkplug) {
  return fmt::format("Not UTF-8: {} bytes of {}. Pick Decoded or Hex.", length, sparkplug ? "protobuf" : "binary");
}

std::string sp_error_debug(const mqtt::sparkplug::SpError& error) {
  std::string quoted = "\"";
  // Unsigned, because with a signed char the bytes from 0x80 up would be negative and be escaped
  // as control characters; this way UTF-8 passes through unchanged.
  for (const unsigned char c : error.message) {
    switch (c) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) quoted += fmt::format("\\u{{{:x}}}", c);
        else quoted += static_cast<char>(c);
    }
  }
  quoted += '"';
  return fmt::format("SpError {{ at: {}, message: {} }}", error.at, quoted);
}

std::string no_metrics_note(SparkplugMessageType type) {
  const bool death = type == SparkplugMessageType::NDEATH || type == SparkplugMessageType::DDEATH;
  return fmt::format("No metrics: {} carries {}.", mqtt::sparkplug::message_type_name(type),
                     death ? "only timestamp and seq" : "nothing else");
}

std::string sparkplug_caption(const mqtt::sparkplug::Payload& payload, std::size_t length) {
  const std::string time = payload.timestamp ? time_of_day_ms(static_cast<std::int64_t>(*payload.timestamp)) : "\u2014";
  const std::string seq = payload.seq ? fmt::format("{}", *payload.seq) : "none";
  return fmt::format("timestamp {} \u00b7 seq {} \u00b7 {} bytes protobuf", time, seq, length);
}

std::string_view datatype_label(std::optional<std::uint32_t> code) {
  // The position in the array is the datatype code, so the order must not change: code 10 is
  // Double.
  static constexpr std::string_view names[] = {
      "Unknown",     "Int8",        "Int16",       "Int32",      "Int64",           "UInt8",      "UInt16",
      "UInt32",      "UInt64",      "Float",       "Double",     "Boolean",         "String",     "DateTime",
      "Text",        "UUID",        "DataSet",     "Bytes",      "File",            "Template",   "PropertySet",
      "PropertySetList", "Int8Array", "Int16Array", "Int32Array", "Int64Array",    "UInt8Array", "UInt16Array",
      "UInt32Array", "UInt64Array", "FloatArray",  "DoubleArray", "BooleanArray",  "StringArray", "DateTimeArray"};
  if (!code || *code >= std::size(names)) return "?";
  return names[*code];
}

std::vector<MetricRow> metric_rows(const mqtt::sparkplug::Payload& payload, const mqtt::engine::SparkplugEdgeNode* node,
                                   const std::vector<MqttTopicMap>& maps, std::string_view topic) {
  std::vector<MetricRow> out;
  out.reserve(payload.metrics.size());
  for (const auto& m : payload.metrics) {
    // Looked up even when the metric has a name, because the birth may still have to supply the
    // datatype. It is null without a node, an alias or a match.
    const mqtt::engine::MetricState* born = node && m.alias ? find_metric_by_alias(*node, *m.alias) : nullptr;
    MetricRow row;
    if (m.name) row.name = *m.name;
    else if (born) row.name = born->name;
    else row.unknown = true;
    std::optional<std::uint32_t> type;
    // The metric's own datatype counts only if it is a known code; otherwise the birth's is used,
    // and if neither has one the label is "?".
    if (m.datatype && mqtt::sparkplug::is_known_datatype(*m.datatype)) type = *m.datatype;
    else if (born && born->datatype) type = *born->datatype;
    row.alias = m.alias;
    row.datatype = std::string(datatype_label(type));
    // Stays empty for a null metric or one without a value, and the cell is then built from no
    // value.
    std::optional<mqtt::sparkplug::SparkplugValue> value;
    if (!m.is_null && m.value) value = mqtt::sparkplug::interpret_metric_value(*m.value, type.value_or(0));
    row.value = metric_value_cell(value, type.value_or(0));
    // Units are found by topic and metric name, so a row without a resolved name gets none.
    if (!row.unknown) row.unit = topic_map_unit(maps, topic, row.name);
    if (m.timestamp) row.timestamp = time_of_day_ms(static_cast<std::int64_t>(*m.timestamp));
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace mqtt::ui
