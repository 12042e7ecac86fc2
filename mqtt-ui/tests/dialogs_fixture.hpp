#pragma once
// What the dialog tests read of the kit's draw record: whether a painted text holds a part,
// read as one line (a wrapped text is one record per row).
#include <string>
#include <string_view>

#include "vantry/record.hpp"

namespace mqtt_ui_test {

inline bool painted_holding(std::string_view part) {
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text) continue;
    std::string line = r.text;
    std::erase(line, '\n');
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

// The last painted text equal to `label`: a button after a title of the same words.
inline const vantry::DrawRecord* last_painted(std::string_view label) {
  const vantry::DrawRecord* found = nullptr;
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text == label) found = &r;
  return found;
}

}  // namespace mqtt_ui_test
