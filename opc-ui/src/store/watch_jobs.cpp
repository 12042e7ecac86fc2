#include "store/watch_jobs.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "korv/write_file.hpp"

namespace opc::ui {
namespace {

std::error_code last_error() { return {errno, std::generic_category()}; }

// Creates or truncates the file (never through a link put in its place), writes every byte
// and flushes it to the disk.
std::expected<void, std::error_code> write_flushed(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return std::unexpected(last_error());
  auto written = korv::write_all_fd(fd, bytes);
  if (written && ::fsync(fd) != 0) written = std::unexpected(last_error());
  if (::close(fd) != 0 && written) written = std::unexpected(last_error());
  return written;
}

void flush_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::filesystem::path watch_temporary_path(const std::filesystem::path& target) {
  std::filesystem::path out = target;
  const std::string name = target.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) out.replace_filename(name + ".yaml.tmp");
  else out.replace_filename(name.substr(0, dot) + ".yaml.tmp");
  return out;
}

WatchSaveOutcome save_watch_list(const std::filesystem::path& target, const WatchList& list) {
  auto text = write_watch_list(list);
  if (!text) return std::unexpected(fmt::format("{}: {}", target.string(), text.error().text()));
  const std::filesystem::path temporary = watch_temporary_path(target);
  std::error_code failure;
  if (auto written = write_flushed(temporary, *text); !written) {
    failure = written.error();
  } else if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    failure = last_error();
  }
  if (failure) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return std::unexpected(fmt::format("{}: {}", target.string(), failure.message()));
  }
  flush_folder(target.parent_path());
  return std::move(*text);
}

void save_watch_list_job(Sender<WatchSaveOutcome> sender, std::filesystem::path target, WatchList list,
                         std::function<void()> repaint) {
  sender.send(save_watch_list(target, list));
  if (repaint) repaint();
  sender.reset();
}

void load_watch_list_job(Sender<WatchLoadOutcome> sender, std::filesystem::path path, std::function<void()> repaint) {
  sender.send(read_watch_list_file(path));
  if (repaint) repaint();
  sender.reset();
}

}  // namespace opc::ui
