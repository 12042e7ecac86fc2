#pragma once
// The frames a program recorded through KORVEL_FRAME_TIMES: a line of "start_ns cpu_us
// wall_us faults vertices" each (the start on CLOCK_MONOTONIC, the GUI thread's processor time,
// the wall time of the frame, the GUI thread's minor page faults in it and the vertices it gave
// the GL driver); lines starting with '#' are comments.
#include <time.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korv_test {

struct FrameTime {
  std::int64_t start_ns = 0;
  double cpu_ms = 0;
  double wall_ms = 0;
  long faults = 0;
  long vertices = -1;  // -1: not in the line
};

// Now on the clock the frames' starts are on (CLOCK_MONOTONIC), in nanoseconds.
inline std::int64_t frame_clock_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

inline std::vector<FrameTime> read_frame_times(const std::filesystem::path& file) {
  std::vector<FrameTime> frames;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    FrameTime f;
    std::int64_t cpu_us = 0, wall_us = 0;
    if (fields >> f.start_ns >> cpu_us >> wall_us) {
      f.cpu_ms = static_cast<double>(cpu_us) / 1000.0;
      f.wall_ms = static_cast<double>(wall_us) / 1000.0;
      if (!(fields >> f.faults)) f.faults = 0;
      else if (!(fields >> f.vertices)) f.vertices = -1;
      frames.push_back(f);
    }
  }
  return frames;
}

}  // namespace korv_test
