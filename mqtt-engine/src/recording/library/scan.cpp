// The recordings folder: one summary per recording folder, newest first.
#include <algorithm>
#include <fmt/format.h>
#include <fmt/std.h>

#include "korv/read_file.hpp"
#include "mqtt/engine/recording/library.hpp"

namespace mqtt::engine {

// Needs a manifest that parses and has exactly the supported format version.
std::expected<MqttRecordingSummary, std::string> read_recording_summary(const std::filesystem::path& folder) {
  const auto path = folder / "recording.json";
  auto text = korv::read_whole_file(path);
  if (!text) return std::unexpected(text.error());
  auto meta = read_recording_manifest(*text);
  if (!meta) return std::unexpected(fmt::format("{}: {}", path.string(), meta.error()));
  if (meta->version != recording_format_version)
    return std::unexpected(fmt::format("{}: recording format version {} is not supported (this reads version {})", path.string(),
                                       meta->version, recording_format_version));
  MqttRecordingSummary s;
  s.meta = std::move(*meta);
  s.folder = folder;
  for (const char* file : {"packets.pcapng", "values.csv", "events.csv"}) {
    // A file whose size cannot be read adds nothing to the total and raises no error, so a
    // recording that lacks one is still listed.
    std::error_code ec;
    const auto size = std::filesystem::file_size(folder / file, ec);
    if (!ec) s.bytes_on_disk += size;
  }
  return s;
}

std::vector<MqttRecordingSummary> scan_recordings(const std::filesystem::path& root) {
  std::vector<MqttRecordingSummary> out;
  std::error_code ec;
  // The error-code forms do not throw: a root that cannot be opened gives an empty list, and an
  // error during the walk ends it with the summaries found so far.
  std::filesystem::directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code e;
    // Links are tested first, because is_directory follows them and would accept a link to a
    // folder.
    if (it->is_symlink(e) || e) continue;
    if (!it->is_directory(e) || e) continue;
    // A folder without a readable manifest is left out without a message.
    if (auto s = read_recording_summary(it->path())) out.push_back(std::move(*s));
  }
  sort_recording_summaries(out);
  return out;
}

void sort_recording_summaries(std::vector<MqttRecordingSummary>& summaries) {
  if (summaries.size() < 2) return;
  std::stable_sort(summaries.begin(), summaries.end(), [](const MqttRecordingSummary& a, const MqttRecordingSummary& b) {
    const auto sa = static_cast<std::int64_t>(a.meta.started_ms), sb = static_cast<std::int64_t>(b.meta.started_ms);
    if (sa != sb) return sa > sb;
    // Recordings with the same start time are ordered by path, so the result does not depend on
    // the order of the directory.
    return a.folder < b.folder;
  });
}

void sort_series_points(std::vector<SeriesPoint>& points) {
  if (points.size() < 2) return;
  // Points with equal times keep their file order.
  std::stable_sort(points.begin(), points.end(), [](const SeriesPoint& a, const SeriesPoint& b) { return a.time_ms < b.time_ms; });
}

}  // namespace mqtt::engine
