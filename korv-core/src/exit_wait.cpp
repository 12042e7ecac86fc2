/*
 * Waits for threads at exit for a limited time, and leaves behind those that do not finish.
 * ExitThread pairs a thread with a shared done flag; join polls that flag through join_at_exit,
 * because a plain join could block without end. Leaving a running thread sets a process-wide flag
 * that threads_left_at_exit reports.
 */
#include "korv/exit_wait.hpp"

#include "korv/log.hpp"
#include "korv/thread.hpp"

namespace korv {
namespace {

std::atomic<bool> left_running{false};

}  // namespace

bool join_at_exit(std::string_view thread, const std::function<bool()>& finished, const std::function<void()>& join,
                  const std::function<void()>& leave, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Tested before the deadline, so a finished thread is joined even when the limit is zero.
    if (finished()) {
      join();
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  log_warn("korvel::shutdown", "a thread did not stop within 5 s at exit; leaving it", {{"thread", thread}});
  left_running.store(true);
  leave();
  return false;
}

bool threads_left_at_exit() { return left_running.load(); }
void reset_threads_left_at_exit() { left_running.store(false); }

std::expected<ExitThread, std::error_code> ExitThread::spawn(std::string name, std::function<void()> body) {
  // Shared with the thread, so the flag stays alive when the ExitThread is destroyed while the
  // body still runs.
  auto done = std::make_shared<std::atomic<bool>>(false);
  auto thread = spawn_thread(name, [done, body = std::move(body)] {
    // The destructor sets the flag once body is over, also when an exception unwinds through it.
    struct Mark {
      std::atomic<bool>& done;
      ~Mark() { done.store(true); }
    } mark{*done};
    body();
  });
  if (!thread) return std::unexpected(thread.error());
  ExitThread out;
  out.name_ = std::move(name);
  out.thread_ = std::move(*thread);
  out.done_ = std::move(done);
  return out;
}

// Joins the thread already held, or leaves it after the limit, before its handle is overwritten.
ExitThread& ExitThread::operator=(ExitThread&& other) noexcept {
  if (this != &other) {
    (void)join();
    name_ = std::move(other.name_);
    thread_ = std::move(other.thread_);
    done_ = std::move(other.done_);
  }
  return *this;
}

ExitThread::~ExitThread() { (void)join(); }

bool ExitThread::join(std::chrono::milliseconds limit) {
  // Nothing to wait for: no thread was ever held, or it was already joined, detached or moved
  // away.
  if (!thread_.joinable()) return true;
  return join_at_exit(
      name_, [this] { return finished(); }, [this] { thread_.join(); }, [this] { thread_.detach(); }, limit);
}

// Detaches without waiting; the process-wide flag is set only if the body has not finished yet.
void ExitThread::let_go() {
  if (!thread_.joinable()) return;
  if (!finished()) left_running.store(true);
  thread_.detach();
}

}  // namespace korv
