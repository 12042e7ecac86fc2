// The outgoing channel of a broker connection.
#include "sim/broker/channel.hpp"

#include <algorithm>
#include <limits>

namespace mqtt::engine::sim {

// Queues frames from any pusher for a single writer, which swaps out the whole queue with `take`
// and reports progress through `written`. The wake is copied under the lock and called after it,
// since the woken writer locks the same channel again.
bool OutChannel::push(Bytes frame) {
  Wake wake;
  {
    std::lock_guard lock(m_);
    if (closing_ || gone_) return false;
    constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
    // Stops at the top instead of wrapping: 4294967290 plus 10 gives 4294967295.
    unsent_ = static_cast<std::uint32_t>(std::min(most, unsent_ + frame.size()));
    frames_.push_back(std::move(frame));
    wake = wake_;
  }
  wake();
  return true;
}

void OutChannel::close() {
  Wake wake;
  {
    std::lock_guard lock(m_);
    if (closing_) return;
    closing_ = true;
    wake = wake_;
  }
  wake();
}

std::size_t OutChannel::unsent() const {
  std::lock_guard lock(m_);
  return unsent_;
}

OutChannel::Batch OutChannel::take() {
  std::lock_guard lock(m_);
  Batch b;
  b.frames.swap(frames_);
  b.closing = closing_;
  return b;
}

void OutChannel::written(std::size_t bytes) {
  std::lock_guard lock(m_);
  // The count may have been capped or cleared meanwhile, so 150 written against 100 counted gives
  // 0.
  unsent_ = bytes > unsent_ ? 0 : static_cast<std::uint32_t>(unsent_ - bytes);
}

void OutChannel::set_wake(Wake wake) {
  std::lock_guard lock(m_);
  wake_ = wake;
}

void OutChannel::writer_gone() {
  std::lock_guard lock(m_);
  gone_ = true;
  frames_.clear();
  unsent_ = 0;
  wake_ = {};
}

}  // namespace mqtt::engine::sim
