#pragma once
// A broken invariant ends the process through korv::panic, which runs the installed hook
// (the crash reporter) first.
#include <source_location>
#include <string_view>

namespace korv {

// Called with the message and the location on the panicking thread, before the process ends.
using PanicHook = void (*)(std::string_view message, const std::source_location& where);

// Installs the hook and returns the one it replaced (nullptr when none).
PanicHook set_panic_hook(PanicHook hook);
PanicHook panic_hook();

// Runs the hook, prints "panic at <file>:<line>:<column>: <message>" to stderr and aborts.
// The default SIGABRT action is restored first, so one fatal error gives one report.
[[noreturn]] void panic(std::string_view message,
                        const std::source_location& where = std::source_location::current());

}  // namespace korv
