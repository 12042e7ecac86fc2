/*
 * Tries write_text_file first and, only when that fails for lack of disk space or quota,
 * overwrites the existing file within the blocks it already holds.
 */
#include "korv/write_in_place.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace korv {
namespace {

bool disk_full(const std::error_code& e) {
  // std::errc has no constant for EDQUOT, so the quota case compares the raw errno value.
  return e == std::errc::no_space_on_device || (e.category() == std::generic_category() && e.value() == EDQUOT);
}

std::expected<void, std::error_code> overwrite_allocated(const std::filesystem::path& path, std::string_view bytes) {
  const auto failed = [] { return std::unexpected(std::error_code(errno, std::generic_category())); };
  // Without O_CREAT only an existing file is opened; O_NONBLOCK keeps a FIFO from blocking the
  // open before the S_ISREG test.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return failed();
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) return failed();
  // st_blocks counts 512-byte units: 8 of them hold 4096 bytes, so 5000 bytes are refused before a
  // byte is changed.
  const auto allocated = static_cast<std::uint64_t>(st.st_blocks) * 512;
  if (!S_ISREG(st.st_mode) || bytes.size() > allocated) return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? failed() : std::unexpected(write_zero_error());
    done += static_cast<std::size_t>(n);
  }
  // Cuts off the tail of a longer old text once the new bytes are in place.
  if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0 || ::fdatasync(fd) != 0) return failed();
  return {};
}

}  // namespace

std::expected<void, std::error_code> write_text_file_or_in_place(const std::filesystem::path& path,
                                                                 std::string_view bytes, WriteOptions options) {
  auto written = write_text_file(path, bytes, options);
  if (written || !disk_full(written.error())) return written;
  if (auto over = overwrite_allocated(path, bytes); over) return over;
  // The caller sees the first error, not that of the fallback.
  return written;
}

}  // namespace korv
