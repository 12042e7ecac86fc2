#pragma once
// A serving thread kept on its client's CPU while its CPUs are crowded: the CPU the client's
// packets come from, as the accepted socket reports it.
//
// On a machine with more to run than CPUs, the scheduler puts a client and its serving thread
// on one CPU, each woken where the other just ran, and each handing the CPU to the other as it
// sleeps; now and then it parts them, and then each request wakes a thread on another CPU,
// behind that CPU's busy threads, and the pair serves at half the rate or less until it is put
// together again. Kept on the client's CPU, the thread is woken there each time, and follows
// its client when the client moves. Kept there, it also waits for the client to leave the CPU
// before each request, which the crowding verdict reads as crowding: the thread lets go of the
// CPU once `held_for` is over and its crowding is judged anew, spread over the CPUs.
//
// Only for a thread's only client, and only while the thread is judged crowded: on a quiet
// machine the client and the thread run side by side on CPUs of their own.
//
// Who calls: the task of a client on its serving thread, for the thread, once a request has
// come. Never blocks; a system that refuses the placement leaves the thread where it was.
#include <chrono>
#include <optional>

#include <sched.h>

#include "sim/cpu_crowding.hpp"

namespace mb::engine {

class ClientCpu {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto held_for = CpuCrowding::crowded_for;
  // How often a kept thread looks whether its client has moved.
  static constexpr std::chrono::milliseconds looked_every{1};

  // The calling thread's placement.
  static ClientCpu& of_this_thread();

  ClientCpu() = default;
  ClientCpu(const ClientCpu&) = delete;
  ClientCpu& operator=(const ClientCpu&) = delete;

  // Keeps the thread on the CPU of the client on socket `fd` while `alone` (the thread's only
  // client) and `crowding` finds the thread crowded; otherwise, and once the thread has been
  // kept for `held_for`, lets it run on every CPU it may and has `crowding` judged anew.
  void follow(int fd, bool alone, CpuCrowding& crowding, Clock::time_point now);

  // The CPU the thread is kept on, if any.
  std::optional<int> kept_on() const { return kept_on_; }

 private:
  void release();

  std::optional<int> kept_on_;
  Clock::time_point kept_since_{};
  Clock::time_point looked_at_{};
  std::optional<cpu_set_t> allowed_;  // the CPUs the thread may run on, read when first kept
};

// The CPU that last took in the packets of the connected socket `fd`; nullopt while unknown.
std::optional<int> incoming_cpu(int fd);

}  // namespace mb::engine
