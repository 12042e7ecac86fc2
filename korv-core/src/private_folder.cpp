#include "korv/private_folder.hpp"

#include <stdlib.h>

#include <cerrno>
#include <system_error>

namespace korv {

std::expected<std::filesystem::path, std::string> make_private_folder(std::string_view prefix,
                                                                       const std::filesystem::path& parent) {
  std::filesystem::path base = parent;
  if (base.empty()) {
    std::error_code ec;
    base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
  }
  // mkdtemp makes the folder with mode 0700 and fails rather than take one that exists.
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  return std::filesystem::path(pattern);
}

}  // namespace korv
