#pragma once
// A serving thread's verdict on whether its CPUs are crowded, judged from its own waits for a
// CPU.
//
// The verdict belongs to the thread, not to one client: a client placed on a thread already
// judged crowded is served as the thread's clients were, without a spell of waiting awake of
// its own before it is judged. It is judged every `judged_over`, whether the thread waits
// awake or asleep between requests: a thread that waited for a CPU a sixteenth of the time or
// more is crowded for `crowded_for` from then, and a judgement that finds it so again goes on
// from there; a machine that falls quiet is found so once that time is over.
//
// Who calls: one thread, for itself, through `of_this_thread()`. Never blocks.
#include <chrono>
#include <cstdint>

namespace mb::engine {

class CpuCrowding {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds judged_over{10};
  static constexpr std::chrono::milliseconds crowded_for{200};

  // The calling thread's verdict; the first judgement on a thread only starts its count.
  static CpuCrowding& of_this_thread();

  CpuCrowding() = default;
  ~CpuCrowding();
  CpuCrowding(const CpuCrowding&) = delete;
  CpuCrowding& operator=(const CpuCrowding&) = delete;

  // Judges the thread's waits for a CPU once the span since the last judgement is over.
  void judge(Clock::time_point now);
  bool crowded(Clock::time_point now) const { return now < crowded_until_; }
  // Drops the verdict and the waits so far: the next span is judged from `now` on.
  void judge_anew(Clock::time_point now);

 private:
  // The calling thread's time spent waiting for a CPU, in nanoseconds; 0 when unknown.
  std::uint64_t cpu_wait_ns();

  Clock::time_point crowded_until_{};
  Clock::time_point judged_at_{};
  std::uint64_t judged_wait_ns_ = 0;
  int schedstat_ = -1;  // the thread's scheduler figures, opened at the first judgement
  bool opened_ = false;
};

}  // namespace mb::engine
