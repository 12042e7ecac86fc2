/*
 * Plain records returned by value, so each test alters its own copy. The session and the profile
 * carry the same id, URL and client id and so describe one connection; a test that changes one of
 * these has to change it in both. Times hang on the fixed session_now_ms instead of the clock,
 * which keeps ages repeatable.
 */
#pragma once
// A connected MQTT 5 session as the session page's tests start from: a CONNECT asking keep
// alive 60 and an accepted CONNACK, with helpers to add properties, subscriptions and
// certificates.
#include <cstdint>
#include <string>

#include "mqtt/engine/records.hpp"
#include "store/profile.hpp"

namespace mqtt_ui_test {

inline constexpr std::int64_t day_ms = 86'400'000;
inline constexpr std::int64_t hour_ms = 3'600'000;
// 2026-03-01 12:00:00 UTC.
inline constexpr std::int64_t session_now_ms = 1'772'366'400'000;

inline mqtt::engine::MqttSessionRecord connected_session() {
  mqtt::engine::MqttSessionRecord s;
  s.conn = "line/a";
  s.url = "mqtt://127.0.0.1:1883";
  s.phase.tag = mqtt::engine::PhaseTag::Connected;
  // Five minutes before session_now_ms: 1'772'366'400'000 - 300'000 = 1'772'366'100'000.
  s.connected_since_ms = static_cast<std::uint64_t>(session_now_ms - 5 * 60'000);
  mqtt::engine::ConnectRequest c;
  c.client_id = "korvel-a";
  c.keep_alive = 60;
  c.mqtt5 = true;
  s.connect_request = c;
  mqtt::engine::ConnackInfo a;
  a.reason_name = "Success";
  s.connack = a;
  mqtt::engine::NegotiatedLimits n;
  n.client_id = "korvel-a";
  n.keep_alive = 60;
  s.negotiated = n;
  return s;
}

inline mqtt::ui::MqttProfile session_profile() {
  mqtt::ui::MqttProfile p;
  p.id = "line/a";
  p.name = "Line A";
  p.url = "mqtt://127.0.0.1:1883";
  p.client_id = "korvel-a";
  return p;
}

inline mqtt::MqttProperty number_property(mqtt::PropertyKind kind, std::uint32_t value) {
  return mqtt::MqttProperty::integer(kind, value);
}

// Asked and granted are kept apart so a test can build a downgrade: asked 2, granted 1 gives
// options.qos 2 and code 1. The state is Granted whatever code is passed.
inline mqtt::engine::SubscriptionRow granted_row(std::string filter, std::uint8_t asked, std::uint8_t granted) {
  mqtt::engine::SubscriptionRow r;
  r.filter = std::move(filter);
  r.options.qos = static_cast<mqtt::QoS>(asked);
  r.state = mqtt::engine::SubscriptionState::Granted;
  r.code = granted;
  return r;
}

inline mqtt::engine::CertificateInfo certificate(std::string subject, std::string issuer, std::int64_t not_after_ms) {
  mqtt::engine::CertificateInfo c;
  c.subject = std::move(subject);
  c.issuer = std::move(issuer);
  c.not_after_ms = not_after_ms;
  return c;
}

}  // namespace mqtt_ui_test
