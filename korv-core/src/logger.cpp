// The process-wide logger and the per-thread span stack.
//
// The logger (its filter, its file and the file's mutex) is allocated once and never freed,
// so a thread still running while the process exits can go on logging safely. The span
// stack is a chain of LogSpan objects that live on their threads' stacks; the thread-local
// pointer to the innermost one is trivially destructible, so it is valid for the whole life
// of its thread.
#include <atomic>
#include <mutex>
#include <vector>

#include "korv/log.hpp"

namespace korv {
namespace {

struct Logger {
  LogFilter filter;
  LogFile file;
};

std::atomic<Logger*> installed{nullptr};

thread_local const LogSpan* innermost_span = nullptr;

// The watches; `watching` spares an event the lock while there is none.
struct Watch {
  std::uint64_t id;
  std::function<void(const LogRecord&)> see;
};
std::atomic<std::size_t> watching{0};
std::mutex& watches_mutex() {
  static auto* mutex = new std::mutex;  // never destroyed, like the logger
  return *mutex;
}
std::vector<Watch>& watches() {
  static auto* list = new std::vector<Watch>;
  return *list;
}

void show_watches(const LogRecord& record) {
  std::lock_guard lock(watches_mutex());
  for (const Watch& w : watches()) w.see(record);
}

std::vector<SpanRecord> open_spans() {
  std::vector<SpanRecord> spans;
  for (const LogSpan* s = innermost_span; s != nullptr; s = s->outer()) spans.push_back(s->record());
  return {spans.rbegin(), spans.rend()};
}

}  // namespace

bool install_logger(LogFilter filter, std::filesystem::path log_path) {
  if (installed.load(std::memory_order_acquire) != nullptr) return false;
  auto* logger = new Logger{std::move(filter), LogFile(std::move(log_path))};
  Logger* expected = nullptr;
  if (!installed.compare_exchange_strong(expected, logger, std::memory_order_acq_rel)) {
    delete logger;  // never published
    return false;
  }
  return true;
}

bool log_enabled(Level level, std::string_view target) {
  const Logger* logger = installed.load(std::memory_order_acquire);
  return logger != nullptr && logger->filter.enabled(level, target);
}

void log(Level level, std::string_view target, std::string_view message, std::span<const LogField> fields) {
  log_from({}, level, target, message, fields);
}

void log_from(std::string_view module_path, Level level, std::string_view target, std::string_view message,
              std::initializer_list<LogField> fields) {
  log_from(module_path, level, target, message, std::span<const LogField>(fields.begin(), fields.size()));
}

void log_from(std::string_view module_path, Level level, std::string_view target, std::string_view message,
              std::span<const LogField> fields) {
  Logger* logger = installed.load(std::memory_order_acquire);
  if (logger != nullptr && !logger->filter.enabled(level, target)) return;
  if (watching.load(std::memory_order_acquire) != 0) show_watches({level, target, module_path, message, fields});
  if (logger == nullptr) return;
  const auto now = std::chrono::system_clock::now();
  std::string line;
  if (innermost_span == nullptr) {
    line = format_log_line(now, level, target, message, fields);
  } else {
    const std::vector<SpanRecord> spans = open_spans();
    line = format_log_line(now, level, target, message, fields, spans);
  }
  (void)logger->file.write_all(line);  // a line that cannot be written is lost
}

void log(Level level, std::string_view target, std::string_view message, std::initializer_list<LogField> fields) {
  log(level, target, message, std::span<const LogField>(fields.begin(), fields.size()));
}

LogWatch::LogWatch(std::function<void(const LogRecord&)> see) {
  static std::atomic<std::uint64_t> next{1};
  id_ = next.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(watches_mutex());
  watches().push_back({id_, std::move(see)});
  watching.store(watches().size(), std::memory_order_release);
}

LogWatch::~LogWatch() {
  std::lock_guard lock(watches_mutex());
  std::erase_if(watches(), [this](const Watch& w) { return w.id == id_; });
  watching.store(watches().size(), std::memory_order_release);
}

LogSpan::LogSpan(std::string name, std::initializer_list<LogField> fields) : outer_(innermost_span) {
  record_.name = std::move(name);
  record_.fields.reserve(fields.size());
  for (const LogField& f : fields) record_.fields.emplace_back(std::string(f.name), f.value);
  innermost_span = this;
}

LogSpan::~LogSpan() { innermost_span = outer_; }

const LogSpan* LogSpan::innermost() { return innermost_span; }

}  // namespace korv
