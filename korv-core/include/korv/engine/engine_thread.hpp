#pragma once
// start_engine_thread: starts the named thread an engine runs on.
//
// Usage:
//   auto thread = korv::start_engine_thread("mqtt-engine", [io, queue] { ...; io->run(); });
//   if (!thread) return std::unexpected(thread.error());   // the system refused a thread
//
//   The full name is the thread's name in log lines and crash reports; the kernel (top, gdb,
//   /proc/<pid>/task/<tid>/comm) gets its first 15 bytes, cut on a character boundary. A
//   `std::system_error` from creating the thread comes back as its error code; nothing throws.
//   An exception that escapes the body is a panic: the process ends with a crash report naming
//   the thread and the exception's text, as for any broken invariant. The returned thread is
//   joined with a limit (EngineThread::join, or EngineHandle::stop), never waited for forever.
#include <exception>
#include <expected>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "korv/exit_wait.hpp"
#include "korv/panic.hpp"

namespace korv {

// An engine's thread: named, and joined at most for a limit.
using EngineThread = ExitThread;

inline std::expected<EngineThread, std::error_code> start_engine_thread(std::string name,
                                                                        std::function<void()> body) {
  std::string thread_name = name;
  return ExitThread::spawn(std::move(name), [thread_name = std::move(thread_name), body = std::move(body)] {
    try {
      body();
    } catch (const std::exception& e) {
      panic("thread \"" + thread_name + "\" ended by an exception: " + e.what());
    } catch (...) {
      panic("thread \"" + thread_name + "\" ended by an exception of unknown type");
    }
  });
}

}  // namespace korv
