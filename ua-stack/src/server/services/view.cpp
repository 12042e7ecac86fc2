/*
 * Answers the services that walk or register nodes: Browse, BrowseNext, path translation, and
 * registering and unregistering nodes. Browse and BrowseNext share page(), which cuts a list of
 * references to the client's limit and parks the remainder in session.browse_points; BrowseNext
 * takes it out again and pages it further. The other services group their items by owning manager
 * and await each group in turn, matching results to requests by index.
 */
#include "server/routing.hpp"
#include "server/services/services.hpp"
#include "ua/server/memory_node_manager.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

namespace {

// Puts at most `max` references into the result and keeps the rest under a continuation point.
void page(Session& session, const ServerSettings& settings, BrowseResult& result,
          std::vector<ReferenceDescription> refs, std::uint32_t max, std::uint32_t mask) {
  // The mask is applied before the split, so the references kept for later are already trimmed.
  for (auto& r : refs) apply_result_mask(r, mask);
  // A max of 0 means no limit. With max 10, 25 references go out as 10, 10 and 5, and the last
  // page carries no continuation point.
  if (max == 0 || refs.size() <= max) {
    result.references = Array<ReferenceDescription>(std::move(refs));
    return;
  }
  // With no room to keep the remainder, the node fails and returns no references at all, rather
  // than a list cut short without a way to go on.
  if (session.browse_points.size() >= settings.max_browse_continuation_points) {
    result.status_code = status::BadNoContinuationPoints;
    return;
  }
  // The tail is moved out first, because resize then destroys those elements in `refs`.
  std::vector<ReferenceDescription> rest(std::make_move_iterator(refs.begin() + max), std::make_move_iterator(refs.end()));
  refs.resize(max);
  result.references = Array<ReferenceDescription>(std::move(refs));
  auto token = new_continuation_point();
  result.continuation_point = ByteString(token);
  session.browse_points[token] = Session::BrowsePoint{std::move(rest), max, mask};
}

// The direction comes from the client and may hold a number that is none of the enumerators.
bool valid_direction(BrowseDirection d) {
  return d == BrowseDirection::Forward || d == BrowseDirection::Inverse || d == BrowseDirection::Both;
}

}  // namespace

asio::awaitable<BrowseResponse> serve_browse(ServerCore& core, Session& session, const BrowseRequest& request) {
  BrowseResponse response;
  response.response_header = response_header(request.request_header);
  const auto& nodes = request.nodes_to_browse;
  if (nodes.empty()) {
    response.response_header.service_result = status::BadNothingToDo;
    co_return response;
  }
  std::vector<StatusCode> statuses;
  std::vector<std::vector<ReferenceDescription>> refs;
  // Both vectors are read by node index below, so they must come back with one entry per node.
  co_await routed_browse(core, session.context, nodes, statuses, refs);
  response.results.resize(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    auto& result = response.results[i];
    if (!valid_direction(nodes[i].browse_direction)) {
      result.status_code = status::BadBrowseDirectionInvalid;
      continue;
    }
    // A null reference type is accepted without a lookup; only a type that is named must be known.
    if (!nodes[i].reference_type_id.is_null() && !core.types->knows(nodes[i].reference_type_id)) {
      result.status_code = status::BadReferenceTypeIdInvalid;
      continue;
    }
    // A node that failed to browse reports its own status and takes up no continuation point.
    result.status_code = statuses[i];
    if (statuses[i] != status::Good) continue;
    page(session, core.settings, result, std::move(refs[i]), request.requested_max_references_per_node,
         nodes[i].result_mask);
  }
  co_return response;
}

