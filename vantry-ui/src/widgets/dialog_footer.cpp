/*
 * Draws a Cancel and a submit button side by side and returns which was pressed; submit is
 * reported only while enabled, whatever its button says.
 */
#include "vantry/dialog_footer.hpp"

#include <imgui.h>

#include <utility>

namespace vantry {

CancelSubmitPress kit_cancel_submit(CancelSubmit footer) {
  CancelSubmitPress press;
  KitButton cancel;
  cancel.label = "Cancel";
  cancel.kind = footer.cancel_kind;
  press.cancel = kit_button(cancel).clicked;
  ImGui::SameLine();
  KitButton submit;
  submit.label = std::move(footer.submit_label);
  submit.kind = footer.submit_kind;
  submit.enabled = footer.enabled;
  press.submit = kit_button(submit).clicked && footer.enabled;
  return press;
}

}  // namespace vantry
