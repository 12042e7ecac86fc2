#pragma once
// The action that opens the decoder page on given bytes.
#include "actions/app_action.hpp"

namespace korvel {

class App;

// The bytes replace the page's text, as hex, with the format given.
void run(App& app, action::OpenDecoder& a);

}  // namespace korvel
