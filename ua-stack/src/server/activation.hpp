#pragma once
// The session handshake's services and the discovery services, from request to response; a
// refusal is set in `fault` and answered as a ServiceFault.
#include <asio/awaitable.hpp>

#include "server/server_core.hpp"

namespace ua::server {

CreateSessionResponse create_session(ServerCore& core, SecureChannel& channel, const CreateSessionRequest& request,
                                     StatusCode& fault);
asio::awaitable<ActivateSessionResponse> activate_session(ServerCore& core, SecureChannel& channel,
                                                          const ActivateSessionRequest& request, StatusCode& fault);
CloseSessionResponse close_session(ServerCore& core, const CloseSessionRequest& request, StatusCode& fault);
GetEndpointsResponse get_endpoints(const ServerCore& core, const GetEndpointsRequest& request);
FindServersResponse find_servers(const ServerCore& core, const FindServersRequest& request);

}  // namespace ua::server
