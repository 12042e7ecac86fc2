#pragma once
// What the shell's GUI tests read drawn texts with.
#include <string>
#include <string_view>

namespace gui_texts {

// A drawn text with each run of white space (a wrap's line break among them) as one space.
inline std::string unwrapped(std::string_view text) {
  std::string out;
  bool space = false;
  for (char ch : text) {
    if (ch == ' ' || ch == '\n' || ch == '\t') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += ch;
  }
  return out;
}

// Whether a text of the latest drawn frame holds `part`, a wrap's line breaks read as spaces.
template <class Gui>
bool trace_contains(const Gui& gui, std::string_view part) {
  for (const auto& t : gui.trace())
    if (unwrapped(t.text).find(part) != std::string::npos) return true;
  return false;
}

}  // namespace gui_texts
