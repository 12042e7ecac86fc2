// The secret store's folder, and the parents it makes, are private to the user.
#include <cerrno>
#include <system_error>

#include <sys/stat.h>

#include "app/secrets_file.hpp"

namespace korvel {

std::expected<void, std::string> make_private_folders(const std::filesystem::path& folder) {
  std::filesystem::path prefix;
  for (const auto& part : folder) {
    prefix /= part;
    if (prefix == prefix.root_path() || part == "." || part == "..") continue;
    struct stat st {};
    if (::stat(prefix.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return std::unexpected(std::error_code(ENOTDIR, std::generic_category()).message());
      continue;
    }
    if (errno != ENOENT) return std::unexpected(std::error_code(errno, std::generic_category()).message());
    if (::mkdir(prefix.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;  // made by someone else meanwhile
      return std::unexpected(std::error_code(errno, std::generic_category()).message());
    }
    // The umask may have taken bits away (or, with 0777, all of them): set the mode exactly.
    if (::chmod(prefix.c_str(), 0700) != 0) {
      return std::unexpected(std::error_code(errno, std::generic_category()).message());
    }
  }
  // The store's own folder may have been made first by another writer (the log, a protocol's
  // files) with the umask's mode: it is made private before anything secret is written into
  // it. Parents that were there are left as they are.
  if (folder.empty()) return {};
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return std::unexpected(std::error_code(errno, std::generic_category()).message());
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return std::unexpected(std::error_code(errno, std::generic_category()).message());
  return {};
}

}  // namespace korvel
