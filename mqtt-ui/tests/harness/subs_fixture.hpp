#pragma once
// Session records for the subscriptions and simulator pages' tests: subscription rows, topics
// with arrival rings and last messages, and headless frames of a page with its clicks.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "mqtt/engine/records.hpp"
#include "vantry/headless.hpp"
#include "vantry/record.hpp"

namespace mqtt_ui_test {

using mqtt::engine::SubscriptionRow;
using mqtt::engine::SubscriptionState;

inline constexpr std::int64_t frame_ms = 1'700'000'000'000;

inline SubscriptionRow sub_row(std::string filter, std::optional<std::uint32_t> id = std::nullopt, std::uint8_t qos = 1,
                               SubscriptionState state = SubscriptionState::Granted, std::optional<std::uint8_t> code = 1) {
  SubscriptionRow r;
  r.filter = std::move(filter);
  r.identifier = id;
  r.options.qos = static_cast<mqtt::QoS>(qos);
  r.state = state;
  r.code = code;
  return r;
}

// A topic whose ring holds arrivals at `ages` milliseconds before frame_ms.
inline void add_topic(mqtt::engine::MqttSessionRecord& s, const std::string& name, std::initializer_list<std::int64_t> ages = {}) {
  auto& t = s.topics[name];
  t.name = name;
  std::vector<std::int64_t> times;
  for (auto a : ages) times.push_back(frame_ms - a);
  std::sort(times.begin(), times.end());
  for (auto at : times) t.arrivals.push_back(at);
}

// `count` arrivals evenly inside the last `span_ms`.
inline void add_busy_topic(mqtt::engine::MqttSessionRecord& s, const std::string& name, std::size_t count, std::int64_t span_ms) {
  auto& t = s.topics[name];
  t.name = name;
  for (std::size_t i = 0; i < count; ++i)
    t.arrivals.push_back(frame_ms - span_ms + 1 + static_cast<std::int64_t>(i) * (span_ms - 1) / static_cast<std::int64_t>(count));
}

// The recorded text that holds `part`, in the latest recorded frame.
inline const vantry::DrawRecord* text_holding(std::string_view part) {
  for (const auto& r : vantry::kit_recorded())
    if (r.kind == vantry::DrawKind::text && r.text.find(part) != std::string::npos) return &r;
  return nullptr;
}

inline ImVec2 centre_of(const vantry::DrawRecord& r) { return {(r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2}; }

// Draws a frame, then clicks the text `label` (else the first text holding it) as a pointer
// would (hover, press, release); false when no such text was painted.
inline bool click_text(vantry::HeadlessUi& ui, std::string_view label, const std::function<void()>& body) {
  ui.frame(body);
  const vantry::DrawRecord* r = vantry::kit_find_text(label);
  if (!r) r = text_holding(label);
  if (!r) return false;
  const ImVec2 at = centre_of(*r);
  ui.move(at);
  ui.frame(body);
  ui.click(at, body);
  return true;
}

}  // namespace mqtt_ui_test
