// The Modbus recordings in the shell's Recordings list, with their size, count and time texts.
#include <ctime>

#include <fmt/format.h>

#include "views/recordings/recordings.hpp"

namespace mb::ui {
std::string size_text(std::uint64_t bytes) {
  // The unit is chosen from the exact byte count before rounding, so 999999 still counts as
  // kilobytes and reads "1000 KB".
  if (bytes < 1000) return fmt::format("{} B", bytes);
  if (bytes < 1000000) return fmt::format("{:.0f} KB", static_cast<double>(bytes) / 1000.0);
  return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1000000.0);
}

namespace {

std::string calendar_text(const std::tm& t) {
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return fmt::format("{} {}, {:02}:{:02}", months[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min);
}

}  // namespace

std::string format_thousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits left are a multiple of three: 1234567 has seven digits,
    // so commas come before index 1 (six left) and index 4 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::optional<std::pair<std::string, std::string>> format_recording_time(const RecordingSummary& s) {
  std::tm t{};
  if (s.started) {
    const std::time_t secs = static_cast<std::time_t>(*s.started);
    // The name's time was turned into seconds as if it were UTC, so reading it back as UTC returns
    // the very digits of the name.
    if (gmtime_r(&secs, &t) == nullptr) return std::nullopt;
    return std::pair{calendar_text(t), std::string("file name")};
  }
  std::optional<std::int64_t> modified;
  // Takes the earlier modified time of the two files and passes over a file that is absent or has
  // no known time.
  for (const auto* file : {&s.readings, &s.frames}) {
    if (*file && (*file)->modified && (!modified || *(*file)->modified < *modified)) modified = (*file)->modified;
  }
  if (!modified) return std::nullopt;
  const std::time_t secs = static_cast<std::time_t>(*modified);
  if (localtime_r(&secs, &t) == nullptr) return std::nullopt;
  return std::pair{calendar_text(t), std::string("file time")};
}

std::optional<korv::RecordingEntry> recording_entry(const RecordingSummary& s, const ModbusStore& store) {
  if (!s.connection || store.find_profile(*s.connection) == nullptr) return std::nullopt;
  korv::RecordingEntry e;
  e.id = s.name;
  e.name = s.name;
  e.connection = *s.connection;
  if (auto time = format_recording_time(s)) e.start = time->first;
  const std::uint64_t bytes = (s.readings ? s.readings->size : 0) + (s.frames ? s.frames->size : 0);
  // The first line of a readings file is not counted as a read, so at least two lines are needed:
  // 101 lines give "100 reads". Otherwise the entry counts frame lines, 0 without a frame log. The
  // size covers both files in either case.
  if (s.readings && s.readings->lines >= 2) {
    e.summary = fmt::format("{} reads \xC2\xB7 {}", format_thousands(s.readings->lines - 1), size_text(bytes));
  } else {
    e.summary = fmt::format("{} frame lines \xC2\xB7 {}", format_thousands(s.frames ? s.frames->lines : 0), size_text(bytes));
  }
  e.extra = "recording:" + s.name;
  return e;
}

std::vector<korv::RecordingEntry> recording_entries(const std::vector<RecordingSummary>& summaries, const ModbusStore& store,
                                                    const std::set<std::string, std::less<>>& failed) {
  std::vector<korv::RecordingEntry> out;
  for (const auto& s : summaries) {
    auto e = recording_entry(s, store);
    // Recordings without a saved connection are left out here.
    if (!e) continue;
    e->failed = failed.contains(s.name);
    out.push_back(std::move(*e));
  }
  return out;
}

}  // namespace mb::ui
