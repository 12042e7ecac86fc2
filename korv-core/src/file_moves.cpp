/*
 * Moves files without ever replacing an existing one. Files with a given suffix go from one folder
 * to another by an atomic rename, or by an exclusive copy followed by removing the source when the
 * rename does not work. A broken file is set aside next to its old place under a time-stamped
 * name, with a counter when that name is taken. Both rely on the kernel refusing an existing
 * target, since a check made beforehand could be outdated by the time of the move.
 */
#include "korv/file_moves.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "korv/text/unicode.hpp"

namespace korv {
using namespace korv::text;
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

enum class CopyOutcome { copied, exists, failed };

// Copies into a file that this call creates, so nothing that appeared meanwhile is replaced.
CopyOutcome copy_exclusive(const std::filesystem::path& from, const std::filesystem::path& to, std::error_code& error) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = last_error();
    return CopyOutcome::failed;
  }
  struct stat st {};
  // Carries over the permission bits alone, without set-id or sticky bits; the umask can still
  // narrow them.
  mode_t mode = ::fstat(in, &st) == 0 ? (st.st_mode & 0777) : 0644;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (out < 0) {
    // Saved first, because close may overwrite errno.
    int e = errno;
    ::close(in);
    if (e == EEXIST) return CopyOutcome::exists;
    error = {e, std::generic_category()};
    return CopyOutcome::failed;
  }
  char buffer[64 * 1024];
  bool ok = true;
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = last_error();
      ok = false;
      break;
    }
    if (n == 0) break;
    // write may take fewer bytes than asked, so the rest of the buffer is offered again from where
    // it stopped.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        error = last_error();
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  // Forces the data to disk before success is reported, because the caller then deletes the
  // source, the only other copy.
  if (ok && ::fsync(out) != 0) {
    error = last_error();
    ok = false;
  }
  // Some file systems report a write error only at close; an earlier error is kept over this one.
  if (::close(out) != 0 && ok) {
    error = last_error();
    ok = false;
  }
  ::close(in);
  if (!ok) {
    ::unlink(to.c_str());  // the half-written file is ours
    return CopyOutcome::failed;
  }
  return CopyOutcome::copied;
}

}  // namespace

std::expected<std::size_t, std::error_code> move_files_with_suffix(const std::filesystem::path& source,
                                                                   const std::filesystem::path& target,
                                                                   std::string_view suffix) {
  std::error_code ec;
  std::filesystem::directory_iterator it(source, ec);
  // A source that cannot be opened, a missing one included, counts as nothing to move.
  if (ec) return 0;
  std::size_t moved = 0;
  for (const auto end = std::filesystem::directory_iterator(); it != end; it.increment(ec)) {
    if (ec) break;
    const std::filesystem::path from = it->path();
    const std::string name = from.filename().string();
    if (!is_valid_utf8(name) || !name.ends_with(suffix)) continue;
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) continue;

    std::error_code made;
    // Made only once a matching file turns up, so a source without matches leaves no empty target.
    // An existing folder is no error.
    std::filesystem::create_directories(target, made);
    if (made) return std::unexpected(made);

    const std::filesystem::path to = target / name;
    struct stat there {};
    // A file whose name is taken in the target stays in the source and is not counted.
    if (::stat(to.c_str(), &there) == 0) continue;

    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
      ++moved;
      continue;
    }
    if (errno == EEXIST) continue;  // appeared meanwhile: never replaced
    std::error_code error;
    // Any other rename failure leads here, such as EXDEV when the target is on another file
    // system.
    switch (copy_exclusive(from, to, error)) {
      case CopyOutcome::exists: continue;
      // Stops at the first failure; files moved before it stay moved, but their count is not
      // returned.
      case CopyOutcome::failed: return std::unexpected(error);
      case CopyOutcome::copied: break;
    }
    // If the source cannot be removed, the finished copy stays too, so the file then exists in
    // both folders.
    if (::unlink(from.c_str()) != 0) return std::unexpected(last_error());
    ++moved;
  }
  return moved;
}

}  // namespace korv

namespace korv {
namespace {

// Renames without replacing: renameat2 with RENAME_NOREPLACE, or, on a file system that does
// not offer it, a hard link and an unlink, which cannot replace either.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // Only EINVAL and ENOSYS mean that the no-replace rename is not supported; other errors, EEXIST
  // among them, go to the caller.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  // The file now has both names. If the old one cannot be removed, the new one is taken back so
  // that the caller finds the file as it was.
  if (::unlink(from.c_str()) != 0) {
    int e = errno;
    (void)::unlink(to.c_str());
    return e;
  }
  return 0;
}

// Local time down to the second, so two calls within one second get the same stamp.
std::string broken_stamp(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  ::localtime_r(&t, &local);
  char text[32];
  std::size_t n = std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return std::string(text, n);
}

}  // namespace

std::expected<std::filesystem::path, std::error_code> keep_broken_file(const std::filesystem::path& path,
                                                                       std::chrono::system_clock::time_point now) {
  const std::string base = path.filename().string() + ".broken-" + broken_stamp(now);
  // Tries the plain stamped name first, then the same with -2, -3 and so on. Only a taken name
  // leads to another try; any other error ends the search at once.
  for (unsigned n = 1; n < 100000; ++n) {
    std::filesystem::path kept = path.parent_path() / (n == 1 ? base : base + "-" + std::to_string(n));
    const int e = rename_no_replace(path, kept);
    if (e == 0) return kept;
    if (e != EEXIST) return std::unexpected(std::error_code(e, std::generic_category()));
  }
  return std::unexpected(std::make_error_code(std::errc::file_exists));
}

}  // namespace korv
