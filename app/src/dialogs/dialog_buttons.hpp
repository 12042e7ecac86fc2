#pragma once
// The footer most dialogs end with: Cancel, then the button that carries the dialog out.
#include <string>

namespace korvel {

struct DialogButtons {
  bool cancel = false;  // Cancel was clicked
  bool submit = false;  // the submit button was clicked while enabled
};

// Draws Cancel in the quiet style and, on the same line, `submit_label` in the primary style,
// enabled as given; a click on a disabled submit button counts as none.
DialogButtons dialog_cancel_submit(std::string submit_label, bool enabled);

}  // namespace korvel
