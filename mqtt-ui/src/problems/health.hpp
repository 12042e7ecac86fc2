#pragma once
// The health of one MQTT connection as Problems-list entries: its certificates, a failed
// connect, retained Sparkplug commands, dead nodes and devices, seq gaps, the broker's
// disconnect, flow control, a retained storm, a revised keep-alive and refused subscriptions.
#include <cstdint>
#include <optional>
#include <vector>

#include "korv/records.hpp"
#include "mqtt/engine/records.hpp"
#include "mqtt/engine/sim.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

// Errors first, then warnings, then notes, each in the order of the checks.
// Without a session only the client certificate is judged.
std::vector<korv::Problem> connection_health_warnings(const MqttProfile& profile,
                                                      const mqtt::engine::MqttSessionRecord* session,
                                                      const std::vector<mqtt::engine::CertificateInfo>& client_certs,
                                                      const std::optional<mqtt::engine::MqttSimStatus>& sim,
                                                      std::int64_t now_ms);

}  // namespace mqtt::ui
