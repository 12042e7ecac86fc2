#pragma once
// One saved OPC UA connection (`Profile`) with its login, its guards and its session numbers,
// as the workspace file and the export file hold it. No password or pass phrase is part of it.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "opc/engine/profile.hpp"

namespace opc::ui {

struct AnonymousLogin {
  friend bool operator==(const AnonymousLogin&, const AnonymousLogin&) = default;
};
struct UserNameLogin {
  std::string user;  // the password is in the secret store
  friend bool operator==(const UserNameLogin&, const UserNameLogin&) = default;
};
struct CertificateLogin {
  std::string cert_path;
  std::string key_path;  // the key's pass phrase is in the secret store
  friend bool operator==(const CertificateLogin&, const CertificateLogin&) = default;
};
using Login = std::variant<AnonymousLogin, UserNameLogin, CertificateLogin>;

struct Safety {
  bool live_plant = false;
  bool read_only = false;
  bool confirm_writes = true;
  bool read_back = true;
  friend bool operator==(const Safety&, const Safety&) = default;
};

struct Advanced {
  std::uint32_t session_timeout_ms = 3600000;
  std::uint32_t request_timeout_ms = 10000;
  std::uint32_t publishing_ms = 500;
  std::uint32_t keep_alive_count = 10;
  std::uint32_t lifetime_count = 30;
  std::uint32_t max_message_mb = 16;
  std::uint32_t channel_lifetime_ms = 3600000;
  std::uint32_t reconnect_initial_ms = 1000;
  std::uint32_t reconnect_max_ms = 30000;
  friend bool operator==(const Advanced&, const Advanced&) = default;
};

// The message security mode is the engine's enumeration (None, Sign, SignAndEncrypt).
using opc::SecurityMode;

struct Profile {
  std::string id;
  std::string name;
  std::string site = "Unsorted";
  std::string color = "#4FA25A";
  std::string url;
  bool keep_typed_host = true;
  std::optional<std::string> advertised_endpoint_url;
  std::string policy = "Basic256Sha256";  // any text; the known names are the engine's
  SecurityMode mode = SecurityMode::SignAndEncrypt;
  Login login = AnonymousLogin{};
  Safety safety;
  Advanced advanced;
  std::vector<std::string> locale_ids{"en"};
  bool password_missing = false;
  std::optional<std::string> last_trusted_thumbprint;
  std::optional<std::string> last_trusted_on;

  // Every field at its default: what a new connection starts from and what a reader fills
  // missing keys from.
  static Profile make_default();
  friend bool operator==(const Profile&, const Profile&) = default;
};

// "#" and each component as two upper-case hexadecimal digits: (10, 0, 255) -> "#0A00FF".
std::string color_text(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

}  // namespace opc::ui
