#pragma once
// GUI tests: an X server of the test's own (Xvfb on a display it picks, so tests run in
// parallel), openbox when a test needs a window manager, a fresh home, configuration folder
// and ready file in a temporary folder, and the X tools that look at the window.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korv_test/gui_trace.hpp"
#include "korv_test/process.hpp"
#include "korv_test/temp_dir.hpp"

namespace korv_test {

using Environment = std::map<std::string, std::optional<std::string>>;

class GuiSession {
 public:
  struct Options {
    bool window_manager = false;  // start openbox and wait until it manages the display
    bool ui_trace = false;        // the program writes its UI trace to ui_trace_file()
  };

  // Starts Xvfb (and openbox); throws std::runtime_error when that fails.
  explicit GuiSession(Options options);
  GuiSession() : GuiSession(Options{}) {}
  ~GuiSession();  // stops the program, openbox and Xvfb, by pid
  GuiSession(const GuiSession&) = delete;
  GuiSession& operator=(const GuiSession&) = delete;

  const std::string& display() const { return display_; }  // ":N"
  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path config_dir() const { return root() / "config"; }  // KORVEL_CONFIG_DIR
  std::filesystem::path ready_file() const { return root() / "ready"; }   // KORVEL_READY_FILE
  std::filesystem::path log_file() const { return config_dir() / "logs" / "korvel.log"; }
  std::filesystem::path ui_trace_file() const { return root() / "ui.jsonl"; }     // KORVEL_UI_TRACE

  // The environment every program of the session gets: DISPLAY, KORVEL_CONFIG_DIR,
  // KORVEL_READY_FILE, HOME and the XDG folders inside the temporary folder, no session bus,
  // no Wayland, no KORVEL_LOG, KORVEL_UI_TRACE only when the options ask for it, and the
  // leak suppressions for sanitizer builds.
  Environment environment() const;

  // Writes settings.json into the configuration folder.
  void write_settings(std::string_view json) const;

  // Starts the program (bin/korvel by default) with environment() and `extra` on top.
  Process& start(const Environment& extra = {}, std::filesystem::path program = {});
  Process& program() { return program_; }
  std::filesystem::path program_stderr() const { return root() / "program.err"; }

  // Waits for the ready file; false after the timeout or when the program ended first.
  bool wait_ready(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  // The id of the window titled exactly "Korvel"; nullopt after the timeout.
  std::optional<std::string> find_window(std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

  // Runs a tool on this display.
  RunResult run(std::vector<std::string> argv, std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
  // `xprop -id <window> <properties>...`, standard output.
  std::string xprop(const std::string& window, const std::vector<std::string>& properties) const;

  struct Size {
    int width = 0;
    int height = 0;
    bool operator==(const Size&) const = default;
  };
  // The window's inner size from xdotool getwindowgeometry.
  std::optional<Size> window_size(const std::string& window) const;

  // The UI trace (Options::ui_trace): the texts of the latest frame written; empty while
  // there is no trace. Every trace read here is also looked through for controls that share
  // a widget id (the "duplicate-id" lines): such a control ignores the pointer, so the test
  // fails when the session ends, naming each one.
  std::vector<TraceText> trace() const;
  // The controls sharing an id that the traces read so far showed, one line each.
  std::vector<std::string> duplicate_ids() const { return duplicate_ids_; }
  // Waits, bounded, until the trace holds `text` (of `role`, unless empty) and returns it.
  std::optional<TraceText> wait_for_text(std::string_view text,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(60),
                                         std::string_view role = {}) const;
  // Waits, bounded, until a trace has been written that no longer holds `text`.
  bool wait_for_text_gone(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

  // The program writes its trace only when a frame's texts differ from the last written ones,
  // at most once per interval (a held frame is written at the interval's end), by renaming a
  // new file over the old one. A mark taken before some input tells the frames after it.
  static constexpr std::chrono::milliseconds trace_interval{500};
  struct TraceVersion {
    std::uint64_t inode = 0;
    std::int64_t modified_ns = 0;
    std::uint64_t size = 0;
    bool operator==(const TraceVersion&) const = default;
  };
  struct FrameMark {
    std::optional<TraceVersion> version;  // the trace file as it was; nothing while there was none
    std::chrono::steady_clock::time_point at;
  };
  FrameMark frame_mark() const;
  // Waits, bounded, until the program has shown the frames after `mark`: a trace written after
  // it, or none for a whole trace interval and a margin while the program runs (then its
  // frames since hold the texts of the trace there is). Without a trace there is nothing to
  // wait for. False when the deadline passed or the program ended.
  bool wait_for_frame_after(const FrameMark& mark, std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

  // Waits, bounded, until the trace holds `text` (of `role`, unless empty) and a frame after
  // that shows it at the same place (it slid or faded in and stopped): the text as it stands.
  std::optional<TraceText> wait_for_settled_text(std::string_view text,
                                                 std::chrono::milliseconds timeout = std::chrono::seconds(60),
                                                 std::string_view role = {}) const;

  // Moves the pointer to (x, y) of the window and clicks the left button, through xdotool, once
  // the program has shown the frame after the move.
  bool click_at(const std::string& window, int x, int y) const;
  // Clicks `target`, a text of the trace, at its centre moved by (dx, dy) with `button` (3 is
  // the right one): the pointer goes there, and the press is sent once a frame after the move
  // shows the target (its text, or another text of its element: a field typed over) at the
  // same place; when it moved, the pointer follows it. The target as last seen, or nothing
  // when it was gone at the deadline or the click failed.
  std::optional<TraceText> click_on(const std::string& window, const TraceText& target, int dx = 0, int dy = 0,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(60),
                                    int button = 1) const;
  // Waits for `text` in the trace and clicks its centre as click_on does; the text found, or
  // nothing when it did not appear or the click failed.
  std::optional<TraceText> click_text(const std::string& window, std::string_view text,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(60),
                                      std::string_view role = {}) const;

  // Saves the window's picture as <tree>/screenshots/<name>.png and returns its path.
  std::filesystem::path screenshot(const std::string& window, std::string_view name) const;

 private:
  TempDir dir_;
  bool ui_trace_ = false;
  Process xvfb_;
  std::string display_;
  Process openbox_;
  mutable Process program_;  // asking whether it runs reaps it once it ended
  mutable std::vector<std::string> duplicate_ids_;
  // The trace file's texts, nothing while it cannot be read; its duplicate ids noted.
  std::optional<std::vector<TraceText>> read_trace() const;
  // Clicks `button` where the pointer is, at (x, y) of the window, and sees the click through.
  bool press_and_release(const std::string& window, int x, int y, int button) const;
  // The program this session started has ended; false while none was started.
  bool program_ended() const { return program_.pid() > 0 && !program_.running(); }
};

// The first line of a tool's output, without a trailing carriage return or blanks.
inline std::string first_line(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

// Where screenshots are kept for reviewers: <tree>/screenshots.
std::filesystem::path screenshot_dir();

// The colour at (x, y) of a PNG as six upper-case hex digits "RRGGBB" (empty on failure).
std::string png_pixel(const std::filesystem::path& png, int x, int y);

}  // namespace korv_test
