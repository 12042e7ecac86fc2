#pragma once
// A frame's share for a piece of work made over several frames: a time it must stop by, looked
// at only every so many steps so that the clock is seldom read. Without a time the work is made
// whole in one go and the budget is never spent.
#include <chrono>
#include <cstddef>
#include <optional>

namespace opc::ui {

struct TimeBudget {
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> until;
  std::size_t steps = 0;

  // `time` from now when `timed`; else no time.
  static TimeBudget of(bool timed, Clock::duration time) {
    return TimeBudget{timed ? std::optional<Clock::time_point>(Clock::now() + time) : std::nullopt};
  }
  // Counts a step; true on every `stride`-th once the time is up.
  bool spent(std::size_t stride) { return until && ++steps % stride == 0 && Clock::now() >= *until; }
};

}  // namespace opc::ui
