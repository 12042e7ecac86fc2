// A serving thread's placement on its client's CPU, through the thread's CPU affinity.
#include "sim/client_cpu.hpp"

#include <sys/socket.h>

namespace mb::engine {

ClientCpu& ClientCpu::of_this_thread() {
  thread_local ClientCpu placement;
  return placement;
}

std::optional<int> incoming_cpu(int fd) {
  int cpu = -1;
  socklen_t size = sizeof cpu;
  if (::getsockopt(fd, SOL_SOCKET, SO_INCOMING_CPU, &cpu, &size) != 0 || cpu < 0) return std::nullopt;
  return cpu;
}

void ClientCpu::release() {
  // A thread not kept anywhere already has its full mask, so nothing is done.
  if (!kept_on_) return;
  kept_on_.reset();
  if (allowed_) (void)::sched_setaffinity(0, sizeof *allowed_, &*allowed_);
}

void ClientCpu::follow(int fd, bool alone, CpuCrowding& crowding, Clock::time_point now) {
  // judge_anew() clears the verdict, so the crowded test below ends this call too, and keeping the
  // thread again takes a fresh crowded judgement.
  if (kept_on_ && now - kept_since_ >= held_for) {
    release();
    crowding.judge_anew(now);
  }
  if (!alone || !crowding.crowded(now)) return release();
  if (kept_on_ && now - looked_at_ < looked_every) return;
  looked_at_ = now;
  const auto cpu = incoming_cpu(fd);
  if (!cpu || cpu == kept_on_) return;
  // Read before the first placement: read on a kept thread, the mask would hold one CPU only.
  if (!allowed_) {
    cpu_set_t was;
    if (::sched_getaffinity(0, sizeof was, &was) != 0) return;
    allowed_ = was;
  }
  if (*cpu >= CPU_SETSIZE || !CPU_ISSET(*cpu, &*allowed_)) return release();
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(*cpu, &one);
  if (::sched_setaffinity(0, sizeof one, &one) != 0) return release();
  // Following the client to another CPU does not restart the hold.
  if (!kept_on_) kept_since_ = now;
  kept_on_ = *cpu;
}

}  // namespace mb::engine
