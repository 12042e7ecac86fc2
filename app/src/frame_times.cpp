/*
 * Measures what one frame cost the thread that runs it and appends the result to a text file as
 * one line. frame_begins stores four starting readings in members, and frame_ended subtracts them
 * from fresh readings, so the two must be called in that order on the same thread.
 */
#include "frame_times.hpp"

#include <sys/resource.h>
#include <time.h>

#include <cinttypes>

#include <imgui.h>

#include "vantry/draw_layer.hpp"

namespace korvel {
namespace {

std::int64_t clock_ns(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  // Widened before the multiplication so the product is 64-bit: 2 s and 5 ns give 2'000'000'005.
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

long thread_minor_faults() {
  rusage use{};
  ::getrusage(RUSAGE_THREAD, &use);
  return use.ru_minflt;
}

}  // namespace

std::unique_ptr<FrameTimes> FrameTimes::from_env(const char* value) {
  if (value == nullptr || *value == '\0') return nullptr;
  // Mode "w" empties an existing file, so each run starts a new record; "e" closes the descriptor
  // on exec.
  std::FILE* file = std::fopen(value, "we");
  if (file == nullptr) return nullptr;
  std::fputs("# start_ns cpu_us wall_us faults vertices\n", file);
  std::fflush(file);
  return std::make_unique<FrameTimes>(file);
}

FrameTimes::~FrameTimes() { std::fclose(file_); }

void FrameTimes::frame_begins() {
  start_ns_ = clock_ns(CLOCK_MONOTONIC);
  start_cpu_ns_ = clock_ns(CLOCK_THREAD_CPUTIME_ID);
  start_faults_ = thread_minor_faults();
  start_layer_vertices_ = vantry::DrawLayer::vertices_drawn();
}

void FrameTimes::frame_ended() {
  const std::int64_t cpu_us = (clock_ns(CLOCK_THREAD_CPUTIME_ID) - start_cpu_ns_) / 1000;
  const std::int64_t wall_us = (clock_ns(CLOCK_MONOTONIC) - start_ns_) / 1000;
  const long faults = thread_minor_faults() - start_faults_;
  // The window's draw data and what layers drew into their textures in the frame.
  const ImDrawData* data = ImGui::GetCurrentContext() != nullptr ? ImGui::GetDrawData() : nullptr;
  // The draw data is null without a context or before the first render and then counts as 0; the
  // layer counter runs on across frames, hence the subtraction.
  const std::uint64_t vertices = (data != nullptr ? static_cast<std::uint64_t>(data->TotalVtxCount) : 0) +
                                 (vantry::DrawLayer::vertices_drawn() - start_layer_vertices_);
  std::fprintf(file_, "%" PRId64 " %" PRId64 " %" PRId64 " %ld %" PRIu64 "\n", start_ns_, cpu_us, wall_us, faults,
               vertices);
  std::fflush(file_);
}

}  // namespace korvel
