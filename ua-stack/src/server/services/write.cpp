/*
 * Answers a Write by grouping the values by the manager that owns their node and awaiting each
 * group in turn; one node's failure does not stop the others.
 */
#include "server/routing.hpp"
#include "server/services/services.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

asio::awaitable<WriteResponse> serve_write(ServerCore& core, Session& session, const WriteRequest& request) {
  WriteResponse response;
  response.response_header = response_header(request.request_header);
  const auto& nodes = request.nodes_to_write;
  if (nodes.empty()) {
    response.response_header.service_result = status::BadNothingToDo;
    co_return response;
  }
  // Every result starts as Good, so a manager has to set a status to report a failed write.
  response.results.assign(nodes.size(), status::Good);
  auto routed = route_items(core.managers, nodes.size(), [&](std::size_t i) -> const NodeId& { return nodes[i].node_id; });
  for (auto i : routed.unowned) response.results[i] = status::BadNodeIdUnknown;
  for (auto& [manager, indexes] : routed.groups) {
    std::vector<WriteItem> items;
    for (auto i : indexes) items.push_back({&nodes[i], &response.results[i]});
    co_await manager->write(session.context, items);
  }
  co_return response;
}

}  // namespace ua::server
