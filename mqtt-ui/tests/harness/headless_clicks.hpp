#pragma once
// Headless frames read and clicked as a user would: the painted text found by its label, the
// pointer moved onto it, then a press and a release, each frame drawing the page; and the
// page's times of day read in UTC.
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string_view>

#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mqtt_ui_test {

// Sets TZ=UTC for the test program; the pages print local times of day.
inline const bool times_in_utc = [] {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  return true;
}();

// Points at the middle of a painted record, draws a frame, then presses and releases there;
// false without a record.
inline bool click_record(vantry::HeadlessUi& ui, const vantry::DrawRecord* r, const std::function<void()>& body) {
  if (!r) return false;
  const ImVec2 at{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
  ui.move(at);
  ui.frame(body);
  ui.click(at, body);
  return true;
}

// False when `label` is not painted in the frame drawn first.
inline bool click_painted(vantry::HeadlessUi& ui, std::string_view label, const std::function<void()>& body) {
  ui.frame(body);
  return click_record(ui, vantry::kit_find_text(label), body);
}

// Double-clicks the leftmost painting of exactly `text` (a grid's cell rather than an
// inspector's title beside it); false when it is not painted.
inline bool double_click_leftmost(vantry::HeadlessUi& ui, std::string_view text, const std::function<void()>& body) {
  ui.frame(body);
  const vantry::DrawRecord* r = nullptr;
  for (const auto& d : vantry::kit_recorded())
    if (d.kind == vantry::DrawKind::text && d.text == text && (!r || d.min.x < r->min.x)) r = &d;
  if (!r) return false;
  const ImVec2 at{(r->min.x + r->max.x) / 2, (r->min.y + r->max.y) / 2};
  ui.move(at);
  ui.frame(body);
  ui.click(at, body);
  ui.press();
  ui.frame(body);
  ui.release();
  ui.frame(body);
  return true;
}

}  // namespace mqtt_ui_test
