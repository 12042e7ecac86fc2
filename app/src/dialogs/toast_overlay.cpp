// The toast overlay: the App's one notice, drawn last, in front of everything.
#include "app.hpp"
#include "frame/views.hpp"
#include "vantry/toast.hpp"

namespace korvel {

void toast_overlay(App& app) { vantry::kit_toast_show(app.toast_slot); }

}  // namespace korvel
