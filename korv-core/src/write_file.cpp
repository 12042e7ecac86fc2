// The atomic file write: a temporary file beside the target, flushed, renamed over the
// target, then the folder flushed. On failure the target keeps its old content and no
// temporary file is left.
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "korv/write_file.hpp"

namespace korv {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Flushes the folder's entries so the rename itself survives a crash. Best effort: some
// file systems refuse to flush a folder.
void sync_folder(const std::filesystem::path& folder) {
  const char* name = folder.empty() ? "." : folder.c_str();
  int fd;
  do {
    fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::filesystem::path temporary_path_for(const std::filesystem::path& path) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  return temp;
}

std::expected<void, std::error_code> write_text_file(const std::filesystem::path& path, std::string_view bytes,
                                                     WriteOptions options) {
  auto failed = [&options](WriteStep step, std::error_code ec) -> std::expected<void, std::error_code> {
    if (options.failed_step) *options.failed_step = step;
    return std::unexpected(ec);
  };
  const std::filesystem::path folder = path.parent_path();
  if (options.create_parents && !folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return failed(WriteStep::folder, ec);
  }
  const std::filesystem::path temp = temporary_path_for(path);

  const mode_t mode = options.mode.value_or(0644);
  int fd;
  do {
    // O_NOFOLLOW: a link planted at the temporary name must not redirect the write.
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failed(WriteStep::temporary, last_error());

  // Every failure from here on removes the temporary file, so a full disk is not left
  // fuller by a partial copy.
  auto discard = [&temp, &failed](WriteStep step, std::error_code ec) -> std::expected<void, std::error_code> {
    (void)::unlink(temp.c_str());
    return failed(step, ec);
  };
  auto fail = [fd, &discard](std::error_code ec) -> std::expected<void, std::error_code> {
    ::close(fd);
    return discard(WriteStep::temporary, ec);
  };
  // An explicit mode is exact, whatever the umask or a stale temporary file's mode; set it
  // before a byte is written.
  if (options.mode && ::fchmod(fd, *options.mode) != 0) return fail(last_error());
  if (auto written = write_all_fd(fd, bytes); !written) return fail(written.error());
  if (::fsync(fd) != 0) return fail(last_error());
  if (::close(fd) != 0) return discard(WriteStep::temporary, last_error());
  if (::rename(temp.c_str(), path.c_str()) != 0) return discard(WriteStep::rename, last_error());
  sync_folder(folder);
  return {};
}

}  // namespace korv
