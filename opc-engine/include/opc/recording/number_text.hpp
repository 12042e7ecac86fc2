#pragma once
// A number with at most two decimals and no trailing zeros ("12.5", "3", "NaN", "-inf").
#include <string>

namespace opc {

std::string float_text_trimmed(double x);

}  // namespace opc
