#pragma once
// A watch-list file's text as its page keeps it: packed line by line, each line written as the
// part that differs from one of the few lines before it (a list's lines repeat each other but
// for a number or a name), in blocks of 64 lines that unpack on their own. The page draws the
// lines in view from their blocks; the whole text can be had again byte for byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace opc::ui {

class WatchFileText {
 public:
  static constexpr std::size_t block_lines = 64;

  WatchFileText() = default;
  WatchFileText(std::string_view text);  // NOLINT: a text converts to the form its page keeps
  WatchFileText(const std::string& text) : WatchFileText(std::string_view(text)) {}  // NOLINT
  WatchFileText(const char* text) : WatchFileText(std::string_view(text)) {}         // NOLINT

  // The text's bytes, as read.
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Its lines ("\n" ends one; a last line may have no end) and the most code points on one.
  std::size_t line_count() const { return count_; }
  std::size_t widest() const { return widest_; }
  // Line `index` without its line end ("\n", or "\r\n"); empty past the last.
  std::string line(std::size_t index) const;
  // Calls `each(index, line)` for the lines from `first` up to `last` (at most the count), in
  // order, each without its line end; every block is unpacked once.
  template <class Each>
  void for_each_line(std::size_t first, std::size_t last, Each&& each) const;
  // The whole text again.
  std::string text() const;
  // What the packed form holds, in bytes.
  std::size_t packed_bytes() const { return packed_.capacity() + starts_.capacity() * sizeof(std::uint32_t); }

  friend bool operator==(const WatchFileText& a, std::string_view b) { return a.size_ == b.size() && a.text() == b; }
  friend bool operator==(const WatchFileText& a, const std::string& b) { return a == std::string_view(b); }
  friend bool operator==(const WatchFileText& a, const char* b) { return a == std::string_view(b); }
  friend std::ostream& operator<<(std::ostream& out, const WatchFileText& t) { return out << t.text(); }

 private:
  // Unpacks the lines of block `block` up to line `last` of the text (exclusive), each with its
  // line end, calling `each(index, line)` from line `first` on.
  template <class Each>
  void unpack(std::size_t block, std::size_t first, std::size_t last, Each&& each) const;
  static std::string_view without_end(std::string_view line);

  std::string packed_;
  std::vector<std::uint32_t> starts_;  // where each block starts in packed_
  std::size_t size_ = 0;
  std::size_t count_ = 0;
  std::size_t widest_ = 0;
};

namespace detail {

// Reads a number written seven bits a byte, low bits first; 0 past the end.
inline std::size_t read_packed_number(std::string_view packed, std::size_t& at) {
  std::size_t value = 0;
  for (unsigned shift = 0; at < packed.size() && shift < 64; shift += 7) {
    const auto byte = static_cast<unsigned char>(packed[at++]);
    value |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  return value;
}

// The lines a line may be written against: it names one of them by how far back it is.
inline constexpr std::size_t packed_lookback = 8;

}  // namespace detail

template <class Each>
void WatchFileText::unpack(std::size_t block, std::size_t first, std::size_t last, Each&& each) const {
  // Each line: how far back the line it is written against is (0: none), how many of its
  // first and last bytes it shares with that line, and the bytes between.
  const std::string_view packed(packed_);
  std::size_t at = starts_[block];
  std::string before[detail::packed_lookback];
  std::string line;
  const std::string none;
  for (std::size_t index = block * block_lines; index < last; ++index) {
    const std::size_t back = detail::read_packed_number(packed, at);
    const std::size_t head = detail::read_packed_number(packed, at);
    const std::size_t tail = detail::read_packed_number(packed, at);
    const std::size_t written = detail::read_packed_number(packed, at);
    const std::size_t middle = std::min(written, packed.size() - std::min(at, packed.size()));
    const std::string& ref =
        back >= 1 && back <= detail::packed_lookback ? before[(index - back) % detail::packed_lookback] : none;
    const std::size_t shared_head = std::min(head, ref.size());
    const std::size_t shared_tail = std::min(tail, ref.size() - shared_head);
    line.assign(ref, 0, shared_head);
    line.append(packed.substr(at, middle));
    line.append(ref, ref.size() - shared_tail, shared_tail);
    at += middle;
    if (index >= first) each(index, std::string_view(line));
    before[index % detail::packed_lookback].swap(line);
  }
}

template <class Each>
void WatchFileText::for_each_line(std::size_t first, std::size_t last, Each&& each) const {
  last = std::min(last, count_);
  for (std::size_t block = first / block_lines; first < last; ++block) {
    const std::size_t end = std::min(last, (block + 1) * block_lines);
    unpack(block, first, end, [&](std::size_t index, std::string_view line) { each(index, without_end(line)); });
    first = end;
  }
}

}  // namespace opc::ui
