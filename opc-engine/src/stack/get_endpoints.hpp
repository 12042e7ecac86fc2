#pragma once
// The GetEndpoints request: the server's endpoint descriptions turned into what the front end
// shows, and the job that asks and stores the outcome. Includes Asio: engine sources only.
#include <asio/awaitable.hpp>

#include <string_view>
#include <vector>

#include "opc/engine/endpoints.hpp"
#include "opc/engine/engine_tasks.hpp"
#include "ua/types/generated.hpp"

namespace opc {

DiscoveredEndpoints discovered_endpoints(std::string_view typed_url, const std::vector<ua::EndpointDescription>& found);

// Asks the server at the typed URL and stores the outcome under the request.
asio::awaitable<void> run_get_endpoints(GetEndpointsArgs args);

}  // namespace opc
