#pragma once
// The MQTT part of the Certificates section: brokers' leaf certificates and client certificates.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korv/gui.hpp"
#include "korv/records.hpp"

namespace mqtt::ui {

class MqttModule;

// Draws the brokers' leaf certificates, then the client certificates, with their validity.
void draw_certificates_panel(MqttModule& mod, korv::DrawArea, korv::ShellCtx& ctx);

}  // namespace mqtt::ui
