/*
 * Turns a panic or an unhandled exception into a report file and a log line, then hands on to the
 * handler that was there before. The panic hook and the terminate handler both go through
 * report_crash, which takes the folder and home from the shared state that install_crash_handler
 * fills. Fatal signals are left to the platform library, which is given the same folder, home and
 * number of reports to keep.
 */
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <exception>
#include <mutex>

#include <fmt/format.h>
#include <korv/log.hpp>
#include <korv/panic.hpp>
#include <korv/thread.hpp>
#include <korv/version.hpp>
#include <platform/fatal_signals.hpp>
#include <platform/report_file.hpp>
#include <platform/stacktrace.hpp>

#include "app/crash.hpp"

namespace korvel {
namespace {

// Fixed by install_crash_handler, read by every crash afterwards.
struct CrashState {
  std::filesystem::path folder;
  std::optional<std::string> home;
  korv::PanicHook previous_panic = nullptr;
  std::terminate_handler previous_terminate = nullptr;
};

// Null until the hooks are in place; a crash before that is logged but leaves no report file.
CrashState* state = nullptr;

void restore_default_abort() {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGABRT, &dfl, nullptr);
}

// Writes the report, prunes the folder and logs the error line. Never throws.
void report_crash(std::string_view message, std::string_view location, std::size_t frames_to_skip) noexcept {
  const std::string_view cut = cut_to_chars(message, crash_message_limit);
  try {
    if (state != nullptr) {
      // The callers count the frames above this function; the added one is its own.
      std::string backtrace = platform::capture_stacktrace(frames_to_skip + 1);
      std::string text = crash_report_text(cut, location, korv::current_thread_name(), backtrace,
                                           crash_seconds(std::chrono::system_clock::now()), state->home);
      std::error_code ec;
      std::filesystem::create_directories(state->folder, ec);
      if (!ec) {
        int dir = ::open(state->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
          auto number = static_cast<std::uint64_t>(crash_seconds(std::chrono::system_clock::now()));
          platform::write_report_noreplace(dir, text.data(), text.size(), number);
          ::close(dir);
        }
        // Pruning comes after the write, so the new report counts towards the limit.
        prune_crash_reports(state->folder, crash_reports_kept);
      }
    }
  } catch (...) {
    // Out of memory while reporting: the log line and the previous handler still run.
  }
  try {
    korv::log(korv::Level::error, "korvel::crash", fmt::format("panic at {}: {}", location, cut));
  } catch (...) {
  }
}

[[noreturn]] void crash_terminate() {
  // One fatal error, one report: the abort that ends this must not be reported again.
  restore_default_abort();
  // A second call, from another thread or from within the reporting, goes straight to the abort.
  static std::atomic<bool> entered{false};
  if (!entered.exchange(true)) {
    // Stays when no exception is in flight or the one thrown does not derive from std::exception.
    std::string message = "(not a text)";
    if (std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        // Copying the text can run out of memory, and that exception must not leave the terminate
        // handler.
        try {
          message = e.what();
        } catch (...) {
        }
      } catch (...) {
      }
    }
    report_crash(message, "unknown", 1);
    // If the previous handler returns, the abort below still ends the process.
    if (state != nullptr && state->previous_terminate != nullptr) state->previous_terminate();
  }
  std::abort();
}

}  // namespace

void crash_panic_hook(std::string_view message, const std::source_location& where) {
  std::string location;
  try {
    // If formatting throws, the location stays empty and the crash is still reported.
    location = fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column());
  } catch (...) {
  }
  // Skip this hook and korv::panic: the trace starts where the panic was raised.
  report_crash(message, location, 2);
  if (state != nullptr && state->previous_panic != nullptr) state->previous_panic(message, where);
}

std::expected<void, std::error_code> install_crash_handler(std::filesystem::path crash_folder,
                                                           std::optional<std::string> home) {
  static std::once_flag once;
  static CrashState installed;
  // Set on every call, so a repeated one changes the folder and home, while the hooks are chained
  // only once.
  installed.folder = crash_folder;
  installed.home = home;
  std::call_once(once, [] {
    korv::PanicHook previous = korv::set_panic_hook(crash_panic_hook);
    // Chaining this hook to itself would recurse without end.
    installed.previous_panic = previous == crash_panic_hook ? nullptr : previous;
    installed.previous_terminate = std::set_terminate(crash_terminate);
    // Set last, so a crash that finds the pointer also finds the previous handlers filled in.
    state = &installed;
  });
  platform::FatalSignalOptions options;
  options.crash_folder = std::move(crash_folder);
  options.home = std::move(home);
  options.title = "Korvel crash report";
  options.version = korv::version;
  options.os = "linux x86_64";
  options.keep = crash_reports_kept;
  return platform::install_fatal_signal_handlers(options);
}

}  // namespace korvel
