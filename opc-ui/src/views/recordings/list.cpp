/*
 * Turns scanned recordings into display rows and moves running loads on to their final state. A
 * row comes from the folder, its manifest and the caller's clock, with days counted in UTC. The
 * load states live in the caller's map: poll_recording_loads changes only entries that are still
 * loading, so it can be called again and again.
 */
#include "views/recordings/list.hpp"

#include <fmt/format.h>

#include "korv/text/unicode.hpp"
#include "opc/codec/value_csv.hpp"
#include "model/text/value_status.hpp"

namespace opc::ui {
namespace {

// Rounds towards minus infinity, where `/` rounds towards zero. A time of -1 ms so falls on day -1
// at 23:59, not on day 0 with a negative time of day.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return q;
}

}  // namespace

std::string recording_when_text(std::int64_t started_ms, std::int64_t now_ms) {
  constexpr std::int64_t earliest = -11644473600000;  // 1601-01-01
  constexpr std::int64_t past_last = 253402300800000;  // 10000-01-01
  if (started_ms < earliest || started_ms >= past_last) return {};
  const std::int64_t day = floor_div(started_ms, 86400000);
  const std::int64_t today = floor_div(now_ms, 86400000);
  const std::int64_t in_day = started_ms - day * 86400000;
  const std::string hm = fmt::format("{:02}:{:02}", in_day / 3600000, in_day / 60000 % 60);
  if (day == today) return "Today, " + hm;
  if (today - day >= 1 && today - day <= 6) {
    static constexpr const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // Day 0, 1970-01-01, was a Thursday, hence the 4. The added 7 keeps the index within 0 to 6
    // for days before 1970: day -5 gives -1, then 6, "Sat".
    const std::int64_t weekday = ((day + 4) % 7 + 7) % 7;
    return std::string(names[weekday]) + ", " + hm;
  }
  const auto f = datetime_fields(static_cast<std::uint64_t>((started_ms + 11644473600000) * 10000));
  if (!f) return {};
  return fmt::format("{:04}-{:02}-{:02} {}", f->year, f->month, f->day, hm);
}

RecordingRow recording_row(const RecordingInfo& info, std::int64_t now_ms) {
  const Manifest& m = info.manifest;
  RecordingRow row;
  const std::string last = info.folder.filename().string();
  row.title = !last.empty() && korv::text::is_valid_utf8(last) ? last : m.name;
  row.server = m.server;
  row.server_name = m.server_name;
  row.when = recording_when_text(static_cast<std::int64_t>(m.started_ms), now_ms);
  row.duration = m.ended_ms ? elapsed_text(recorded_span_ms(m)) : std::string("not saved");
  row.size = size_text(info.size);
  row.folder = korv::text::sanitize_utf8(info.folder.string());
  row.values = m.values;
  row.messages = m.messages;
  row.dropped = m.dropped_values + m.dropped_chunks;
  // A failed recording sets both flags, as any state but Complete counts as incomplete.
  row.incomplete = m.state != RecordingState::Complete;
  row.failed = m.state == RecordingState::Failed;
  return row;
}

std::vector<RecordingRow> recording_rows(std::span<const RecordingInfo> infos, std::int64_t now_ms) {
  std::vector<RecordingRow> rows;
  rows.reserve(infos.size());
  for (const RecordingInfo& info : infos) rows.push_back(recording_row(info, now_ms));
  return rows;
}

void poll_recording_loads(LoadedRecordings& loads) {
  for (auto& [folder, load] : loads) {
    auto* loading = std::get_if<RecordingLoading>(&load);
    if (loading == nullptr) continue;
    if (auto answer = loading->answer.try_pop()) {
      if (auto* view = std::get_if<RecordingView>(&*answer)) {
        // The assignment destroys the receiver that `loading` points to, so `loading` must not be
        // used after it.
        load = RecordingLoaded{std::move(*view)};
      } else {
        load = RecordingFailed{std::move(std::get<std::string>(*answer))};
      }
    } else if (loading->answer.ended()) {
      load = RecordingFailed{std::string(recording_reader_stopped)};
    }
  }
}

}  // namespace opc::ui
