#pragma once
// The frame-time record, a developer fixture: when KORVEL_FRAME_TIMES names a file, each frame
// the GUI loop draws adds one line there, its start on the monotonic clock and the GUI thread's
// CPU and wall time from the new frame to the buffer swap, the minor page faults the GUI thread
// took meanwhile and the vertices the frame gave the driver (its draw data's and those its
// layers drew into their textures), so a benchmark outside the process can tell how long the frames around
// a file's load or a tab switch took. Unset, nothing of it exists.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace korvel {

inline constexpr char frame_times_variable[] = "KORVEL_FRAME_TIMES";

class FrameTimes {
 public:
  // The record for the variable's value; nullptr when unset, empty or the file cannot be made.
  static std::unique_ptr<FrameTimes> from_env(const char* value);
  explicit FrameTimes(std::FILE* file) : file_(file) {}
  ~FrameTimes();
  FrameTimes(const FrameTimes&) = delete;
  FrameTimes& operator=(const FrameTimes&) = delete;

  // Around one frame, on the GUI thread. The line is written (and flushed, so a reader sees
  // it at once) after the frame's own times were taken.
  void frame_begins();
  void frame_ended();

 private:
  std::FILE* file_;
  std::int64_t start_ns_ = 0;      // CLOCK_MONOTONIC
  std::int64_t start_cpu_ns_ = 0;  // CLOCK_THREAD_CPUTIME_ID
  long start_faults_ = 0;          // the GUI thread's minor page faults
  std::uint64_t start_layer_vertices_ = 0;
};

}  // namespace korvel
