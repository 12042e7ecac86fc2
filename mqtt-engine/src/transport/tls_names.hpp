#pragma once
// Checks of a TLS server name, and reading PEM material.
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "mqtt/engine/config.hpp"
#include "mqtt/engine/records.hpp"

namespace mqtt::engine {

bool is_ip_literal(std::string_view name);
// Labels of letters, digits and hyphens (not at either end), 1 to 63 bytes each, at most
// 253 in all; one trailing dot allowed.
bool is_dns_name(std::string_view name);

std::expected<Bytes, SessionError> read_pem_source(const PemSource& source);
// The DER certificates of the PEM in order; `label` is "CA" or "client certificate".
std::expected<std::vector<Bytes>, SessionError> read_pem_certificates(const PemSource& source, std::string_view label);

}  // namespace mqtt::engine
