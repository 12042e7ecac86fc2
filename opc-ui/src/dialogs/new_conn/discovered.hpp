#pragma once
// What a GetEndpoints answer becomes in the connection form: the endpoints the server offers,
// in the answer's order, with their token policies, and what the answer says of the server.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/connection_texts.hpp"
#include "opc/engine/endpoints.hpp"
#include "store/profile.hpp"

namespace opc::ui {

struct TokenPolicy {
  std::optional<std::string> policy;  // none when the token has no security policy of its own
  UserTokenKind type = UserTokenKind::Anonymous;
  friend bool operator==(const TokenPolicy&, const TokenPolicy&) = default;
};

struct EndpointEntry {
  std::string endpoint_url;
  std::string policy;  // "None", "Basic256Sha256", ...
  std::vector<TokenPolicy> token_policies;
  SecurityMode mode = SecurityMode::None;
  std::uint8_t security_level = 0;
  friend bool operator==(const EndpointEntry&, const EndpointEntry&) = default;
};

struct DiscoveredList {
  std::string asked_url;  // the URL the answer was for
  std::vector<EndpointEntry> endpoints;
  std::array<std::string, 2> server_texts;
  std::optional<std::string> advertised_host;  // the endpoints name another host than the typed one
  std::optional<CertificateText> server_certificate;
};

}  // namespace opc::ui
