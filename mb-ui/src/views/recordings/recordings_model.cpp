// The recordings folder scan, the frame search of a frame log and the delete of a session.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <system_error>

#include "korv/text/unicode.hpp"
#include "views/recordings/recordings_model.hpp"

namespace mb::ui {

namespace fs = std::filesystem;

// Reads in blocks of 64 KB, so a long log is never held whole. A file that cannot be opened counts
// as 0 lines.
std::uint64_t count_file_lines(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  std::vector<char> block(65536);
  std::uint64_t lines = 0;
  bool any = false;
  char last = '\n';
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    // The last, short read puts the stream in a failed state but still delivers bytes, so they are
    // counted by gcount before the loop tests the stream again.
    const auto n = static_cast<std::size_t>(in.gcount());
    if (n == 0) break;
    any = true;
    lines += static_cast<std::uint64_t>(std::count(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n), '\n'));
    last = block[n - 1];
  }
  // A last line without a newline counts too: "a\nb" has one newline and gives 2, "a\nb\n" also
  // gives 2, and an empty file gives 0.
  if (any && last != '\n') ++lines;
  return lines;
}

// Finds the connection whose id begins the session name, ending there or before '-' or '_'. The
// longest id wins: with "plc" and "plc-2", the name "plc-2-20240229-101500" belongs to "plc-2",
// while "plcx-1" matches neither.
std::optional<std::string> session_connection(std::string_view name, const std::vector<std::string>& ids) {
  const std::string* best = nullptr;
  for (const auto& id : ids) {
    if (id.empty() || id.size() > name.size() || !name.starts_with(id)) continue;
    if (id.size() < name.size() && name[id.size()] != '-' && name[id.size()] != '_') continue;
    if (!best || id.size() >= best->size()) best = &id;
  }
  if (!best) return std::nullopt;
  return *best;
}

namespace {

// Days from 1970-01-01 in the Gregorian calendar. Years are taken to start in March, which puts
// the leap day last, and are grouped in eras of 400 years or 146097 days. For 1970-01-01: y
// becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Has no checks of its own: the caller has verified the digits and passes four at most, so the int
// cannot overflow.
int number(std::string_view s) {
  int v = 0;
  for (char c : s) v = v * 10 + (c - '0');
  return v;
}

std::optional<std::int64_t> modified_secs(const fs::directory_entry& entry) {
  std::error_code ec;
  const auto t = entry.last_write_time(ec);
  if (ec) return std::nullopt;
  // The file clock may count from another epoch, so the time is converted to the system clock to
  // give Unix seconds.
  const auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

struct Found {
  fs::path path;
  std::string name;
  std::uint64_t size = 0;
  std::optional<std::int64_t> modified;
};

bool name_less(const std::string& a, const std::string& b) { return a < b; }

}  // namespace

// Reads a time from the last 15 characters, as in "plc-20240229-101500". The stamp must be the
// whole name or follow a '-', and impossible dates give none: 20230229 is refused because 2023 is
// no leap year.
std::optional<std::int64_t> session_name_time(std::string_view name) {
  if (name.size() < 15) return std::nullopt;
  if (name.size() > 15 && name[name.size() - 16] != '-') return std::nullopt;
  const std::string_view t = name.substr(name.size() - 15);
  if (t[8] != '-' || !digits(t.substr(0, 8)) || !digits(t.substr(9))) return std::nullopt;
  const int y = number(t.substr(0, 4)), mo = number(t.substr(4, 2)), d = number(t.substr(6, 2));
  const int h = number(t.substr(9, 2)), mi = number(t.substr(11, 2)), s = number(t.substr(13, 2));
  static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Second 60 is let through for leap seconds and comes out as second 0 of the next minute.
  if (mo < 1 || mo > 12 || d < 1 || h > 23 || mi > 59 || s > 60) return std::nullopt;
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > month_days[mo - 1] + (mo == 2 && leap ? 1 : 0)) return std::nullopt;
  return days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
}

