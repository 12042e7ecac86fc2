#pragma once
// Map files read off the GUI thread: the reader's progress, which the window shows while a
// large map loads, and the entries it read, which the GUI thread takes once it is done.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "store/store.hpp"

namespace mb::ui {

// How far the reader is: the file it reads, its place among the files and its bytes.
struct MapsReadProgress {
  std::string file;
  std::size_t file_number = 0;  // 1 for the first
  std::size_t files = 0;
  std::size_t bytes_read = 0;
  std::size_t file_size = 0;
  bool operator==(const MapsReadProgress&) const = default;
};

// "Reading large.mbmap.json · 40 % of 47.5 MB", with " · file 2 of 3" when there are several.
std::string maps_read_line(const MapsReadProgress& progress);

class MapsRead {
 public:
  // What the thread is started with: a name for it and its body.
  using Starter = std::function<bool(std::string name, std::function<void()> body)>;

  // Reads `names` of `folder`, in order, on a thread of `start`; `done` is called from that
  // thread once every file is read (the window repaints then). None when no thread started.
  static std::shared_ptr<MapsRead> start(const std::filesystem::path& folder, std::vector<std::string> names,
                                         const Starter& start, std::function<void()> done);

  // The files it reads, in order.
  const std::vector<std::string>& names() const { return names_; }
  bool reads(std::string_view file) const;
  MapsReadProgress progress() const;
  // The entries, once every file is read; none before. Taken once.
  std::optional<MapsIndex> take();

 private:
  MapsRead(std::filesystem::path folder, std::vector<std::string> names);
  void run();

  const std::filesystem::path folder_;
  const std::vector<std::string> names_;
  std::vector<std::size_t> sizes_;  // by file, as listed
  std::atomic<std::size_t> bytes_read_{0};
  mutable std::mutex mutex_;
  std::size_t current_ = 0;
  std::optional<MapsIndex> read_;
};

}  // namespace mb::ui
