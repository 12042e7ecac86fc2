/*
 * Describes a profile's client certificate through a cache the caller owns, and words how long a
 * certificate remains valid. The cache is consulted before the file is read, so repeated calls for
 * an unchanged source cost no file access.
 */
#include "model/client_certs.hpp"

#include <fmt/format.h>

#include "korv/read_file.hpp"
#include "model/text/formats.hpp"
#include "mqtt/engine/certificate_texts.hpp"
#include "store/broker_url.hpp"

namespace mqtt::ui {

std::vector<mqtt::engine::CertificateInfo> client_cert_summary(ClientCertCache& cache, const MqttProfile& profile) {
  std::optional<std::string> pem;
  std::string source;
  // Material held in memory wins over the identity's file, even when it has no certificate: the
  // source is then "pem:" and the file is not tried.
  if (profile.tls_material_override) {
    if (profile.tls_material_override->cert_pem) pem = *profile.tls_material_override->cert_pem;
    source = "pem:" + pem.value_or(std::string());
  } else if (const auto* cert = std::get_if<Certificate>(&profile.identity)) {
    source = "file:" + cert->cert;
  }
  auto key = std::make_pair(profile.id, std::move(source));
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  if (!profile.tls_material_override) {
    if (const auto* cert = std::get_if<Certificate>(&profile.identity)) {
      if (auto text = korv::read_whole_file(expand_home_path(cert->cert))) pem = std::move(*text);
    }
  }
  std::vector<mqtt::engine::CertificateInfo> list;
  if (pem) {
    auto all = mqtt::engine::describe_pem_certificates(mqtt::as_bytes(*pem));
    if (!all.empty()) list.push_back(std::move(all.front()));
  }
  // One entry per connection: an older source of the same id goes.
  std::erase_if(cache, [&](const auto& entry) { return entry.first.first == profile.id; });
  // An empty result is cached as well, so an unreadable file is not retried until the source
  // changes or the entry is dropped.
  cache.emplace(std::move(key), list);
  return list;
}

std::int64_t cert_days_left(std::int64_t not_after_ms, std::int64_t now_ms) {
  constexpr std::int64_t day = 86'400'000;
  // Rounds up to whole days: 1 ms left gives 1, 0 ms gives 0. The negative branch is needed
  // because integer division truncates towards zero: exactly one day past expiry makes n -1 and
  // the result -1.
  const std::int64_t n = not_after_ms - now_ms + day - 1;
  return n >= 0 ? n / day : -((-n + day - 1) / day);
}

std::string cert_validity_text(std::int64_t not_after_ms, std::int64_t now_ms, bool client) {
  const std::string_view prefix = client ? "client \xC2\xB7 " : "";
  const std::int64_t days = cert_days_left(not_after_ms, now_ms);
  if (days > 29) return fmt::format("{}to {}", prefix, date_ms(not_after_ms));
  return fmt::format("{}{} days left", prefix, days);
}

}  // namespace mqtt::ui
