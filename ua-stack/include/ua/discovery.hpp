#pragma once
// Discovery without a session: the server's endpoints over a channel of its own.
#include <asio/awaitable.hpp>
#include <expected>
#include <string>
#include <vector>

#include "ua/client_config.hpp"
#include "ua/types/error.hpp"
#include "ua/types/generated.hpp"

namespace ua {

// HEL, OPN with SecurityPolicy None, one GetEndpoints with `url`, CLO: the server's endpoints
// in its order. No tap, no retry; runs on the calling coroutine's executor.
asio::awaitable<std::expected<std::vector<EndpointDescription>, Error>> fetch_endpoints(const ClientConfig& config,
                                                                                       std::string url);

}  // namespace ua
