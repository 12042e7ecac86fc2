#pragma once
// The footer most dialogs end with: Cancel, then the button that carries the dialog out.
#include <string>

#include "vantry/buttons.hpp"

namespace vantry {

struct CancelSubmit {
  std::string submit_label;
  ButtonKind submit_kind = ButtonKind::primary;
  bool enabled = true;  // the submit button; Cancel always is
  ButtonKind cancel_kind = ButtonKind::quiet;
};
struct CancelSubmitPress {
  bool cancel = false;  // Cancel was clicked
  bool submit = false;  // the submit button was clicked while enabled
};

// Draws Cancel and, on the same line, the submit button, each in its kind; a click on a
// disabled submit button counts as none.
CancelSubmitPress kit_cancel_submit(CancelSubmit footer);

}  // namespace vantry
