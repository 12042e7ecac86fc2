#include "korv/panic.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace korv {
namespace {

std::atomic<PanicHook> installed_hook{nullptr};
// Set while this thread runs the hook, so a panic inside the hook does not run it again.
thread_local constinit bool in_hook = false;

}  // namespace

PanicHook set_panic_hook(PanicHook hook) { return installed_hook.exchange(hook); }

PanicHook panic_hook() { return installed_hook.load(); }

void panic(std::string_view message, const std::source_location& where) {
  // The abort below must not be reported a second time by a SIGABRT handler.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGABRT, &dfl, nullptr);

  if (!in_hook) {
    in_hook = true;
    if (PanicHook hook = installed_hook.load()) hook(message, where);
  }
  std::fprintf(stderr, "panic at %s:%u:%u: %.*s\n", where.file_name(),
               static_cast<unsigned>(where.line()), static_cast<unsigned>(where.column()),
               static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace korv
