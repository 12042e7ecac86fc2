#pragma once
// The grammar of a decimal floating-point number as the program's fields accept it, checked
// before std::from_chars reads the value.
#include <string_view>

namespace korv::text {

// [+-] digits [. digits] [e [+-] digits], with digits on at least one side of the point.
bool is_decimal_number(std::string_view text);
// "inf", "infinity" or "nan" in any letter case, after an optional sign.
bool is_special_float_word(std::string_view text);

}  // namespace korv::text
