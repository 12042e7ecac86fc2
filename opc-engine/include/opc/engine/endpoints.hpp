#pragma once
// What a GetEndpoints request finds: the server's endpoints in the engine's codes, the server's
// description, the certificate shown for it and the host its endpoint URLs advertise; and the
// two URL helpers the connect stream shares with it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/engine/profile.hpp"
#include "opc/engine/shared.hpp"
#include "opc/pki/inspect.hpp"

namespace opc {

// A user token type as a server lists it (OPC UA UserTokenType).
enum class UserTokenKind : std::uint8_t { Anonymous = 0, UserName = 1, Certificate = 2, IssuedToken = 3 };

// A user token policy an endpoint offers.
struct OfferedToken {
  UserTokenKind kind = UserTokenKind::Anonymous;
  // The token's own SecurityPolicyUri; none when it names none or one this engine does not speak.
  std::optional<SecurityPolicy> policy;
  friend bool operator==(const OfferedToken&, const OfferedToken&) = default;
};

struct DiscoveredEndpoint {
  std::string url;
  std::vector<OfferedToken> user_tokens;  // in the server's order
  SecurityMode mode = SecurityMode::None;
  SecurityPolicy policy = SecurityPolicy::None;
  std::uint8_t security_level = 0;
  friend bool operator==(const DiscoveredEndpoint&, const DiscoveredEndpoint&) = default;
};

struct DiscoveredEndpoints : RequestPayload {
  std::string url;  // as typed
  std::vector<DiscoveredEndpoint> endpoints;
  std::string server_application_uri;
  std::string server_product_uri;
  std::string server_name;
  std::optional<CertificateSummary> certificate;
  std::optional<std::string> advertised_host;
};

struct EndpointUrlParts {
  std::string_view scheme;
  std::string_view host;  // an IPv6 literal without its brackets; never empty
  std::string_view path;  // from the first "/" after "://", empty when there is none
  std::optional<std::string_view> port;
};

// The parts of "scheme://host[:port][/path]"; nothing without "://", an authority or a host.
std::optional<EndpointUrlParts> parse_endpoint_url(std::string_view url);

// The same text ignoring ASCII case, or equal IPv4 addresses, or equal IPv6 addresses.
bool same_host(std::string_view a, std::string_view b);

// The policy a SecurityPolicyUri names, compared exactly; none for a policy this engine does not
// speak.
std::optional<SecurityPolicy> security_policy_of(std::string_view uri);
// The URI of a policy code.
std::string_view security_policy_uri(SecurityPolicy policy);

}  // namespace opc
