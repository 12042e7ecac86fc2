#pragma once
// The MQTT part of the Certificates section: brokers' leaf certificates and client certificates.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "actions/ui_request.hpp"
#include "mqtt/engine/records.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

// One row of the Certificates section: a broker's leaf certificate or a client certificate.
struct CertificateRow {
  std::string connection;
  mqtt::engine::CertificateInfo certificate;
  bool client = false;
};

// Draws the brokers' leaf certificates, then the client certificates, with their validity on
// `now_ms`, each under its saved connection's badge (a row of an unsaved one is left out); a
// click opens the connection's session page through `list`.
void draw_certificates_panel(const std::vector<CertificateRow>& rows, const std::vector<MqttProfile>& profiles,
                             std::int64_t now_ms, std::vector<MqttUiRequest>& list);

}  // namespace mqtt::ui
