/*
 * Collects a frame's draw records on the GUI thread and passes them through a one-place slot to a
 * writer thread, which turns them into lines and writes the file. The mutex guards only that slot
 * and the busy flag; the records themselves are shared as const, so both threads read them without
 * a lock. A failed write sets an atomic flag that makes the GUI side drop what it keeps.
 */
#include "ui_trace.hpp"

#include <utility>

#include "korv/log.hpp"
#include "korv/write_file.hpp"
#include "vantry/record.hpp"
#include "vantry/repaint.hpp"
#include "vantry/trace.hpp"

namespace korvel {

std::unique_ptr<UiTrace> UiTrace::from_env(const char* value, Hooks hooks) {
  if (value == nullptr || *value == '\0') return nullptr;
  return std::make_unique<UiTrace>(std::filesystem::path(value), std::move(hooks));
}

UiTrace::UiTrace(std::filesystem::path path, Hooks hooks) : path_(std::move(path)), hooks_(std::move(hooks)) {
  if (!hooks_.now) hooks_.now = [] { return std::chrono::steady_clock::now(); };
  if (!hooks_.write) {
    hooks_.write = [](const std::filesystem::path& p, std::string_view bytes) { return korv::write_text_file(p, bytes); };
  }
  if (!hooks_.repaint) hooks_.repaint = [](double seconds) { vantry::kit_request_repaint_after(seconds); };
  // Started after the defaults are filled in, since the writer thread reads `hooks_` without a
  // lock.
  writer_ = std::jthread([this](std::stop_token stop) { write_loop(std::move(stop)); });
}

UiTrace::~UiTrace() {
  writer_.request_stop();
  if (writer_.joinable()) writer_.join();
}

void UiTrace::frame_begins() {
  if (!failed()) vantry::kit_record_start();
}

void UiTrace::frame_ended(float scale) {
  if (failed()) {
    // The writer may have failed while this frame was recorded; what is kept goes.
    vantry::kit_record_stop();
    if (handed_ || holding_ || !vantry::kit_recorded().empty()) {
      vantry::kit_record_clear();
      held_ = {};
      spare_ = {};
      handed_.reset();
      holding_ = false;
    }
    return;
  }
  vantry::kit_record_take(spare_);
  vantry::kit_record_stop();
  // An empty take leaves an earlier held frame in place, still due to be written.
  if (!spare_.empty()) {
    held_.swap(spare_);
    held_scale_ = scale;
    holding_ = true;
  }
  if (!holding_) return;
  // A frame that changed and changed back within the limit ends here: the file already has, or
  // will get, these records.
  if (handed_ && held_scale_ == handed_scale_ && held_ == *handed_) {
    holding_ = false;
    return;
  }
  const Time now = hooks_.now();
  // With the last handover at 0 ms and now at 200 ms, the repaint is asked for in 0.3 s.
  if (last_write_ && now - *last_write_ < interval) {
    // Held back: a repaint at the end of the limit brings the latest frame to the file.
    hooks_.repaint(std::chrono::duration<double>(*last_write_ + interval - now).count());
    return;
  }
  last_write_ = now;
  holding_ = false;
  handed_ = std::make_shared<const std::vector<vantry::DrawRecord>>(std::move(held_));
  handed_scale_ = held_scale_;
  held_.clear();
  {
    std::lock_guard lock(mutex_);
    // Replaces a job the writer has not taken yet, so a slow disk skips frames instead of queueing
    // them.
    pending_ = Job{handed_, handed_scale_};
  }
  wake_.notify_one();
}

void UiTrace::flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return !pending_ && !writing_; });
}

void UiTrace::write_loop(std::stop_token stop) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      // At a stop the frame still pending is written first.
      if (!wake_.wait(lock, stop, [this] { return pending_.has_value(); })) return;
      job = std::move(*pending_);
      pending_.reset();
      // Set under the same lock that empties `pending_`, so flush() cannot see both clear while a
      // job is in hand.
      writing_ = true;
    }
    // After a failure jobs are still taken, unwritten, so flush() returns.
    if (!failed()) write(job);
    job = {};
    {
      std::lock_guard lock(mutex_);
      writing_ = false;
    }
    idle_.notify_all();
  }
}

void UiTrace::write(const Job& job) {
  std::string lines = vantry::kit_trace_lines(*job.records, job.scale);
  // Records that differ only where the file does not look (a hidden window's) give the same lines.
  if (written_ == lines) return;
  if (auto ok = hooks_.write(path_, lines); !ok) {
    failed_.store(true, std::memory_order_release);
    korv::log_warn(ui_trace_target, "the UI trace was not written: " + ok.error().message(),
                   {{"path", path_.string()}});
    written_.reset();
    return;
  }
  written_ = std::move(lines);
}

}  // namespace korvel
