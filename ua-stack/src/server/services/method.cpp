/*
 * Answers a Call by grouping the methods by manager and awaiting each group in turn, with every
 * outcome written to the result at its call's index.
 */
#include "server/routing.hpp"
#include "server/services/services.hpp"
#include "ua/server/status_codes.hpp"

namespace ua::server {

// A Call goes to the manager that claims its MethodId, else to the one that owns it.
asio::awaitable<CallResponse> serve_call(ServerCore& core, Session& session, const CallRequest& request) {
  CallResponse response;
  response.response_header = response_header(request.request_header);
  const auto& calls = request.methods_to_call;
  if (calls.empty()) {
    response.response_header.service_result = status::BadNothingToDo;
    co_return response;
  }
  response.results.resize(calls.size());
  // Routes by method_id alone; the object of the call plays no part here.
  auto routed = route_calls(core.managers, calls.size(), [&](std::size_t i) -> const NodeId& { return calls[i].method_id; });
  // A method without a manager fails by itself, and the other calls still run.
  for (auto i : routed.unowned) response.results[i].status_code = status::BadMethodInvalid;
  for (auto& [manager, indexes] : routed.groups) {
    std::vector<CallItem> items;
    for (auto i : indexes) items.push_back({&calls[i], &response.results[i]});
    co_await manager->call(session.context, items);
  }
  co_return response;
}

}  // namespace ua::server
