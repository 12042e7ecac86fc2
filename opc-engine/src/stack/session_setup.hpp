#pragma once
// The decisions of a connection's set-up that need no network: whether the profile's policy and
// mode go together, which offered endpoint to use and at which URL, whether the user identity
// can travel safely and which server certificate it relies on, and the error of a user key.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "opc/engine/failure.hpp"
#include "opc/engine/profile.hpp"
#include "opc/userkey/user_key.hpp"
#include "ua/types/generated.hpp"

namespace opc {

inline constexpr std::uint32_t bad_security_policy_rejected = 0x80550000;
inline constexpr std::uint32_t bad_certificate_invalid = 0x80120000;
inline constexpr std::uint32_t bad_identity_token_invalid = 0x80200000;

// An engine error with the failure kind that stops a set-up.
struct SetupFailure {
  EngineError error;
  std::optional<FailureKind> kind;
  friend bool operator==(const SetupFailure&, const SetupFailure&) = default;
};

// Nothing when the policy and mode go together (None with None, any other with Sign or
// SignAndEncrypt).
std::optional<SetupFailure> check_security_choice(SecurityPolicy policy, SecurityMode mode);

// 0 to 3: paths differ 0, ports differ 1, the same path and port on another host 2, the same host 3.
int endpoint_url_score(std::string_view typed, std::string_view advertised);

// The best candidate of the wanted policy and mode, the first one among equal scores.
std::optional<ua::EndpointDescription> choose_endpoint(const std::vector<ua::EndpointDescription>& offered,
                                                       std::string_view policy_uri, ua::MessageSecurityMode mode,
                                                       std::string_view typed_url);

// "the server offers no P/M endpoint (offered: ...)", Bad_SecurityPolicyRejected.
SetupFailure no_endpoint_failure(SecurityPolicy policy, SecurityMode mode,
                                 const std::vector<ua::EndpointDescription>& offered);

// The advertised URL with the given host (bracketed when it holds ":"), its own port and path.
std::string with_typed_host(std::string_view advertised, std::string_view host);

// The URL the session connects to: the advertised one, or with `keep_typed_host` the typed host
// and port with the advertised path.
std::string connect_url(std::string_view typed, std::string_view advertised, bool keep_typed_host);

struct EndpointCertificate {
  std::string policy_uri;
  std::vector<std::uint8_t> certificate;
  SecurityMode mode = SecurityMode::None;
  std::string endpoint_url;
  friend bool operator==(const EndpointCertificate&, const EndpointCertificate&) = default;
};
struct CertificateNeeded {
  std::vector<std::uint8_t> server_certificate;
  std::string certificate_policy;
  std::vector<EndpointCertificate> endpoint_certificates;
  friend bool operator==(const CertificateNeeded&, const CertificateNeeded&) = default;
};
struct CertificateNotNeeded {
  friend bool operator==(const CertificateNotNeeded&, const CertificateNotNeeded&) = default;
};
using IdentityCertificate = std::variant<CertificateNotNeeded, CertificateNeeded>;

// Whether the login can travel safely on the chosen endpoint, and the server certificate the
// session then relies on. A password is refused under a user token policy None on a channel
// that does not encrypt (mode None or Sign); on Sign a token policy without a URI is the
// endpoint's own and passes.
std::expected<IdentityCertificate, SetupFailure> identity_certificate(const std::vector<ua::EndpointDescription>& offered,
                                                                      const ua::EndpointDescription& chosen,
                                                                      SecurityMode mode, const Login& login);

// The error of a user key, with kind 15 (passphrase needed), 16 (wrong) or 17 (unusable).
SetupFailure user_key_failure(const UserKeyError& error);

}  // namespace opc
