#pragma once
// An opened recording's model, apart from drawing: its view state, the summary line, the
// notices of a recording that ended badly, the series filter, the jump from an event to its
// packet, the resampled chart, and the small texts other views share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korv/severity.hpp"
#include "mqtt/engine/recording/library.hpp"
#include "topicmap/topic_map.hpp"
#include "views/packets/packets_state.hpp"

namespace mqtt::ui {

// The recording tab's three views, in the tab strip's order.
enum class RecordingTab : std::uint8_t { values, packets, events };

// What a recording tab keeps between frames besides the recording itself.
struct RecordingViewState {
  std::optional<std::size_t> selected_series;
  PacketsViewState packets_state;
  std::optional<std::size_t> selected_event;
  std::string filter;
  RecordingTab tab = RecordingTab::values;
};
// The state a recording opens with: its first series selected, its packets unfiltered.
RecordingViewState recording_view_state(const mqtt::engine::LoadedMqttRecording& recording);

// "1023 B", "1.0 KB", "1024.0 KB", "1.0 MB", "1.0 GB".
std::string recording_size_text(std::uint64_t bytes);
// The unit of the first entry for the topic whose metric (or else path) is `key`; none when
// it has none.
std::optional<std::string> find_topic_map_entry(const std::vector<Entry>& entries, std::string_view topic,
                                                std::string_view key);
std::string disk_refused_write_error();

// "{conn} · {url} · MQTT {version} · {duration} · {n} packets · {n} values · {size} · read-only".
std::string recording_summary_line(const mqtt::engine::LoadedMqttRecording& recording);

struct RecordingNotice {
  std::string title;
  korv::Severity severity = korv::Severity::warning;
  std::string detail;
  friend bool operator==(const RecordingNotice&, const RecordingNotice&) = default;
};
std::vector<RecordingNotice> recording_notices(const mqtt::engine::LoadedMqttRecording& recording);

using SeriesRef = std::pair<std::size_t, const mqtt::engine::MqttValueSeries*>;
// The series whose topic or metric holds the trimmed, lower-cased filter, in their order.
std::vector<SeriesRef> filtered_series(const std::vector<mqtt::engine::MqttValueSeries>& series, std::string_view filter);
// Keeps the selection while it is listed, else the first listed series; gives its position.
std::optional<std::size_t> settle_series_selection(std::optional<std::size_t>& selected, const std::vector<SeriesRef>& list);

// A click on event `index`: selects it and, when it names a packet, shows that packet in the
// Packets tab with no filter.
void open_recording_event(RecordingViewState& state, const std::vector<mqtt::engine::MqttRecordingEvent>& events,
                          std::size_t index);

// The chart of a series: at most 600 points, the last value of each slice.
struct ResampledChart {
  std::vector<float> points;
  std::vector<std::int64_t> slice_times;
  float seconds_per_point = 0.001f;
  unsigned decimals = 0;
};
ResampledChart resample_series(const std::vector<mqtt::engine::SeriesPoint>& samples);

}  // namespace mqtt::ui
