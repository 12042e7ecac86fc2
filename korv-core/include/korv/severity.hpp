#pragma once
// How grave a problem, notice or status line is: the one scale every library reads.
#include <cstdint>

namespace korv {

enum class Severity : std::uint8_t { info = 0, warning = 1, error = 2 };

// Whether `a` is graver than `b`: lists that show the gravest first sort by it.
constexpr bool graver(Severity a, Severity b) { return static_cast<int>(a) > static_cast<int>(b); }

}  // namespace korv
