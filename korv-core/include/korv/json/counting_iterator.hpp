#pragma once
// A char input iterator for nlohmann-json's SAX reader that publishes how many bytes the reader
// has taken, so a handler can tell where in the text each event stands (for the line and column
// of a fault, or the end of a key).
#include <cstddef>
#include <iterator>

namespace korv {

class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // `base` is the text's first byte, `at` where this iterator stands; `*consumed` is set to the
  // bytes passed since `base` on each step.
  CountingIterator(const char* base, const char* at, std::size_t* consumed) : base_(base), at_(at), consumed_(consumed) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    *consumed_ = static_cast<std::size_t>(at_ - base_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

 private:
  const char* base_;
  const char* at_;
  std::size_t* consumed_;
};

}  // namespace korv
