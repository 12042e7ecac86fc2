// The log file writer: opened on the first line, kept open, rotated to "<path>.1" when a
// line would take it past the limit. One mutex covers the descriptor, the gathered lines and
// the byte count, so the size check, the rotation and the write of a line are one step for
// every thread. The byte count includes the gathered lines, so a rotation happens where it
// would if every line had been written at once.
#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "korv/log.hpp"
#include "korv/write_file.hpp"

namespace korv {

LogFile::LogFile(std::filesystem::path path, std::uint64_t limit) : path_(std::move(path)), limit_(limit) {}

LogFile::~LogFile() {
  if (fd_ >= 0) {
    (void)write_out();
    ::close(fd_);
  }
}

std::expected<void, std::error_code> LogFile::open_file() {
  if (fd_ >= 0) return {};
  const std::filesystem::path folder = path_.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(ec);
  }
  int fd;
  do {
    fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  struct stat st {};
  written_ = (::fstat(fd, &st) == 0 && st.st_size > 0) ? static_cast<std::uint64_t>(st.st_size) : 0;
  fd_ = fd;
  return {};
}

std::expected<void, std::error_code> LogFile::write_out() {
  if (pending_.empty()) return {};
  auto result = write_all_fd(fd_, pending_);
  if (!result) written_ -= pending_.size();  // what the file holds is not known exactly; near enough
  pending_.clear();
  return result;
}

std::expected<void, std::error_code> LogFile::make_room(std::size_t line) {
  if (auto opened = open_file(); !opened) return opened;
  if (written_ > 0 && written_ + line > limit_) {
    auto out = write_out();
    ::close(fd_);
    fd_ = -1;
    std::filesystem::path older = path_;
    older += ".1";
    // The older generation goes first, so the rename finds its name free: ext4 treats a
    // rename over an existing file as a replacement to make durable, and allocates and starts
    // writing the renamed file's blocks before it returns, which made each rotation take
    // milliseconds. Its lines are dropped either way. A failed rename leaves the file in
    // place: it is reopened below, its length read again, and the next line tries the
    // rotation once more.
    (void)::unlink(older.c_str());
    (void)::rename(path_.c_str(), older.c_str());
    written_ = 0;
    if (auto opened = open_file(); !opened) return opened;
    if (!out) return out;
  }
  return {};
}

std::expected<void, std::error_code> LogFile::write_all(std::string_view line) {
  if (line.empty()) return {};
  std::lock_guard lock(mutex_);
  if (auto room = make_room(line.size()); !room) return room;
  if (auto out = write_out(); !out) return out;
  auto result = write_all_fd(fd_, line);
  if (result) written_ += line.size();
  return result;
}

std::expected<void, std::error_code> LogFile::append(std::string_view line) {
  if (line.empty()) return {};
  std::lock_guard lock(mutex_);
  if (auto room = make_room(line.size()); !room) return room;
  if (pending_.size() + line.size() > buffer_bytes)
    if (auto out = write_out(); !out) return out;
  if (line.size() >= buffer_bytes) {
    auto result = write_all_fd(fd_, line);
    if (result) written_ += line.size();
    return result;
  }
  if (pending_.capacity() < buffer_bytes) pending_.reserve(buffer_bytes);
  pending_.append(line);
  written_ += line.size();
  return {};
}

std::expected<void, std::error_code> LogFile::flush() {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) return {};
  return write_out();
}

}  // namespace korv