asio::awaitable<BrowseNextResponse> serve_browse_next(ServerCore& core, Session& session,
                                                      const BrowseNextRequest& request) {
  BrowseNextResponse response;
  response.response_header = response_header(request.request_header);
  const auto& points = request.continuation_points;
  if (points.empty()) {
    response.response_header.service_result = status::BadNothingToDo;
    co_return response;
  }
  response.results.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    auto& result = response.results[i];
    // An unknown point fails alone. A point repeated in the request is unknown the second time, as
    // its first use erased it.
    auto it = session.browse_points.find(points[i].bytes());
    if (it == session.browse_points.end()) {
      result.status_code = status::BadContinuationPointInvalid;
      continue;
    }
    // Taken out before paging, which frees its place: with a limit of one stored point, page() can
    // still keep the new remainder. The client gets a new token for each page.
    auto point = std::move(it->second);
    session.browse_points.erase(it);
    // Releasing ends here: the remaining references are dropped with `point` and none are
    // returned.
    if (request.release_continuation_points) continue;
    // The page size of the first Browse is kept for every later page.
    page(session, core.settings, result, std::move(point.remaining), point.max_references, 0x3F);
  }
  co_return response;
}

asio::awaitable<TranslateBrowsePathsToNodeIdsResponse> serve_translate(
    ServerCore& core, Session& session, const TranslateBrowsePathsToNodeIdsRequest& request) {
  TranslateBrowsePathsToNodeIdsResponse response;
  response.response_header = response_header(request.request_header);
  const auto& paths = request.browse_paths;
  if (paths.empty()) {
    response.response_header.service_result = status::BadNothingToDo;
    co_return response;
  }
  response.results.resize(paths.size());
  // Routing looks at the starting node only; following the path is left to the manager that owns
  // it.
  auto routed = route_items(core.managers, paths.size(), [&](std::size_t i) -> const NodeId& { return paths[i].starting_node; });
  for (auto i : routed.unowned) response.results[i].status_code = status::BadNodeIdUnknown;
  for (auto& [manager, indexes] : routed.groups) {
    std::vector<TranslateItem> items;
    for (auto i : indexes) items.push_back({&paths[i], &response.results[i]});
    co_await manager->translate_browse_paths(session.context, items);
  }
  co_return response;
}

asio::awaitable<RegisterNodesResponse> serve_register(ServerCore& core, Session& session,
                                                      const RegisterNodesRequest& request) {
  RegisterNodesResponse response;
  response.response_header = response_header(request.request_header);
  const auto& nodes = request.nodes_to_register;
  if (nodes.empty()) {
    response.response_header.service_result = status::BadNothingToDo;
    co_return response;
  }
  // The answer begins as a copy of the requested ids, and managers may replace theirs with others.
  // An id no manager owns therefore comes back unchanged and without an error.
  response.registered_node_ids = Array<NodeId>(std::vector<NodeId>(nodes.begin(), nodes.end()));
  auto routed = route_items(core.managers, nodes.size(), [&](std::size_t i) -> const NodeId& { return nodes[i]; });
  for (auto& [manager, indexes] : routed.groups) {
    std::vector<RegisterItem> items;
    for (auto i : indexes) items.push_back({&nodes[i], &response.registered_node_ids[i]});
    co_await manager->register_nodes(session.context, items);
  }
  co_return response;
}

asio::awaitable<UnregisterNodesResponse> serve_unregister(ServerCore& core, Session& session,
                                                          const UnregisterNodesRequest& request) {
  UnregisterNodesResponse response;
  response.response_header = response_header(request.request_header);
  const auto& nodes = request.nodes_to_unregister;
  if (nodes.empty()) {
    response.response_header.service_result = status::BadNothingToDo;
    co_return response;
  }
  // The response has no result per node, so ids that no manager owns are passed over silently.
  auto routed = route_items(core.managers, nodes.size(), [&](std::size_t i) -> const NodeId& { return nodes[i]; });
  for (auto& [manager, indexes] : routed.groups) {
    std::vector<NodeId> ids;
    for (auto i : indexes) ids.push_back(nodes[i]);
    co_await manager->unregister_nodes(session.context, ids);
  }
  co_return response;
}

}  // namespace ua::server
