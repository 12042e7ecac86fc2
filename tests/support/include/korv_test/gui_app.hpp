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
    GuiSession& gui, std::string_view shown = {}, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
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
    std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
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

// Takes the window's picture as GuiSession::screenshot does until `shows` holds for it (what
// it looks for is drawn over frames, or fades in, later on a loaded machine): the last
// picture's path.
template <class Shows>
std::filesystem::path screenshot_when(const GuiSession& gui, const std::string& window, std::string_view name,
                                      Shows shows, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  std::filesystem::path shot;
  wait_until(
      [&] {
        shot = gui.screenshot(window, name);
        return shows(shot);
      },
      timeout);
  return shot;
}

// Whether the X window `id` exists and is shown (mapped and viewable).
inline bool window_shown(const GuiSession& gui, const std::string& id) {
  auto r = gui.run({"xwininfo", "-id", id});
  return r.status.code == 0 && r.out.find("Map State: IsViewable") != std::string::npos;
}

// Answers the file dialog window `dialog` (zenity's) with `keys`, each an xdotool command sent
// once the dialog is shown and has the keyboard focus, until `done` holds: keys that came
// before the dialog took them are sent again while it stays open, three times at most.
template <class Done>
bool answer_dialog(const GuiSession& gui, const std::string& dialog, const std::vector<std::vector<std::string>>& keys,
                   Done done, std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto left = [&] {
    return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       deadline - std::chrono::steady_clock::now()));
  };
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (!wait_until([&] { return done() || window_shown(gui, dialog); }, left())) return false;
    if (done()) return true;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      std::vector<std::string> argv{"xdotool"};
      if (i == 0) argv.insert(argv.end(), {"windowfocus", "--sync", dialog});
      argv.insert(argv.end(), keys[i].begin(), keys[i].end());
      gui.run(argv);
    }
    // Done, or the dialog gone (its answer on the way), or still open after a third of the time.
    const auto wait = attempt == 2 ? left() : left() / 3;
    wait_until([&] { return done() || !window_shown(gui, dialog); }, wait);
    if (done()) return true;
    if (!window_shown(gui, dialog)) return wait_until(done, left());
  }
  return done();
}

// Ctrl K into the program's window, made the active one first: keys go through XTEST to the
// active window (events sent to a window are not typed text).
inline void open_palette(const GuiSession& gui, const std::string& window) {
  gui.run({"xdotool", "windowactivate", "--sync", window});
  gui.run({"xdotool", "key", "ctrl+k"});
}

// xdotool with `args` after a focus on the program's window; true when it succeeded.
inline bool window_keys(const GuiSession& gui, const std::string& window, const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool", "windowfocus", "--sync", window};
  argv.insert(argv.end(), args.begin(), args.end());
  return gui.run(argv).status.code == 0;
}

// Replaces what the field at `field` (a text of the trace; its centre moved by dx, dy) holds
// with `text`: a click into it, then, from the frame after it (the field takes the keyboard
// there; keys of the click's own frame are lost), Ctrl A and a tap on Ctrl (the program
// sometimes misses the release of Ctrl and would take the first typed character as a
// shortcut), then the typing, until a field shows the text, three times at most. A masked
// field is not read back: there the frame after the typing is waited for.
inline bool type_over(const GuiSession& gui, const std::string& window, const TraceText& field,
                      const std::string& text, int dx = 0, int dy = 0, bool masked = false) {
  std::optional<TraceText> at;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Once typed into, the field shows other text: later tries click where the first one did.
    if (!at) {
      at = gui.click_on(window, field, dx, dy);
      if (!at) return false;
    } else if (!gui.click_at(window, at->centre_x() + dx, at->centre_y() + dy)) {
      return false;
    }
    if (!gui.wait_for_frame_after(gui.frame_mark())) return false;
    auto mark = gui.frame_mark();
    window_keys(gui, window, {"key", "ctrl+a"});
    window_keys(gui, window, {"key", "ctrl"});
    if (!gui.wait_for_frame_after(mark)) return false;
    mark = gui.frame_mark();
    window_keys(gui, window, {"type", "--delay", "40", text});
    if (masked) return gui.wait_for_frame_after(mark);
    if (gui.wait_for_text(text, std::chrono::seconds(10), "field")) return true;
  }
  return false;
}

