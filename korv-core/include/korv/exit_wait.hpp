#pragma once
// Bounded waits at exit: a thread that does not end within the limit is left running with a
// warning, and the process then ends without running static destructors under it.
#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

namespace korv {

inline constexpr std::chrono::milliseconds exit_join_limit{5000};

// Waits until `finished()` answers true, checking every 5 ms for at most `limit`; then calls
// `join`. Past the limit it logs the warning "a thread did not stop within 5 s at exit;
// leaving it" under "korvel::shutdown" with the field `thread`, calls `leave` and marks the
// process (threads_left_at_exit). True when the thread was joined.
bool join_at_exit(std::string_view thread, const std::function<bool()>& finished, const std::function<void()>& join,
                  const std::function<void()>& leave, std::chrono::milliseconds limit = exit_join_limit);

// Whether some wait at exit left a thread running.
bool threads_left_at_exit();
// Tests reset the mark.
void reset_threads_left_at_exit();

// A named thread whose end can be waited for with a limit.
class ExitThread {
 public:
  ExitThread() = default;
  static std::expected<ExitThread, std::error_code> spawn(std::string name, std::function<void()> body);
  ExitThread(ExitThread&&) noexcept = default;
  ExitThread& operator=(ExitThread&&) noexcept;
  ~ExitThread();  // a thread still held is joined, at most for the limit

  bool holds() const { return thread_.joinable(); }
  bool finished() const { return done_ && done_->load(); }
  const std::string& name() const { return name_; }
  // join_at_exit on this thread; afterwards it is no longer held.
  bool join(std::chrono::milliseconds limit = exit_join_limit);
  // Closes the handle without waiting: the thread runs on alone, and when it has not finished
  // yet the process is marked as for a thread left at exit. Afterwards it is no longer held.
  void let_go();

 private:
  std::string name_;
  std::thread thread_;
  std::shared_ptr<std::atomic<bool>> done_;
};

}  // namespace korv
