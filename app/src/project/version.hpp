#pragma once
// The program's version, the one build constant every text uses.
#include <string_view>

namespace korvel {
inline constexpr std::string_view korvel_version = "0.2.0";
}  // namespace korvel
