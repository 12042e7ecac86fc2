#include "korv/read_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>

#include <fmt/format.h>

namespace korv {
namespace {

// The largest file read whole: a configuration or project file is far smaller, and a link to
// an endless device must not fill the memory.
constexpr std::uint64_t whole_file_limit = std::uint64_t{64} << 20;

// Why a path that is not a regular file is refused, as the end of a sentence.
std::string_view not_regular(mode_t mode) {
  if (S_ISFIFO(mode)) return "it is a named pipe, not a regular file";
  if (S_ISCHR(mode)) return "it is a character device, not a regular file";
  if (S_ISBLK(mode)) return "it is a block device, not a regular file";
  if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
  return "it is not a regular file";
}

// Closes the descriptor when the read ends, however it ends.
struct Fd {
  int fd;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads at most `limit` bytes, handing them to `take` as they come (with the file's size) until
// it says to stop; a file whose size is over `refuse_over` is refused before any byte is read.
// The open never waits (a named pipe with no writer would hold it), and what the path leads to,
// links followed, must be a regular file.
std::expected<void, std::string> read_regular(const std::filesystem::path& path, std::size_t limit,
                                              std::optional<std::uint64_t> refuse_over, const PieceTaker& take) {
  const auto failed = [&](int err) {
    return std::unexpected(fmt::format("{}: {}", path.string(), std::generic_category().message(err)));
  };
  const Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) return failed(errno);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return failed(errno);
  // A folder is refused in the system's words, as a read of it always was.
  if (S_ISDIR(st.st_mode)) return failed(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::unexpected(fmt::format("{}: {}", path.string(), not_regular(st.st_mode)));
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (refuse_over && size > *refuse_over)
    return std::unexpected(fmt::format("{}: it is {} bytes, over the limit of {} MiB", path.string(), size, *refuse_over >> 20));
  std::size_t read = 0;
  char buf[65536];
  while (read < limit) {
    const ssize_t n = ::read(file.fd, buf, std::min(sizeof buf, limit - read));
    if (n < 0) {
      if (errno == EINTR) continue;
      return failed(errno);
    }
    if (n == 0) break;
    read += static_cast<std::size_t>(n);
    // A file that grew past the limit while it was read is refused like one that was over it.
    if (refuse_over && read > *refuse_over)
      return std::unexpected(
          fmt::format("{}: it grew over the limit of {} MiB while it was read", path.string(), *refuse_over >> 20));
    if (!take(std::string_view(buf, static_cast<std::size_t>(n)), size)) return {};
  }
  return {};
}

// Gathers what read_regular reads into one text.
std::expected<std::string, std::string> read_text(const std::filesystem::path& path, std::size_t limit,
                                                  std::optional<std::uint64_t> refuse_over) {
  std::string text;
  auto read = read_regular(path, limit, refuse_over, [&](std::string_view piece, std::uint64_t size) {
    if (text.empty()) text.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, limit)));
    text.append(piece);
    return true;
  });
  if (!read) return std::unexpected(std::move(read.error()));
  return text;
}

}  // namespace

std::expected<std::string, std::string> read_file_head(const std::filesystem::path& path, std::size_t limit) {
  return read_text(path, limit, std::nullopt);
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  // One byte past the limit tells a file that grew while it was read from one that fits.
  return read_text(path, static_cast<std::size_t>(whole_file_limit) + 1, whole_file_limit);
}

std::expected<void, std::string> read_whole_file_in_pieces(const std::filesystem::path& path, const PieceTaker& take) {
  return read_regular(path, static_cast<std::size_t>(whole_file_limit) + 1, whole_file_limit, take);
}

std::string read_error_reason(const std::filesystem::path& path, std::string error) {
  const std::string prefix = path.string() + ": ";
  if (error.starts_with(prefix)) error.erase(0, prefix.size());
  return error;
}

}  // namespace korv
