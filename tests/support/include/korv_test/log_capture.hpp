#pragma once
// The program's log as a test reads it: the logger is installed once per test process, at
// "info", into a file of its own, and a test takes what was logged after a mark.
//
//   auto& log = korv_test::LogCapture::get();
//   log.mark();
//   ... run the code under test ...
//   EXPECT_EQ(korv_test::count_of(log.since_mark(), "secret saved"), 1u);
#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "korv/log.hpp"
#include "korv_test/temp_dir.hpp"

namespace korv_test {

class LogCapture {
 public:
  // The process's one capture; its folder goes at exit, and later lines are dropped by the logger.
  static LogCapture& get() {
    static LogCapture log;
    return log;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // What was logged since the last mark (or the start), and a new mark.
  std::string since_mark() {
    std::string all = std::filesystem::exists(path_) ? read_file(path_) : std::string();
    std::string fresh = all.substr(std::min(mark_, all.size()));
    mark_ = all.size();
    return fresh;
  }
  void mark() { (void)since_mark(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  LogCapture() : dir_("korvel-test-log"), path_(dir_ / "korvel.log") {
    korv::install_logger(*korv::LogFilter::parse("info"), path_);
  }
  TempDir dir_;
  std::filesystem::path path_;
  std::size_t mark_ = 0;
};

// How often `part` occurs in `text`, overlapping occurrences included.
inline std::size_t count_of(std::string_view text, std::string_view part) {
  if (part.empty()) return 0;
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace korv_test
