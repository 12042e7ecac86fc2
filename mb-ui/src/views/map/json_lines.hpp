#pragma once
// The map's JSON text as the JSON tab draws it: the text of one state of the map and where each
// of its lines starts, so a frame lays out only the lines in view.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mb::ui {

class JsonLines {
 public:
  explicit JsonLines(std::string text);
  JsonLines(const JsonLines&) = delete;
  JsonLines& operator=(const JsonLines&) = delete;
  // A large text's pages are handed back to the system once it is freed.
  ~JsonLines();

  std::size_t count() const { return starts_.size(); }
  // Line `i` without its newline.
  std::string_view line(std::size_t i) const;
  // The characters (code points) of the longest line.
  std::size_t widest() const { return widest_; }
  std::size_t bytes() const { return text_.size(); }

 private:
  std::string text_;
  std::vector<std::size_t> starts_;
  std::size_t widest_ = 0;
};

}  // namespace mb::ui
