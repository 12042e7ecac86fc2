// The recordings list the shell shows: the saved MQTT recordings by folder name, with their start,
// length and counts; the recording this front end is still writing stays hidden.
#include "views/recordings/recording_entries.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "korv/text/durations.hpp"
#include "korv/text/unicode.hpp"
#include "model/text/formats.hpp"

namespace mqtt::ui {

// Entries keep the order of the summaries; nothing is sorted here.
std::vector<korv::RecordingEntry> recording_entries(const std::vector<mqtt::engine::MqttRecordingSummary>& summaries,
                                                    const std::optional<std::string>& hidden) {
  std::vector<korv::RecordingEntry> out;
  for (const auto& s : summaries) {
    const std::string folder = s.folder.filename().string();
    // The hidden folder is matched by its last path component, and a summary with view_flag set is
    // listed even then.
    if (hidden && folder == *hidden && !s.view_flag) continue;
    // A folder name on disk can hold bytes that are not UTF-8 and could not be shown as text. The
    // name from the metadata then serves as both the id and the label.
    const std::string name = korv::text::is_valid_utf8(folder) ? folder : s.meta.name;
    korv::RecordingEntry e;
    e.id = name;
    e.connection = s.meta.conn;
    e.name = name;
    e.start = local_time_text(static_cast<std::int64_t>(s.meta.started_ms), "%Y-%m-%d %H:%M");
    if (s.meta.ended_ms) {
      // Subtracted as signed numbers, so a clock set back while recording gives a negative length
      // that is raised to 0: a start of 5000 and an end of 4000 give -1000, shown as 0.
      const std::int64_t d = static_cast<std::int64_t>(*s.meta.ended_ms) - static_cast<std::int64_t>(s.meta.started_ms);
      e.duration = korv::elapsed_text(std::max<std::int64_t>(d, 0));
    } else {
      e.duration = "not saved";
    }
    e.summary = fmt::format("{} packets \xC2\xB7 {} values", korv::group_digits(s.meta.packets), korv::group_digits(s.meta.values));
    // Added just when packets were lost, as in "900 packets · 300 values · 5 lost".
    if (s.meta.dropped_packets != 0) e.summary += fmt::format(" \xC2\xB7 {} lost", korv::group_digits(s.meta.dropped_packets));
    e.failed = s.meta.state == mqtt::engine::RecordingState::Failed;
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace mqtt::ui
