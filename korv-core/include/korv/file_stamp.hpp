#pragma once
// Noticing that a file changed on disk since it was last read or written: what the file was
// then (which file, its time and size, a hash of its bytes), compared with what it is now.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "korv/read_file.hpp"

namespace korv {

// A file as it was read or written. A file with the same identity, time and size is taken as
// unchanged without reading it; otherwise its bytes decide, so a file replaced by the same
// text (a checkout, a touch) has not changed.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified_ns = 0;
  std::uint64_t size = 0;
  std::uint64_t content_hash = 0;
  bool operator==(const FileStamp&) const = default;
};

// A 64-bit hash of the bytes (FNV-1a): enough to tell an outside edit from the file's own text.
std::uint64_t content_hash(std::string_view bytes);
// The hash of bytes that follow those whose hash is `before`: the hash of a text fed in pieces.
std::uint64_t content_hash(std::uint64_t before, std::string_view bytes);

// The stamp of `path` that holds `bytes` (just written to it): the file's identity now and the
// bytes' hash. None when the file cannot be looked at.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path, std::string_view bytes);

// A whole file read with its stamp. The identity is taken before the bytes are read, so an
// edit made during the read is still noticed later.
struct StampedText {
  std::string text;
  FileStamp stamp;
};
// The file's bytes and stamp, or the error of read_whole_file.
std::expected<StampedText, std::string> read_stamped_file(const std::filesystem::path& path);

// The file read as read_whole_file_in_pieces reads it, handing its pieces to `take`, and its stamp.
std::expected<FileStamp, std::string> read_stamped_file_in_pieces(const std::filesystem::path& path,
                                                                  const PieceTaker& take);

enum class DiskChange : std::uint8_t {
  unchanged,  // the file holds what was read or written (or it cannot be looked at)
  changed,    // another text is there now
  gone,       // no file is there any more
};
// Whether the file at `path` still holds what `stamp` was taken of. Reads the file only when
// its identity, time or size moved.
DiskChange disk_change(const std::filesystem::path& path, const FileStamp& stamp);

}  // namespace korv
