#pragma once
// Headless dialogs clicked as a user would: the painted label found, the pointer moved onto it,
// then a press and a release, each frame drawing the dialog.
#include <functional>
#include <string_view>

#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace opc::ui::testing {

// False when `label` is not painted; a dialog measures itself in its first frame, so two are
// drawn before the label is looked for.
inline bool click_label(vantry::HeadlessUi& ui, std::string_view label, const std::function<void()>& body) {
  ui.frame(body);
  ui.frame(body);
  const vantry::DrawRecord* r = vantry::kit_find_text(label);
  if (r == nullptr) return false;
  const ImVec2 at{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
  ui.move(at);
  ui.frame(body);
  ui.click(at, body);
  return true;
}

}  // namespace opc::ui::testing
