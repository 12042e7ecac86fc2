#include "korv/file_stamp.hpp"

#include <sys/stat.h>

#include <cerrno>

#include "korv/read_file.hpp"

namespace korv {
namespace {

// The stamp's identity part of the file at `path`; the errno when it cannot be looked at.
std::expected<FileStamp, int> identity_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::unexpected(errno);
  FileStamp stamp;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.modified_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  return stamp;
}

bool same_identity(const FileStamp& a, const FileStamp& b) {
  return a.device == b.device && a.inode == b.inode && a.modified_ns == b.modified_ns && a.size == b.size;
}

}  // namespace

std::uint64_t content_hash(std::string_view bytes) { return content_hash(0xcbf29ce484222325ull, bytes); }

std::uint64_t content_hash(std::uint64_t before, std::string_view bytes) {
  std::uint64_t h = before;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  return h;
}

std::optional<FileStamp> file_stamp(const std::filesystem::path& path, std::string_view bytes) {
  auto stamp = identity_of(path);
  if (!stamp) return std::nullopt;
  stamp->content_hash = content_hash(bytes);
  return *stamp;
}

std::expected<StampedText, std::string> read_stamped_file(const std::filesystem::path& path) {
  auto before = identity_of(path);
  auto text = read_whole_file(path);
  if (!text) return std::unexpected(std::move(text.error()));
  StampedText out;
  // A file that could not be looked at before the read but was read: nothing of it is known,
  // so the next look reads it.
  if (before) out.stamp = *before;
  out.stamp.content_hash = content_hash(*text);
  out.text = std::move(*text);
  return out;
}

std::expected<FileStamp, std::string> read_stamped_file_in_pieces(const std::filesystem::path& path,
                                                                  const PieceTaker& take) {
  // As read_stamped_file: the identity before the bytes, the hash of the bytes as they come.
  auto before = identity_of(path);
  FileStamp stamp;
  if (before) stamp = *before;
  stamp.content_hash = content_hash(std::string_view());
  auto read = read_whole_file_in_pieces(path, [&](std::string_view piece, std::uint64_t size) {
    stamp.content_hash = content_hash(stamp.content_hash, piece);
    return take(piece, size);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return stamp;
}

DiskChange disk_change(const std::filesystem::path& path, const FileStamp& stamp) {
  auto now = identity_of(path);
  if (!now) return now.error() == ENOENT || now.error() == ENOTDIR ? DiskChange::gone : DiskChange::unchanged;
  if (same_identity(*now, stamp)) return DiskChange::unchanged;
  if (now->size != stamp.size) return DiskChange::changed;
  auto text = read_whole_file(path);
  if (!text) return DiskChange::changed;
  return content_hash(*text) == stamp.content_hash ? DiskChange::unchanged : DiskChange::changed;
}

}  // namespace korv
