#pragma once
// What the session page's headless tests share: the page of one connection opened in the
// shell host, painted texts found by a part of them (wrapped lines read as one), their
// colours, and the page's model read from the live session record.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "mqtt_app.hpp"
#include "views/page_key.hpp"
#include "vantry/record.hpp"
#include "vantry/theme.hpp"

namespace mqtt_session_test {

using namespace mqtt_app_test;

// Painted texts holding `part`, a wrapped text read as one line.
inline std::vector<const vantry::DrawRecord*> painted_holding(std::string_view part) {
  std::vector<const vantry::DrawRecord*> out;
  for (const auto& r : vantry::kit_recorded()) {
    if (r.kind != vantry::DrawKind::text) continue;
    std::string text = r.text;
    std::erase(text, '\n');
    if (text.find(part) != std::string::npos) out.push_back(&r);
  }
  return out;
}

inline bool painted_with(std::string_view part) { return !painted_holding(part).empty(); }

// Whether a text starting with `text` is painted with that part in the colour of `role` (a
// text of several colours is recorded whole, in the colour of its first part).
inline bool painted_in(std::string_view text, vantry::Role role) {
  const vantry::Color want = vantry::kit_theme()[role];
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.starts_with(text) && r.color == want) return true;
  return false;
}

// The session page of `id` opened, frames drawn until the connection is connected.
inline void open_session_page(MqttApp& app, const std::string& id) {
  app.h.app->queue(korv_test::action::OpenTab{mqtt::ui::mqtt_page_key(mqtt::ui::PageKind::session, id)});
}

// A copy of the live session record of `id`, if the engine has one.
inline std::optional<mqtt::engine::MqttSessionRecord> session_record(MqttApp& app, const std::string& id) {
  return app.mqtt->read([&](const mqtt::engine::MqttSharedModel& m) -> std::optional<mqtt::engine::MqttSessionRecord> {
    const auto* s = mqtt::engine::find_session_by_id(m.sessions, id);
    if (!s) return std::nullopt;
    return *s;
  });
}

}  // namespace mqtt_session_test
