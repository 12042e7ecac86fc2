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
}

void UiTrace::frame_begins() {
  if (!failed_) vantry::kit_record_start();
}

void UiTrace::frame_ended(float scale) {
  if (failed_) return;
  vantry::kit_record_take(spare_);
  vantry::kit_record_stop();
  if (!spare_.empty()) {
    held_.swap(spare_);
    held_scale_ = scale;
    holding_ = true;
  }
  if (!holding_) return;
  if (written_ && held_scale_ == written_scale_ && held_ == written_records_) {
    holding_ = false;
    return;
  }
  const Time now = hooks_.now();
  if (last_write_ && now - *last_write_ < interval) {
    // Held back: a repaint at the end of the limit brings the latest frame to the file.
    hooks_.repaint(std::chrono::duration<double>(*last_write_ + interval - now).count());
    return;
  }
  last_write_ = now;
  holding_ = false;
  std::string lines = vantry::kit_trace_lines(held_, held_scale_);
  // Records that differ only where the file does not look (a hidden window's) give the same lines.
  if (written_ != lines) {
    if (auto ok = hooks_.write(path_, lines); !ok) {
      failed_ = true;
      korv::log_warn(ui_trace_target, "the UI trace was not written: " + ok.error().message(),
                     {{"path", path_.string()}});
      held_ = {};
      spare_ = {};
      written_records_ = {};
      return;
    }
    written_ = std::move(lines);
  }
  written_records_.swap(held_);
  written_scale_ = held_scale_;
}

}  // namespace korvel
