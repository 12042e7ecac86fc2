/*
 * Holds an exclusive flock on a lock file for as long as an object lives. Acquiring makes the
 * folder if asked, opens or creates the lock file, then waits until other holders let go. The
 * destructor closes the descriptor and leaves the lock file in place.
 */
#include "file_lock.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/secrets_file.hpp"

namespace korvel {
namespace {

std::string os_error(int code) { return std::error_code(code, std::generic_category()).message(); }

}  // namespace

std::expected<SecretsFileLock, std::string> SecretsFileLock::acquire(const std::filesystem::path& folder,
                                                                     bool create_folder) {
  if (create_folder) {
    if (auto made = make_private_folders(folder); !made) return std::unexpected(made.error());
  }
  const std::filesystem::path path = folder / secrets_lock_file_name;
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of programs started by exec, which would otherwise go on
    // holding the lock.
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT && !create_folder) return SecretsFileLock(-1);
    return std::unexpected(os_error(errno));
  }
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // Saved first, since close may change errno.
    const int code = errno;
    ::close(fd);
    return std::unexpected(os_error(code));
  }
  return SecretsFileLock(fd);
}

SecretsFileLock::~SecretsFileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace korvel
