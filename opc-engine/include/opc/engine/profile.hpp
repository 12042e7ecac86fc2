#pragma once
// The connection profile the front end hands the engine: endpoint, security, login and the
// advanced settings, with their developer texts (secrets always masked).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace opc {

enum class SecurityPolicy : std::uint8_t {
  None = 0,
  Basic256Sha256 = 1,
  Basic128Rsa15 = 2,
  Basic256 = 3,
  Aes128Sha256RsaOaep = 4,
  Aes256Sha256RsaPss = 5,
};
enum class SecurityMode : std::uint8_t { None = 0, Sign = 1, SignAndEncrypt = 2 };

// "None", "Basic256Sha256", ..., "Aes256_Sha256_RsaPss" (the names messages use).
const char* security_policy_name(SecurityPolicy policy);
const char* security_mode_name(SecurityMode mode);
// The OPC UA MessageSecurityMode value of a mode: None 1, Sign 2, SignAndEncrypt 3.
constexpr std::int32_t message_security_mode_value(SecurityMode mode) { return static_cast<std::int32_t>(mode) + 1; }
// The mode an OPC UA MessageSecurityMode value names; none for Invalid (0) and any other value.
constexpr std::optional<SecurityMode> security_mode_from_message_mode(std::int64_t value) {
  for (SecurityMode mode : {SecurityMode::None, SecurityMode::Sign, SecurityMode::SignAndEncrypt})
    if (message_security_mode_value(mode) == value) return mode;
  return std::nullopt;
}

struct LoginAnonymous {};
struct LoginUserName {
  std::string user;
  std::string password;
};
struct LoginCertificate {
  std::filesystem::path cert_path;
  std::filesystem::path key_path;
  std::optional<std::string> passphrase;
};
using Login = std::variant<LoginAnonymous, LoginUserName, LoginCertificate>;

// Anonymous; UserName { user: "u", password: "*****" }; Certificate { ..., passphrase: Some("*****") }.
std::string login_debug_text(const Login& login);

struct AdvancedSettings {
  std::vector<std::string> locale_ids;
  std::uint32_t session_timeout_ms = 60000;
  std::uint32_t request_timeout_ms = 60000;
  std::uint32_t publishing_ms = 1000;
  std::uint32_t keep_alive_count = 10;
  std::uint32_t lifetime_count = 100;
  std::uint32_t max_message_size = 16777216;
  std::uint32_t channel_lifetime_ms = 60000;
  std::uint32_t reconnect_initial_ms = 1000;
  std::uint32_t reconnect_max_ms = 30000;
  friend bool operator==(const AdvancedSettings&, const AdvancedSettings&) = default;
};

struct ConnectionProfile {
  std::string name;
  std::string endpoint_url;
  SecurityPolicy policy = SecurityPolicy::None;
  SecurityMode mode = SecurityMode::None;
  Login identity = LoginAnonymous{};
  bool keep_typed_host = false;
  AdvancedSettings advanced;
};

std::string advanced_settings_debug_text(const AdvancedSettings& settings);
std::string profile_debug_text(const ConnectionProfile& profile);

}  // namespace opc
