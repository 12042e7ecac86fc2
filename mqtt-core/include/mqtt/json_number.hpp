#pragma once
// The first number among the top-level members of a JSON object, found in one pass over the
// text that also checks the whole of it is JSON.
#include <optional>
#include <string_view>

namespace mqtt {

// The value of the first member of the object `text` holds whose value is a number and whose
// key (unescaped) is not `skipped_key`. None when the text is not one JSON object (RFC 8259,
// with white space around it and a leading UTF-8 byte order mark allowed, strings in valid
// UTF-8), when any number in it is too large for a double, or when no member qualifies. A
// number without fraction or exponent is read as an integer first, so "-0" gives 0.
std::optional<double> json_first_member_number(std::string_view text, std::string_view skipped_key);

}  // namespace mqtt
