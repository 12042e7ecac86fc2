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
  std::vector<NodeId>().swap(command.nodes);  // the pairs name them now
  ReadValues outcome;
  if (pairs.empty()) {
    store_payload(context, std::move(outcome));
    co_return;
  }
  const auto began = std::chrono::steady_clock::now();
  // Each value goes straight into the outcome, beside its pair: the stack's copy of a large
  // Read is never held whole next to it.
  outcome.values.reserve(pairs.size());
  auto read = co_await stack_read_each(*session->session, pairs, [&](std::size_t i, DataValue value) {
    outcome.values.push_back({pairs[i].first, pairs[i].second, std::move(value)});
  });
  if (!read) {
    store_failure(context, read.error());
    co_return;
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
  context.shared->write([&](EngineModel& m, std::uint64_t stamp) {
    if (ConnectionRecord* r = m.find(context.conn)) {
      r->last_read_ms = std::max(0.0, took.count());
      r->change_stamp = stamp;
    }
  });
  store_payload(context, std::move(outcome));
}

}  // namespace opc
