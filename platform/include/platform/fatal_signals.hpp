#pragma once
// Crash reports for fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT). The handlers
// use only async-signal-safe calls: everything they need is prepared at installation (the
// data folder's descriptor, the fixed report lines, the home text), the report is built in
// static buffers, the stack comes from backtrace_symbols_fd. Then the signal is raised again
// with its default action, so the process still ends by it.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace platform {

struct FatalSignalOptions {
  std::filesystem::path crash_folder;  // created, with its parents, when missing
  std::optional<std::string> home;     // replaced by "~" in the report when longer than 1 byte
  std::string title;                   // the report's first line
  std::string version;                 // after "version: "
  std::string os;                      // after "os: "
  std::size_t keep = 10;               // reports kept in the folder
};

// Installs the handlers (once; a later call replaces the options). Fails when the crash
// folder's parent cannot be created or opened; no handler is installed then.
std::expected<void, std::error_code> install_fatal_signal_handlers(const FatalSignalOptions& options);

// The signal's name ("SIGSEGV"); "signal" for one not handled here.
const char* fatal_signal_name(int signal) noexcept;

}  // namespace platform
