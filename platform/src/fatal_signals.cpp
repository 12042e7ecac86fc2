#include "platform/fatal_signals.hpp"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <korv/thread.hpp>

#include "platform/report_file.hpp"

namespace platform {
namespace {

constexpr int handled_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Fixed at installation.
int data_fd = -1;
char crash_leaf[256];
char report_head[512];  // "<title>\nversion: <version>\ntime: "
std::size_t report_head_size = 0;
char os_line[128];  // "os: <os>\n"
std::size_t os_line_size = 0;
char home_text[4096];
std::size_t home_size = 0;
std::size_t keep_reports = 10;
std::atomic<bool> installed{false};

// One report at a time; the thread that writes it.
std::atomic<long> reporting_thread{0};

// Scratch space for the report being built.
char report[96 * 1024];
char replaced[96 * 1024];
char trace_text[64 * 1024];

alignas(16) char alternate_stack[64 * 1024];

struct Builder {
  char* data;
  std::size_t capacity;
  std::size_t size = 0;
  void put(const char* text, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n && size < capacity; ++i) data[size++] = text[i];
  }
  void put(const char* text) noexcept { put(text, std::strlen(text)); }
};

bool copy_text(char* out, std::size_t capacity, std::size_t* size, std::string_view text) {
  if (text.size() >= capacity) return false;
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
  *size = text.size();
  return true;
}

// The stack as backtrace_symbols_fd prints it, read back through a scratch file in the crash
// folder (the home replacement needs the text in memory). Returns its length without the
// final line end; 0 when nothing could be captured.
std::size_t capture_trace(int crash_fd, long tid) noexcept {
  void* frames[128];
  int count = ::backtrace(frames, 128);
  // frames[0] is this function, frames[1] the handler: start from the handler's caller.
  constexpr int skip = 2;
  if (count <= skip) return 0;
  char scratch[64];
  Builder b{scratch, sizeof scratch - 1};
  b.put(".crash-trace-");
  char digits[24];
  int n = 0;
  auto value = static_cast<unsigned long>(tid);
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) b.put(&digits[--n], 1);
  scratch[b.size] = '\0';
  int fd = ::openat(crash_fd, scratch, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  ::unlinkat(crash_fd, scratch, 0);
  ::backtrace_symbols_fd(frames + skip, count - skip, fd);
  std::size_t size = 0;
  if (::lseek(fd, 0, SEEK_SET) == 0) {
    while (size < sizeof trace_text) {
      ssize_t got = ::read(fd, trace_text + size, sizeof trace_text - size);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      size += static_cast<std::size_t>(got);
    }
  }
  ::close(fd);
  while (size > 0 && trace_text[size - 1] == '\n') --size;
  return size;
}

void die_by_default(int signal) noexcept {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(signal, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::raise(signal);
  // A fault re-raises by itself when the handler returns; anything else ends here.
  if (signal != SIGSEGV && signal != SIGBUS && signal != SIGFPE && signal != SIGILL) ::_exit(128 + signal);
}

void write_report(int signal) noexcept {
  long tid = ::syscall(SYS_gettid);
  if (::mkdirat(data_fd, crash_leaf, 0755) != 0 && errno != EEXIST) return;
  int crash_fd = ::openat(data_fd, crash_leaf, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (crash_fd < 0) return;

  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  char time_text[64];
  std::size_t time_size = format_report_time(now.tv_sec, time_text, sizeof time_text);

  Builder b{report, sizeof report};
  b.put(report_head, report_head_size);
  b.put(time_text, time_size);
  b.put("\n");
  b.put(os_line, os_line_size);
  b.put("thread: ");
  std::string_view thread = korv::current_thread_name();
  b.put(thread.data(), thread.size());
  b.put("\nlocation: unknown\nmessage: fatal signal ");
  b.put(fatal_signal_name(signal));
  b.put("\n\nbacktrace:\n");
  std::size_t trace_size = capture_trace(crash_fd, tid);
  if (trace_size == 0) {
    b.put("unsupported backtrace");
  } else {
    b.put(trace_text, trace_size);
  }
  b.put("\n");

  const char* text = report;
  std::size_t size = b.size;
  if (home_size > 1) {
    size = replace_all(report, b.size, home_text, home_size, "~", 1, replaced, sizeof replaced);
    text = replaced;
  }
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::uint64_t number = now.tv_sec > 0 ? static_cast<std::uint64_t>(now.tv_sec) : 0;
  write_report_noreplace(crash_fd, text, size, number);
  prune_reports(crash_fd, keep_reports);
  ::close(crash_fd);
}

void on_fatal_signal(int signal, siginfo_t*, void*) {
  int saved_errno = errno;
  long tid = ::syscall(SYS_gettid);
  long expected = 0;
  if (!reporting_thread.compare_exchange_strong(expected, tid)) {
    if (expected != tid) {
      // Another thread is writing its report and will end the process; wait for that.
      for (int i = 0; i < 100; ++i) {
        struct timespec pause {0, 100'000'000};
        ::nanosleep(&pause, nullptr);
      }
    }
    die_by_default(signal);
    return;
  }
  write_report(signal);
  errno = saved_errno;
  die_by_default(signal);
}

}  // namespace

const char* fatal_signal_name(int signal) noexcept {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

std::expected<void, std::error_code> install_fatal_signal_handlers(const FatalSignalOptions& options) {
  std::filesystem::path folder = options.crash_folder.lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();
  std::filesystem::path parent = folder.parent_path();
  if (parent.empty()) parent = ".";
  std::string leaf = folder.filename().string();
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return std::unexpected(ec);
  int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(std::error_code(errno, std::generic_category()));

  // The handlers read these; block the signals while they change.
  sigset_t block, old;
  sigemptyset(&block);
  for (int s : handled_signals) sigaddset(&block, s);
  ::pthread_sigmask(SIG_BLOCK, &block, &old);
  std::size_t ignored = 0;
  bool ok = copy_text(crash_leaf, sizeof crash_leaf, &ignored, leaf);
  std::string head = options.title + "\nversion: " + options.version + "\ntime: ";
  ok = ok && copy_text(report_head, sizeof report_head, &report_head_size, head);
  std::string os = "os: " + options.os + "\n";
  ok = ok && copy_text(os_line, sizeof os_line, &os_line_size, os);
  if (!ok) {
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(fd);
    return std::unexpected(std::make_error_code(std::errc::filename_too_long));
  }
  home_size = 0;
  if (options.home && !copy_text(home_text, sizeof home_text, &home_size, *options.home)) home_size = 0;
  keep_reports = options.keep;
  int previous_fd = data_fd;
  data_fd = fd;
  if (previous_fd >= 0) ::close(previous_fd);
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);

  if (!installed.exchange(true)) {
    // The first backtrace() loads the unwinder, which allocates: do it here, not in a handler.
    void* frames[4];
    ::backtrace(frames, 4);

    // The installing thread (the first one) gets a stack of its own for the handler, so a
    // stack overflow there is reported too.
    stack_t stack{};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = on_fatal_signal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int s : handled_signals) ::sigaction(s, &action, nullptr);
  }
  return {};
}

}  // namespace platform
