// The GetEndpoints request from the typed URL to the stored result.
#include "stack/get_endpoints.hpp"

#include "korv/log.hpp"
#include "stack/client_config.hpp"

namespace opc {
namespace {

// The kind of a listed token type; a type this engine does not know counts as an issued token,
// which it never sends.
UserTokenKind user_token_kind(ua::UserTokenType type) {
  switch (type) {
    case ua::UserTokenType::Anonymous: return UserTokenKind::Anonymous;
    case ua::UserTokenType::UserName: return UserTokenKind::UserName;
    case ua::UserTokenType::Certificate: return UserTokenKind::Certificate;
    case ua::UserTokenType::IssuedToken: return UserTokenKind::IssuedToken;
  }
  return UserTokenKind::IssuedToken;
}

}  // namespace

// Builds the front end's view of the answer. The endpoint list leaves out what the engine cannot
// speak, but the advertised host, certificate and server names below are taken from the whole of
// `found`.
DiscoveredEndpoints discovered_endpoints(std::string_view typed_url, const std::vector<ua::EndpointDescription>& found) {
  DiscoveredEndpoints out;
  out.url = std::string(typed_url);
  for (const auto& e : found) {
    const auto policy = security_policy_of(e.security_policy_uri.view());
    const auto mode = security_mode_from_message_mode(static_cast<std::int32_t>(e.security_mode));
    if (!policy || !mode) {
      korv::log_debug("opc_engine::endpoints", "skipping an endpoint with a policy or mode this engine does not speak",
                      {{"uri", e.security_policy_uri.str()}});
      continue;
    }
    DiscoveredEndpoint d;
    d.url = e.endpoint_url.str();
    // A token whose policy URI is not in the table stays listed, with its policy absent.
    for (const auto& token : e.user_identity_tokens)
      d.user_tokens.push_back(
          {user_token_kind(token.token_type), security_policy_of(token.security_policy_uri.view())});
    d.mode = *mode;
    d.policy = *policy;
    d.security_level = e.security_level;
    out.endpoints.push_back(std::move(d));
  }
  // Records the first advertised host that differs from the typed one, compared by `same_host`, so
  // a change of letter case does not count. If the typed URL does not parse, nothing is recorded.
  if (auto typed = parse_endpoint_url(typed_url)) {
    for (const auto& e : found) {
      auto parts = parse_endpoint_url(e.endpoint_url.view());
      if (parts && !same_host(parts->host, typed->host)) {
        out.advertised_host = std::string(parts->host);
        break;
      }
    }
  }
  const ua::EndpointDescription* shown = nullptr;
  // Picks the certificate of the highest security level; `>=` lets the later of two equals win, so
  // levels 0, 3, 3 choose the third. Endpoints without a certificate are passed over.
  for (const auto& e : found)
    if (e.server_certificate.size() > 0 && (shown == nullptr || e.security_level >= shown->security_level)) shown = &e;
  if (shown != nullptr)
    if (auto inspected = inspect_certificate(shown->server_certificate.bytes())) out.certificate = inspected->summary();
  // The server's own description is read from the first endpoint; an empty answer leaves these
  // fields at their defaults.
  if (!found.empty()) {
    out.server_application_uri = found.front().server.application_uri.str();
    out.server_product_uri = found.front().server.product_uri.str();
    out.server_name = found.front().server.application_name.text.str();
  }
  return out;
}

// The arguments are taken by value, so the coroutine keeps them across its suspension. Success and
// failure both end in one `store_result` under connection id 0.
asio::awaitable<void> run_get_endpoints(GetEndpointsArgs args) {
  std::expected<std::vector<ua::EndpointDescription>, EngineError> found;
  {
    // The folder guard lives in this inner block: it outlasts the awaited fetch that uses its path
    // and is let go before the result is stored.
    auto folder = client_work_dir();
    if (!folder) found = std::unexpected(folder.error());
    else found = co_await fetch_endpoints(args.identity, folder->path(), args.url);
  }
  if (found) {
    auto payload = std::make_shared<DiscoveredEndpoints>(discovered_endpoints(args.url, *found));
    store_result(*args.shared, args.request, ConnId{0}, std::shared_ptr<const RequestPayload>(std::move(payload)));
    co_return;
  }
  // An error without a status code is classified and stored as `bad_unexpected_error`.
  const std::uint32_t status = found.error().status.value_or(bad_unexpected_error);
  FailureContext context;
  context.own_thumbprint = args.own_thumbprint;
  store_result(*args.shared, args.request, ConnId{0},
               OutcomeFailedWithKind{classify_connect_failure(status, found.error().message, context, found.error().side), status});
}

}  // namespace opc
