#pragma once
// The sequence numbers of a secure channel: the counter of one's own and the check of the peer's,
// both with the wrap below 1,024.
#include <cstdint>
#include <optional>

namespace ua {

// Sequence numbers of one direction of a secure channel. After 4,294,966,271 the next number
// wraps to one below 1,024.
inline constexpr std::uint32_t sequence_wrap_threshold = 4'294'966'271u;

class SequenceCounter {
 public:
  explicit SequenceCounter(std::uint32_t first = 1) : next_(first) {}
  std::uint32_t take() {
    const std::uint32_t n = next_;
    next_ = n >= sequence_wrap_threshold ? 1 : n + 1;
    return n;
  }
  void set_next(std::uint32_t n) { next_ = n; }

 private:
  std::uint32_t next_;
};

// Checks the numbers a peer sends: each one more than the last, or below 1,024 once the last
// passed the wrap threshold. The first one is taken as it comes.
class SequenceCheck {
 public:
  bool accept(std::uint32_t n) {
    if (!last_) {
      last_ = n;
      return true;
    }
    const std::uint32_t last = *last_;
    const bool next = last != 0xFFFFFFFFu && n == last + 1;
    const bool wrapped = last >= sequence_wrap_threshold && n < 1024;
    if (!next && !wrapped) return false;
    last_ = n;
    return true;
  }
  std::optional<std::uint32_t> last() const { return last_; }

 private:
  std::optional<std::uint32_t> last_;
};

// Request ids and request handles: u32 counters that wrap and skip 0.
constexpr std::uint32_t next_nonzero(std::uint32_t& counter) {
  if (++counter == 0) counter = 1;
  return counter;
}

}  // namespace ua