// Works in three steps: collects the matching files, joins readings and frames of one name and
// folder into sessions, and sorts them. Only `folder` and its direct subfolders are searched.
void scan_recordings_folder(RecordingsViewState& state, const fs::path& folder, const std::vector<std::string>& ids,
                            const LineCounter& count) {
  state.scan_error.reset();
  std::vector<Found> files;
  std::vector<std::pair<fs::path, int>> stack{{folder, 0}};
  while (!stack.empty()) {
    const auto [dir, depth] = stack.back();
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) {
      // Only a failure to open the top folder is reported; a subfolder that cannot be opened is
      // passed over.
      if (depth == 0) state.scan_error = ec.message();
      continue;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::directory_entry& entry = *it;
      std::error_code type_ec;
      // Linked folders are not entered, and real ones only from the top level.
      if (entry.is_directory(type_ec) && !entry.is_symlink(type_ec)) {
        if (depth == 0) stack.emplace_back(entry.path(), 1);
        continue;
      }
      const std::string name = entry.path().filename().string();
      if (!name.ends_with("-readings.csv") && !name.ends_with("-frames.txt")) continue;
      std::error_code size_ec;
      const std::uint64_t size = entry.file_size(size_ec);
      if (size_ec) continue;
      files.push_back(Found{entry.path(), name, size, modified_secs(entry)});
    }
  }

  std::vector<RecordingSession> sessions;
  for (const auto& f : files) {
    if (!korv::text::is_valid_utf8(f.name)) continue;
    bool readings = false;
    std::string base;
    // The suffixes are 13 and 11 characters long, and what is left in front of them is the session
    // name shared by both files.
    if (f.name.size() > 12 && f.name.ends_with("-readings.csv")) {
      readings = true;
      base = f.name.substr(0, f.name.size() - 13);
    } else if (f.name.size() >= 11 && f.name.ends_with("-frames.txt")) {
      base = f.name.substr(0, f.name.size() - 11);
    } else {
      continue;
    }
    // A file with the same path, size and modified time keeps its earlier count, so repeated scans
    // with one state do not read it again. An unknown time enters the key as 0.
    const LineKey key{f.path.string(), f.size, f.modified.value_or(0)};
    std::uint64_t lines = 0;
    if (auto c = state.line_cache.find(key); c != state.line_cache.end()) {
      lines = c->second;
    } else {
      lines = count(f.path);
      state.line_cache.emplace(key, lines);
    }
    SessionFile file{f.path, f.size, lines, f.modified};
    const fs::path parent = f.path.parent_path();
    auto same = std::find_if(sessions.begin(), sessions.end(), [&](const RecordingSession& s) {
      const auto& existing = s.readings ? s.readings : s.frames;
      // The folder is compared as well, so equal names in two folders stay separate sessions.
      return s.name == base && existing && existing->path.parent_path() == parent;
    });
    if (same == sessions.end()) {
      RecordingSession s;
      s.name = base;
      s.connection = session_connection(base, ids);
      s.name_time = session_name_time(base);
      sessions.push_back(std::move(s));
      // Adding may move the vector's storage, so the iterator is taken afresh.
      same = sessions.end() - 1;
    }
    (readings ? same->readings : same->frames) = std::move(file);
  }

  const auto time_of = [](const RecordingSession& s) {
    std::optional<std::int64_t> t;
    for (const auto* f : {&s.readings, &s.frames}) {
      if (*f && (*f)->modified && (!t || *(*f)->modified < *t)) t = (*f)->modified;
    }
    return t;
  };
  // Newest first, by the earlier time of a session's two files. Sessions without a time come last,
  // and ties are settled by name.
  std::stable_sort(sessions.begin(), sessions.end(), [&](const RecordingSession& a, const RecordingSession& b) {
    const auto ta = time_of(a), tb = time_of(b);
    if (ta && tb && *ta != *tb) return *ta > *tb;
    if (ta.has_value() != tb.has_value()) return ta.has_value();
    return name_less(a.name, b.name);
  });
  state.sessions = std::move(sessions);
  // Keeps the position, not the session: with index 5 selected and three sessions found, index 2
  // is selected.
  state.selected = state.sessions.empty() ? 0 : std::min(state.selected, state.sessions.size() - 1);
  state.scanned = true;
}

