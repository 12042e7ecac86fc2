// Read through the stack: the pairs in chunks of 500, one Read after the other.
#include "stack/services.hpp"
#include "stack/values.hpp"

namespace opc {

// Reads attributes through a session, awaiting each answer before the next request goes out.
// read_pairs lays out the node and attribute pairs, stack_read_each turns them into requests and
// hands on the values, and stack_read collects those into one vector. A failed request ends the
// run through stack_error, which keeps the side given by failure_side.
FailureSide failure_side(ua::ErrorSide side) {
  switch (side) {
    case ua::ErrorSide::Here: return FailureSide::Here;
    case ua::ErrorSide::Peer: return FailureSide::Server;
  }
  return FailureSide::Here;
}

EngineError stack_error(const ua::Error& error) {
  return {error.message(), static_cast<std::uint32_t>(error.status), failure_side(error.side)};
}

std::vector<ReadPair> read_pairs(const std::vector<NodeId>& nodes, const std::vector<AttributeId>& attributes,
                                 std::size_t from, std::size_t to) {
  const std::size_t per_node = attributes.size();
  // Without nodes or attributes this becomes 0, so the return below comes before any division by
  // per_node.
  to = std::min(to, nodes.size() * per_node);
  std::vector<ReadPair> pairs;
  if (from >= to) return pairs;
  pairs.reserve(to - from);
  // With 2 attributes, i = 3 is the second attribute of the second node: 3 / 2 = 1 and 3 % 2 = 1.
  for (std::size_t i = from; i < to; ++i) pairs.emplace_back(nodes[i / per_node], attributes[i % per_node]);
  return pairs;
}

asio::awaitable<std::expected<void, EngineError>> stack_read_each(ua::Session& session,
                                                                  const std::vector<ReadPair>& pairs,
                                                                  const ReadValueSink& take) {
  for (std::size_t at = 0; at < pairs.size(); at += read_chunk) {
    // 1200 pairs go out as 500, 500 and 200.
    const std::size_t end = std::min(pairs.size(), at + read_chunk);
    ua::ReadRequest request;
    request.max_age = 0;
    request.timestamps_to_return = ua::TimestampsToReturn::Both;
    request.nodes_to_read.reserve(end - at);
    for (std::size_t i = at; i < end; ++i) {
      ua::ReadValueId id;
      id.node_id = to_stack_node_id(pairs[i].first);
      id.attribute_id = pairs[i].second;
      request.nodes_to_read.push_back(std::move(id));
    }
    auto response = co_await session.read(std::move(request));
    if (!response) co_return std::unexpected(stack_error(response.error()));
    // Results match pairs by position only, so a wrong count is refused before any value of this
    // answer is taken.
    if (response->results.size() != end - at)
      co_return std::unexpected(EngineError{"Read returned a different number of results than nodes", 0x80090000});
    // The lock lasts to the end of this pass, before the next await. take runs under it and must
    // not wait for work that needs the write side.
    auto lock = session.decoding_context().read_lock();
    for (std::size_t i = 0; i < response->results.size(); ++i) take(at + i, from_stack(response->results[i]));
  }
  co_return std::expected<void, EngineError>{};
}

asio::awaitable<std::expected<std::vector<DataValue>, EngineError>> stack_read(ua::Session& session,
                                                                               const std::vector<ReadPair>& pairs) {
  std::vector<DataValue> out;
  if (pairs.empty()) co_return out;
  out.reserve(pairs.size());
  // Values come in pair order, so appending replaces the index. After a failure the partly filled
  // vector is dropped.
  auto read = co_await stack_read_each(session, pairs, [&](std::size_t, DataValue value) { out.push_back(std::move(value)); });
  if (!read) co_return std::unexpected(std::move(read.error()));
  co_return out;
}

}  // namespace opc
