#pragma once
// What the Sparkplug inspector shows of one edge node or device: the birth packet, the seq of
// a captured packet, the sequence history and gaps, the lag, the metric table, data sets,
// templates and the alias example. Pure: no drawing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "vantry/theme.hpp"
#include "model/text/value_cells.hpp"

namespace mqtt::ui {

// The seq of a captured Sparkplug packet: its PUBLISH payload's seq; none when the packet or
// its payload does not decode, is no PUBLISH or carries no seq.
std::optional<std::uint64_t> capture_seq(const mqtt::engine::RecordedPacket& packet);

// The newest NBIRTH of the node (no device) or DBIRTH of the device, the topic parsed so that
// only this group, edge node and device count; none when the log holds none.
const mqtt::engine::RecordedPacket* find_birth_packet(const mqtt::engine::MqttSessionRecord& session,
                                                      const mqtt::engine::SparkplugEdgeNode& node,
                                                      const mqtt::engine::SparkplugDevice* device);

// One row of the Sequence table, newest first.
struct HistoryRow {
  const mqtt::engine::RecordedPacket* packet = nullptr;
  std::string seq;      // "—" without one
  std::string message;  // "DDATA"
  std::string target;   // the device id, else the node id
  std::string time;
  std::string mark;  // "gap {}", "255 → 0" or empty
  bool gap = false;  // the row is tinted and its mark warns
  friend bool operator==(const HistoryRow&, const HistoryRow&) = default;
};
inline constexpr std::size_t history_rows_kept = 12;
// The node's own numbered messages (NBIRTH, NDATA, DBIRTH, DDEATH, DDATA of its devices), by
// the parsed topic's group and edge node, at most 12.
std::vector<HistoryRow> sparkplug_history(const mqtt::engine::MqttSessionRecord& session,
                                          const mqtt::engine::SparkplugEdgeNode& node);
// The four newest gaps, newest first.
std::vector<const mqtt::engine::SeqGap*> recent_gaps(const mqtt::engine::SparkplugEdgeNode& node);

// "?" for 255 (none) and codes above 34, else the standard's name.
std::string datatype_label(std::optional<std::uint32_t> code);

// Payload timestamp less its first metric's timestamp, of the latest message on the topic;
// none when either is missing or the payload does not decode.
std::optional<std::int64_t> data_lag_ms(const mqtt::engine::MqttSessionRecord& session, std::string_view data_topic);

struct MetricTableRow {
  std::string name;
  std::string alias;
  std::string datatype;
  ValueCell birth;
  ValueCell latest;
  friend bool operator==(const MetricTableRow&, const MetricTableRow&) = default;
};
std::vector<MetricTableRow> metric_table_rows(const std::vector<mqtt::engine::MetricState>& metrics);

inline constexpr std::size_t dataset_rows_shown = 50;
struct DataSetView {
  std::string note;                         // "DataSet 2 columns × 2 rows"
  std::vector<std::string> titles;          // "a · Int32", "column 2"
  std::vector<std::vector<ValueCell>> rows;  // the first 50
  std::optional<std::string> more;          // "{} more rows"
  friend bool operator==(const DataSetView&, const DataSetView&) = default;
};
DataSetView dataset_view(const mqtt::sparkplug::DataSet& set);

struct TemplateView {
  std::string note;
  std::optional<std::string> version;
  std::optional<std::string> definition;
  std::vector<std::vector<ValueCell>> parameters;  // name, type, value
  std::vector<std::vector<ValueCell>> members;     // name, type, value
  friend bool operator==(const TemplateView&, const TemplateView&) = default;
};
TemplateView template_view(const mqtt::sparkplug::Template& t);

// The row the Aliases note names: the first numeric metric with an alias that is neither
// "alarm_code" nor a "bdSeq…" one, else the first row; none for no rows.
std::optional<std::size_t> alias_example(const std::vector<mqtt::engine::MetricState>& metrics);

}  // namespace mqtt::ui
