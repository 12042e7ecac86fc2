// Endpoint URLs split into their parts, host texts compared, and the policies the SecurityPolicy
// URIs name.
#include "opc/engine/endpoints.hpp"

#include <arpa/inet.h>

#include <array>
#include <cstring>

namespace opc {

namespace {

// In the order of `SecurityPolicy`.
constexpr std::array<std::string_view, static_cast<std::size_t>(SecurityPolicy::Aes256Sha256RsaPss) + 1> policy_uris = {
    "http://opcfoundation.org/UA/SecurityPolicy#None",
    "http://opcfoundation.org/UA/SecurityPolicy#Basic256Sha256",
    "http://opcfoundation.org/UA/SecurityPolicy#Basic128Rsa15",
    "http://opcfoundation.org/UA/SecurityPolicy#Basic256",
    "http://opcfoundation.org/UA/SecurityPolicy#Aes128_Sha256_RsaOaep",
    "http://opcfoundation.org/UA/SecurityPolicy#Aes256_Sha256_RsaPss",
};

// Folds ASCII letters only and ignores the locale; other bytes, such as those of UTF-8 text, come
// back unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// The match is exact and case-sensitive, and the index found becomes the enum value, so the table
// and `SecurityPolicy` must keep the same order.
std::optional<SecurityPolicy> security_policy_of(std::string_view uri) {
  for (std::size_t i = 0; i < policy_uris.size(); ++i)
    if (uri == policy_uris[i]) return static_cast<SecurityPolicy>(i);
  return std::nullopt;
}

std::string_view security_policy_uri(SecurityPolicy policy) {
  const auto i = static_cast<std::size_t>(policy);
  // A value beyond the table yields the None URI instead of reading past the end.
  return i < policy_uris.size() ? policy_uris[i] : policy_uris[0];
}

std::optional<EndpointUrlParts> parse_endpoint_url(std::string_view url) {
  const auto separator = url.find("://");
  if (separator == std::string_view::npos) return std::nullopt;
  EndpointUrlParts parts;
  parts.scheme = url.substr(0, separator);
  std::string_view rest = url.substr(separator + 3);
  const auto slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  if (slash != std::string_view::npos) parts.path = rest.substr(slash);
  if (authority.empty()) return std::nullopt;
  // Brackets are handled first because an IPv6 address has colons of its own. In "[::1]:4840" the
  // bracket closes at index 4, so the host is "::1" and the port starts at index 6.
  if (authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    parts.host = authority.substr(1, close - 1);
    if (parts.host.empty()) return std::nullopt;
    if (close + 1 < authority.size() && authority[close + 1] == ':') parts.port = authority.substr(close + 2);
    return parts;
  }
  const auto colon = authority.rfind(':');
  parts.host = authority.substr(0, colon);
  if (colon != std::string_view::npos) parts.port = authority.substr(colon + 1);
  if (parts.host.empty()) return std::nullopt;
  return parts;
}

// Compares the texts without regard to case, then as numeric addresses; no name is looked up.
bool same_host(std::string_view a, std::string_view b) {
  if (a.size() == b.size()) {
    bool equal = true;
    for (std::size_t i = 0; i < a.size() && equal; ++i) equal = lower(a[i]) == lower(b[i]);
    if (equal) return true;
  }
  const std::string left(a), right(b);
  in_addr v4a{}, v4b{};
  const bool a4 = inet_pton(AF_INET, left.c_str(), &v4a) == 1;
  const bool b4 = inet_pton(AF_INET, right.c_str(), &v4b) == 1;
  // Once either side is IPv4, the other must be the same IPv4 address; a name never equals an
  // address.
  if (a4 || b4) return a4 && b4 && v4a.s_addr == v4b.s_addr;
  in6_addr v6a{}, v6b{};
  // Comparing the binary form makes "::1" equal to "0:0:0:0:0:0:0:1".
  if (inet_pton(AF_INET6, left.c_str(), &v6a) != 1 || inet_pton(AF_INET6, right.c_str(), &v6b) != 1) return false;
  return std::memcmp(&v6a, &v6b, sizeof v6a) == 0;
}

}  // namespace opc
