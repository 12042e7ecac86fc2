#pragma once
// The rows a recording writes beside its capture: value rows (values.csv) and event rows
// (events.csv), how one recorded packet turns into them, and their CSV lines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "mqtt/engine/sparkplug.hpp"
#include "mqtt/types.hpp"

namespace mqtt::engine {

struct ValueRow {
  // The value's own digits (a 64-bit integer exact, a float its own shortest digits); none
  // where the value is no finite number.
  std::optional<std::string> number;
  std::optional<std::int64_t> source_time;
  std::string topic;
  std::string metric;
  std::string value;
  std::string type;
  std::string_view dir;  // "in", "out" or "initial"
  std::uint64_t time = 0;
  bool operator==(const ValueRow&) const = default;
};

struct EventRow {
  std::optional<std::uint64_t> packet;
  std::string event;
  std::string topic;
  std::string detail;
  std::uint64_t time = 0;
  bool operator==(const EventRow&) const = default;
};

inline constexpr std::string_view values_csv_header = "time,dir,topic,metric,value,number,type,source_time\n";
inline constexpr std::string_view events_csv_header = "time,event,topic,detail,packet\n";

// At most 1024 characters: else the first 1023 and "…".
std::string cut_value_text(std::string_view text);
// "0x" and the first 512 bytes as upper-case hex digits.
std::string payload_hex_text(ByteView bytes);
// A date-time "YYYY-MM-DDTHH:MM:SS[.fff][Z|±HH[:]MM]" as Unix milliseconds.
std::optional<std::int64_t> parse_timestamp_ms(std::string_view text);
// The shortest decimal that reads back as the same double, positional, no exponent; none for
// an infinity or a NaN (the number column stays empty then).
std::optional<std::string> finite_number_text(double value);

// The rows of one message; `apply` feeds a Sparkplug B message to `view` first.
std::vector<ValueRow> message_value_rows(SparkplugHostView& view, std::string_view topic, ByteView payload, std::uint64_t time,
                                         std::string_view dir, bool apply);
// The "initial" row of one metric state of the host view.
ValueRow metric_state_row(const SparkplugEdgeNode& node, const std::optional<std::string>& device, const MetricState& state);

struct PacketRows {
  std::vector<ValueRow> values;
  std::vector<EventRow> events;
};
PacketRows packet_rows(SparkplugHostView& view, const RecordedPacket& p, MqttVersion level);

void csv_field(std::string& out, std::string_view text);
void write_value_row(const ValueRow& row, std::string& out);
void write_event_row(const EventRow& row, std::string& out);

}  // namespace mqtt::engine
