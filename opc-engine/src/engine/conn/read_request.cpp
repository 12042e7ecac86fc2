// The Read request: every attribute of every node, and the connection's last Read round trip.
#include <chrono>

#include "engine/conn/requests.hpp"
#include "opc/engine/outcomes.hpp"
#include "stack/connect.hpp"
#include "stack/services.hpp"

namespace opc {

asio::awaitable<void> read_request(RequestContext context, cmd::Read command) {
  auto session = co_await session_or_fail(context);
  if (!session) co_return;
  std::vector<ReadPair> pairs = read_pairs(command.nodes, command.attributes);
  ReadValues outcome;
  if (pairs.empty()) {
    store_payload(context, std::move(outcome));
    co_return;
  }
  const auto began = std::chrono::steady_clock::now();
  auto values = co_await stack_read(*session->session, pairs);
  if (!values) {
    store_failure(context, values.error());
    co_return;
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
  context.shared->write([&](EngineModel& m, std::uint64_t stamp) {
    if (ConnectionRecord* r = m.find(context.conn)) {
      r->last_read_ms = std::max(0.0, took.count());
      r->change_stamp = stamp;
    }
  });
  const std::size_t n = std::min(pairs.size(), values->size());
  outcome.values.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    outcome.values.push_back({std::move(pairs[i].first), pairs[i].second, std::move((*values)[i])});
  store_payload(context, std::move(outcome));
}

}  // namespace opc
