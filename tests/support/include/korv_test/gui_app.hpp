#pragma once
// What the tests of the program under Xvfb share: Korvel started in a session and waited for
// (ready file, then window), the settings file read with jq, the X tools looked up, and how the
// program ended put into words for a failure message.
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "korv_test/gui.hpp"

namespace korv_test {

// Whether `tool` is on PATH.
inline bool have(const std::string& tool) { return run_capture({"sh", "-c", "command -v " + tool}).status.code == 0; }

// "running", "exit N" or "signal N".
inline std::string ended(Process& p) {
  auto st = p.wait_for(std::chrono::milliseconds(0));
  if (!st) return "running";
  return st->exited ? "exit " + std::to_string(st->code) : "signal " + std::to_string(st->signal);
}

// Waits for the started program's ready file, then for its window and, unless `shown` is
// empty, for that text in the UI trace: the window's id, or what went wrong (how the program
// ended and its standard error, or the trace).
inline std::expected<std::string, std::string> wait_for_korvel(
    GuiSession& gui, std::string_view shown = {}, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  if (!gui.wait_ready())
    return std::unexpected("not ready, " + ended(gui.program()) + "\n" + read_file(gui.program_stderr()));
  auto window = gui.find_window();
  if (!window) return std::unexpected("no window, " + ended(gui.program()) + "\n" + read_file(gui.program_stderr()));
  if (!shown.empty() && !gui.wait_for_text(shown, timeout))
    return std::unexpected("\"" + std::string(shown) + "\" not shown\n" + read_file(gui.ui_trace_file()));
  return *window;
}

// Starts Korvel in the session with `extra` in its environment and waits for it as above.
inline std::expected<std::string, std::string> open_korvel(
    GuiSession& gui, const Environment& extra = {}, std::string_view shown = {},
    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  gui.start(extra);
  return wait_for_korvel(gui, shown, timeout);
}

// `keys` into the program's window, then the dialog window named by the regular expression
// `title` found: its id, or what went wrong.
inline std::expected<std::string, std::string> open_dialog(const GuiSession& gui, const std::string& window,
                                                           const std::string& keys, const std::string& title) {
  auto key = gui.run({"xdotool", "windowfocus", "--sync", window, "key", keys});
  if (key.status.code != 0) return std::unexpected(keys + ": " + key.err);
  auto found = gui.run({"xdotool", "search", "--sync", "--name", title}, std::chrono::seconds(30));
  if (found.status.code != 0) return std::unexpected(title + ": " + found.err);
  std::string dialog = first_line(found.out);
  if (dialog.empty()) return std::unexpected(title + ": no window id");
  return dialog;
}

// Ctrl K into the program's window, made the active one first: keys go through XTEST to the
// active window (events sent to a window are not typed text).
inline void open_palette(const GuiSession& gui, const std::string& window) {
  gui.run({"xdotool", "windowactivate", "--sync", window});
  gui.run({"xdotool", "key", "ctrl+k"});
}

// The decoder page, opened from the command palette as a user opens it; the query is typed
// once the palette shows (on a loaded machine keys typed before would go elsewhere).
inline void open_decoder_page(const GuiSession& gui, const std::string& window) {
  open_palette(gui, window);
  if (std::filesystem::exists(gui.ui_trace_file()))
    gui.wait_for_text("Devices, registers, nodes, topics, tags, actions", std::chrono::seconds(15));
  gui.run({"xdotool", "type", "--delay", "40", "decode"});
  gui.run({"xdotool", "key", "Return"});
}

// xdotool with `args` after a focus on the program's window; true when it succeeded.
inline bool window_keys(const GuiSession& gui, const std::string& window, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool", "windowfocus", "--sync", window};
  argv.insert(argv.end(), args.begin(), args.end());
  return gui.run(argv).status.code == 0;
}

// A palette entry run from the keyboard: Ctrl K, the query, Return. The query is in once the
// first entry of the empty query is gone; after Ctrl K the program sometimes keeps Ctrl held
// (its release is lost between the shell's event list and the toolkit) and drops typed
// characters, so a tap on Ctrl releases it and the query is typed again, three times at most.
inline bool run_palette_entry(const GuiSession& gui, const std::string& window, const std::string& query) {
  window_keys(gui, window, {"key", "ctrl+k"});
  if (!gui.wait_for_text("Devices, registers, nodes, topics, tags, actions")) return false;
  bool typed = false;
  for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
    if (attempt > 0) window_keys(gui, window, {"key", "ctrl"});
    window_keys(gui, window, {"type", "--delay", "40", query});
    typed = gui.wait_for_text_gone("New connection\xE2\x80\xA6", std::chrono::seconds(4));
  }
  return typed && window_keys(gui, window, {"key", "Return"});
}

// The built-in project's text from `korv_fmt demo`, written to `path` and made the project the
// program opens (last_project); the text, or what went wrong.
inline std::expected<std::string, std::string> seed_demo_project(const GuiSession& gui, const std::filesystem::path& path,
                                                                 const std::string& korv_fmt) {
  auto demo = run_capture({korv_fmt, "demo"});
  if (demo.status.code != 0) return std::unexpected(demo.err);
  write_file(path, demo.out);
  gui.write_settings("{\"last_project\": \"" + path.string() + "\"}");
  return demo.out;
}

// jq's output for `filter` over a JSON file, without the final line break: compact JSON, or
// strings without their quotes.
enum class JqText { compact, raw };
inline std::string jq(const std::filesystem::path& file, const std::string& filter, JqText text = JqText::compact) {
  auto r = run_capture({"jq", text == JqText::raw ? "-r" : "-c", filter, file.string()});
  std::string out = r.out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Waits, bounded, until `jq filter settings` prints `expected`; the last output.
inline std::string wait_for_setting(const std::filesystem::path& settings, const std::string& filter,
                                    const std::string& expected,
                                    std::chrono::milliseconds timeout = std::chrono::seconds(5),
                                    JqText text = JqText::compact) {
  std::string last;
  wait_until(
      [&] {
        std::error_code ec;
        if (!std::filesystem::exists(settings, ec)) return false;
        last = jq(settings, filter, text);
        return last == expected;
      },
      timeout);
  return last;
}

// inotifywait on the session's configuration folder: each rename into it a line of `events`.
struct RenameWatch {
  std::filesystem::path events;
  Process process;
};

// Starts the watch with its output in <name>.txt and <name>.err of the session's folder and
// waits, bounded, until its watches are set up: the watch, or its standard error.
inline std::expected<RenameWatch, std::string> watch_renames(const GuiSession& gui, const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(gui.config_dir(), ec);
  const auto errors = gui.root() / (name + ".err");
  SpawnOptions spawn;
  spawn.stdout_file = gui.root() / (name + ".txt");
  spawn.stderr_file = errors;
  RenameWatch w{*spawn.stdout_file,
                Process({"stdbuf", "-oL", "inotifywait", "-m", "-e", "moved_to", gui.config_dir().string()}, spawn)};
  if (!wait_until([&] { return read_file(errors).find("Watches established") != std::string::npos; },
                  std::chrono::seconds(10)))
    return std::unexpected("inotifywait: " + read_file(errors));
  return w;
}

// How often `what` stands in `text`.
inline std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace korv_test
