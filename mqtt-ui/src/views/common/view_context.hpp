#pragma once
// MqttViewContext: what the front end hands a page view each frame: the connection's
// profile, its session record (read-locked for the frame), the request list and the time.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "korv/secrets.hpp"
#include "mqtt/engine/records.hpp"
#include "mqtt/engine/sim.hpp"
#include "actions/ui_request.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

struct MqttViewContext {
  const MqttProfile& profile;
  std::vector<MqttUiRequest>& actions;
  const mqtt::engine::MqttSessionRecord* session = nullptr;  // none: the engine has no session for it
  std::int64_t now_ms = 0;
  std::span<const mqtt::engine::CertificateInfo> client_certs = {};  // the connection's own, may be empty
  const mqtt::engine::MqttSimStatus* sim = nullptr;  // none: the bench broker is not running
  std::optional<korv::SecretBackendKind> secrets_kind = {};  // where saved passwords live; none: not known
};

}  // namespace mqtt::ui
