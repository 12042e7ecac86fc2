/*
 * Answers a HistoryRead of one of five detail kinds. Each node becomes a HistoryItem, which takes
 * back its cursor from the session if the client sent a continuation point; nodes already settled
 * are marked in `skip`. The rest go to their managers in groups, and a cursor a manager leaves in
 * `next` is stored in the session under a new token for the following request.
 */
#include "server/events/event_filter.hpp"
#include "server/routing.hpp"
#include "server/services/services.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

asio::awaitable<HistoryReadResponse> serve_history_read(ServerCore& core, Session& session,
                                                        const HistoryReadRequest& request) {
  HistoryReadResponse response;
  response.response_header = response_header(request.request_header);
  const auto& nodes = request.nodes_to_read;
  const auto& details = request.history_read_details;
  auto& service_result = response.response_header.service_result;
  const std::uint32_t kind = details.type_id.ns0_numeric();
  // The kind must be one the switch below handles, and the details must be decoded, since the
  // handlers dereference details.as<T>() without a further check.
  if (nodes.empty()) service_result = status::BadNothingToDo;
  else if (kind != 649 && kind != 652 && kind != 655 && kind != 646 && kind != 23500)
    service_result = status::BadHistoryOperationInvalid;
  else if (!details.decoded)
    service_result = status::BadHistoryOperationInvalid;
  if (service_result != status::Good) co_return response;

  response.results.resize(nodes.size());
  // A filter of events the server cannot use fails every node before any handler sees it.
  StatusCode filter_status = status::Good;
  if (kind == 646) (void)check_event_filter(details.as<ReadEventDetails>()->filter, *core.types, filter_status);
  std::vector<HistoryItem> all(nodes.size());
  std::vector<bool> skip(nodes.size(), false);
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    all[i].request = &nodes[i];
    all[i].result = &response.results[i];
    if (filter_status != status::Good) {
      response.results[i].status_code = filter_status;
      skip[i] = true;
      continue;
    }
    // An empty point starts a new read. In a release request there is nothing to release for it,
    // so the node is skipped.
    const auto& point = nodes[i].continuation_point;
    if (point.size() == 0) {
      if (request.release_continuation_points) skip[i] = true;
      continue;
    }
    auto it = session.history_points.find(point.bytes());
    if (it == session.history_points.end()) {
      response.results[i].status_code = status::BadContinuationPointInvalid;
      skip[i] = true;
      continue;
    }
    // The point leaves the session before any manager runs, so it works once: the same point sent
    // twice in a request fails the second time with BadContinuationPointInvalid.
    all[i].cursor = std::move(it->second);
    session.history_points.erase(it);
    if (request.release_continuation_points) skip[i] = true;
  }
  HistoryRequest common{request.timestamps_to_return, request.release_continuation_points};
  auto routed = route_items(core.managers, nodes.size(), [&](std::size_t i) -> const NodeId& { return nodes[i].node_id; });
  // A skipped node keeps the status set above, even when no manager owns it.
  for (auto i : routed.unowned)
    if (!skip[i]) response.results[i].status_code = status::BadNodeIdUnknown;
  for (auto& [manager, indexes] : routed.groups) {
    std::vector<HistoryItem> items;
    std::vector<std::size_t> which;
    for (auto i : indexes)
      if (!skip[i]) {
        // Items are compacted, so `which` maps them back: with node 0 skipped, items[0] belongs to
        // node 1.
        items.push_back(all[i]);
        which.push_back(i);
      }
    if (items.empty()) continue;
    const auto& ctx = session.context;
    switch (kind) {
      case 649: co_await manager->history_read_raw_modified(ctx, *details.as<ReadRawModifiedDetails>(), common, items); break;
      case 652: co_await manager->history_read_processed(ctx, *details.as<ReadProcessedDetails>(), common, items); break;
      case 655: co_await manager->history_read_at_time(ctx, *details.as<ReadAtTimeDetails>(), common, items); break;
      case 646: co_await manager->history_read_events(ctx, *details.as<ReadEventDetails>(), common, items); break;
      // Only 23500 gets here, as the check at the top refused every other kind.
      default: co_await manager->history_read_annotations(ctx, *details.as<ReadAnnotationDataDetails>(), common, items);
    }
    for (std::size_t k = 0; k < items.size(); ++k) {
      if (!items[k].next) continue;
      auto& result = response.results[which[k]];
      // Without room for the cursor the client could not fetch the rest, so the partial data is
      // withdrawn and the node fails.
      if (session.history_points.size() >= core.settings.max_history_continuation_points) {
        result.status_code = status::BadNoContinuationPoints;
        result.history_data = ExtensionObject();
        continue;
      }
      auto token = new_continuation_point();
      result.continuation_point = ByteString(token);
      session.history_points[token] = std::move(items[k].next);
    }
  }
  co_return response;
}

}  // namespace ua::server