// Edits the text at `target` as type_over does (its text read back unless the editor shows it
// otherwise: `read_back` false), then presses Return when `enter`.
inline bool edit_text(const GuiSession& gui, const std::string& window, const TraceText& target,
                      const std::string& text, int dx = 0, int dy = 0, bool enter = true, bool read_back = true) {
  if (!type_over(gui, window, target, text, dx, dy, !read_back)) return false;
  return !enter || window_keys(gui, window, {"key", "Return"});
}

// Clicks `text` (of `role`, unless empty) until `shown` appears in the trace: a control that
// fades in, or a dialog that has just opened, lets a click pass before it takes one on a
// loaded machine. Three clicks at most, none once `shown` is there; when the control is gone,
// its click took effect and `shown` is waited for.
inline bool click_until_shown(const GuiSession& gui, const std::string& window, std::string_view text,
                              std::string_view role, std::string_view shown) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (attempt > 0) {
      auto texts = gui.trace();
      if (find_trace_text(texts, shown) != nullptr) return true;
    }
    if (!gui.click_text(window, text, attempt == 0 ? std::chrono::seconds(60) : std::chrono::seconds(5), role))
      return gui.wait_for_text(shown, std::chrono::seconds(60)).has_value();
    if (gui.wait_for_text(shown, attempt == 2 ? std::chrono::seconds(60) : std::chrono::seconds(15))) return true;
  }
  return false;
}

// A palette entry run from the keyboard: Ctrl K, the query, Return. The palette takes the
// keyboard a frame after it shows, and keys typed before that are lost: the query is in once
// the palette's field shows it whole (its entries are matched in that frame) and the first
// entry of the empty query is gone, and Return would otherwise run whatever a part of it
// matches. After Ctrl K the program sometimes keeps Ctrl held (its release is lost between the
// shell's event list and the toolkit) and drops typed characters, so a tap on Ctrl releases
// it and the query is typed again over what the field holds, three times at most.
inline bool run_palette_entry(const GuiSession& gui, const std::string& window, const std::string& query) {
  window_keys(gui, window, {"key", "ctrl+k"});
  if (!gui.wait_for_text("Devices, registers, nodes, topics, tags, actions")) return false;
  gui.wait_for_frame_after(gui.frame_mark());
  bool typed = false;
  for (int attempt = 0; attempt < 3 && !typed; ++attempt) {
    if (attempt > 0) {
      window_keys(gui, window, {"key", "ctrl"});
      window_keys(gui, window, {"key", "ctrl+a"});
    }
    window_keys(gui, window, {"type", "--delay", "40", query});
    typed = gui.wait_for_text(query, std::chrono::seconds(10), "field") &&
            gui.wait_for_text_gone("New connection\xE2\x80\xA6", std::chrono::seconds(10));
  }
  return typed && window_keys(gui, window, {"key", "Return"});
}

// The decoder page, opened from the command palette as a user opens it (see run_palette_entry);
// without a trace to read, the query is typed once the palette was asked for.
inline void open_decoder_page(const GuiSession& gui, const std::string& window) {
  if (std::filesystem::exists(gui.ui_trace_file())) {
    gui.run({"xdotool", "windowactivate", "--sync", window});
    run_palette_entry(gui, window, "decode");
    return;
  }
  open_palette(gui, window);
  gui.run({"xdotool", "type", "--delay", "40", "decode"});
  gui.run({"xdotool", "key", "Return"});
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
                                    std::chrono::milliseconds timeout = std::chrono::seconds(60),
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
                  std::chrono::seconds(60)))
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
