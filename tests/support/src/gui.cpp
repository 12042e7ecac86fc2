#include "korv_test/gui.hpp"

#include <gtest/gtest.h>
#include <fmt/format.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace korv_test {
namespace {

using namespace std::chrono_literals;

// Reads what Xvfb writes to its -displayfd descriptor: the display number and a line end.
std::string read_display_number(int fd, std::chrono::milliseconds timeout) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (text.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return {};
    char buffer[64];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};  // Xvfb ended without a display
    text.append(buffer, static_cast<std::size_t>(n));
  }
  text.resize(text.find('\n'));
  return text;
}

std::string trim(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

}  // namespace

GuiSession::GuiSession(Options options) : dir_("korvel-gui"), ui_trace_(options.ui_trace) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  SpawnOptions xvfb_options;
  xvfb_options.keep_fds = {fds[1]};
  xvfb_options.stdout_file = root() / "xvfb.log";
  xvfb_options.stderr_file = root() / "xvfb.err";
  try {
    xvfb_ = Process({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-nolisten",
                     "tcp", "-noreset"},
                    xvfb_options);
  } catch (...) {
    ::close(fds[0]);
    ::close(fds[1]);
    throw;
  }
  ::close(fds[1]);
  std::string number = read_display_number(fds[0], 30s);
  ::close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not report a display: " + read_file(root() / "xvfb.err"));
  display_ = ":" + number;

  for (const char* folder : {"home", "home/.config", "home/.local/share", "home/.cache", "runtime", "config"})
    std::filesystem::create_directories(root() / folder);
  std::filesystem::permissions(root() / "runtime", std::filesystem::perms::owner_all);

  if (options.window_manager) {
    SpawnOptions wm;
    wm.env = environment();
    wm.stdout_file = root() / "openbox.log";
    wm.stderr_file = root() / "openbox.err";
    openbox_ = Process({"openbox", "--sm-disable"}, wm);
    bool managing = wait_until(
        [&] {
          auto r = run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, 5s);
          return r.status.exited && r.status.code == 0 && r.out.find("window id #") != std::string::npos;
        },
        30s);
    if (!managing) throw std::runtime_error("openbox did not start managing " + display_);
  }
}

GuiSession::~GuiSession() {
  // The last frame written counts too, also when the test never read it.
  if (ui_trace_) (void)read_trace();
  if (!duplicate_ids_.empty()) {
    std::string lines;
    for (const auto& d : duplicate_ids_) lines += "  " + d + "\n";
    ADD_FAILURE() << "controls share a widget id, so they ignore the pointer (\"duplicate-id\" in the UI trace):\n"
                  << lines;
  }
  program_.stop();
  openbox_.stop();
  xvfb_.stop();
}

Environment GuiSession::environment() const {
  Environment env;
  env["DISPLAY"] = display_;
  env["WAYLAND_DISPLAY"] = std::nullopt;
  env["DBUS_SESSION_BUS_ADDRESS"] = std::nullopt;
  env["SESSION_MANAGER"] = std::nullopt;
  env["KORVEL_LOG"] = std::nullopt;
  env["NO_COLOR"] = std::nullopt;
  env["KORVEL_CONFIG_DIR"] = config_dir().string();
  env["KORVEL_READY_FILE"] = ready_file().string();
  env["KORVEL_UI_TRACE"] = ui_trace_ ? std::optional(ui_trace_file().string()) : std::nullopt;
  env["HOME"] = (root() / "home").string();
  env["XDG_CONFIG_HOME"] = (root() / "home" / ".config").string();
  env["XDG_DATA_HOME"] = (root() / "home" / ".local" / "share").string();
  env["XDG_CACHE_HOME"] = (root() / "home" / ".cache").string();
  env["XDG_RUNTIME_DIR"] = (root() / "runtime").string();
  // LeakSanitizer's exit-time scan of the GUI process sometimes crashes in its own tracer
  // ("Tracer caught signal 11") while the windowing libraries' threads wind down, which turns a
  // clean exit into exit code 1. The GUI tests check behaviour; leaks are the unit tests' job.
  env["LSAN_OPTIONS"] = std::string("detect_leaks=0:suppressions=") + KORVEL_SOURCE_DIR + "/tests/lsan.supp";
  return env;
}

