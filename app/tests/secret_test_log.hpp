#pragma once
// The log of a secret-store test program: the logger is installed once per process, at
// "info", into a file of its own; a test reads what was logged after a mark.
#include <filesystem>
#include <string>

#include "korv/log.hpp"
#include "korv_test/temp_dir.hpp"

namespace secret_test {

class TestLog {
 public:
  static TestLog& get() {
    static TestLog log;  // its folder goes at exit; later lines are dropped by the logger
    return log;
  }
  // What was logged since the last mark (or the start), and a new mark.
  std::string since_mark() {
    std::string all = std::filesystem::exists(path_) ? korv_test::read_file(path_) : std::string();
    std::string fresh = all.substr(std::min(mark_, all.size()));
    mark_ = all.size();
    return fresh;
  }
  void mark() { (void)since_mark(); }

 private:
  TestLog() : dir_("korvel-secret-log"), path_(dir_ / "korvel.log") {
    korv::install_logger(*korv::LogFilter::parse("info"), path_);
  }
  korv_test::TempDir dir_;
  std::filesystem::path path_;
  std::size_t mark_ = 0;
};

inline std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

}  // namespace secret_test
