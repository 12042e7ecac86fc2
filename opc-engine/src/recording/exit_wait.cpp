// The wait for the recorder threads at exit: one deadline for all of them, 5 ms between checks.
#include <time.h>

#include <cerrno>

#include "korv/log.hpp"
#include "opc/recording/recorder.hpp"

namespace opc {

namespace {

void sleep_5ms() {
  timespec pause{0, 5'000'000};
  while (::clock_nanosleep(CLOCK_MONOTONIC, 0, &pause, &pause) == EINTR) {
  }
}

}  // namespace

void finish_recordings_on_exit(EngineShared& shared) {
  std::vector<korv::ExitThread> threads;
  {
    std::lock_guard lock(shared.recordings_mutex);
    for (auto& [conn, entry] : shared.recordings) {
      entry.sink.reset();
      if (entry.thread.holds()) threads.push_back(std::move(entry.thread));
    }
  }
  const auto deadline = std::chrono::steady_clock::now() + recordings_exit_wait;
  for (auto& thread : threads) {
    while (!thread.finished() && std::chrono::steady_clock::now() < deadline) sleep_5ms();
    if (thread.finished()) {
      thread.join();
    } else {
      korv::log_warn("opc_engine::engine", "a recording did not finish saving in time; leaving it to finish alone");
      thread.let_go();
    }
  }
}

}  // namespace opc
