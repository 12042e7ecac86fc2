#pragma once
// The action that starts or stops the one recording.
#include "actions/app_action.hpp"

namespace korvel {

class App;

// Stops the recording under way; otherwise records the connection given, or the active tab's,
// and says so in a toast ("Nothing to record" without one).
void run(App& app, action::ToggleRecording& a);

}  // namespace korvel
