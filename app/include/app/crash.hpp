#pragma once
// Crash reports: the panic hook that writes them into the data folder's "crash" folder, the
// terminate and fatal-signal paths that do the same, and the start-up offer of the newest
// report the user has not seen yet.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace korvel {

// Reports kept in the crash folder after every crash.
inline constexpr std::size_t crash_reports_kept = 10;
// Unicode characters of a panic message that a report and the log line keep.
inline constexpr std::size_t crash_message_limit = 2000;

// Whole seconds since 1970-01-01 UTC; 0 for a time before that.
std::int64_t crash_seconds(std::chrono::system_clock::time_point when);

// The first `limit` code points of a UTF-8 text.
std::string_view cut_to_chars(std::string_view text, std::size_t limit);

// The report text: the header lines, the message cut to 2000 characters, the backtrace;
// then every occurrence of `home` (when longer than one byte) replaced by "~". Negative
// seconds count as 0.
std::string crash_report_text(std::string_view message, std::string_view location,
                              std::string_view thread, std::string_view backtrace,
                              std::int64_t seconds, const std::optional<std::string>& home);

struct CrashReportFile {
  std::uint64_t number;
  std::filesystem::path path;
};

// Every report file ("crash-<number>.txt") in the folder, in directory order; empty when the
// folder is missing or cannot be listed.
std::vector<CrashReportFile> scan_crash_reports(const std::filesystem::path& folder);

// Deletes all reports but the `keep` newest (greatest number, then greatest path). Other
// files stay; failed deletes are ignored.
void prune_crash_reports(const std::filesystem::path& folder, std::size_t keep = crash_reports_kept);

// The marker "seen": trimmed, an optional "+" and decimal digits; anything else reads 0.
std::uint64_t parse_seen_marker(std::string_view text);

// The path for display: "~" for the home folder itself, "~/rest" below it (whole components
// only), else the whole path. Bytes that are not UTF-8 show as U+FFFD.
std::string tilde_path(const std::filesystem::path& path, const std::optional<std::filesystem::path>& home);

// The toast that tells the user about a report of an earlier run.
struct CrashOffer {
  std::string title;         // "Korvel closed unexpectedly"
  std::string detail;        // the report's path, through tilde_path
  std::string glyph = "bug";  // icon-font glyph name
  double time = 0;           // the GUI clock when offered
};

// The newest report in <data_folder>/crash that is newer than the marker "seen", or none.
// When there is one the marker becomes the greatest report number in the folder.
std::optional<CrashOffer> offer_crash_report(const std::filesystem::path& data_folder, double gui_time,
                                             const std::optional<std::filesystem::path>& home);
// The same, with the home folder from the environment.
std::optional<CrashOffer> offer_crash_report(const std::filesystem::path& data_folder, double gui_time);

// The panic hook: writes a report, prunes the folder, logs "panic at <location>: <message>"
// under "korvel::crash" and calls the hook installed before it.
void crash_panic_hook(std::string_view message, const std::source_location& where);

// Installs crash_panic_hook, a terminate handler and the fatal-signal handlers for reports
// in `crash_folder`. `home` is the text replaced by "~" in reports. The panic and terminate
// paths are always installed; the error tells that the signal handlers could not be.
std::expected<void, std::error_code> install_crash_handler(std::filesystem::path crash_folder,
                                                           std::optional<std::string> home);

}  // namespace korvel
