/*
 * Answers a Read by checking the request as a whole, grouping its nodes by owning manager and
 * awaiting each group in turn. Managers write through pointers into the response, so results keep
 * the request's order.
 */
#include "server/routing.hpp"
#include "server/services/services.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

asio::awaitable<ReadResponse> serve_read(ServerCore& core, Session& session, const ReadRequest& request) {
  ReadResponse response;
  response.response_header = response_header(request.request_header);
  auto& result = response.response_header.service_result;
  // The first failing check decides the service result, and no node is then read.
  if (request.nodes_to_read.empty()) result = status::BadNothingToDo;
  else if (request.max_age < 0) result = status::BadMaxAgeInvalid;
  else if (static_cast<std::int32_t>(request.timestamps_to_return) < 0 ||
           static_cast<std::int32_t>(request.timestamps_to_return) > 3)
    result = status::BadTimestampsToReturnInvalid;
  if (result != status::Good) co_return response;
  const auto& nodes = request.nodes_to_read;
  response.results.resize(nodes.size());
  auto routed = route_items(core.managers, nodes.size(), [&](std::size_t i) -> const NodeId& { return nodes[i].node_id; });
  for (auto i : routed.unowned) response.results[i].status = status::BadNodeIdUnknown;
  for (auto& [manager, indexes] : routed.groups) {
    std::vector<ReadItem> items;
    items.reserve(indexes.size());
    // If one manager owns nodes 0 and 2, it fills results[0] and results[2]; results must not be
    // resized after this.
    for (auto i : indexes) items.push_back({&nodes[i], &response.results[i]});
    co_await manager->read(session.context, request.max_age, request.timestamps_to_return, items);
  }
  co_return response;
}

}  // namespace ua::server
