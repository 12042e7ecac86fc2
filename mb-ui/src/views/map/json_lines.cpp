#include "views/map/json_lines.hpp"

#include <malloc.h>

namespace mb::ui {

namespace {

// From this size on, freeing the text is followed by a trim of the heap: glibc keeps the
// freed pages of a long-lived heap otherwise.
constexpr std::size_t trimmed_from = std::size_t{8} << 20;

}  // namespace

JsonLines::JsonLines(std::string text) : text_(std::move(text)) {
  std::size_t start = 0, points = 0;
  starts_.push_back(0);
  for (std::size_t i = 0; i < text_.size(); ++i) {
    const auto c = static_cast<unsigned char>(text_[i]);
    if (c == '\n') {
      widest_ = std::max(widest_, points);
      points = 0;
      start = i + 1;
      if (start < text_.size()) starts_.push_back(start);
    } else if ((c & 0xC0) != 0x80) {
      ++points;
    }
  }
  widest_ = std::max(widest_, points);
}

JsonLines::~JsonLines() {
  const bool large = text_.size() >= trimmed_from;
  std::string().swap(text_);
  std::vector<std::size_t>().swap(starts_);
  if (large) ::malloc_trim(0);
}

std::string_view JsonLines::line(std::size_t i) const {
  const std::size_t start = starts_[i];
  std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] : text_.size();
  if (end > start && text_[end - 1] == '\n') --end;
  return std::string_view(text_).substr(start, end - start);
}

}  // namespace mb::ui