void GuiSession::write_settings(std::string_view json) const {
  std::filesystem::create_directories(config_dir());
  write_file(config_dir() / "settings.json", json);
}

Process& GuiSession::start(const Environment& extra, std::filesystem::path program) {
  if (program.empty()) program = bin_dir() / "korvel";
  SpawnOptions options;
  options.env = environment();
  for (const auto& [name, value] : extra) options.env[name] = value;
  options.stdout_file = root() / "program.out";
  options.stderr_file = program_stderr();
  program_ = Process({program.string()}, options);
  return program_;
}

bool GuiSession::wait_ready(std::chrono::milliseconds timeout) {
  bool ended = false;
  bool ready = wait_until(
      [&] {
        std::error_code ec;
        if (std::filesystem::exists(ready_file(), ec)) return true;
        if (!program_.running()) ended = true;
        return ended;
      },
      timeout);
  return ready && !ended;
}

std::optional<std::string> GuiSession::find_window(std::chrono::milliseconds timeout) const {
  auto r = run({"xdotool", "search", "--sync", "--name", "^Korvel$"}, timeout);
  if (!r.status.exited || r.status.code != 0) return std::nullopt;
  std::string first = trim(r.out.substr(0, r.out.find('\n')));
  if (first.empty()) return std::nullopt;
  return first;
}

RunResult GuiSession::run(std::vector<std::string> argv, std::chrono::milliseconds timeout) const {
  SpawnOptions options;
  options.env = environment();
  return run_capture(std::move(argv), options, timeout);
}

std::string GuiSession::xprop(const std::string& window, const std::vector<std::string>& properties) const {
  std::vector<std::string> argv{"xprop", "-id", window};
  argv.insert(argv.end(), properties.begin(), properties.end());
  return run(argv).out;
}

std::optional<GuiSession::Size> GuiSession::window_size(const std::string& window) const {
  // "  Geometry: 1440x900"
  auto r = run({"xdotool", "getwindowgeometry", window});
  auto at = r.out.find("Geometry: ");
  if (at == std::string::npos) return std::nullopt;
  Size size;
  char x = 0;
  std::istringstream in(r.out.substr(at + 10));
  if (!(in >> size.width >> x >> size.height) || x != 'x') return std::nullopt;
  return size;
}

std::optional<std::vector<TraceText>> GuiSession::read_trace() const {
  auto texts = read_ui_trace(ui_trace_file());
  if (!texts) return texts;
  for (const auto& t : *texts) {
    if (t.role != "duplicate-id") continue;
    // Each id once, where it was first seen.
    const std::string seen = fmt::format("id {} ", t.id.value_or(0));
    if (std::any_of(duplicate_ids_.begin(), duplicate_ids_.end(), [&](const std::string& d) { return d.starts_with(seen); }))
      continue;
    // The controls are named by the texts their elements drew in that frame.
    std::string names;
    for (const auto& other : *texts)
      if (other.id == t.id && other.role != "duplicate-id" && !other.text.empty())
        names += (names.empty() ? "" : ", ") + ("\"" + other.text + "\" (" + other.role + ")");
    const std::string line = fmt::format("id {} at ({:.1f}, {:.1f}, {:.1f}x{:.1f}): {}", t.id.value_or(0), t.x, t.y, t.w,
                                         t.h, names.empty() ? std::string("no text") : names);
    duplicate_ids_.push_back(line);
  }
  return texts;
}

std::vector<TraceText> GuiSession::trace() const {
  if (!ui_trace_) return {};
  return read_trace().value_or(std::vector<TraceText>{});
}

