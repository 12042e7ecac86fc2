#include "korv/read_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

namespace korv {

std::expected<std::string, std::string> read_file_head(const std::filesystem::path& path, std::size_t limit) {
  const auto failed = [&](int err) {
    return std::unexpected(fmt::format("{}: {}", path.string(), std::generic_category().message(err)));
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  std::string text;
  char buf[65536];
  while (text.size() < limit) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - text.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return failed(err);
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
  return read_file_head(path, std::string().max_size());
}

}  // namespace korv
