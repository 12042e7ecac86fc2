// Recording files: names, rows, frame lines, buffering and write errors.
#include "mb/engine/recorder.hpp"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <system_error>
#include <unistd.h>

#include "korv/text/unicode.hpp"
#include "korv/whole_items.hpp"
#include "korv/write_file.hpp"

namespace mb::engine {

BufferedFile::BufferedFile(int fd) : fd_(fd) { buffer_.reserve(recorder_buffer_size); }

BufferedFile::BufferedFile(BufferedFile&& o) noexcept
    : fd_(o.fd_),
      buffer_(std::move(o.buffer_)),
      buffered_items_(o.buffered_items_),
      written_bytes_(o.written_bytes_),
      written_items_(o.written_items_) {
  // The source gives up the descriptor, so its destructor does not close the file the new object
  // now owns.
  o.fd_ = -1;
}

BufferedFile& BufferedFile::operator=(BufferedFile&& o) noexcept {
  if (this != &o) {
    // The file held so far is closed without writing its buffer. Assigning an empty BufferedFile
    // is therefore the way to drop a file with whatever was still buffered.
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    buffer_ = std::move(o.buffer_);
    buffered_items_ = o.buffered_items_;
    written_bytes_ = o.written_bytes_;
    written_items_ = o.written_items_;
    o.fd_ = -1;
  }
  return *this;
}

BufferedFile::~BufferedFile() {
  // Buffered text is lost here as well; close() must be called first to write it and to learn of
  // an error.
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> BufferedFile::write_out(std::string_view text, std::uint64_t items) {
  // The counters move on after a complete write and not otherwise, so written_bytes_ is the length
  // up to the last whole item, the place from which the next append starts.
  if (auto r = korv::append_whole(fd_, written_bytes_, text); !r) return r.error().message();
  written_bytes_ += text.size();
  written_items_ += items;
  return std::nullopt;
}

std::optional<std::string> BufferedFile::flush() {
  if (buffer_.empty() || fd_ < 0) return std::nullopt;
  auto e = write_out(buffer_, buffered_items_);
  // The buffer is emptied even when the write failed, so its items are not tried again and never
  // enter the written count.
  buffer_.clear();
  buffered_items_ = 0;
  return e;
}

std::optional<std::string> BufferedFile::append(std::string_view text, std::uint64_t items) {
  // Text that fills the buffer exactly still fits. What is already buffered goes out first, so a
  // text too large for the buffer can be written directly below without overtaking earlier items.
  if (buffer_.size() + text.size() > recorder_buffer_size) {
    if (auto e = flush()) return e;
  }
  if (text.size() > recorder_buffer_size) return write_out(text, items);
  buffer_.append(text);
  buffered_items_ += items;
  return std::nullopt;
}

std::optional<std::string> BufferedFile::close() {
  auto e = flush();
  if (fd_ >= 0) {
    // A flush error wins over an error from close. The descriptor is given up either way, so a
    // second call does nothing.
    if (::close(fd_) != 0 && !e) e = std::error_code(errno, std::generic_category()).message();
    fd_ = -1;
  }
  return e;
}

// Makes a file name part from a connection id. Slashes, dots and blanks become '-', so the result
// stays a single path component. Runs are kept and the ends trimmed: "(Pump 1 / A)" gives
// "Pump-1---A", and an id with nothing usable, such as "///", gives "connection".
std::string recording_slug(std::string_view id) {
  std::string out;
  for (const auto& c : korv::text::decode_utf8(id)) {
    if (c.valid && (korv::text::is_alphabetic(c.code) || korv::text::is_numeric(c.code) || c.code == U'_'))
      out.append(id.substr(c.offset, c.length));
    else
      out.push_back('-');
  }
  std::size_t b = out.find_first_not_of('-');
  if (b == std::string::npos) return "connection";
  std::size_t e = out.find_last_not_of('-');
  return out.substr(b, e - b + 1);
}

std::string recording_stamp(std::int64_t wall_us) {
  std::time_t t = static_cast<std::time_t>(wall_us / 1'000'000);
  std::tm tm{};
  // The stamp is in local time, while the rows inside the files are in UTC. Names can also repeat
  // when the clock is set back, which the numbering in open_recording takes care of.
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
  return buf;
}

std::string utc_time_text(std::int64_t wall_us) {
  std::int64_t secs = wall_us / 1'000'000;
  std::int64_t ms = (wall_us % 1'000'000) / 1000;
  // Division rounds toward zero, so times before 1970 need a step back to keep the milliseconds
  // positive: -1500 us gives second -1 and 998 ms, written as 23:59:59.998 of the day before.
  if (wall_us < 0 && wall_us % 1'000'000 != 0) {
    secs -= 1;
    ms = ((wall_us % 1'000'000) + 1'000'000) / 1000;
  }
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                     tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
}

std::string frame_outcome_text(const ExchangeOutcome& o) {
  switch (o.kind) {
    case ExchangeOutcome::Kind::Ok: return "ok";
    case ExchangeOutcome::Kind::Exception:
      return fmt::format("exception {:02X} ({})", o.exception, exception_name(o.exception));
    case ExchangeOutcome::Kind::NoReply: return "timeout";
    case ExchangeOutcome::Kind::CrcMismatch: return fmt::format("crc computed {:04X} received {:04X}", o.computed, o.received);
    case ExchangeOutcome::Kind::Failed: return "malformed: " + o.failure;
  }
  return {};
}

void csv_field(std::string& line, std::string_view text) {
  // A field is quoted when it holds a comma, a quote or a line break, and inner quotes are
  // doubled: Flow "A" becomes "Flow ""A""".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    line.append(text);
    return;
  }
  line.push_back('"');
  for (char c : text) {
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

namespace {
void append_bytes(std::string& out, const std::vector<std::uint8_t>* bytes) {
  // A missing or empty frame is written as '-', so the line keeps its number of parts; the bytes
  // 0F and A0 are written as "0F A0".
  if (!bytes || bytes->empty()) {
    out.push_back('-');
    return;
  }
  static constexpr char digits[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < bytes->size(); ++i) {
    if (i) out.push_back(' ');
    out.push_back(digits[(*bytes)[i] >> 4]);
    out.push_back(digits[(*bytes)[i] & 15]);
  }
}

std::int64_t wall_of(const Recorder& r, std::uint64_t t_us) {
  // A time before the start is raised to the start, since the unsigned subtraction would wrap to a
  // huge number. With a start of 5000000, a time of 7500000 lands 2.5 s after the starting wall
  // time and 4000000 lands on it. The wall clock is read once, at opening, so setting it later
  // does not make the rows jump.
  std::uint64_t t = t_us < r.started_us ? r.started_us : t_us;
  return r.started_wall_us + static_cast<std::int64_t>(t - r.started_us);
}
}  // namespace

void format_frame_lines(std::string& out, const FrameLogEntry& e, std::int64_t sent_wall_us, std::int64_t done_wall_us) {
  // Directions are seen from this program: it sends the request as a master but receives it as a
  // simulator, so the two labels change places.
  bool sim = e.origin == origin_simulator;
  out += utc_time_text(sent_wall_us);
  out += fmt::format(" {} unit={} fc={:02} ", sim ? "RX" : "TX", e.unit, e.function);
  append_bytes(out, &e.request);
  out.push_back('\n');
  out += utc_time_text(done_wall_us);
  out += fmt::format(" {} unit={} fc={:02} ", sim ? "TX" : "RX", e.unit, e.function);
  append_bytes(out, e.reply ? &*e.reply : nullptr);
  out.push_back(' ');
  out += frame_outcome_text(e.outcome);
  out.push_back('\n');
}

std::expected<Recorder, std::string> open_recording(std::string connection_id, std::string folder,
                                                    std::uint64_t started_us) {
  std::error_code ec;
  std::filesystem::path dir(folder);
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(ec.message());
  auto wall = std::chrono::duration_cast<std::chrono::microseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
  std::string stem = recording_slug(connection_id) + "-" + recording_stamp(wall);
  // Two recordings started in the same second must not overwrite each other: both files are
  // created exclusively, and a taken name gets "-2", "-3" ... appended.
  for (int n = 1; n < 10000; ++n) {
    std::string base = n == 1 ? stem : fmt::format("{}-{}", stem, n);
    auto readings_path = dir / (base + "-readings.csv");
    auto frames_path = dir / (base + "-frames.txt");
    int rfd = ::open(readings_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (rfd < 0) {
      if (errno == EEXIST) continue;
      return std::unexpected(std::error_code(errno, std::generic_category()).message());
    }
    int ffd = ::open(frames_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (ffd < 0) {
      int err = errno;
      ::close(rfd);
      // Both files must share one base name, so when the frames name is taken the new readings
      // file is removed again before the next number is tried.
      if (err == EEXIST) {
        std::filesystem::remove(readings_path, ec);
        continue;
      }
      return std::unexpected(std::error_code(err, std::generic_category()).message());
    }
    Recorder r;
    // The id may be moved out now because each path from here on returns; the loop never comes
    // round to need it again.
    r.connection_id = std::move(connection_id);
    r.readings = BufferedFile(rfd);
    r.frames = BufferedFile(ffd);
    r.folder = folder;
    r.base = base;
    r.started_us = started_us;
    r.started_wall_us = wall;
    r.line.reserve(256);
    // The header goes out at once: a file cut back after a failed write keeps it. A disk that
    // refuses it refuses the recording, and its two files go again.
    std::optional<std::string> e = r.readings.append("time,unit,register,raw_words,value,unit_of_measure\n", 0);
    if (!e) e = r.readings.flush();
    if (e) {
      // Dropping both files first closes their descriptors and discards the buffers before the
      // names are removed.
      r.readings = BufferedFile();
      r.frames = BufferedFile();
      std::filesystem::remove(readings_path, ec);
      std::filesystem::remove(frames_path, ec);
      return std::unexpected(*e);
    }
    return r;
  }
  return std::unexpected(std::string("every file name of this second is taken"));
}

void write_reading_row(Recorder& r, const ReadingRow& row) {
  // After the first error rows are dropped without a report; callers learn of the failure from
  // first_error.
  if (!r.first_error) {
    r.line.clear();
    r.line += utc_time_text(wall_of(r, row.time_us));
    r.line += fmt::format(",{},", row.unit);
    csv_field(r.line, row.name);
    r.line.push_back(',');
    for (std::size_t i = 0; i < row.words.size(); ++i) {
      if (i) r.line.push_back(' ');
      r.line += fmt::format("{:04X}", row.words[i]);
    }
    r.line.push_back(',');
    csv_field(r.line, row.value);
    r.line.push_back(',');
    csv_field(r.line, row.unit_of_measure);
    r.line.push_back('\n');
    if (auto e = r.readings.append(r.line)) return fail_recording(r, std::move(*e));
    // This counts rows taken, which may still be in the buffer; fail_recording corrects it to the
    // rows actually written.
    ++r.readings_rows;
  }
}

void write_frame_lines(Recorder& r, const FrameLogEntry& entry) {
  if (!r.first_error) {
    r.line.clear();
    format_frame_lines(r.line, entry, wall_of(r, entry.sent_us), wall_of(r, entry.done_us));
    // Both lines of an exchange go in as one item, so a cut to the last whole item cannot leave a
    // request without its reply line.
    if (auto e = r.frames.append(r.line)) return fail_recording(r, std::move(*e));
    ++r.frames_written;
  }
}

void fail_recording(Recorder& r, std::string error) {
  // The first error is the one kept, as later ones tend to follow from it.
  if (r.first_error) return;
  r.first_error = std::move(error);
  // What the buffers took before the failure still goes out where it fits (the cut of the
  // failed file may have made room); nothing taken after it is written. Both files end at
  // their last whole item, and the counts say what they hold.
  (void)r.readings.flush();
  (void)r.frames.flush();
  // With 100 rows taken, 80 written and the last 20 refused, the count goes back to 80.
  r.readings_rows = r.readings.items_written();
  r.frames_written = r.frames.items_written();
}

void flush_recording(Recorder& r) {
  if (r.first_error) return;
  // If the readings fail, the frames are still flushed, inside fail_recording.
  if (auto e = r.readings.flush()) fail_recording(r, std::move(*e));
  else if (auto f = r.frames.flush()) fail_recording(r, std::move(*f));
}

std::optional<std::string> finish_recording(Recorder& r) {
  flush_recording(r);
  if (r.first_error) {
    // The buffers were written out at the failure as far as they fit; closing writes nothing.
    r.readings = BufferedFile();
    r.frames = BufferedFile();
    return r.first_error;
  }
  // Both files are closed before either result is looked at, so an error in the first does not
  // leave the second unwritten.
  auto e1 = r.readings.close();
  auto e2 = r.frames.close();
  if (e1) return e1;
  return e2;
}

}  // namespace mb::engine
