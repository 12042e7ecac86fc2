#pragma once
// Packets for the packet list's tests: log entries built from their wire bytes, and a
// session record holding them.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "mqtt/engine/records.hpp"

namespace mqtt_ui_test {

using mqtt::engine::RecordedPacket;

// A PUBLISH of MQTT 5 with an empty property list: topic, packet id at QoS 1 and 2, payload.
inline std::vector<std::uint8_t> publish_bytes(const std::string& topic, std::uint8_t qos, std::uint16_t pid,
                                               const std::string& payload, bool retain = false) {
  std::vector<std::uint8_t> body;
  body.push_back(static_cast<std::uint8_t>(topic.size() >> 8));
  body.push_back(static_cast<std::uint8_t>(topic.size()));
  body.insert(body.end(), topic.begin(), topic.end());
  if (qos > 0) {
    body.push_back(static_cast<std::uint8_t>(pid >> 8));
    body.push_back(static_cast<std::uint8_t>(pid));
  }
  body.push_back(0);
  body.insert(body.end(), payload.begin(), payload.end());
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(0x30 | (qos << 1) | (retain ? 1 : 0))};
  std::size_t n = body.size();
  do {
    std::uint8_t b = n % 128;
    n /= 128;
    if (n) b |= 0x80;
    out.push_back(b);
  } while (n);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline RecordedPacket packet(std::uint8_t type, std::uint64_t number, std::optional<std::string> topic = std::nullopt) {
  RecordedPacket p;
  p.packet_type = type;
  p.number = number;
  p.time_ms = 1'000'000 + number * 10;
  p.topic = std::move(topic);
  switch (type) {
    case 3: p.bytes = publish_bytes(p.topic.value_or("t"), 0, 0, "1"); p.qos = 0; break;
    case 4: p.bytes = {0x40, 0x02, 0x00, 0x01}; break;
    case 12: p.bytes = {0xC0, 0x00}; break;
    case 13: p.bytes = {0xD0, 0x00}; break;
    default: p.bytes = {static_cast<std::uint8_t>(type << 4), 0x00}; break;
  }
  p.summary = "summary";
  return p;
}

// A session whose log holds `packets` in order, numbered as given.
inline mqtt::engine::MqttSessionRecord session_of(std::vector<RecordedPacket> packets) {
  mqtt::engine::MqttSessionRecord s;
  s.conn = "line/a";
  s.phase.tag = mqtt::engine::PhaseTag::Connected;
  for (auto& p : packets) s.packets.push_back(std::move(p));
  s.packet_counter = s.packets.empty() ? 0 : s.packets.back().number;
  return s;
}

}  // namespace mqtt_ui_test
