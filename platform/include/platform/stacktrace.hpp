#pragma once
// The calling thread's stack as text. Not for signal handlers: it allocates and reads debug
// information.
#include <cstddef>
#include <string>

namespace platform {

// One numbered frame per line, outward from the caller of this function, each followed by an
// indented "at file:line" line when the source location is known; `skip` drops that many more
// frames nearest the caller. "unsupported backtrace" when no frame can be captured. No line
// end after the last line.
std::string capture_stacktrace(std::size_t skip = 0);

}  // namespace platform
