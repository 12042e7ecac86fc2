#include "store/maps_read.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "store/maps_folder.hpp"

namespace mb::ui {

std::string maps_read_line(const MapsReadProgress& p) {
  std::string line = "Reading " + p.file;
  if (p.file_size > 0) {
    const auto percent = std::min<std::size_t>(100, p.bytes_read * 100 / p.file_size);
    const double mb = static_cast<double>(p.file_size) / 1e6;  // a size shown to a tenth
    line += fmt::format(" \u00B7 {} % of {:.1f} MB", percent, mb);
  }
  if (p.files > 1) line += fmt::format(" \u00B7 file {} of {}", p.file_number, p.files);
  return line;
}

MapsRead::MapsRead(std::filesystem::path folder, std::vector<std::string> names)
    : folder_(std::move(folder)), names_(std::move(names)) {
  for (const auto& name : names_) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(folder_ / name, ec);
    sizes_.push_back(ec ? 0 : static_cast<std::size_t>(size));
  }
}

std::shared_ptr<MapsRead> MapsRead::start(const std::filesystem::path& folder, std::vector<std::string> names,
                                          const Starter& start, std::function<void()> done) {
  std::shared_ptr<MapsRead> read(new MapsRead(folder, std::move(names)));
  // The thread holds the reading alive: a window that closes first leaves it to end alone.
  if (!start("mb-maps-read", [read, done = std::move(done)] {
        read->run();
        if (done) done();
      })) {
    return nullptr;
  }
  return read;
}

void MapsRead::run() {
  MapsIndex index;
  for (std::size_t i = 0; i < names_.size(); ++i) {
    {
      std::lock_guard lock(mutex_);
      current_ = i;
      bytes_read_.store(0, std::memory_order_relaxed);
    }
    index.emplace(names_[i], read_map_entry(folder_ / names_[i], &bytes_read_));
  }
  std::lock_guard lock(mutex_);
  read_ = std::move(index);
}

bool MapsRead::reads(std::string_view file) const {
  return std::find(names_.begin(), names_.end(), file) != names_.end();
}

MapsReadProgress MapsRead::progress() const {
  std::lock_guard lock(mutex_);
  MapsReadProgress p;
  if (names_.empty()) return p;
  const std::size_t at = std::min(current_, names_.size() - 1);
  p.file = names_[at];
  p.file_number = at + 1;
  p.files = names_.size();
  p.file_size = sizes_[at];
  p.bytes_read = bytes_read_.load(std::memory_order_relaxed);
  return p;
}

std::optional<MapsIndex> MapsRead::take() {
  std::lock_guard lock(mutex_);
  std::optional<MapsIndex> out = std::move(read_);
  read_.reset();
  return out;
}

}  // namespace mb::ui
