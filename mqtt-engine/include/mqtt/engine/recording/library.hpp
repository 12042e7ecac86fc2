#pragma once
// Reading recording folders back: the summaries of the recordings folder, newest first, and
// one recording loaded whole with its packets, value series, events and problems.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/engine/recording/manifest.hpp"
#include "mqtt/sparkplug/topic.hpp"
#include "mqtt/types.hpp"

namespace mqtt::engine {

struct MqttRecordingSummary {
  MqttRecordingMeta meta;
  std::filesystem::path folder;
  bool view_flag = false;
  std::uint64_t bytes_on_disk = 0;
};

// One packet of a packet list.
struct MqttPacketEntry {
  std::optional<std::uint64_t> pair;
  Bytes bytes;
  std::string summary;
  std::optional<std::string> topic;
  std::optional<std::string> gap_subject;
  std::int64_t gap_time_ms = 0;
  std::uint8_t gap_expected = 0, gap_got = 0, gap_lost = 0;
  std::uint64_t position = 0;
  std::uint64_t time_ms = 0;
  std::uint64_t since_first_us = 0;
  std::uint16_t has_packet_id = 0;
  std::uint16_t packet_id = 0;
  std::uint8_t has_reason = 0;
  std::uint8_t reason = 0;
  std::uint8_t from_client = 0;
  std::uint8_t is_v5 = 0;
  std::uint8_t retain = 0;
  std::uint8_t dup = 0;
  std::uint8_t alias_only = 0;
  std::uint8_t flagged = 0;
  std::uint8_t qos = 255;
  std::optional<sparkplug::SparkplugMessageType> sparkplug_type;  // of a node or device topic
  std::uint8_t kind = 0;
};

struct SeriesPoint {
  std::int64_t time_ms = 0;
  double value = 0;
  bool operator==(const SeriesPoint&) const = default;
};

struct MqttValueSeries {
  std::optional<double> min;
  std::optional<double> max;
  std::string topic;
  std::string metric;
  std::string value_type;
  std::vector<SeriesPoint> points;
  std::string last_value;
  std::uint64_t rows = 0;
};

struct MqttRecordingEvent {
  // The linked packet's place in `LoadedMqttRecording::packets` (from 1), for following it.
  std::optional<std::uint64_t> packet;
  std::string event;
  std::string topic;
  std::string detail;
  std::int64_t time_ms = 0;
  // The packet's number as events.csv gives it: the session's numbering, which the capture's
  // "#n" comments carry too. What the window shows, so the files and the window agree.
  std::optional<std::uint64_t> number;
};

struct LoadedMqttRecording {
  MqttRecordingSummary summary;
  std::vector<MqttPacketEntry> packets;
  std::vector<MqttValueSeries> series;
  std::vector<MqttRecordingEvent> events;
  std::vector<std::string> problems;
  std::uint64_t value_rows = 0;
  std::uint64_t problem_count = 0;
};

inline constexpr std::size_t recording_packets_loaded = 200'000;
inline constexpr std::size_t series_points_kept = 100'000;
inline constexpr std::size_t recording_problems_kept = 5;

std::expected<MqttRecordingSummary, std::string> read_recording_summary(const std::filesystem::path& folder);
// Every folder under `root` whose summary reads (symbolic links skipped), newest first.
std::vector<MqttRecordingSummary> scan_recordings(const std::filesystem::path& root);
void sort_recording_summaries(std::vector<MqttRecordingSummary>& summaries);
// Stable, by time.
void sort_series_points(std::vector<SeriesPoint>& points);
std::expected<LoadedMqttRecording, std::string> read_mqtt_recording(const std::filesystem::path& folder);

struct CsvRows {
  std::vector<std::vector<std::string>> rows;
  bool ended_in_quotes = false;
};
CsvRows split_csv_rows(std::string_view text);
// The same rows one at a time (the row's buffers are reused); true when the text ended
// inside a quoted field, whose unfinished row is not handed on.
bool for_each_csv_row(std::string_view text, const std::function<void(const std::vector<std::string>&)>& row);
// The next run of ASCII digits at or after `cursor` whose value is at most 255.
std::optional<std::uint8_t> next_small_number(std::string_view text, std::size_t& cursor);

// One step of the walk over a pcapng capture.
struct CaptureRecord {
  std::uint32_t interface_id = 0;
  std::uint64_t timestamp_us = 0;
  ByteView packet;
  std::optional<std::uint64_t> number;
  std::optional<std::string> topic;
};
class CaptureWalk {
 public:
  explicit CaptureWalk(ByteView data) : data_(data) {}
  // The next packet; none at the end; an error text for a block that does not read.
  std::expected<std::optional<CaptureRecord>, std::string> next();

 private:
  ByteView data_;
  std::size_t pos_ = 0;
  std::size_t interfaces_ = 0;
};

}  // namespace mqtt::engine
