#pragma once
// Work spread over frames: a walk over a large list goes on a step at a time within a part of
// each frame, what is left waiting for the next frame.
#include <chrono>

namespace vantry {

// The part of a frame such a walk may take.
inline constexpr std::chrono::microseconds kit_frame_work_budget{1500};

// Runs `step`, which answers whether the work is done, at least once and again until it is done
// or `budget` is spent; answers whether it is done. The caller asks for the next frame when not.
template <class Step>
bool kit_steps_within_frame(Step&& step, std::chrono::microseconds budget = kit_frame_work_budget) {
  const auto until = std::chrono::steady_clock::now() + budget;
  bool done = false;
  do done = step();
  while (!done && std::chrono::steady_clock::now() < until);
  return done;
}

}  // namespace vantry
