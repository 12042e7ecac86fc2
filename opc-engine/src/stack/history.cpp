// HistoryRead through the stack: one page of raw or processed values, or the release of a
// continuation point.
#include "stack/services.hpp"
#include "stack/values.hpp"
#include "ua/types/extension_registry.hpp"

namespace opc {

// The numeric node id that `history_request` puts into a processed read. A value outside the enum
// gets the same id as Average.
std::uint32_t aggregate_node(Aggregate aggregate) {
  switch (aggregate) {
    case Aggregate::Average: return 2342;
    case Aggregate::Minimum: return 2346;
    case Aggregate::Maximum: return 2347;
    case Aggregate::Interpolative: return 2341;
    case Aggregate::Count: return 2352;
    case Aggregate::TimeAverage: return 2343;
  }
  return 2342;
}

// Builds a request for a single node. The details are filled in for a release as well, where the
// server frees the continuation point and returns no values.
ua::HistoryReadRequest history_request(const HistoryCursor& cursor, bool release) {
  ua::HistoryReadRequest request;
  if (const auto* raw = std::get_if<HistoryRaw>(&cursor.details)) {
    ua::ReadRawModifiedDetails details;
    details.is_read_modified = false;
    details.start_time = raw->start.ticks;
    details.end_time = raw->end.ticks;
    details.num_values_per_node = raw->max_values;
    details.return_bounds = raw->return_bounds;
    request.history_read_details = ua::ExtensionObject::from(std::move(details));
  } else {
    // `std::get` throws if the details are neither raw nor processed, so a new kind of cursor
    // needs its own branch here.
    const auto& processed = std::get<HistoryProcessed>(cursor.details);
    ua::ReadProcessedDetails details;
    details.start_time = processed.start.ticks;
    details.end_time = processed.end.ticks;
    details.processing_interval = processed.interval_ms;
    // The server expects one aggregate for each node to read, so this single entry pairs with the
    // single node added below.
    details.aggregate_type.push_back(ua::NodeId::numeric(aggregate_node(processed.aggregate)));
    details.aggregate_configuration.use_server_capabilities_defaults = true;
    request.history_read_details = ua::ExtensionObject::from(std::move(details));
  }
  request.timestamps_to_return = ua::TimestampsToReturn::Source;
  request.release_continuation_points = release;
  ua::HistoryReadValueId node;
  node.node_id = to_stack_node_id(cursor.node);
  // A null continuation point starts a new read; a filled one asks for the next page or names what
  // to release.
  node.continuation_point =
      cursor.continuation_point.empty() ? ua::ByteString::null() : ua::ByteString(cursor.continuation_point);
  request.nodes_to_read.push_back(std::move(node));
  return request;
}

// `session` and `cursor` are references held by a coroutine, so the caller must keep both alive
// until it completes.
asio::awaitable<std::expected<HistoryAnswer, EngineError>> stack_history_read(ua::Session& session,
                                                                              const HistoryCursor& cursor,
                                                                              bool release) {
  auto response = co_await session.history_read(history_request(cursor, release));
  if (!response) co_return std::unexpected(stack_error(response.error()));
  // A service-level success can still carry no results; this check protects the `front()` below.
  if (response->results.empty())
    co_return std::unexpected(EngineError{"HistoryRead returned no result", 0x80090000});
  const ua::HistoryReadResult& result = response->results.front();
  HistoryAnswer page;
  // A bad status for the node is passed on in the page, not turned into an `EngineError`.
  page.status = result.status_code;
  page.continuation_point = result.continuation_point.bytes();
  // If the result holds no `HistoryData`, the page has no values but keeps its status and
  // continuation point.
  if (const auto* data = result.history_data.as<ua::HistoryData>()) {
    // The read lock is held for the whole conversion and released before the coroutine returns; do
    // not add a suspension inside this block.
    auto lock = session.decoding_context().read_lock();
    page.values.reserve(data->data_values.size());
    for (const auto& v : data->data_values) page.values.push_back(from_stack(v));
  }
  co_return page;
}

}  // namespace opc
