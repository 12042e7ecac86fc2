#pragma once
// A CSV cell in double quotes, each quote inside doubled (RFC 4180). Which cells need quoting is
// each file's own rule.
#include <string>
#include <string_view>

namespace korv::text {

void append_csv_quoted(std::string& out, std::string_view text);
std::string csv_quoted(std::string_view text);

}  // namespace korv::text
