/*
 * Renders the current call stack as text, one numbered entry per frame, with an indented source
 * line below it where the file is known. `skip` counts from the caller's frame.
 */
#include "platform/stacktrace.hpp"

#include <boost/stacktrace.hpp>
#include <fmt/format.h>

namespace platform {

std::string capture_stacktrace(std::size_t skip) {
  // Skip this function's own frame.
  boost::stacktrace::stacktrace trace(skip + 1, static_cast<std::size_t>(-1));
  if (trace.empty()) return "unsupported backtrace";
  std::string out;
  std::size_t index = 0;
  for (const auto& frame : trace) {
    if (!out.empty()) out += '\n';
    std::string name = frame.name();
    // Without a symbol name the frame's address still allows a later lookup.
    if (name.empty()) name = fmt::format("{}", frame.address());
    fmt::format_to(std::back_inserter(out), "{:>4}: {}", index++, name);
    std::string file = frame.source_file();
    if (!file.empty()) {
      std::size_t line = frame.source_line();
      if (line != 0) {
        fmt::format_to(std::back_inserter(out), "\n             at {}:{}", file, line);
      } else {
        fmt::format_to(std::back_inserter(out), "\n             at {}", file);
      }
    }
  }
  return out;
}

}  // namespace platform
