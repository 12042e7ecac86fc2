#pragma once
// JSON string literals for the files and traces we write by hand.
#include <string>
#include <string_view>

namespace korv {

// Appends `text` as a JSON string literal: the quote and the backslash escaped, \b \f \n \r \t
// by name, the other control characters below 0x20 as \u00xx; every other byte as it is (the
// caller hands in valid UTF-8). `escape_delete` also writes DEL (0x7F) as \u007f.
void append_json_string(std::string& out, std::string_view text, bool escape_delete = false);
// The same literal as a string of its own.
std::string json_string_literal(std::string_view text);

}  // namespace korv
