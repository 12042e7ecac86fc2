// The recordings library: listing the recording folders and opening one of them.
#include "opc/recording/library.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "korv/log.hpp"
#include "korv/text/unicode.hpp"
#include "opc/recording/folder.hpp"
#include "opc/recording/trace_walk.hpp"

namespace opc {

namespace {

// Finds recordings on disk and loads one into memory. Both paths go through read_recording_info,
// which needs a readable manifest: the listing skips a folder without one and logs it at debug
// level, while opening returns the error. Opening then builds a series table from the manifest,
// reads the value rows against it and walks the trace. A missing values or trace file is noted
// among the problems and the rest still opens; other read errors end the opening.
constexpr std::string_view log_target = "opc_ui::recordings";

// The file's bytes, or the system's error (ENOENT for a missing file).
std::expected<std::string, std::error_code> read_bytes(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  std::string out;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      // A signal interrupted the read before it gave any bytes, so it is tried again.
      if (errno == EINTR) continue;
      // Kept before close, which may overwrite errno.
      const std::error_code error(errno, std::generic_category());
      ::close(fd);
      return std::unexpected(error);
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

// A file that is missing or can't be measured counts as 0, so a recording without its trace still
// gets a size.
std::uint64_t size_or_zero(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::uint64_t>(size);
}

// Compares component by component, not as one string: "a/b" comes before "a-b" because "a" is less
// than "a-b", although '-' sorts before '/' as a byte.
bool path_before(const std::filesystem::path& a, const std::filesystem::path& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](const std::filesystem::path& x, const std::filesystem::path& y) {
                                        return x.native() < y.native();
                                      });
}

std::error_code not_utf8() { return std::make_error_code(std::errc::illegal_byte_sequence); }

}  // namespace

std::string recording_error_text(const RecordingError& error) {
  const std::string what = std::holds_alternative<std::error_code>(error.error)
                               ? std::get<std::error_code>(error.error).message()
                               : std::get<std::string>(error.error);
  return error.path.string() + ": " + what;
}

std::expected<RecordingInfo, RecordingError> read_recording_info(const std::filesystem::path& folder) {
  const auto path = folder / manifest_file_name;
  auto text = read_bytes(path);
  if (!text) return std::unexpected(RecordingError{path, text.error()});
  auto manifest = read_manifest(*text);
  if (!manifest) return std::unexpected(RecordingError{path, manifest.error()});
  RecordingInfo info;
  info.manifest = std::move(*manifest);
  info.folder = folder;
  // The size covers the values and trace files; the manifest's own bytes are left out.
  info.size = size_or_zero(folder / values_file_name) + size_or_zero(folder / trace_file_name);
  return info;
}

RecordingListing::RecordingListing(const std::filesystem::path& root) {
  std::error_code ec;
  it_ = std::filesystem::directory_iterator(root, ec);
  // A root that can't be read gives an end iterator, so the listing is empty and no error is
  // reported.
  if (ec) it_ = std::filesystem::directory_iterator();
}

std::optional<RecordingInfo> RecordingListing::next() {
  const std::filesystem::directory_iterator end;
  while (it_ != end) {
    // The entry is copied before the iterator moves on, as the reference it yields does not
    // outlive the increment.
    const std::filesystem::directory_entry entry = *it_;
    std::error_code ec;
    it_.increment(ec);
    // A failed step ends the listing after this entry, which is still examined below.
    if (ec) it_ = end;
    std::error_code kind_error;
    // A link to a folder is not a recording folder here.
    if (!entry.is_directory(kind_error) || kind_error || entry.is_symlink(kind_error)) continue;
    auto info = read_recording_info(entry.path());
    if (info) return std::move(*info);
    korv::log_debug(log_target, "not a recording",
                    {{"folder", entry.path().string()}, {"error", recording_error_text(info.error())}});
  }
  return std::nullopt;
}

std::optional<RecordingInfo> next_opc_recording(RecordingListing& listing) { return listing.next(); }

std::vector<RecordingInfo> list_opc_recordings(const std::filesystem::path& root) {
  std::vector<RecordingInfo> out;
  RecordingListing listing(root);
  while (auto info = next_opc_recording(listing)) out.push_back(std::move(*info));
  // Newest start first; recordings with the same start time are ordered by path, so the result
  // does not depend on the directory's order.
  std::sort(out.begin(), out.end(), [](const RecordingInfo& a, const RecordingInfo& b) {
    if (a.manifest.started_ms != b.manifest.started_ms) return a.manifest.started_ms > b.manifest.started_ms;
    return path_before(a.folder, b.folder);
  });
  return out;
}

std::expected<OpenedRecording, RecordingError> open_opc_recording(const std::filesystem::path& folder) {
  auto info = read_recording_info(folder);
  if (!info) return std::unexpected(std::move(info.error()));
  OpenedRecording out;
  SeriesTable table(info->manifest);
  // The initial values go in before the rows are read, as both work on the same table.
  add_initial_values(table, info->manifest);

  const auto values_path = folder / values_file_name;
  auto values = read_bytes(values_path);
  // Just "no such file" is forgiven; a permission or I/O error on the same file fails the opening.
  if (!values && values.error() == std::errc::no_such_file_or_directory) {
    out.problems.add(std::string(values_file_name) + " is missing");
  } else if (!values) {
    return std::unexpected(RecordingError{values_path, values.error()});
  } else if (!korv::text::is_valid_utf8(*values)) {
    return std::unexpected(RecordingError{values_path, not_utf8()});
  } else {
    out.rows = read_values_rows(*values, table, out.problems);
  }

  const auto trace_path = folder / trace_file_name;
  auto trace = read_bytes(trace_path);
  if (!trace && trace.error() == std::errc::no_such_file_or_directory) {
    out.problems.add(std::string(trace_file_name) + " is missing");
  } else if (!trace) {
    return std::unexpected(RecordingError{trace_path, trace.error()});
  } else {
    // The trace is binary, so it gets no UTF-8 check, unlike the values text above.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(trace->data());
    out.chunks = walk_recording_trace({bytes, trace->size()}, std::chrono::steady_clock::now(), out.problems);
  }
  // The series are moved out last, because read_values_rows takes the table and needs them in
  // place.
  out.series = std::move(table.series);
  out.info = std::move(*info);
  return out;
}

}  // namespace opc
