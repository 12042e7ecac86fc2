#include "views/common/arrivals.hpp"

#include <algorithm>

#include "mqtt/engine/queries.hpp"

namespace mqtt::ui {
namespace {

// The index of the first arrival later than `bound`, for front <= bound < back. Arrivals come
// about evenly, so the search starts where the bound would stand in an even ring and walks a
// few steps from there (a few cache lines, where a plain binary search of a deque reads eight
// scattered ones); an uneven ring falls back to a binary search of the rest.
std::size_t first_later(const std::deque<std::int64_t>& ring, std::int64_t bound) {
  constexpr std::size_t walk = 4;
  const std::size_t n = ring.size();
  const double share = static_cast<double>(bound - ring.front()) / static_cast<double>(ring.back() - ring.front());
  std::size_t i = std::min(static_cast<std::size_t>(share * static_cast<double>(n - 1)), n - 1);
  if (ring[i] > bound) {
    for (std::size_t step = 0; step < walk; ++step, --i)
      if (i == 0 || ring[i - 1] <= bound) return i;
    return static_cast<std::size_t>(std::upper_bound(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(i), bound) -
                                    ring.begin());
  }
  for (std::size_t step = 0; step < walk; ++step)
    if (ring[++i] > bound) return i;
  return static_cast<std::size_t>(std::upper_bound(ring.begin() + static_cast<std::ptrdiff_t>(i), ring.end(), bound) -
                                  ring.begin());
}

}  // namespace

double ring_arrivals(const std::deque<std::int64_t>& ring, std::int64_t now, std::int64_t window_ms) {
  if (window_ms <= 0 || ring.empty()) return 0;
  const std::int64_t bound = now - window_ms;
  if (ring.size() >= mqtt::engine::topic_arrivals_kept && ring.front() > bound && ring.back() > ring.front())
    return static_cast<double>(ring.size() - 1) * static_cast<double>(window_ms) /
           static_cast<double>(ring.back() - ring.front());
  if (ring.back() <= bound) return 0;
  const std::size_t from = ring.front() > bound ? 0 : first_later(ring, bound);
  const std::size_t to = ring.back() <= now ? ring.size() : ring.front() > now ? 0 : first_later(ring, now);
  return static_cast<double>(to > from ? to - from : 0);
}

}  // namespace mqtt::ui
