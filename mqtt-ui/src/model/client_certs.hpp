#pragma once
// The client certificate a connection presents, described once per connection and certificate
// source, and the validity text of a certificate row.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "mqtt/engine/records.hpp"
#include "store/profile.hpp"

namespace mqtt::ui {

// Keyed by the connection id and where its certificate comes from (the path, or the PEM text
// held in memory), so that an edit pointing at a renewed certificate is read afresh.
using ClientCertCache = std::map<std::pair<std::string, std::string>, std::vector<mqtt::engine::CertificateInfo>>;

// The leaf of the profile's client certificate, or nothing (no certificate, an unreadable
// file, no certificate in it).
std::vector<mqtt::engine::CertificateInfo> client_cert_summary(ClientCertCache& cache, const MqttProfile& profile);

// Whole days until `not_after_ms`, a started day counting as one; zero or less once expired.
std::int64_t cert_days_left(std::int64_t not_after_ms, std::int64_t now_ms);

// "{prefix}to {date}" with more than 29 days left, else "{prefix}{n} days left"; the prefix is
// "client · " for a client certificate.
std::string cert_validity_text(std::int64_t not_after_ms, std::int64_t now_ms, bool client);

}  // namespace mqtt::ui
