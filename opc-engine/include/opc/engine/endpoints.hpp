#pragma once
// What a GetEndpoints request finds: the server's endpoints in the engine's codes, the server's
// description, the certificate shown for it and the host its endpoint URLs advertise; and the
// two URL helpers the connect stream shares with it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "opc/engine/profile.hpp"
#include "opc/engine/shared.hpp"
#include "opc/pki/inspect.hpp"

namespace opc {

struct DiscoveredEndpoint {
  std::string url;
  // (UserTokenType, policy code of the token's own SecurityPolicyUri or 255), one per policy.
  std::vector<std::pair<std::uint8_t, std::uint8_t>> user_tokens;
  SecurityMode mode = SecurityMode::None;
  std::uint8_t policy = 0;  // SecurityPolicy's numbering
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

// The engine's code of a SecurityPolicyUri, compared exactly.
std::optional<std::uint8_t> security_policy_code(std::string_view uri);
// The URI of a policy code.
std::string_view security_policy_uri(SecurityPolicy policy);

}  // namespace opc
