/*
 * Fetches a server's endpoint list without a session, over a secure channel made for this one
 * exchange. The URL is parsed, the channel opens with policy None, a single GetEndpoints request
 * goes out, and the channel closes again. Failures come back as the error of the step that failed.
 */
#include "ua/discovery.hpp"

#include "channel/secure_channel.hpp"
#include "session/channel_settings.hpp"
#include "ua/codec/message.hpp"
#include "ua/service_result.hpp"

namespace ua {

asio::awaitable<std::expected<std::vector<EndpointDescription>, Error>> fetch_endpoints(const ClientConfig& config,
                                                                                       std::string url) {
  auto address = parse_opc_tcp_url(url);
  if (!address) co_return std::unexpected(address.error());
  const ChannelSettings s = client_channel_settings(config, url);
  auto executor = co_await asio::this_coro::executor;
  // Policy None needs no certificate or key, so the list can be read before a security policy is
  // chosen.
  auto channel = std::make_shared<SecureChannel>(executor, s, make_policy_none());
  if (auto o = co_await channel->open(*address); !o) co_return std::unexpected(o.error());
  GetEndpointsRequest req;
  req.request_header.timestamp = now_as_date_time();
  req.request_header.request_handle = channel->next_request_handle();
  req.request_header.timeout_hint = config.request_timeout_ms;
  req.endpoint_url = String(url);
  const auto handle = req.request_header.request_handle;
  auto body = encode_message(req);
  auto raw = co_await channel->request(std::move(body), config.request_timeout_ms);
  // Closed before the result is examined, so a failed request also takes the orderly close.
  co_await channel->close();
  if (!raw) co_return std::unexpected(raw.error());
  auto resp = decode_response<GetEndpointsResponse>(raw->body, handle, GetEndpointsRequest::type_name,
                                                    ExtensionRegistry::standard());
  if (!resp) co_return std::unexpected(resp.error());
  co_return std::vector<EndpointDescription>(resp->endpoints.begin(), resp->endpoints.end());
}

}  // namespace ua
