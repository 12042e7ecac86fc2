#include "views/common/arrivals.hpp"

#include <algorithm>

#include "mqtt/engine/queries.hpp"

namespace mqtt::ui {

double ring_arrivals(const std::deque<std::int64_t>& ring, std::int64_t now, std::int64_t window_ms) {
  if (window_ms <= 0 || ring.empty()) return 0;
  const std::int64_t bound = now - window_ms;
  if (ring.size() >= mqtt::engine::topic_arrivals_kept && ring.front() > bound && ring.back() > ring.front())
    return static_cast<double>(ring.size() - 1) * static_cast<double>(window_ms) /
           static_cast<double>(ring.back() - ring.front());
  const auto from = std::upper_bound(ring.begin(), ring.end(), bound);
  const auto to = std::upper_bound(from, ring.end(), now);
  return static_cast<double>(to - from);
}

}  // namespace mqtt::ui