RecordingsScanner folder_recordings_scanner() {
  return [](const fs::path& folder, const std::vector<std::string>& ids) {
    // The state is new for each call, so line counts are not carried over between scans, and an
    // error of the scan stays behind in it.
    RecordingsViewState state;
    scan_recordings_folder(state, folder, ids);
    std::vector<RecordingSummary> out;
    for (const auto& s : state.sessions) {
      RecordingSummary r;
      r.name = s.name;
      r.connection = s.connection;
      if (s.readings) r.readings = RecordingFile{s.readings->size, s.readings->lines, s.readings->modified};
      if (s.frames) r.frames = RecordingFile{s.frames->size, s.frames->lines, s.frames->modified};
      r.started = s.name_time;
      out.push_back(std::move(r));
    }
    return out;
  };
}

std::uint64_t session_reads(const RecordingSession& s) {
  // Takes off the first line, with the test before it keeping an empty file from wrapping below
  // zero.
  return s.readings && s.readings->lines >= 1 ? s.readings->lines - 1 : 0;
}
std::uint64_t session_frames(const RecordingSession& s) { return s.frames ? s.frames->lines : 0; }
std::uint64_t session_size(const RecordingSession& s) {
  return (s.readings ? s.readings->size : 0) + (s.frames ? s.frames->size : 0);
}

namespace {

// The bytes of the white-space character at `at`, 0 when it is none.
std::size_t white_space_length(std::string_view text, std::size_t at) {
  const auto c = korv::text::decode_utf8_at(text, at);
  return c.valid && korv::text::is_white_space(c.code) ? c.length : 0;
}

// Needs exactly two hex digits, so "0x01" or "003" is no token and ends a run.
bool hex_token(std::string_view t) {
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  return t.size() == 2 && hex(t[0]) && hex(t[1]);
}

// The line's longest run (the first of equal ones) of at least four hex tokens.
std::optional<std::string> line_candidate(std::string_view text) {
  std::vector<std::string_view> best, run;
  const auto close_run = [&] {
    // The strict comparison keeps the first of equally long runs.
    if (run.size() > best.size()) best = run;
    run.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t ws = white_space_length(text, i);
    // White space and commas separate tokens without ending the run: "01 03, 02 00" is one run of
    // four and comes back as "01 03 02 00".
    if (ws > 0 || text[i] == ',') {
      i += ws > 0 ? ws : 1;
      continue;
    }
    // The character at `i` is no separator, so the token holds at least one byte and the loop
    // always moves on.
    std::size_t j = i;
    while (j < text.size() && text[j] != ',' && white_space_length(text, j) == 0) ++j;
    const std::string_view token = text.substr(i, j - i);
    if (hex_token(token)) {
      run.push_back(token);
    } else {
      close_run();
    }
    i = j;
  }
  // A run that reaches the end of the line has not been closed yet.
  close_run();
  if (best.size() < 4) return std::nullopt;
  std::string out;
  for (const auto t : best) {
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

}  // namespace

// Prefers lines with '<', searching only what follows it: the first such line with a frame ends
// the search, even if a plain line matched earlier. The first plain match is returned only when no
// '<' line yields one.
std::optional<std::string> find_hex_frame(std::string_view text) {
  std::optional<std::string> first;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto lt = line.find('<');
    const std::string_view searched = lt == std::string_view::npos ? line : line.substr(lt + 1);
    if (auto c = line_candidate(searched)) {
      if (lt != std::string_view::npos) return c;
      if (!first) first = std::move(c);
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return first;
}

// Tries both files even if the first fails, and returns the first failure. A false result without
// an error code means the file was already gone, which is reported as a failure too.
std::optional<std::string> delete_session_files(const PendingDelete& pending) {
  std::optional<std::string> failure;
  for (const auto* path : {&pending.readings, &pending.frames}) {
    if (!*path) continue;
    std::error_code ec;
    if (!fs::remove(**path, ec) || ec) {
      if (!failure) failure = ec ? ec.message() : std::string("No such file or directory");
    }
  }
  return failure;
}

}  // namespace mb::ui
