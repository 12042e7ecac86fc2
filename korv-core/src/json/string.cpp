#include "korv/json/string.hpp"

namespace korv {
namespace {

// A control character: by its short name where JSON has one (\b \t \n \f \r are 8, 9, 10, 12
// and 13), else as \u00xx.
void append_control(std::string& out, unsigned char c) {
  static constexpr char names[] = {'b', 't', 'n', 0, 'f', 'r'};
  out.push_back('\\');
  if (c >= 8 && c <= 13 && names[c - 8] != 0) {
    out.push_back(names[c - 8]);
    return;
  }
  static constexpr char digits[] = "0123456789abcdef";
  out += "u00";
  out.push_back(digits[c >> 4]);
  out.push_back(digits[c & 15]);
}

}  // namespace

void append_json_string(std::string& out, std::string_view text, bool escape_delete) {
  out.push_back('"');
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(ch);
    } else if (c < 0x20 || (escape_delete && c == 0x7f)) {
      append_control(out, c);
    } else {
      out.push_back(ch);
    }
  }
  out.push_back('"');
}

std::string json_string_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  append_json_string(out, text);
  return out;
}

}  // namespace korv
