/*
 * Turns SIGTERM and SIGINT into calls of a callback on an ordinary thread. The handler only writes
 * the signal number to a pipe; the watcher thread reads it and runs the callback, which may
 * therefore do things a handler may not. The pipe's write end is a process-wide variable, so only
 * one watch can be served at a time.
 */
#include "platform/termination.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "korv/thread.hpp"

namespace platform {
namespace {

std::atomic<int> write_end{-1};

void on_signal(int signal) {
  // The interrupted code may be about to read errno, which the write can change.
  int saved = errno;
  int fd = write_end.load();
  if (fd >= 0) {
    unsigned char byte = static_cast<unsigned char>(signal);
    (void)!::write(fd, &byte, 1);
  }
  errno = saved;
}

}  // namespace

struct TerminationWatch::State {
  int read_fd = -1;
  int write_fd = -1;
  std::thread watcher;
};

TerminationWatch::TerminationWatch(std::unique_ptr<State> state) : state_(std::move(state)) {}

std::expected<std::unique_ptr<TerminationWatch>, std::string> TerminationWatch::start(
    std::function<void(int)> callback) {
  auto state = std::make_unique<State>();
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  state->read_fd = fds[0];
  state->write_fd = fds[1];
  // The handler must never block on a full pipe.
  ::fcntl(state->write_fd, F_SETFL, O_NONBLOCK);
  auto thread = korv::spawn_thread("korv-signals", [fd = state->read_fd, callback = std::move(callback)] {
    for (;;) {
      unsigned char byte = 0;
      ssize_t n = ::read(fd, &byte, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || byte == 0) return;  // 0: the watch ends
      callback(byte);
    }
  });
  if (!thread) {
    ::close(fds[0]);
    ::close(fds[1]);
    return std::unexpected(thread.error().message());
  }
  state->watcher = std::move(*thread);
  // Set before the handlers are installed, so the first signal already finds the pipe.
  write_end.store(state->write_fd);
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  return std::unique_ptr<TerminationWatch>(new TerminationWatch(std::move(state)));
}

// The handlers go first and the descriptors are closed last, after the join, so the watcher never
// reads a closed one. The join waits for a running callback, so the callback must not destroy the
// watch.
TerminationWatch::~TerminationWatch() {
  signal(SIGTERM, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  write_end.store(-1);
  // No signal has number 0, so this byte can only mean stop.
  unsigned char stop = 0;
  while (::write(state_->write_fd, &stop, 1) < 0 && errno == EINTR) {
  }
  if (state_->watcher.joinable()) state_->watcher.join();
  ::close(state_->read_fd);
  ::close(state_->write_fd);
}

}  // namespace platform
