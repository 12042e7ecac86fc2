#pragma once
// The engine's service calls through the client stack: Read in chunks, Browse with its paging,
// Write, Call and HistoryRead, each giving the engine's own values or an EngineError.
// Includes Asio: engine sources only.
#include <asio/awaitable.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "opc/codec/values.hpp"
#include "opc/engine/commands.hpp"
#include "opc/engine/failure.hpp"
#include "opc/engine/node_table.hpp"
#include "ua/numeric_range.hpp"
#include "ua/session.hpp"

namespace opc {

// The side a stack error arose on, in the engine's terms.
FailureSide failure_side(ua::ErrorSide side);
// The engine error of a failed stack call: its status, the stack's text and its side.
EngineError stack_error(const ua::Error& error);

inline constexpr std::size_t read_chunk = 500;
using ReadPair = std::pair<NodeId, AttributeId>;
// Every attribute of every node: (A, 13), (A, 4), (B, 13), (B, 4); of those, the pairs from
// `from` up to `to` only, when given (a large Read's pairs made a Read's worth at a time).
std::vector<ReadPair> read_pairs(const std::vector<NodeId>& nodes, const std::vector<AttributeId>& attributes,
                                 std::size_t from = 0, std::size_t to = SIZE_MAX);
// One DataValue per pair in pair order, read in Reads of at most 500 pairs one after the other.
asio::awaitable<std::expected<std::vector<DataValue>, EngineError>> stack_read(ua::Session& session,
                                                                               const std::vector<ReadPair>& pairs);
// The same Reads, each value handed to `take(pair index, value)` as its Read's answer comes, so
// that a Read of a hundred thousand pairs is never held twice (the stack's values and the
// caller's). On a failure the values already taken were those of the Reads before it.
using ReadValueSink = std::function<void(std::size_t, DataValue)>;
asio::awaitable<std::expected<void, EngineError>> stack_read_each(ua::Session& session,
                                                                  const std::vector<ReadPair>& pairs,
                                                                  const ReadValueSink& take);

struct BrowseLimits {
  std::uint32_t max_pages = 10'000;
  std::size_t max_references = 1'000'000;
};
inline constexpr std::uint32_t references_per_page = 1000;
inline constexpr std::uint32_t hierarchical_references = 33;
inline constexpr std::uint32_t all_references = 31;
// Every reference of the node over all BrowseNext pages, in the server's order.
asio::awaitable<std::expected<std::vector<ua::ReferenceDescription>, EngineError>> browse_all(
    ua::Session& session, const NodeId& node, std::uint32_t reference_type, ua::BrowseDirection direction,
    BrowseLimits limits = {});
// The node's forward hierarchical children.
asio::awaitable<std::expected<std::vector<AddressNode>, EngineError>> browse_children(ua::Session& session,
                                                                                      const NodeId& node);
AddressNode address_node(const ua::ReferenceDescription& reference);
// One node's forward hierarchical children, or why they could not be had.
struct ChildrenOf {
  NodeId node;
  std::expected<std::vector<AddressNode>, EngineError> children;
};
// The children of each node, in the nodes' order, from one Browse (split when the server takes
// fewer nodes at a time) with the continuation points followed together. Fails as a whole only
// when a request fails.
asio::awaitable<std::expected<std::vector<ChildrenOf>, EngineError>> browse_children_of(ua::Session& session,
                                                                                        const std::vector<NodeId>& nodes);

// The Value attribute written, the first result's status; "Write returned no result" else.
asio::awaitable<std::expected<std::uint32_t, EngineError>> stack_write(ua::Session& session, const NodeId& node,
                                                                       ua::Variant value,
                                                                       const std::optional<ua::NumericRange>& range);
// The Value read back at once (MaxAge 0); a failure is a DataValue carrying only its status.
asio::awaitable<DataValue> read_back_value(ua::Session& session, const NodeId& node,
                                           const std::optional<ua::NumericRange>& range);
// The index range text trimmed and parsed; none when absent or blank.
std::expected<std::optional<ua::NumericRange>, EngineError> parse_index_range(const std::optional<std::string>& text);

struct CallAnswer {
  std::uint32_t status = 0;
  std::vector<std::uint32_t> input_results;
  std::vector<VariantValue> outputs;
};
asio::awaitable<std::expected<CallAnswer, EngineError>> stack_call(ua::Session& session, const NodeId& object,
                                                                   const NodeId& method,
                                                                   std::vector<ua::Variant> inputs);

struct HistoryAnswer {
  std::vector<DataValue> values;
  ByteString continuation_point;
  std::uint32_t status = 0;
};
// The standard aggregate function node of an Aggregate.
std::uint32_t aggregate_node(Aggregate aggregate);
ua::HistoryReadRequest history_request(const HistoryCursor& cursor, bool release);
asio::awaitable<std::expected<HistoryAnswer, EngineError>> stack_history_read(ua::Session& session,
                                                                              const HistoryCursor& cursor,
                                                                              bool release);

}  // namespace opc
