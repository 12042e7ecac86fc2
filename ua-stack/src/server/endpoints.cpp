/*
 * Turns the settings and the actual port into the URLs and descriptions that the server
 * advertises. discovery_urls feeds both the application description and advertised_host, and the
 * application description is in turn copied into every endpoint description. The port is a
 * parameter, so the result follows the port in use and not the one written in a configured URL.
 */
#include "server/endpoints.hpp"

#include "channel/security_policy.hpp"
#include "ua/endpoint_url.hpp"

namespace ua::server {

std::string endpoint_url(const std::string& host, std::uint16_t port, const std::string& path) {
  const bool bracket = host.find(':') != std::string::npos && !host.starts_with("[");
  return "opc.tcp://" + (bracket ? "[" + host + "]" : host) + ":" + std::to_string(port) + path;
}

std::vector<std::string> discovery_urls(const ServerSettings& settings, std::uint16_t port) {
  std::vector<std::string> out;
  for (const auto& url : settings.discovery_urls) {
    auto parsed = parse_opc_tcp_url(url);
    // A URL that does not parse is passed on unchanged, with whatever port it holds.
    out.push_back(parsed ? endpoint_url(parsed->host, port, parsed->path) : url);
  }
  // This keeps the list from being empty, which advertised_host relies on when it takes the first
  // element.
  if (out.empty())
    out.push_back(endpoint_url(settings.host, port, settings.endpoints.empty() ? "" : settings.endpoints.front().path));
  return out;
}

std::string advertised_host(const ServerSettings& settings) {
  // Any port will do: only the host is read.
  constexpr std::uint16_t some_port = 4840;
  const auto urls = discovery_urls(settings, settings.port == 0 ? some_port : settings.port);
  auto parsed = parse_opc_tcp_url(urls.front());
  return parsed ? parsed->host : std::string();
}

ApplicationDescription application_description(const ServerSettings& settings, std::uint16_t port) {
  ApplicationDescription d;
  d.application_uri = String(settings.application_uri);
  d.product_uri = String(settings.product_uri);
  d.application_name = LocalizedText{String("en"), String(settings.application_name)};
  d.application_type = ApplicationType::Server;
  for (auto& url : discovery_urls(settings, port)) d.discovery_urls.push_back(String(std::move(url)));
  return d;
}

std::uint8_t security_level(const std::string& policy_uri, MessageSecurityMode mode) {
  if (mode == MessageSecurityMode::None || policy_uri == security_policy_none_uri) return 0;
  static constexpr std::string_view order[] = {"Basic128Rsa15", "Basic256", "Aes128_Sha256_RsaOaep",
                                               "Basic256Sha256", "Aes256_Sha256_RsaPss"};
  std::uint8_t rank = 0;
  for (std::size_t i = 0; i < std::size(order); ++i)
    if (policy_uri.ends_with(std::string("#") + std::string(order[i]))) rank = static_cast<std::uint8_t>(i + 1);
  // Sign with Basic256Sha256 has rank 4 and gives 50 + 20 = 70; SignAndEncrypt with Basic128Rsa15
  // gives 100 + 5 = 105. Five ranks add at most 25, so Sign stays below SignAndEncrypt and the
  // largest value, 125, fits the byte. An unlisted policy keeps rank 0.
  return static_cast<std::uint8_t>((mode == MessageSecurityMode::SignAndEncrypt ? 100 : 50) + rank * 5);
}

std::vector<EndpointDescription> endpoint_descriptions(const ServerSettings& settings, std::uint16_t port,
                                                       const ByteString& certificate,
                                                       const Authenticator& authenticator) {
  std::vector<EndpointDescription> out;
  const auto server = application_description(settings, port);
  for (const auto& e : settings.endpoints) {
    EndpointDescription d;
    // The endpoint URL uses the configured host, whereas the discovery URLs inside `server` may
    // name other hosts.
    d.endpoint_url = String(endpoint_url(settings.host, port, e.path));
    d.server = server;
    d.server_certificate = certificate;
    d.security_mode = e.mode;
    d.security_policy_uri = String(e.security_policy_uri);
    d.user_identity_tokens = Array<UserTokenPolicy>(authenticator.user_token_policies(e));
    d.transport_profile_uri = String(std::string(ua_tcp_transport_profile));
    d.security_level = security_level(e.security_policy_uri, e.mode);
    out.push_back(std::move(d));
  }
  return out;
}

}  // namespace ua::server
