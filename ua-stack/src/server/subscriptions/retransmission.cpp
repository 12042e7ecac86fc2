/*
 * Keeps sent messages, oldest first, until they are acknowledged or newer ones push them out.
 */
#include <algorithm>

#include "server/subscriptions/subscription.hpp"

namespace ua::server {

void RetransmissionQueue::add(NotificationMessage message) {
  // With capacity 0 nothing is kept. With capacity 2, adding 7 to 5 and 6 leaves 6 and 7.
  if (capacity_ == 0) return;
  while (messages_.size() >= capacity_) messages_.pop_front();
  messages_.push_back(std::move(message));
}

bool RetransmissionQueue::acknowledge(std::uint32_t sequence_number) {
  auto it = std::find_if(messages_.begin(), messages_.end(),
                         [&](const NotificationMessage& m) { return m.sequence_number == sequence_number; });
  // A number already acknowledged or pushed out is reported like one never sent.
  if (it == messages_.end()) return false;
  messages_.erase(it);
  return true;
}

const NotificationMessage* RetransmissionQueue::find(std::uint32_t sequence_number) const {
  // The pointer returned is into the queue, so use it before the queue changes.
  for (const auto& m : messages_)
    if (m.sequence_number == sequence_number) return &m;
  return nullptr;
}

std::vector<std::uint32_t> RetransmissionQueue::available() const {
  std::vector<std::uint32_t> out;
  out.reserve(messages_.size());
  for (const auto& m : messages_) out.push_back(m.sequence_number);
  return out;
}

}  // namespace ua::server
