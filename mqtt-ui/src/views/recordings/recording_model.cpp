/*
 * Turns a loaded recording into what its tab shows, without drawing: texts, notices, a filtered
 * series list and a chart of bounded size. The functions keep no state of their own; those that
 * change something do so in the RecordingViewState or the selection passed to them. Selections are
 * stored as indices into the recording's full lists, so they keep their meaning when the filter
 * changes, and settle_series_selection translates such an index into a row of the filtered list.
 */
#include "views/recordings/recording_model.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <fmt/format.h>

#include "korv/text/fold_case.hpp"
#include "korv/text/durations.hpp"

namespace mqtt::ui {

using mqtt::engine::LoadedMqttRecording;
using mqtt::engine::RecordingState;

// With no series the selection stays empty, as index 0 would point at nothing. The recorded flag
// tells the packets state that it belongs to a recording.
RecordingViewState recording_view_state(const LoadedMqttRecording& recording) {
  RecordingViewState state;
  if (!recording.series.empty()) state.selected_series = 0;
  state.packets_state.recorded = true;
  return state;
}

// The unit is chosen from the exact byte count before rounding, so 1,048,575 bytes still read
// "1024.0 KB" and one byte more gives "1.0 MB".
std::string recording_size_text(std::uint64_t n) {
  if (n < 1024) return fmt::format("{} B", n);
  if (n < 1'048'576) return fmt::format("{:.1f} KB", static_cast<double>(n) / 1024.0);
  if (n < 1'073'741'824) return fmt::format("{:.1f} MB", static_cast<double>(n) / 1'048'576.0);
  return fmt::format("{:.1f} GB", static_cast<double>(n) / 1'073'741'824.0);
}

std::optional<std::string> find_topic_map_entry(const std::vector<Entry>& entries, std::string_view topic,
                                                std::string_view key) {
  for (const auto& e : entries) {
    if (e.topic != topic) continue;
    if ((e.metric && *e.metric == key) || (e.path && *e.path == key)) {
      // The first matching entry settles the answer: when its unit is empty the search ends with
      // none, even if a later entry for the same key has a unit.
      if (e.unit.empty()) return std::nullopt;
      return e.unit;
    }
  }
  return std::nullopt;
}

std::string disk_refused_write_error() { return "the disk refused a write"; }

std::string recording_summary_line(const LoadedMqttRecording& recording) {
  const auto& meta = recording.summary.meta;
  std::string duration = "not saved";
  // The times are unsigned, so they are compared before they are subtracted; an end at or before
  // the start shows as a length of 0 instead of wrapping to a huge one.
  if (meta.ended_ms)
    duration = korv::elapsed_text(*meta.ended_ms > meta.started_ms ? static_cast<std::int64_t>(*meta.ended_ms - meta.started_ms) : 0);
  // The packet and value counts are those the reader loaded, not the ones in the metadata, so a
  // damaged recording shows what can really be browsed.
  return fmt::format("{} \u00b7 {} \u00b7 MQTT {} \u00b7 {} \u00b7 {} packets \u00b7 {} values \u00b7 {} \u00b7 read-only",
                     meta.conn_name, meta.url, meta.mqtt_version, duration, korv::group_digits(recording.packets.size()),
                     korv::group_digits(recording.value_rows), recording_size_text(recording.summary.bytes_on_disk));
}

// The checks are independent and a recording can get several notices, in this order. Failed and
// Recording are values of one state, so those two do not appear together.
std::vector<RecordingNotice> recording_notices(const LoadedMqttRecording& recording) {
  const auto& meta = recording.summary.meta;
  std::vector<RecordingNotice> out;
  if (meta.state == RecordingState::Failed)
    out.push_back({"The disk refused a write.", korv::Severity::error,
                   fmt::format("{} The recording ends where it failed.", meta.error.value_or(""))});
  if (meta.dropped_packets > 0)
    out.push_back({fmt::format("{} packets are missing.", korv::group_digits(meta.dropped_packets)), korv::Severity::warning,
                   "The writer could not keep up and its queue was full, so the engine dropped what did not fit, with "
                   "the values and events those packets carried."});
  if (meta.limit_reached)
    out.push_back({"The recording reached its size limit.", korv::Severity::warning,
                   fmt::format("It stopped itself at {}.", recording_size_text(meta.max_bytes))});
  if (meta.state == RecordingState::Recording)
    out.push_back({"This recording was not saved.", korv::Severity::warning,
                   "The app ended while it was recording. It opens with what reached the disk."});
  // The title uses problem_count while the detail joins the texts in the problems list, so the
  // number does not depend on how many texts were kept.
  if (recording.problem_count > 0) {
    std::string detail;
    for (const auto& p : recording.problems) {
      if (!detail.empty()) detail += " \u00b7 ";
      detail += p;
    }
    out.push_back({fmt::format("{} problem{} reading the files.", recording.problem_count,
                               recording.problem_count == 1 ? "" : "s"),
                   korv::Severity::warning, std::move(detail)});
  }
  return out;
}

namespace {

// The result is a view into the caller's text and must not outlive it. The casts matter for UTF-8:
// isspace is undefined for a negative char, which bytes from 0x80 up can be.
std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

}  // namespace

// Each result pairs the series' index in the full list with a pointer into that list, so the
// pointers hold only while the vector is left unchanged.
std::vector<SeriesRef> filtered_series(const std::vector<mqtt::engine::MqttValueSeries>& series, std::string_view filter) {
  // Caseless as the explorer's searches: "öl" finds "Öl-Pumpe", "strasse" finds "Straße 3".
  const std::string needle = korv::fold_case(trim(filter));
  std::vector<SeriesRef> out;
  for (std::size_t i = 0; i < series.size(); ++i) {
    const auto& s = series[i];
    if (korv::folded_contains(s.topic, needle) || korv::folded_contains(s.metric, needle))
      out.emplace_back(i, &s);
  }
  return out;
}

// Takes and stores an index into the full series list but returns a position in the filtered one.
// With series 2, 5 and 7 listed, a selection of 5 returns 1; a selection of 4 is replaced by 2 and
// returns 0.
std::optional<std::size_t> settle_series_selection(std::optional<std::size_t>& selected, const std::vector<SeriesRef>& list) {
  // Leaves the selection alone, so a filter that matches nothing does not lose it: clearing the
  // filter brings it back.
  if (list.empty()) return std::nullopt;
  if (selected)
    for (std::size_t p = 0; p < list.size(); ++p)
      if (list[p].first == *selected) return p;
  selected = list.front().first;
  return 0;
}

void open_recording_event(RecordingViewState& state, const std::vector<mqtt::engine::MqttRecordingEvent>& events,
                          std::size_t index) {
  if (index >= events.size()) return;
  state.selected_event = index;
  // An event without a packet is selected and the current tab stays open.
  if (const auto packet = events[index].packet) {
    state.packets_state.jump_to(*packet);
    state.tab = RecordingTab::packets;
  }
}

// Spreads the samples over evenly spaced times, each point holding the latest value at or before
// its time. Samples at 0, 900, 950 and 1000 ms with values 1, 2, 3 and 4 give slices at 0, 333,
// 666 and 1000 ms and points 1, 1, 1 and 4.
ResampledChart resample_series(const std::vector<mqtt::engine::SeriesPoint>& samples) {
  ResampledChart chart;
  if (samples.empty()) return chart;
  // At least 2 points, so that n - 1 is not zero in the divisions below; a single sample becomes
  // two equal points.
  const std::size_t n = std::min<std::size_t>(std::max<std::size_t>(samples.size(), 2), 600);
  const std::int64_t first = samples.front().time_ms;
  // Raised to 0 when the last sample is dated before the first, so the slice times do not run
  // backwards.
  const std::int64_t span = std::max<std::int64_t>(samples.back().time_ms - first, 0);
  chart.points.reserve(n);
  chart.slice_times.reserve(n);
  // Moves forward across slices without going back, so the whole loop passes over the samples just
  // once.
  std::size_t next = 0;  // the first sample not yet passed
  double value = samples.front().value;
  for (std::size_t i = 0; i < n; ++i) {
    // Multiplying before dividing keeps the rounding from adding up, and the last slice lands
    // exactly on first + span.
    const std::int64_t t = first + static_cast<std::int64_t>(i) * span / static_cast<std::int64_t>(n - 1);
    while (next < samples.size() && samples[next].time_ms <= t) value = samples[next++].value;
    chart.slice_times.push_back(t);
    chart.points.push_back(static_cast<float>(value));
  }
  // The floor keeps the spacing above zero when all samples share one time. In the example above
  // it is 1000 ms over 3 steps, about 0.333 s.
  chart.seconds_per_point = std::max(static_cast<float>(static_cast<double>(span) / 1000.0 / static_cast<double>(n - 1)), 0.001f);
  // Judged by the points drawn, not by the samples: a fraction that no slice picked up does not
  // add a decimal.
  chart.decimals = std::all_of(chart.points.begin(), chart.points.end(), [](float v) { return std::floor(v) == v; }) ? 0 : 1;
  return chart;
}

}  // namespace mqtt::ui
