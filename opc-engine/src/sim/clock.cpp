// The system clocks behind the simulator's clock seam, and the DateTime conversion.
#include "opc/engine/sim/clock.hpp"

#include <chrono>
#include <limits>

namespace opc::sim {

namespace {

std::int64_t system_wall_ms() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : static_cast<std::int64_t>(ms);
}

std::int64_t system_monotonic_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

class SystemClock final : public SimClock {
 public:
  std::int64_t wall_ms() const override { return system_wall_ms(); }
  std::int64_t monotonic_ms() const override { return system_monotonic_ms(); }
};

}  // namespace

std::shared_ptr<SimClock> system_sim_clock() {
  static const std::shared_ptr<SimClock> clock = std::make_shared<SystemClock>();
  return clock;
}

std::int64_t ShiftedClock::wall_ms() const { return system_wall_ms() + offset_.load(); }
std::int64_t ShiftedClock::monotonic_ms() const { return system_monotonic_ms() + offset_.load(); }

std::int64_t unix_ms_to_date_time(std::int64_t ms) {
  constexpr std::int64_t epoch = 116444736000000000LL;
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  if (ms > (max - epoch) / 10000) return max;
  if (ms <= min / 10000) return min;
  return ms * 10000 + epoch;
}

}  // namespace opc::sim
