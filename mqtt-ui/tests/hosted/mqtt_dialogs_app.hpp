#pragma once
// What the dialog tests in the headless shell share: a click on a footer button.
#include <string_view>

#include "dialogs_fixture.hpp"
#include "mqtt_app.hpp"

namespace mqtt_ui_test {

// Clicks the last painted text `label` (a footer button after a title of the same words)
// once the dialog has settled its measure.
inline bool click_last(mqtt_app_test::MqttApp& app, std::string_view label) {
  for (int i = 0; i < 3; ++i) app.frame();
  const vantry::DrawRecord* r = last_painted(label);
  if (!r) return false;
  app.h.ui.move(korv_test::centre(*r));
  app.frame();
  app.h.ui.press();
  app.frame();
  app.h.ui.release();
  app.frame();
  return true;
}

}  // namespace mqtt_ui_test
