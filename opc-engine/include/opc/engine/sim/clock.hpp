#pragma once
// The bench simulator's clocks: the wall clock in Unix milliseconds and the monotonic clock,
// read through one seam so tests and the test server can move time by hand.
#include <atomic>
#include <cstdint>
#include <memory>

namespace opc::sim {

class SimClock {
 public:
  virtual ~SimClock() = default;
  // Unix time in milliseconds; 0 before 1970.
  virtual std::int64_t wall_ms() const = 0;
  // A monotonic instant in milliseconds; only differences mean anything.
  virtual std::int64_t monotonic_ms() const = 0;
};

// The system's wall clock and CLOCK_MONOTONIC.
std::shared_ptr<SimClock> system_sim_clock();

// Both clocks set by hand, for tests. Safe to move from any thread.
class ManualClock final : public SimClock {
 public:
  ManualClock(std::int64_t wall_ms, std::int64_t monotonic_ms = 0) : wall_(wall_ms), monotonic_(monotonic_ms) {}
  std::int64_t wall_ms() const override { return wall_.load(); }
  std::int64_t monotonic_ms() const override { return monotonic_.load(); }
  void set_wall(std::int64_t ms) { wall_.store(ms); }
  // Moves both clocks forward by `ms`.
  void advance(std::int64_t ms) {
    wall_.fetch_add(ms);
    monotonic_.fetch_add(ms);
  }

 private:
  std::atomic<std::int64_t> wall_;
  std::atomic<std::int64_t> monotonic_;
};

// The system clocks plus an offset that only grows, for the test server's "advance MS".
class ShiftedClock final : public SimClock {
 public:
  std::int64_t wall_ms() const override;
  std::int64_t monotonic_ms() const override;
  void advance(std::int64_t ms) { offset_.fetch_add(ms); }

 private:
  std::atomic<std::int64_t> offset_{0};
};

// Unix milliseconds as an OPC UA DateTime (100-ns ticks since 1601), saturating at the limits.
std::int64_t unix_ms_to_date_time(std::int64_t ms);

}  // namespace opc::sim
