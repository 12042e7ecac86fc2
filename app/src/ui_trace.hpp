#pragma once
// The UI trace, a developer fixture: when KORVEL_UI_TRACE names a file, the texts the kit drew
// in the latest frame are written there as JSON lines (vantry/trace.hpp), at most twice a
// second, so GUI tests outside the process can find widgets by label. The GUI thread only
// keeps the frame's records; a writer thread of the trace turns them into lines and writes
// the file, so no frame waits for either. Unset, nothing of it exists: no recording, no
// allocation, no thread, no file.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "vantry/record.hpp"

namespace korvel {

inline constexpr std::string_view ui_trace_target = "korvel::ui_trace";
inline constexpr char ui_trace_variable[] = "KORVEL_UI_TRACE";

class UiTrace {
 public:
  using Time = std::chrono::steady_clock::time_point;
  struct Hooks {
    std::function<Time()> now;  // default: the steady clock; GUI thread
    // default: korv::write_text_file; the writer thread
    std::function<std::expected<void, std::error_code>(const std::filesystem::path&, std::string_view)> write;
    std::function<void(double seconds)> repaint;  // default: the kit's timed repaint; GUI thread
  };
  static constexpr std::chrono::milliseconds interval{500};

  // The trace for the variable's value (nullptr when unset); nothing when unset or empty.
  static std::unique_ptr<UiTrace> from_env(const char* value, Hooks hooks = {});
  UiTrace(std::filesystem::path path, Hooks hooks);
  // The writer finishes the frame it was handed, so the file ends with the last one.
  ~UiTrace();
  UiTrace(const UiTrace&) = delete;
  UiTrace& operator=(const UiTrace&) = delete;

  // Around the frame's drawing, on the GUI thread with the kit's context current: the
  // recording runs between the two. `scale` turns the kit's points into window pixels.
  void frame_begins();
  void frame_ended(float scale = 1.0f);

  // Waits until every frame handed to the writer is in the file, or the write failed.
  void flush();

  const std::filesystem::path& path() const { return path_; }
  // A write failed: it was logged once and the trace is off for the rest of the run.
  bool failed() const { return failed_.load(std::memory_order_acquire); }

 private:
  using Records = std::shared_ptr<const std::vector<vantry::DrawRecord>>;
  struct Job {
    Records records;
    float scale = 1.0f;
  };
  void write_loop(std::stop_token stop);
  void write(const Job& job);

  std::filesystem::path path_;
  Hooks hooks_;
  std::atomic<bool> failed_{false};

  // GUI thread: the latest frame's records and scale, not yet handed over; `spare_` lends the
  // kit its storage. What was handed last, to tell an unchanged frame.
  std::vector<vantry::DrawRecord> held_, spare_;
  float held_scale_ = 1.0f;
  bool holding_ = false;
  Records handed_;
  float handed_scale_ = 1.0f;
  std::optional<Time> last_write_;

  // Between the threads: the frame to write next (a newer one takes its place) and whether
  // the writer is busy with one.
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::condition_variable idle_;
  std::optional<Job> pending_;
  bool writing_ = false;

  // Writer thread: the lines the file holds.
  std::optional<std::string> written_;

  std::jthread writer_;  // last: it starts once everything above exists
};

}  // namespace korvel