std::optional<TraceText> GuiSession::wait_for_text(std::string_view text, std::chrono::milliseconds timeout,
                                                   std::string_view role) const {
  std::optional<TraceText> found;
  wait_until(
      [&] {
        auto texts = trace();
        if (const TraceText* t = find_trace_text(texts, text, role)) found = *t;
        return found.has_value();
      },
      timeout);
  return found;
}

bool GuiSession::wait_for_text_gone(std::string_view text, std::chrono::milliseconds timeout) const {
  return wait_until(
      [&] {
        auto texts = read_trace();
        return texts && !texts->empty() && find_trace_text(*texts, text) == nullptr;
      },
      timeout);
}

GuiSession::FrameMark GuiSession::frame_mark() const {
  FrameMark mark;
  mark.at = std::chrono::steady_clock::now();
  struct stat st {};
  if (ui_trace_ && ::stat(ui_trace_file().c_str(), &st) == 0) {
    mark.version = TraceVersion{static_cast<std::uint64_t>(st.st_ino),
                                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                                static_cast<std::uint64_t>(st.st_size)};
  }
  return mark;
}

namespace {

// The state letter and the CPU time (in clock ticks) of a process's main thread from
// /proc/<pid>/task/<pid>/stat; nothing when it cannot be read.
std::optional<std::pair<char, unsigned long long>> main_thread_stat(pid_t pid) {
  std::string text = read_file(std::filesystem::path("/proc") / std::to_string(pid) / "task" / std::to_string(pid) / "stat");
  // "pid (comm) S ppid ...": the name may hold blanks and parentheses, so fields count from the last ')'.
  auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream in(text.substr(close + 1));
  char state = 0;
  std::string field;
  if (!(in >> state)) return std::nullopt;
  // Fields 4 to 13 come before utime (14) and stime (15).
  for (int i = 4; i <= 13; ++i)
    if (!(in >> field)) return std::nullopt;
  unsigned long long utime = 0, stime = 0;
  if (!(in >> utime >> stime)) return std::nullopt;
  return std::pair{state, utime + stime};
}

}  // namespace

bool GuiSession::wait_for_frame_after(const FrameMark& mark, std::chrono::milliseconds timeout) const {
  if (!ui_trace_) return true;
  // A frame whose texts changed is written within one interval of being drawn; the margin is
  // for the program's own timer. On a loaded machine the program may not have run at all in
  // that time, so a quiet trace counts once the program is idle: its main thread asleep
  // (waiting for events) and its CPU time unchanged since the last look; a program that keeps
  // drawing (an animation, live values) is taken as shown after three seconds more.
  const auto quiet = trace_interval + 200ms;
  const auto busy = quiet + 3s;
  // A look every 20 ms; five alike in a row (0.1 s) make it idle.
  std::optional<std::pair<char, unsigned long long>> last;
  int idle_looks = 0;
  return wait_until(
      [&] {
        if (program_ended()) return true;
        auto now = frame_mark();
        if (now.version && now.version != mark.version) return true;
        if (now.at - mark.at < quiet) return false;
        if (now.at - mark.at >= busy) return true;
        if (program_.pid() <= 0) return true;
        auto stat = main_thread_stat(program_.pid());
        if (!stat) return true;
        const bool idle = last && stat->first == 'S' && last->first == 'S' && stat->second == last->second;
        idle_looks = idle ? idle_looks + 1 : 0;
        last = stat;
        return idle_looks >= 5;
      },
      timeout) &&
         !program_ended();
}

namespace {

// The text of `texts` that is `target`, nearest to where it was: the same text and role, of
// the same element when it has one; else, for an element (a field whose text was typed over),
// any text of that element and role.
std::optional<TraceText> nearest(const std::vector<TraceText>& texts, const TraceText& target) {
  auto pick = [&](auto&& matches) {
    std::optional<TraceText> best;
    double best_distance = 0;
    for (const auto& t : texts) {
      if (!matches(t)) continue;
      double d = std::abs(t.x - target.x) + std::abs(t.y - target.y) + std::abs(t.w - target.w) +
                 std::abs(t.h - target.h);
      if (!best || d < best_distance) {
        best = t;
        best_distance = d;
      }
    }
    return best;
  };
  auto found = pick([&](const TraceText& t) { return t.text == target.text && t.role == target.role && t.id == target.id; });
  if (!found && target.id)
    found = pick([&](const TraceText& t) { return t.id == target.id && t.role == target.role; });
  return found;
}

bool same_place(const TraceText& a, const TraceText& b) {
  return a.centre_x() == b.centre_x() && a.centre_y() == b.centre_y();
}

}  // namespace

