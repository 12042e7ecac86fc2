/*
 * Converts a saved profile and its secret into the settings the engine connects with, and reads
 * the bench connection's write guard from the environment. policy_from_name does the conversion,
 * using policy_of_name for the security policy and max_message_bytes for the size limit. An
 * unknown policy name ends it before any setting is copied.
 */
#include "store/engine_settings.hpp"

#include <array>
#include <limits>
#include <utility>

#include <fmt/format.h>

namespace opc::ui {

// Case and underscores count: "Aes128_Sha256_RsaOaep" is found, "Aes128Sha256RsaOaep" is not.
std::optional<SecurityPolicy> policy_of_name(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, SecurityPolicy>, 6> table = {{
      {"None", SecurityPolicy::None},
      {"Basic128Rsa15", SecurityPolicy::Basic128Rsa15},
      {"Basic256", SecurityPolicy::Basic256},
      {"Basic256Sha256", SecurityPolicy::Basic256Sha256},
      {"Aes128_Sha256_RsaOaep", SecurityPolicy::Aes128Sha256RsaOaep},
      {"Aes256_Sha256_RsaPss", SecurityPolicy::Aes256Sha256RsaPss},
  }};
  for (const auto& [text, policy] : table) {
    if (text == name) return policy;
  }
  return std::nullopt;
}

// 4095 MB gives 4293918720, which still fits in 32 bits; 4096 MB would be 2^32 and wrap to 0,
// hence the cap.
std::uint32_t max_message_bytes(std::uint32_t megabytes) {
  if (megabytes >= 4096) return std::numeric_limits<std::uint32_t>::max();
  return megabytes * 1048576u;
}

// The password is used only for a user name login and the pass phrase only for a certificate
// login; otherwise they are ignored.
std::expected<ConnectionProfile, std::string> policy_from_name(const Profile& profile, const std::string& password,
                                                                const std::string& passphrase) {
  auto policy = policy_of_name(profile.policy);
  if (!policy) return std::unexpected(fmt::format("Korvel does not know the security policy {}.", profile.policy));
  ConnectionProfile out;
  out.name = profile.name;
  out.endpoint_url = profile.url;
  out.policy = *policy;
  out.mode = profile.mode;
  if (const auto* user = std::get_if<UserNameLogin>(&profile.login)) {
    out.identity = LoginUserName{user->user, password};
  } else if (const auto* cert = std::get_if<CertificateLogin>(&profile.login)) {
    LoginCertificate c{cert->cert_path, cert->key_path, std::nullopt};
    // An empty pass phrase is passed on as none at all, not as an empty text.
    if (!passphrase.empty()) c.passphrase = passphrase;
    out.identity = std::move(c);
  } else {
    out.identity = LoginAnonymous{};
  }
  out.keep_typed_host = profile.keep_typed_host;
  const Advanced& a = profile.advanced;
  AdvancedSettings& e = out.advanced;
  e.locale_ids = profile.locale_ids;
  e.session_timeout_ms = a.session_timeout_ms;
  e.request_timeout_ms = a.request_timeout_ms;
  e.publishing_ms = a.publishing_ms;
  e.keep_alive_count = a.keep_alive_count;
  e.lifetime_count = a.lifetime_count;
  // The one setting that changes its unit; the times stay in milliseconds.
  e.max_message_size = max_message_bytes(a.max_message_mb);
  e.channel_lifetime_ms = a.channel_lifetime_ms;
  e.reconnect_initial_ms = a.reconnect_initial_ms;
  e.reconnect_max_ms = a.reconnect_max_ms;
  return out;
}

WriteGuard bench_guard_from_text(std::string_view value) {
  if (value == "live" || value == "live-plant") return WriteGuard::LivePlant;
  if (value == "readonly" || value == "read-only") return WriteGuard::ReadOnly;
  return WriteGuard::None;
}

// An unset variable and an unknown value both give None.
WriteGuard bench_guard_from_env(const korv::EnvLookup& env) {
  auto value = env("OPC_UI_BENCH_GUARD");
  return value ? bench_guard_from_text(*value) : WriteGuard::None;
}

}  // namespace opc::ui
