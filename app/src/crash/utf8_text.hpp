#pragma once
// UTF-8 checks for file names and display texts of the crash reports.
#include <string>
#include <string_view>

namespace korvel::crash_detail {

bool valid_utf8(std::string_view text);
// The text with every byte sequence that is not UTF-8 replaced by U+FFFD.
std::string sanitize_utf8(std::string_view text);

}  // namespace korvel::crash_detail
