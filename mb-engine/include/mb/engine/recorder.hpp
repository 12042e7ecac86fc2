#pragma once
// Recording one connection: the readings CSV and the frames text file, their names, row and
// line formats and the handling of write errors.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mb/engine/model.hpp"

namespace mb::engine {

// A file of whole items (rows, line pairs) written through a 64 KiB buffer. A write that fails
// (a full disk) cuts the file back to its last whole item, so the file never ends in a part of
// one, and what the buffer held is dropped.
class BufferedFile {
 public:
  BufferedFile() = default;
  explicit BufferedFile(int fd);
  BufferedFile(BufferedFile&& other) noexcept;
  BufferedFile& operator=(BufferedFile&& other) noexcept;
  ~BufferedFile();

  // Appends `items` whole items of text; writes the buffer out first when it cannot take the
  // text. An error text on failure.
  std::optional<std::string> append(std::string_view text, std::uint64_t items = 1);
  std::optional<std::string> flush();
  std::optional<std::string> close();
  // The items the file holds whole, written out.
  std::uint64_t items_written() const { return written_items_; }

 private:
  // Writes the text at the end of what is written; on failure cuts the file back to it.
  std::optional<std::string> write_out(std::string_view text, std::uint64_t items);

  int fd_ = -1;
  std::string buffer_;
  std::uint64_t buffered_items_ = 0;
  std::uint64_t written_bytes_ = 0;
  std::uint64_t written_items_ = 0;
};

inline constexpr std::size_t recorder_buffer_size = 65536;
// How often a recording's buffers are written out however little they hold, so that a crash
// loses at most this much of it.
inline constexpr std::chrono::milliseconds recorder_flush_period{1000};

struct Recorder {
  std::string connection_id;
  BufferedFile readings;
  BufferedFile frames;
  std::string folder;
  std::string base;  // "<slug>-<stamp>" as created (a "-2" ... suffix when taken)
  std::uint64_t started_us = 0;
  std::int64_t started_wall_us = 0;  // microseconds since 1970-01-01 UTC
  // Rows and frames taken; after a failed write, those the files hold whole.
  std::uint64_t readings_rows = 0;
  std::uint64_t frames_written = 0;
  std::string line;
  // The first failed write, after which nothing more is written: the recording has failed.
  std::optional<std::string> first_error;
};

// A recording that ended because a write failed: which, and the system's words for it.
struct RecordingFailure {
  std::string connection_id;
  std::string base;   // the recording's "<slug>-<stamp>"
  std::string error;  // "No space left on device"
  std::uint64_t serial = 0;  // counts the failures, so each is taken once
  bool operator==(const RecordingFailure&) const = default;
};

// One decoded register for the readings file.
struct ReadingRow {
  std::uint64_t time_us = 0;
  std::uint8_t unit = 0;
  std::string_view name;
  std::span<const std::uint16_t> words;
  std::string_view value;
  std::string_view unit_of_measure;
};

// The connection id with every character that is neither alphanumeric nor "_" made "-",
// outer "-" trimmed; "connection" when nothing is left.
std::string recording_slug(std::string_view connection_id);
// "%Y%m%d-%H%M%S" in local time (TZ honoured).
std::string recording_stamp(std::int64_t wall_us);
// "2024-05-01T12:00:00.123Z".
std::string utc_time_text(std::int64_t wall_us);
// "ok", "exception 02 (Illegal data address)", "timeout", "crc computed ... received ...",
// "malformed: <text>".
std::string frame_outcome_text(const ExchangeOutcome& outcome);
// Appends a CSV field, quoted when it holds a comma, a quote, a CR or an LF.
void csv_field(std::string& line, std::string_view text);
// The two lines of a frame-log entry, each ended by a line feed.
void format_frame_lines(std::string& out, const FrameLogEntry& entry, std::int64_t sent_wall_us,
                        std::int64_t done_wall_us);

// Creates the folder and both files (never truncating an existing recording).
std::expected<Recorder, std::string> open_recording(std::string connection_id, std::string folder,
                                                    std::uint64_t started_us);
void write_reading_row(Recorder& recorder, const ReadingRow& row);
void write_frame_lines(Recorder& recorder, const FrameLogEntry& entry);
// Writes out both buffers (the first error is kept, and nothing more is written after one).
void flush_recording(Recorder& recorder);
// Marks the recording failed with the error of a write: the counts become what the files hold
// whole.
void fail_recording(Recorder& recorder, std::string error);
// Writes out both buffers and closes; the first error of the recording, or of the close.
std::optional<std::string> finish_recording(Recorder& recorder);

}  // namespace mb::engine
