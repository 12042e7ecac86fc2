#pragma once
// What the dialog tests read of the kit's draw record: whether a painted text holds a part,
// read as one line (a wrapped text is one record per row).
#include <functional>
#include <string>
#include <string_view>

#include "headless_clicks.hpp"
#include "vantry/headless.hpp"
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

// A dialog's frames as a user clicks it: it settles its measure over three frames, then the
// last painted `label` is pointed at and clicked. False when the label is not painted.
inline bool click_dialog_label(vantry::HeadlessUi& ui, std::string_view label, const std::function<void()>& body) {
  for (int i = 0; i < 3; ++i) ui.frame(body);
  return click_record(ui, last_painted(label), body);
}

}  // namespace mqtt_ui_test