std::optional<TraceText> GuiSession::wait_for_settled_text(std::string_view text, std::chrono::milliseconds timeout,
                                                          std::string_view role) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto at = wait_for_text(text, timeout, role);
  while (at) {
    auto mark = frame_mark();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !wait_for_frame_after(mark, left)) return std::nullopt;
    auto now = nearest(trace(), *at);
    if (now && same_place(*now, *at)) return now;
    at = now;
  }
  return std::nullopt;
}

bool GuiSession::press_and_release(const std::string& window, int x, int y, int button) const {
  (void)window, (void)x, (void)y;
  // A press and its release that reach the program in one frame are split by the program: the
  // release waits for the next frame, which the program asks for itself.
  auto r = run({"xdotool", "click", std::to_string(button)});
  return r.status.exited && r.status.code == 0;
}

bool GuiSession::click_at(const std::string& window, int x, int y) const {
  auto mark = frame_mark();
  auto r = run({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(x), std::to_string(y)});
  if (!r.status.exited || r.status.code != 0) return false;
  if (!wait_for_frame_after(mark)) return false;
  return press_and_release(window, x, y, 1);
}

std::optional<TraceText> GuiSession::click_on(const std::string& window, const TraceText& target, int dx, int dy,
                                              std::chrono::milliseconds timeout, int button) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  TraceText at = target;
  for (;;) {
    auto mark = frame_mark();
    auto r = run({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(at.centre_x() + dx),
                  std::to_string(at.centre_y() + dy)});
    if (!r.status.exited || r.status.code != 0) return std::nullopt;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !wait_for_frame_after(mark, left)) return std::nullopt;
    if (!ui_trace_) break;
    // The frame after the move must still show the target where the pointer went.
    auto now = nearest(trace(), at);
    if (now && same_place(*now, at)) break;
    if (now) at = *now;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
  }
  if (!press_and_release(window, at.centre_x() + dx, at.centre_y() + dy, button)) return std::nullopt;
  return at;
}

std::optional<TraceText> GuiSession::click_text(const std::string& window, std::string_view text,
                                                std::chrono::milliseconds timeout, std::string_view role) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto found = wait_for_text(text, timeout, role);
  if (!found) return std::nullopt;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return click_on(window, *found, 0, 0, std::max(left, std::chrono::milliseconds(std::chrono::seconds(10))));
}

std::filesystem::path GuiSession::screenshot(const std::string& window, std::string_view name) const {
  std::filesystem::create_directories(screenshot_dir());
  auto path = screenshot_dir() / (std::string(name) + ".png");
  // The ready file follows the first buffer swap, but the X server may show the window's
  // contents a moment later (and later still on a loaded machine): take pictures until the
  // window is no longer an unpainted black, for a bounded time.
  wait_until(
      [&] {
        run({"import", "-window", window, path.string()}, 60s);
        return png_pixel(path, 1, 1) != "000000";
      },
      60s);
  return path;
}

std::filesystem::path screenshot_dir() { return std::filesystem::path(KORVEL_BINARY_DIR) / "screenshots"; }

std::string png_pixel(const std::filesystem::path& png, int x, int y) {
  auto r = run_capture(
      {"convert", png.string(), "-format", "%[hex:p{" + std::to_string(x) + "," + std::to_string(y) + "}]", "info:"});
  std::string hex = trim(r.out);
  if (hex.size() < 6) return {};
  hex.resize(6);
  std::transform(hex.begin(), hex.end(), hex.begin(), [](unsigned char c) { return std::toupper(c); });
  return hex;
}

}  // namespace korv_test
