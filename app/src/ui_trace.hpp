#pragma once
// The UI trace, a developer fixture: when KORVEL_UI_TRACE names a file, the texts the kit drew
// in the latest frame are written there as JSON lines (vantry/trace.hpp), at most twice a
// second, so GUI tests outside the process can find widgets by label. A frame is turned into
// lines only when they are to be written, never for a frame held back. Unset, nothing of it
// exists: no recording, no allocation, no file.
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "vantry/record.hpp"

namespace korvel {

inline constexpr std::string_view ui_trace_target = "korvel::ui_trace";
inline constexpr char ui_trace_variable[] = "KORVEL_UI_TRACE";

class UiTrace {
 public:
  using Time = std::chrono::steady_clock::time_point;
  struct Hooks {
    std::function<Time()> now;  // default: the steady clock
    // default: korv::write_text_file
    std::function<std::expected<void, std::error_code>(const std::filesystem::path&, std::string_view)> write;
    std::function<void(double seconds)> repaint;  // default: the kit's timed repaint
  };
  static constexpr std::chrono::milliseconds interval{500};

  // The trace for the variable's value (nullptr when unset); nothing when unset or empty.
  static std::unique_ptr<UiTrace> from_env(const char* value, Hooks hooks = {});
  UiTrace(std::filesystem::path path, Hooks hooks);

  // Around the frame's drawing, on the GUI thread with the kit's context current: the
  // recording runs between the two. `scale` turns the kit's points into window pixels.
  void frame_begins();
  void frame_ended(float scale = 1.0f);

  const std::filesystem::path& path() const { return path_; }
  // A write failed: it was logged once and the trace is off for the rest of the run.
  bool failed() const { return failed_; }

 private:
  std::filesystem::path path_;
  Hooks hooks_;
  // The latest frame's records and scale, not yet written; `spare_` lends the kit its storage.
  std::vector<vantry::DrawRecord> held_, spare_;
  float held_scale_ = 1.0f;
  bool holding_ = false;
  // What the file holds: the records it was made from, their scale and its lines.
  std::vector<vantry::DrawRecord> written_records_;
  float written_scale_ = 1.0f;
  std::optional<std::string> written_;
  std::optional<Time> last_write_;
  bool failed_ = false;
};

}  // namespace korvel
