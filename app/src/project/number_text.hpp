#pragma once
// The shortest decimal text that reads back to the same double, without an exponent:
// 1.0 is "1", not-a-number "NaN", the infinities "inf" and "-inf".
#include <string>

namespace korvel {
std::string shortest_number_text(double x);
}  // namespace korvel
