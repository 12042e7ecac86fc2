// Writing a whole buffer to a descriptor, and the error of a write that accepts nothing.
#include <cerrno>
#include <string>

#include <unistd.h>

#include "korv/write_file.hpp"

namespace korv {
namespace {

class WriteZeroCategory final : public std::error_category {
 public:
  const char* name() const noexcept override { return "korv.io"; }
  std::string message(int) const override { return "write zero: failed to write whole buffer"; }
};

}  // namespace

std::error_code write_zero_error() {
  static const WriteZeroCategory* category = new WriteZeroCategory();  // never destroyed
  return {1, *category};
}

std::expected<void, std::error_code> write_all_fd(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::error_code(errno, std::generic_category()));
    }
    if (n == 0) return std::unexpected(write_zero_error());
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace korv
