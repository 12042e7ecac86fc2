#include "store/watch_jobs.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <fmt/format.h>

#include "korv/read_file.hpp"
#include "korv/text/unicode.hpp"
#include "korv/write_file.hpp"
#include "korv/yaml/reader.hpp"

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

// The start of the line after the one at `at`, or the text's end.
std::size_t next_line(std::string_view text, std::size_t at) {
  const std::size_t end = text.find('\n', at);
  return end == std::string_view::npos ? text.size() : end + 1;
}

// A line that holds nothing to read: empty, blank or only a comment.
bool insignificant(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \r\n");
  return first == std::string_view::npos || line[first] == '#';
}

// A line that opens an item of the block sequence at `indent`: that many spaces, then "-" alone
// or followed by a space.
bool opens_item(std::string_view line, std::size_t indent) {
  if (line.size() <= indent || line.find_first_not_of(' ') != indent || line[indent] != '-') return false;
  return line.size() == indent + 1 || line[indent + 1] == ' ' || line[indent + 1] == '\r' || line[indent + 1] == '\n';
}

constexpr std::size_t items_per_step = 4096;

// The common shape of a watch list, read in steps so that the progress moves and only one
// step's tree is held at a time: "items:" the last key of the document, its items indented
// under it. The part before it is read as a document of its own (with "items:" and nothing
// under it), then the items a step at a time through the same reader, on their own line
// numbers. Nothing when the text has another shape or anything fails: the caller then reads the
// file whole, which gives the list or the first problem exactly as the reader words it.
std::optional<WatchLoadOutcome> read_in_steps(std::string text, bool whole, WatchLoadProgress* progress,
                                              const std::filesystem::path& path) {
  const std::string_view all = text;
  // The "items:" line and where the lines under it start.
  std::optional<std::size_t> items_line;
  std::size_t under = 0;
  for (std::size_t at = 0; at < all.size(); at = next_line(all, at)) {
    const std::size_t end = next_line(all, at);
    std::string_view line = all.substr(at, end - at);
    if (line.empty() || line[0] == ' ' || insignificant(line)) continue;
    if (items_line) return std::nullopt;  // a key after the items
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line == "items:") {
      items_line = at;
      under = end;
    }
  }
  if (!items_line) return std::nullopt;
  auto head = parse_watch_list_text(std::string(all.substr(0, *items_line)) + "items:\n");
  if (!head) return std::nullopt;

  WatchLoadOutcome out;
  KeptWatchList kept(*head);
  WatchList list = std::move(*head);
  std::size_t line_number = 1;
  for (std::size_t at = 0; at < under; at = next_line(all, at)) ++line_number;
  std::optional<std::size_t> indent;
  std::size_t step_start = under;
  std::size_t step_line = line_number;
  std::size_t opened = 0;
  // A step that does not read: the reader's first problem in it, from a document of the part
  // before the items and that step alone, on the file's line numbers (blank lines stand for
  // the steps read before). The steps before it read, so that is the file's first problem;
  // nothing when that document reads after all, and the caller reads the file whole.
  const auto step_failure = [&](std::size_t end) -> std::optional<WatchLoadOutcome> {
    std::string document(all.substr(0, *items_line));
    document += "items:\n";
    std::size_t first = 1;
    for (std::size_t at = 0; at < under; at = next_line(all, at)) ++first;
    document.append(step_line - first, '\n');
    document += all.substr(step_start, end - step_start);
    auto problem = parse_watch_list_text(document);
    if (problem) return std::nullopt;
    WatchLoadOutcome failed;
    failed.list = std::unexpected(fmt::format("{}: {}", path.string(), problem.error().text()));
    failed.text = WatchFileText(text);
    return failed;
  };
  // One step: its lines on their own numbers, the sequence at `indent`, each item read.
  const auto read_step = [&](std::size_t end) -> bool {
    if (step_start == end) return true;
    auto lines = korv::yaml::split_yaml_lines(all.substr(step_start, end - step_start));
    if (!lines) return false;
    for (korv::yaml::YamlLine& l : *lines) l.line += step_line - 1;
    if (lines->empty()) return true;
    std::size_t cursor = 0;
    auto sequence = korv::yaml::parse_yaml_sequence(*lines, cursor, *indent, 1);
    if (!sequence || cursor != lines->size() || !sequence->is_sequence()) return false;
    for (const korv::yaml::YamlValue& element : sequence->items) {
      auto item = read_watch_item(element);
      if (!item) return false;
      kept.add(*item);
      if (whole) list.items.push_back(std::move(*item));
    }
    if (progress != nullptr) {
      progress->done_bytes = end;
      progress->items = kept.size();
    }
    return true;
  };
  for (std::size_t at = under; at < all.size(); at = next_line(all, at), ++line_number) {
    const std::string_view line = all.substr(at, next_line(all, at) - at);
    if (insignificant(line)) continue;
    if (!indent) {
      indent = line.find_first_not_of(' ');
      if (*indent == 0 || !opens_item(line, *indent)) return std::nullopt;
    }
    if (!opens_item(line, *indent)) continue;
    if (++opened > items_per_step) {
      if (!read_step(at)) return step_failure(at);
      step_start = at;
      step_line = line_number;
      opened = 1;
    }
  }
  if (indent && !read_step(all.size())) return step_failure(all.size());
  kept.shrink();
  out.list = std::move(kept);
  if (whole) out.whole = std::move(list);
  out.text = WatchFileText(text);
  return out;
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

WatchLoadOutcome load_watch_list(const std::filesystem::path& path, bool whole, WatchLoadProgress* progress) {
  if (progress != nullptr) {
    std::error_code failed;
    const auto size = std::filesystem::file_size(path, failed);
    if (!failed) progress->total_bytes = size;
  }
  std::optional<WatchLoadOutcome> stepped;
  if (auto read = korv::read_whole_file(path); read && korv::text::is_valid_utf8(*read))
    stepped = read_in_steps(std::move(*read), whole, progress, path);
  WatchLoadOutcome out;
  if (stepped) {
    out = std::move(*stepped);
  } else {
    WatchListFile file = read_watch_list_file(path);
    out.text = WatchFileText(file.text);
    if (file.list) {
      out.list = KeptWatchList(*file.list);
      if (whole) out.whole = std::move(*file.list);
    } else {
      out.list = std::unexpected(std::move(file.list.error()));
    }
  }
#ifdef __GLIBC__
  // The reader's tree of a large file was many small blocks, now free: the pages they held go
  // back to the system instead of staying with the process.
  ::malloc_trim(0);
#endif
  return out;
}

void load_watch_list_job(Sender<WatchLoadOutcome> sender, std::filesystem::path path, std::function<void()> repaint,
                         std::shared_ptr<WatchLoadProgress> progress, bool whole) {
  sender.send(load_watch_list(path, whole, progress.get()));
  if (repaint) repaint();
  sender.reset();
}

}  // namespace opc::ui
