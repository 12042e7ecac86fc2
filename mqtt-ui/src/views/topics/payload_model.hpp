#pragma once
// The payload pane's model apart from drawing: the payload's kind and header, the notes that
// stand in for a view, the debug form of a Sparkplug decode error, and the rows of the metric
// table with names and datatypes resolved through the birth and units from the topic maps.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/engine/sparkplug.hpp"
#include "mqtt/sparkplug/model.hpp"
#include "topicmap/topic_map.hpp"
#include "model/text/value_cells.hpp"
#include "views/topics/details_model.hpp"
#include "views/topics/payload_view.hpp"

namespace mqtt::ui {

// "Sparkplug B", "JSON", "text" or "binary".
std::string_view payload_kind(const SparkplugIdentity& id, std::span<const std::uint8_t> payload);
// "{kind} · {n} B"; n counts the `cut` bytes the topic table did not keep.
std::string payload_header_text(const SparkplugIdentity& id, std::span<const std::uint8_t> payload, std::uint64_t cut = 0);
// "… 19.9 MB more not kept" under a payload the topic table kept only the start of.
std::optional<std::string> payload_cut_note(std::uint64_t cut);
// The kept start of a cut payload without the character the cut split; the payload itself when
// nothing was cut.
std::span<const std::uint8_t> whole_characters(std::span<const std::uint8_t> payload, std::uint64_t cut);
std::string_view empty_payload_note(bool retain);
// "Not UTF-8: {n} bytes of binary. Pick Decoded or Hex." ("protobuf" on a Sparkplug topic).
std::string not_utf8_note(std::size_t length, bool sparkplug);
// SpError { at: 7, message: "…" }
std::string sp_error_debug(const mqtt::sparkplug::SpError& error);
// "No metrics: {type} carries only timestamp and seq." for the deaths, "nothing else" otherwise.
std::string no_metrics_note(mqtt::sparkplug::SparkplugMessageType type);
// "timestamp {} · seq {} · {} bytes protobuf".
std::string sparkplug_caption(const mqtt::sparkplug::Payload& payload, std::size_t length);
// The name of a datatype code 0 to 34, "?" for none or above.
std::string_view datatype_label(std::optional<std::uint32_t> code);

// One row of the metric table.
struct MetricRow {
  std::string name;
  bool unknown = false;         // no name, and no birth gives one: "unknown" in the warning colour
  std::optional<std::uint64_t> alias;
  std::string datatype;
  ValueCell value;
  std::string unit;
  std::string timestamp;
};
std::vector<MetricRow> metric_rows(const mqtt::sparkplug::Payload& payload, const mqtt::engine::SparkplugEdgeNode* node,
                                   const std::vector<MqttTopicMap>& maps, std::string_view topic);

}  // namespace mqtt::ui
