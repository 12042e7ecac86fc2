#pragma once
// The file-name slug of user text (a subscription's name for a default export file name).
#include <string>
#include <string_view>

namespace korv {

// Letters and digits (ASCII, and Unicode alphabetic or numeric characters) in lower case, each
// run of other characters one "-", none at the start or the end: "Ölpumpe 2 / Süd" gives
// "ölpumpe-2-süd". Ill-formed UTF-8 bytes count as other characters. Empty when the text has
// no letter or digit; callers supply their own name then.
std::string file_name_slug(std::string_view text);

}  // namespace korv
