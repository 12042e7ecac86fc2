#pragma once
// The time slice the scheduler gives a thread of the normal classes before it lets another run
// in its place: a thread that asks for a short one is run ahead of the threads that use up
// their long ones, as soon as it is woken.
//
// A serving thread runs for a few microseconds a request and then sleeps until the next. On a
// machine with more to run than CPUs, each request it is woken for otherwise waits until the
// busy thread on its CPU has used up its own slice, or until one falls idle; with a short slice
// of its own it is run at once, and takes no more of the CPU than before. A thread that has had
// more than its share of its CPU lately (a client and its server taking turns on one CPU beside
// a busy thread) still waits for the busy thread's slice: the slice shortens waits, not shares.
//
// Who calls: any thread, for itself. Never blocks. A kernel that knows no slices of its own for
// these classes refuses the call or ignores it; the thread then runs as before.
#include <chrono>
#include <expected>
#include <system_error>

#include <sys/types.h>

namespace mb::engine {

// The shortest slice the kernel grants a thread.
inline constexpr std::chrono::microseconds shortest_slice{100};

// Asks for `slice` as the calling thread's own, keeping its scheduling class and nice value;
// a thread of another class (a real-time one) is left as it is.
std::expected<void, std::error_code> ask_thread_slice(std::chrono::microseconds slice);

// The slice of thread `tid` (0 for the calling thread) as the kernel reports it: the one it
// asked for, else the kernel's default or zero, by the kernel.
std::expected<std::chrono::microseconds, std::error_code> thread_slice(pid_t tid = 0);

}  // namespace mb::engine
