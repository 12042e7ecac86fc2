#pragma once
// A fresh folder from mkdtemp, removed at the end unless KORVEL_KEEP_TEST_DIRS is set.
#include <filesystem>
#include <string>
#include <string_view>

namespace korv_test {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "korvel-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& rest) const { return path_ / rest; }

 private:
  std::filesystem::path path_;
};

// Whole-file helpers for tests.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace korv_test
