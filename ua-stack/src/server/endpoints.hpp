#pragma once
// What the server advertises of itself: endpoint URLs, the ApplicationDescription, the endpoint
// descriptions with their user token policies and security levels.
#include <cstdint>
#include <string>
#include <vector>

#include "ua/server/authenticator.hpp"
#include "ua/server/settings.hpp"

namespace ua::server {

inline constexpr std::string_view ua_tcp_transport_profile =
    "http://opcfoundation.org/UA-Profile/Transport/uatcp-uasc-uabinary";

std::string endpoint_url(const std::string& host, std::uint16_t port, const std::string& path);
// The configured discovery URLs with the current port, or the first endpoint's URL.
std::vector<std::string> discovery_urls(const ServerSettings& settings, std::uint16_t port);
// The host those URLs carry (an IPv6 literal without brackets), known before the listener's
// port is: what the server's own certificate names.
std::string advertised_host(const ServerSettings& settings);
ApplicationDescription application_description(const ServerSettings& settings, std::uint16_t port);
// SignAndEncrypt above Sign above None; within a mode the SHA-256 policies above the older ones.
std::uint8_t security_level(const std::string& policy_uri, MessageSecurityMode mode);
std::vector<EndpointDescription> endpoint_descriptions(const ServerSettings& settings, std::uint16_t port,
                                                       const ByteString& certificate,
                                                       const Authenticator& authenticator);

}  // namespace ua::server
