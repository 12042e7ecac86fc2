/*
 * Packs a text line by line as differences from earlier lines, and gives lines or the whole text
 * back through the header's unpack. The constructor and unpack must agree on the order of the four
 * numbers, the lookback and the block size. While packing, the earlier lines are views into the
 * caller's text; none outlives the constructor.
 */
#include "watch/file_text.hpp"

namespace opc::ui {
namespace {

// Seven bits a byte, low bits first, the high bit set while more follow: 300 becomes 0xAC 0x02.
void write_number(std::string& out, std::size_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<char>((value & 0x7F) | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<char>(value));
}

std::size_t code_points(std::string_view line) {
  std::size_t points = 0;
  // UTF-8 continuation bytes have the form 10xxxxxx and add no code point.
  for (const char c : line) points += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return points;
}

// How many first and last bytes `line` shares with `ref`, the two not overlapping in either.
std::pair<std::size_t, std::size_t> shared_ends(std::string_view line, std::string_view ref) {
  const std::size_t most = std::min(line.size(), ref.size());
  std::size_t head = 0;
  while (head < most && line[head] == ref[head]) ++head;
  // Stopping at most - head keeps a byte from counting twice: "aa" against "aaa" gives head 2,
  // tail 0.
  std::size_t tail = 0;
  while (tail < most - head && line[line.size() - 1 - tail] == ref[ref.size() - 1 - tail]) ++tail;
  return {head, tail};
}

}  // namespace

WatchFileText::WatchFileText(std::string_view text) : size_(text.size()) {
  std::string_view before[detail::packed_lookback];
  for (std::size_t start = 0; start < text.size(); ++count_) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(start, stop - start);
    widest_ = std::max(widest_, code_points(line.ends_with('\n') ? line.substr(0, line.size() - 1) : line));
    const std::size_t in_block = count_ % block_lines;
    if (in_block == 0) starts_.push_back(static_cast<std::uint32_t>(packed_.size()));
    // Written against whichever line of the few before in its block leaves the least between.
    std::size_t back = 0, head = 0, tail = 0;
    // The first line of a block has nothing to look back to, which lets each block unpack alone.
    // On a tie the nearest line stays chosen.
    for (std::size_t b = 1; b <= std::min(in_block, detail::packed_lookback); ++b) {
      const auto [h, t] = shared_ends(line, before[(count_ - b) % detail::packed_lookback]);
      if (h + t > head + tail) {
        back = b;
        head = h;
        tail = t;
      }
    }
    write_number(packed_, back);
    write_number(packed_, head);
    write_number(packed_, tail);
    // After "a=1\n", the line "a=2\n" is written as back 1, head 2, tail 1, length 1 and the byte
    // "2".
    write_number(packed_, line.size() - head - tail);
    packed_.append(line.substr(head, line.size() - head - tail));
    before[count_ % detail::packed_lookback] = line;
    start = stop;
  }
  packed_.shrink_to_fit();
  starts_.shrink_to_fit();
}

std::string_view WatchFileText::without_end(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::string WatchFileText::line(std::size_t index) const {
  std::string out;
  // The view leads into unpack's working buffer, so the line is copied out.
  if (index < count_) for_each_line(index, index + 1, [&](std::size_t, std::string_view l) { out = l; });
  return out;
}

std::string WatchFileText::text() const {
  std::string out;
  out.reserve(size_);
  // Uses unpack directly because for_each_line would drop the line ends.
  for (std::size_t block = 0; block < starts_.size(); ++block)
    unpack(block, 0, std::min(count_, (block + 1) * block_lines),
           [&](std::size_t, std::string_view line) { out.append(line); });
  return out;
}

}  // namespace opc::ui
