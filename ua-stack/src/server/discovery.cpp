/*
 * Answers the two discovery requests from the settings and the port currently held by the core.
 * Each takes a filter list: an empty one matches, otherwise one entry has to equal what this
 * server offers. Without a match the response still has its header, with an empty list.
 */
#include "server/endpoints.hpp"
#include "server/server_core.hpp"

namespace ua::server {

GetEndpointsResponse get_endpoints(const ServerCore& core, const GetEndpointsRequest& request) {
  GetEndpointsResponse response;
  response.response_header = response_header(request.request_header);
  bool wants_tcp = request.profile_uris.empty();
  for (const auto& p : request.profile_uris)
    if (p.str() == ua_tcp_transport_profile) wants_tcp = true;
  // Asking only for another transport profile therefore yields no endpoints and no error.
  if (wants_tcp)
    response.endpoints =
        Array<EndpointDescription>(endpoint_descriptions(core.settings, core.port.load(), core.own_der, *core.authenticator));
  return response;
}

FindServersResponse find_servers(const ServerCore& core, const FindServersRequest& request) {
  FindServersResponse response;
  response.response_header = response_header(request.request_header);
  bool listed = request.server_uris.empty();
  for (const auto& uri : request.server_uris)
    if (uri.str() == core.settings.application_uri) listed = true;
  if (listed) response.servers.push_back(application_description(core.settings, core.port.load()));
  return response;
}

}  // namespace ua::server
