#pragma once
// The process-wide logger: one line per event, filtered by target and level, appended to a
// size-capped file with one older generation.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace korv {

enum class Level : std::uint8_t { trace = 0, debug, info, warn, error };

// "trace" ... "error"; nullopt for any other word.
std::optional<Level> parse_level(std::string_view word);
// "TRACE", "DEBUG", " INFO", " WARN", "ERROR".
std::string_view level_column(Level level);

// One named value of a log event or a span.
struct LogField {
  std::string_view name;
  std::string value;

  LogField(std::string_view n, std::string v) : name(n), value(std::move(v)) {}
  LogField(std::string_view n, std::string_view v) : name(n), value(v) {}
  LogField(std::string_view n, const char* v) : name(n), value(v) {}
  template <class T>
    requires(!std::is_convertible_v<T, std::string_view>)
  LogField(std::string_view n, const T& v) : name(n), value(fmt::format("{}", v)) {}
};

// The directive list of KORVEL_LOG: bare levels and target=level pairs, comma separated.
class LogFilter {
 public:
  struct Directive {
    std::optional<std::string> target;  // none: a bare level
    Level level;
  };

  // Parses a directive list; nullopt when a piece is not a directive. Empty pieces are
  // skipped, so "" parses to a filter with no directive, which lets nothing through.
  static std::optional<LogFilter> parse(std::string_view text);
  // "warn" for every target (the font module directive of the toolkit is not ours).
  static LogFilter default_filter();
  // From the value of KORVEL_LOG (nullptr when unset): the rules of start-up.
  static LogFilter from_env(const char* value);

  // Whether an event at this level under this target passes. The most specific directive
  // whose target is the event's target or one of its "::" ancestors decides; a bare level
  // covers targets that no directive names.
  bool enabled(Level level, std::string_view target) const;
  const std::vector<Directive>& directives() const { return directives_; }

 private:
  std::vector<Directive> directives_;
};

// Formats one line: time, level, open spans, "target: ", message, " name=value"..., "\n".
struct SpanRecord {
  std::string name;
  std::vector<std::pair<std::string, std::string>> fields;
};
std::string format_log_line(std::chrono::system_clock::time_point when, Level level,
                            std::string_view target, std::string_view message,
                            std::span<const LogField> fields,
                            std::span<const SpanRecord> spans = {});
// The same line appended to `out`: a caller that reuses `out` formats without allocating.
void append_log_line(std::string& out, std::chrono::system_clock::time_point when, Level level,
                     std::string_view target, std::string_view message, std::span<const LogField> fields,
                     std::span<const SpanRecord> spans = {});

// The log file writer. Opens the file on the first line, keeps it open, and rotates it to
// "<path>.1" when a line would take it past the limit. write_all puts its line in the file
// before it returns; append gathers lines in memory and writes them in one piece when the
// buffer fills, at flush, at the next write_all, at a rotation and at destruction.
class LogFile {
 public:
  static constexpr std::uint64_t default_limit = 1048576;

  explicit LogFile(std::filesystem::path path, std::uint64_t limit = default_limit);
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  static constexpr std::size_t buffer_bytes = 65536;

  std::expected<void, std::error_code> write_all(std::string_view line);
  // A failed write of gathered lines drops them and returns the error (to this or a later call).
  std::expected<void, std::error_code> append(std::string_view line);
  std::expected<void, std::error_code> flush();
  const std::filesystem::path& path() const { return path_; }

 private:
  // With mutex_ held.
  std::expected<void, std::error_code> open_file();
  std::expected<void, std::error_code> write_out();           // the gathered lines
  std::expected<void, std::error_code> make_room(std::size_t line);  // opens, rotates when due

  std::mutex mutex_;
  std::string pending_;  // lines appended and not yet written, counted in written_
  int fd_ = -1;
  std::filesystem::path path_;
  std::uint64_t limit_;
  std::uint64_t written_ = 0;
};

// Installs the process-wide logger. Only the first call takes effect; later calls return
// false. The logger is never destroyed, so threads that outlive main can still log.
bool install_logger(LogFilter filter, std::filesystem::path log_path);

// Whether a logger is installed and lets this event through.
bool log_enabled(Level level, std::string_view target);
// Writes one event when the installed filter lets it through; failures are dropped.
void log(Level level, std::string_view target, std::string_view message,
         std::initializer_list<LogField> fields = {});
void log(Level level, std::string_view target, std::string_view message,
         std::span<const LogField> fields);

// One event as it reaches the logger: the target names its concern ("store"), the module path
// the code it comes from ("mb_ui::ops"). The filter reads the target; the file's line carries
// the target and not the module path.
struct LogRecord {
  Level level;
  std::string_view target;
  std::string_view module_path;  // empty when the caller named none
  std::string_view message;
  std::span<const LogField> fields;
};

// Writes one event that names the module it comes from, as log() does.
void log_from(std::string_view module_path, Level level, std::string_view target, std::string_view message,
              std::initializer_list<LogField> fields = {});
void log_from(std::string_view module_path, Level level, std::string_view target, std::string_view message,
              std::span<const LogField> fields);

// While it lives, sees every event the installed filter lets through (every event when no
// logger is installed), with its module path, on the thread that logs it. The function must
// not log itself.
class LogWatch {
 public:
  explicit LogWatch(std::function<void(const LogRecord&)> see);
  ~LogWatch();
  LogWatch(const LogWatch&) = delete;
  LogWatch& operator=(const LogWatch&) = delete;

 private:
  std::uint64_t id_;
};

inline void log_error(std::string_view target, std::string_view message, std::initializer_list<LogField> fields = {}) { log(Level::error, target, message, fields); }
inline void log_warn(std::string_view target, std::string_view message, std::initializer_list<LogField> fields = {}) { log(Level::warn, target, message, fields); }
inline void log_info(std::string_view target, std::string_view message, std::initializer_list<LogField> fields = {}) { log(Level::info, target, message, fields); }
inline void log_debug(std::string_view target, std::string_view message, std::initializer_list<LogField> fields = {}) { log(Level::debug, target, message, fields); }
inline void log_trace(std::string_view target, std::string_view message, std::initializer_list<LogField> fields = {}) { log(Level::trace, target, message, fields); }

// A span: while it lives, every line this thread logs carries its name and fields. Spans
// form a per-thread stack, so they end in the reverse order of their start; a span must not
// be held across a point where its code may continue on another thread.
class LogSpan {
 public:
  explicit LogSpan(std::string name, std::initializer_list<LogField> fields = {});
  ~LogSpan();
  LogSpan(const LogSpan&) = delete;
  LogSpan& operator=(const LogSpan&) = delete;

  const SpanRecord& record() const { return record_; }
  const LogSpan* outer() const { return outer_; }
  // The innermost span of the calling thread, nullptr when there is none.
  static const LogSpan* innermost();

 private:
  SpanRecord record_;
  const LogSpan* outer_;
};

// Messages of other libraries (GLib, libssh, OpenSSL) enter through this: the caller names
// the target and level it maps them to.
inline void log_foreign(Level level, std::string_view target, std::string_view message) {
  log(level, target, message, {});
}

}  // namespace korv
