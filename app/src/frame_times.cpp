#include "frame_times.hpp"

#include <time.h>

#include <cinttypes>

namespace korvel {
namespace {

std::int64_t clock_ns(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

}  // namespace

std::unique_ptr<FrameTimes> FrameTimes::from_env(const char* value) {
  if (value == nullptr || *value == '\0') return nullptr;
  std::FILE* file = std::fopen(value, "we");
  if (file == nullptr) return nullptr;
  std::fputs("# start_ns cpu_us wall_us\n", file);
  std::fflush(file);
  return std::make_unique<FrameTimes>(file);
}

FrameTimes::~FrameTimes() { std::fclose(file_); }

void FrameTimes::frame_begins() {
  start_ns_ = clock_ns(CLOCK_MONOTONIC);
  start_cpu_ns_ = clock_ns(CLOCK_THREAD_CPUTIME_ID);
}

void FrameTimes::frame_ended() {
  const std::int64_t cpu_us = (clock_ns(CLOCK_THREAD_CPUTIME_ID) - start_cpu_ns_) / 1000;
  const std::int64_t wall_us = (clock_ns(CLOCK_MONOTONIC) - start_ns_) / 1000;
  std::fprintf(file_, "%" PRId64 " %" PRId64 " %" PRId64 "\n", start_ns_, cpu_us, wall_us);
  std::fflush(file_);
}

}  // namespace korvel
