// The Cancel and submit footer shared by the dialogs.
#include "dialogs/dialog_buttons.hpp"

#include <imgui.h>

#include <utility>

#include "vantry/buttons.hpp"

namespace korvel {

DialogButtons dialog_cancel_submit(std::string submit_label, bool enabled) {
  DialogButtons out;
  vantry::KitButton cancel;
  cancel.label = "Cancel";
  cancel.kind = vantry::ButtonKind::quiet;
  out.cancel = vantry::kit_button(cancel).clicked;
  ImGui::SameLine();
  vantry::KitButton submit;
  submit.label = std::move(submit_label);
  submit.kind = vantry::ButtonKind::primary;
  submit.enabled = enabled;
  out.submit = vantry::kit_button(submit).clicked && enabled;
  return out;
}

}  // namespace korvel
